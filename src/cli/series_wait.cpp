#include "series_wait.h"

#include <QFileInfo>
#include <QThread>

#include "cli_sink.h"
#include "com_port.h"
#include "interrupt.h"
#include "radio_protocol.h"
#include "run_context.h"

namespace {

constexpr int SERIES_POLL_MS = 1000;

bool device_present(const STATION_CONFIG &station)
{
    return QFileInfo::exists(QString::fromLocal8Bit(station.Com_Port_Name));
}

// Sleeps in short steps so that an interrupt ends the wait at once.
bool nap(const RadioRunInterrupts &interrupts, int ms)
{
    for (int slept = 0; slept < ms; slept += 50) {
        if (interrupts.requested().load())
            return false;
        QThread::msleep(50);
    }
    return !interrupts.requested().load();
}

// The state query gets a framed reply, asked without a word on failure.
bool answers_state_query(int port)
{
    uint8_t state[RADIO_STATE_SIZE] = {};
    const Reporter quiet;
    return query_state(port, state, quiet) && state_reply_framed(state);
}

// A radio answers on the port: the device is there, the port opens (its wake-up sequence)
// and the state query gets a framed reply. Quiet: a missing radio is what the series waits
// for, not an error. A port nobody answers on is closed again, so that a radio connected
// later gets the wake-up of a fresh open.
bool radio_answers(const STATION_CONFIG &station, int &port, QString &open_error)
{
    open_error.clear();
    if (!device_present(station))
        return false;
    port = com_open(station.Com_Port_Name, station.Com_Port_BaudRate);
    if (port < 0) {
        open_error = com_last_open_error();
        return false;
    }
    if (answers_state_query(port))
        return true;
    com_close(port);
    port = -1;
    return false;
}

}  // namespace

bool wait_for_radio(RunContext &run, const RadioRunInterrupts &interrupts, bool announce)
{
    if (announce)
        run.sink.line(QStringLiteral("Ожидание радиостанции на порту %1 (Ctrl-C - закончить "
                                     "серию)...")
                          .arg(QString::fromLocal8Bit(run.station.Com_Port_Name)));
    // A port that is there but does not open (busy, no permission) says why, once a reason.
    QString said;
    for (;;) {
        if (interrupts.requested().load())
            return false;
        QString why;
        if (radio_answers(run.station, run.port, why))
            return true;
        if (!why.isEmpty() && why != said)
            run.error(QStringLiteral("порт %1 не открывается: %2; жду")
                          .arg(QString::fromLocal8Bit(run.station.Com_Port_Name), why));
        said = why;
        if (!nap(interrupts, SERIES_POLL_MS))
            return false;
    }
}

// Gone when the device disappears or goes away under the open port (the cable pulled and
// another radio plugged in between two polls), or when the radio misses two state queries
// in a row.
bool wait_for_disconnect(RunContext &run, const RadioRunInterrupts &interrupts)
{
    run.sink.line(QStringLiteral("Отключите радиостанцию и подключите следующую."));
    int missed = 0;
    bool gone = false;
    while (!gone) {
        if (!nap(interrupts, SERIES_POLL_MS))
            return false;
        const bool answered = device_present(run.station) && answers_state_query(run.port);
        missed = answered ? 0 : missed + 1;
        gone = missed >= 2 || com_port_info(run.port).lost || !device_present(run.station);
    }
    com_close(run.port);
    run.port = -1;
    return true;
}
