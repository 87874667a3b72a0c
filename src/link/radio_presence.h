#pragma once
// Whether a radio is on the cable: one quick query, a wait for one to answer and a wait for
// it to go. The waits keep the port open between polls (opening costs the wake-up
// sequence) and end within a poll's step when `stop` is set.

#include <QString>

#include <atomic>
#include <functional>

struct RadioPort {
    QByteArray device;  // the port's name, as the station file gives it
    int baud = 0;
    int handle = -1;  // open port, or -1; the waits open and close it as the device comes and goes
};

// A radio answers a state query on the open port now (quietly, tried once).
bool radio_answers(int port);

// Polls until a radio answers, opening the port when its device is there. `refused` is
// told why the port does not open (busy and by whom, no permission), once per reason.
// False when `stop` ends the wait.
bool wait_for_radio(RadioPort &port, const std::atomic<bool> &stop,
                    const std::function<void(const QString &why)> &refused);

// Polls until the radio is gone: its device went (the port is closed then), or it is silent
// to two queries in a row (one may be lost on the line). A radio that answers garbage is
// still there. False when `stop` ends the wait.
bool wait_until_gone(RadioPort &port, const std::atomic<bool> &stop);
