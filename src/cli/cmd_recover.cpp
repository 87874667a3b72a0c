/*
 * Returns a radio to the channel and transmit state that the journal recorded before an unfinished
 * run on this port. It then closes that run in the journal. If the run left a backup, it prints
 * the restore command for it. When the journal holds no such run, nothing is sent to the radio.
 */
#include "commands.h"

#include "cli_sink.h"
#include "journal.h"
#include "k40.h"
#include "radio_operations.h"
#include "run_context.h"

int cmd_recover(RunContext &run)
{
    if (const int status = run.start_link(); status != K40_OK)
        return status;
    const QString port = QString::fromLocal8Bit(run.station.Com_Port_Name);
    JournalRun left;
    // With no unfinished run on this port there is nothing to return, and this is not an error.
    if (!journal_unfinished_run(QStringLiteral("."), port, left)) {
        run.sink.line(QStringLiteral("В журнале нет незавершенных запусков на порту %1: "
                                     "возвращать нечего.")
                          .arg(port));
        return K40_OK;
    }
    run.sink.line(unfinished_run_text(left));
    // The restore command exists only when the unfinished run recorded a backup, so offer_restore
    // prints nothing otherwise.
    const QString restore = left.backup.isEmpty() ? QString() : run.restore_command(left.backup);
    const auto offer_restore = [&]() {
        if (restore.isEmpty())
            return;
        run.sink.line(QStringLiteral("Память радиостанции могла быть записана частично. "
                                     "Восстановить ее из резервной копии этого запуска:"));
        run.sink.line(QStringLiteral("  ") + restore);
    };
    RadioState state;
    // Without a recorded prior state the radio is left as it is, but the backup is still offered,
    // and the result is K40_DATA.
    if (!journal_parse_state(left.state, state)) {
        run.error(QStringLiteral("журнал не хранит состояния радиостанции до этого запуска; "
                                 "проверьте на радиостанции рабочий канал и режим передачи"));
        offer_restore();
        return K40_DATA;
    }
    run.ctx.reporter.progress(ProgressStep::WakeUp);
    run.port = open_station_port(run.ctx);
    // A port that fails to open and a radio that does not acknowledge the state both end with
    // K40_RADIO, and the run stays open in the journal.
    if (run.port < 0
        || !put_radio_state(run.ctx, run.port, state.nk, state.transmitting, state.calling)) {
        run.error(QStringLiteral("радиостанция не подтвердила прежнее состояние; проверьте "
                                 "подключение и повторите"));
        return K40_RADIO;
    }
    run.sink.line(
        QStringLiteral("Радиостанции возвращено состояние до запуска: рабочий канал "
                       "%1, передача %2, тональный вызов %3.")
            .arg(state.nk)
            .arg(state.transmitting ? QStringLiteral("включена") : QStringLiteral("выключена"))
            .arg(state.calling ? QStringLiteral("включен") : QStringLiteral("выключен")));
    // The run is closed, so it is not named again.
    QString why;
    // A failure to close the run is only reported; the state was already returned, so the result
    // stays K40_OK.
    if (!journal_close_run(QStringLiteral("."), left, QStringLiteral("k40"),
                           QStringLiteral("состояние возвращено (k40 recover)"), &why))
        run.error(QStringLiteral("журнал не дописан: %1").arg(why));
    // Returning the state does not undo bytes the interrupted run may have written, so the backup
    // is offered again.
    if (left.rounds > 0 || !left.backup.isEmpty())
        offer_restore();
    return K40_OK;
}
