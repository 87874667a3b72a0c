#include "series_wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "cli_sink.h"
#include "com_port.h"
#include "interrupt.h"
#include "radio_protocol.h"
#include "run_context.h"

namespace {

// From the start of one poll to the next: a radio put on the cable is queried within it,
// and a swap of a second is seen.
constexpr int SERIES_POLL_MS = 500;
constexpr int NAP_STEP_MS = 50;

bool device_present(const STATION_CONFIG &station)
{
    return QFileInfo::exists(QString::fromLocal8Bit(station.Com_Port_Name));
}

// Sleeps until `ms` after the poll started, in short steps so that an interrupt ends the
// wait at once.
bool nap_until(const RadioRunInterrupts &interrupts, const QElapsedTimer &poll, int ms)
{
    for (qint64 left = ms - poll.elapsed(); left > 0; left = ms - poll.elapsed()) {
        if (interrupts.requested().load())
            return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, NAP_STEP_MS)));
    }
    return !interrupts.requested().load();
}

// The open port's device went (a USB cable pulled), even if one is back already.
bool device_gone(const RunContext &run)
{
    return com_port_info(run.port).lost || !device_present(run.station);
}

// The port stays open while its device is there, so that each poll is one short query:
// opening costs the wake-up sequence. It is closed when the device goes (a USB cable
// pulled) and opened again, with its wake-up, when a device is back.
bool port_ready(RunContext &run, QString &open_error)
{
    open_error.clear();
    if (run.port >= 0 && device_gone(run)) {
        com_close(run.port);
        run.port = -1;
    }
    if (run.port >= 0)
        return true;
    if (!device_present(run.station))
        return false;
    run.port = com_open(run.station.Com_Port_Name, run.station.Com_Port_BaudRate);
    if (run.port < 0) {
        open_error = com_last_open_error();
        return false;
    }
    return true;
}

StateProbe probe(const RunContext &run)
{
    const Reporter quiet;
    return probe_state(run.port, quiet);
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
        QElapsedTimer poll;
        poll.start();
        QString why;
        if (port_ready(run, why) && probe(run) == StateProbe::Answered)
            return true;
        if (!why.isEmpty() && why != said)
            run.error(QStringLiteral("порт %1 не открывается: %2; жду")
                          .arg(QString::fromLocal8Bit(run.station.Com_Port_Name), why));
        said = why;
        if (!nap_until(interrupts, poll, SERIES_POLL_MS))
            return false;
    }
}

// Gone when the device goes (its port is closed then), or when the radio is silent to two
// queries in a row (one may be lost on the line). A radio that answers garbage is still
// there: taking it for a new one would count it again and again.
bool wait_for_disconnect(RunContext &run, const RadioRunInterrupts &interrupts)
{
    run.sink.line(QStringLiteral("Отключите радиостанцию и подключите следующую."));
    for (;;) {
        if (interrupts.requested().load())
            return false;
        QElapsedTimer poll;
        poll.start();
        // A device that went was another cable or radio.
        if (run.port < 0 || device_gone(run)) {
            com_close(run.port);
            run.port = -1;
            return true;
        }
        if (probe(run) == StateProbe::Silent && probe(run) == StateProbe::Silent)
            return true;
        if (!nap_until(interrupts, poll, SERIES_POLL_MS))
            return false;
    }
}
