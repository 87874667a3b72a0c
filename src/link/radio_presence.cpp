#include "radio_presence.h"

#include "serial_device.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "com_port.h"
#include "radio_protocol.h"

namespace {

// From the start of one poll to the next: a radio put on the cable is queried within it,
// and a swap of a second is seen.
constexpr int POLL_MS = 500;
constexpr int NAP_STEP_MS = 50;

bool device_present(const RadioPort &port)
{
    return QFileInfo::exists(QString::fromLocal8Bit(port.device));
}

// Sleeps until `ms` after the poll started, in short steps so that `stop` ends the wait
// at once.
bool nap_until(const std::atomic<bool> &stop, const QElapsedTimer &poll, int ms)
{
    for (qint64 left = ms - poll.elapsed(); left > 0; left = ms - poll.elapsed()) {
        if (stop.load())
            return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, NAP_STEP_MS)));
    }
    return !stop.load();
}

// The open port's device went (a USB cable pulled), even if one is back already.
bool device_gone(const RadioPort &port)
{
    return com_port_info(port.handle).lost || !device_present(port);
}

void close_port(RadioPort &port)
{
    com_close(port.handle);
    port.handle = -1;
}

// Open while the device is there; closed when it goes and opened again, with its wake-up,
// when a device is back.
bool port_ready(RadioPort &port, QString &open_error)
{
    open_error.clear();
    if (port.handle >= 0 && device_gone(port))
        close_port(port);
    if (port.handle >= 0)
        return true;
    if (!device_present(port))
        return false;
    {
        const QuietOpenFailures quiet;  // the waiter names the reason, once
        port.handle = com_open(port.device.constData(), port.baud);
    }
    if (port.handle < 0) {
        open_error = com_last_open_error();
        return false;
    }
    return true;
}

StateProbe probe(int port)
{
    const Reporter quiet;
    return probe_state(port, quiet);
}

}  // namespace

bool radio_answers(int port) { return probe(port) == StateProbe::Answered; }

bool wait_for_radio(RadioPort &port, const std::atomic<bool> &stop,
                    const std::function<void(const QString &why)> &refused)
{
    QString said;
    for (;;) {
        if (stop.load())
            return false;
        QElapsedTimer poll;
        poll.start();
        QString why;
        if (port_ready(port, why) && radio_answers(port.handle))
            return true;
        if (!why.isEmpty() && why != said && refused)
            refused(why);
        said = why;
        if (!nap_until(stop, poll, POLL_MS))
            return false;
    }
}

bool wait_until_gone(RadioPort &port, const std::atomic<bool> &stop)
{
    for (;;) {
        if (stop.load())
            return false;
        QElapsedTimer poll;
        poll.start();
        // A device that went was another cable or radio.
        if (port.handle < 0 || device_gone(port)) {
            close_port(port);
            return true;
        }
        if (probe(port.handle) == StateProbe::Silent && probe(port.handle) == StateProbe::Silent)
            return true;
        if (!nap_until(stop, poll, POLL_MS))
            return false;
    }
}
