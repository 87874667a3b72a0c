#pragma once
// The series' waits on the port, told in the command line's words.

class RadioRunInterrupts;
class RunContext;

// Polls until a radio answers on the run's port, which it opens when needed and leaves
// open; false when an interrupt ends the wait.
bool wait_for_radio(RunContext &run, const RadioRunInterrupts &interrupts, bool announce);
// Polls until the radio is gone; the port stays open unless its device went. False when an
// interrupt ends the wait.
bool wait_for_disconnect(RunContext &run, const RadioRunInterrupts &interrupts);
