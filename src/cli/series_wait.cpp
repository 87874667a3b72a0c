#include "series_wait.h"

#include "cli_sink.h"
#include "interrupt.h"
#include "radio_presence.h"
#include "run_context.h"

namespace {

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
    return on_runs_port(run, [&](RadioPort &port) {
        return wait_for_radio(port, interrupts.requested(), [&](const QString &why) {
            run.error(QStringLiteral("порт %1 не открывается: %2; жду").arg(name, why));
        });
    });
}

bool wait_for_disconnect(RunContext &run, const RadioRunInterrupts &interrupts)
{
    run.sink.line(QStringLiteral("Отключите радиостанцию и подключите следующую."));
    return on_runs_port(
        run, [&](RadioPort &port) { return wait_until_gone(port, interrupts.requested()); });
}
