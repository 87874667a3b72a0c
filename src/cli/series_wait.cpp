#include "series_wait.h"

#include <QtGlobal>

#include <atomic>

#include "cli_sink.h"
#include "interrupt.h"
#include "messages.h"
#include "radio_presence.h"
#include "run_context.h"

namespace {

// While waiting nothing has gone to a radio yet: the pauses of the port's wake-up (3.6 s)
// end at an interrupt too, so that Ctrl-C ends the wait at once.
class InterruptibleSleeper final : public Sleeper {
public:
    explicit InterruptibleSleeper(const std::atomic<bool> &stop)
        : stop_(stop), outer_(default_sleeper())
    {
        set_default_sleeper(this);
    }
    ~InterruptibleSleeper() override { set_default_sleeper(&outer_); }
    InterruptibleSleeper(const InterruptibleSleeper &) = delete;
    InterruptibleSleeper &operator=(const InterruptibleSleeper &) = delete;

    void sleep_ms(int ms) override
    {
        for (int left = ms; left > 0 && !stop_.load(); left -= SLICE_MS)
            outer_.sleep_ms(qMin(left, SLICE_MS));
    }

private:
    static constexpr int SLICE_MS = 50;
    const std::atomic<bool> &stop_;
    Sleeper &outer_;
};

// The run keeps the port between the waits: the next radio's programming uses it.
template <typename Wait>
bool on_runs_port(RunContext &run, Wait wait)
{
    RadioPort port{QByteArray(run.station.Com_Port_Name), run.station.Com_Port_BaudRate,
                   run.port};
    const bool done = wait(port);
    run.port = port.handle;
    return done;
}

}  // namespace

bool wait_for_radio(RunContext &run, const RadioRunInterrupts &interrupts, bool announce)
{
    const QString name = QString::fromLocal8Bit(run.station.Com_Port_Name);
    if (announce)
        run.sink.line(
            QStringLiteral("Ожидание радиостанции на порту %1 (Ctrl-C - закончить серию)...")
                .arg(name));
    const InterruptibleSleeper waking(interrupts.requested());
    const bool answered = on_runs_port(run, [&](RadioPort &port) {
        return wait_for_radio(port, interrupts.requested(), [&](const QString &why) {
            run.error(QStringLiteral("порт %1 не открывается: %2; жду").arg(name, why));
        });
    });
    // An interrupt as the radio answers ends the wait too: the radio is not read.
    return answered && !interrupts.requested().load();
}

bool wait_for_disconnect(RunContext &run, const RadioRunInterrupts &interrupts)
{
    run.sink.line(QStringLiteral("Отключите радиостанцию и подключите следующую."));
    return on_runs_port(
        run, [&](RadioPort &port) { return wait_until_gone(port, interrupts.requested()); });
}
