#pragma once
// Ctrl-C, SIGTERM, SIGQUIT and SIGHUP (a closed terminal) while k40 may be writing to a
// radio. The first one only asks the run to stop at its next step (a batch on the line is
// never cut, the radio's state is put back); a second one, or one while no radio run is on,
// ends the program at once, after the run's parting words (set_parting_words).

#include <atomic>

class RadioRunInterrupts {
public:
    RadioRunInterrupts();   // installs the handlers
    ~RadioRunInterrupts();  // puts the previous ones back
    RadioRunInterrupts(const RadioRunInterrupts &) = delete;
    RadioRunInterrupts &operator=(const RadioRunInterrupts &) = delete;

    const std::atomic<bool> &requested() const;
    // While only waiting for a radio, an interrupt just ends the wait; says so.
    void set_waiting(bool waiting) const;
    // What a second interrupt prints before ending the program (the state the radio may be
    // left in, how to put it back); prepared here, since the handler may not build text.
    // Cut to fit; empty says nothing more.
    void set_parting_words(const char *text) const;
};
