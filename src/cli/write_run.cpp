/*
 * Runs one programming job through run_programming and turns its result into messages, an exit
 * status and, when asked, a WriteOutcome for scripts. The job's check callback sees the radio's
 * image and the target and decides whether anything may be written. The journal and backup
 * callbacks keep the words a second interrupt prints up to date. After the run an unfinished run
 * is refused ahead of everything else, and the failure paths say what the radio may now hold.
 */
#include "write_run.h"

#include <memory>

#include <QJsonArray>

#include "address_text.h"
#include "image_compare.h"
#include "cli_sink.h"
#include "conf_view.h"
#include "image_map.h"
#include "interrupt.h"
#include "journal.h"
#include "k40.h"
#include "run_context.h"
#include "text_form.h"
#include "programming_run.h"

// Compares the image before the run with the one read back and keeps only programmable addresses;
// write_run sets read_back to before when nothing was read back, so the array is then empty.
QJsonArray outcome_bytes_json(const WriteOutcome &outcome)
{
    QJsonArray out;
    for (const ByteChange &b : byte_changes(outcome.before.bytes, outcome.read_back.bytes))
        if (b.programmable)
            out.append(byte_json(b.address, b.a, b.b, b.fields));
    return out;
}

QJsonObject outcome_json(const WriteOutcome &outcome)
{
    QJsonArray sent;
    for (int a : outcome.addresses)
        sent.append(a);
    // A missing backup and a missing journal tag both go out as JSON null, so a script can tell
    // "none" from a name.
    return {{QStringLiteral("ok"), outcome.ok},
            {QStringLiteral("cancelled"), outcome.cancelled},
            // null: no backup was made
            {QStringLiteral("backup"),
             outcome.backup.isEmpty() ? QJsonValue() : QJsonValue(outcome.backup)},
            {QStringLiteral("journal_run"),
             outcome.run_id.isEmpty() ? QJsonValue() : QJsonValue(outcome.run_id)},
            {QStringLiteral("addresses_sent"), sent},
            {QStringLiteral("written"), outcome.written},
            {QStringLiteral("bytes"), outcome_bytes_json(outcome)},
            {QStringLiteral("state_changed"), outcome.state_changed},
            {QStringLiteral("state_restored"), outcome.state_restored}};
}

// Returns false, saying nothing, when no run on this port was left unfinished. With --json the
// refusal is printed as a default WriteOutcome (ok false, nothing written) with a refusal key
// added, so scripts read the same shape as after a run.
bool refused_for_unfinished_run(RunContext &run)
{
    const QString standing = run.unfinished_run_refusal(QStringLiteral("ничего не записано"));
    if (standing.isEmpty())
        return false;
    run.error(standing);
    if (run.args.has("--json")) {
        QJsonObject o = outcome_json(WriteOutcome());
        o.insert(QStringLiteral("refusal"), standing);
        run.print_json(o);
    }
    return true;
}

int write_run(RunContext &run, const ProgramForm &form, const TextForm *file, const QString &path,
              const RadioRunInterrupts *series, WriteOutcome *outcome,
              const RS_EEPROM_IMAGE *radio_image)
{
    // A failing link status returns before any message or job, so the radio is not touched.
    if (const int status = run.start_link(); status != K40_OK)
        return status;
    // A restore carries the file's exact image in form.exact; otherwise `file` must be given,
    // since the check below reads file->image.
    const bool exact = form.exact != nullptr;
    run.sink.show_text(exact ? QStringLiteral("Пожалуйта подождите: восстановление радиостанции "
                                              "из файла %1")
                                   .arg(path)
                             : QStringLiteral("Пожалуйта подождите: сохранение настроек в "
                                              "радиостанцию"));
    // A series passes its own interrupts so one Ctrl-C ends the whole series; a single run owns
    // its own through `own` until write_run returns.
    std::unique_ptr<RadioRunInterrupts> own;
    if (!series)
        own = std::make_unique<RadioRunInterrupts>();
    const RadioRunInterrupts &interrupts = series ? *series : *own;
    // Set only when the check refuses, so the final status names bad data rather than a radio
    // failure.
    int refused = K40_OK;
    QStringList left_behind;
    // set_parting_words receives only a pointer into these bytes, so they live here until that
    // pointer is reset after the run.
    QByteArray parting;
    ProgrammingJob job;
    job.program = QStringLiteral("k40");
    job.port = QString::fromLocal8Bit(run.station.Com_Port_Name);
    job.file = path;
    job.form = form;
    job.cancel = &interrupts.requested();
    job.radio_image = radio_image;
    // Returning false writes nothing. A restore is refused outright for another band, and for
    // restore_refusal's reasons unless --force; what it cannot set goes to left_behind. A file's
    // configuration is refused when non-programmable addresses differ, and only noted where the
    // form computes bytes differently from the file.
    job.check = [&](const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &target) {
        if (exact) {
            if (const QString other = restore_band_refusal(radio, *form.exact, path);
                !other.isEmpty()) {
                run.error(other + QStringLiteral("; ничего не записано"));
                refused = K40_DATA;
                return false;
            }
            QStringList named;
            const QString why = restore_refusal(run.station, radio, *form.exact, named);
            if (!why.isEmpty() && !run.args.has("--force")) {
                run.error(QStringLiteral("файл %1 не восстанавливается: %2; ничего не записано "
                                         "(--force записывает программируемые байты все "
                                         "равно)%3")
                              .arg(path, why, named.isEmpty() ? QString() : QStringLiteral(":")));
                run.indented_lines(named);
                refused = K40_DATA;
                return false;
            }
            left_behind = restore_leftovers(run.station, radio, *form.exact);
            return true;
        }
        const QStringList never = unwritable_lines(run.station, radio, target);
        if (!never.isEmpty()) {
            run.error(QStringLiteral("конфигурацию файла нельзя записать в эту радиостанцию: "
                                     "отличаются адреса, которые не программируются; ничего "
                                     "не записано:"));
            run.indented_lines(never);
            refused = K40_DATA;
            return false;
        }
        const QStringList computed = computed_lines(run.station, file->image, target);
        if (!computed.isEmpty()) {
            run.sink.line(QStringLiteral("Программирование файла задает эти байты иначе, "
                                         "чем они записаны в файле; радиостанция получит "
                                         "значения формы (байт в байт записывает k40 "
                                         "restore):"));
            run.indented_lines(computed);
        }
        return true;
    };
    job.state_journalled = [&] {
        // A second interrupt ends k40 without a word from here on: say now what it leaves.
        parting = QStringLiteral("k40: радиостанция могла остаться без передачи и тонального "
                                 "вызова. Вернуть их:\n  %1\n")
                      .arg(run.recover_command())
                      .toUtf8();
        interrupts.set_parting_words(parting.constData());
    };
    // Replaces the earlier words, adding the restore command for the backup just saved.
    job.backup_saved = [&](const QString &backup) {
        parting = QStringLiteral("k40: радиостанция могла остаться без передачи и тонального "
                                 "вызова и быть записана частично. Вернуть передачу и вызов:\n"
                                 "  %1\nзатем восстановить память из резервной копии:\n  %2\n")
                      .arg(run.recover_command(), run.restore_command(backup))
                      .toUtf8();
        interrupts.set_parting_words(parting.constData());
    };
    const ProgrammingOutcome done = run_programming(run.ctx, run.port, job);
    // Cleared once the run is over, so a later interrupt prints nothing about it.
    interrupts.set_parting_words("");
    const ProgramRun &attempt = done.run;
    const bool ok = done.ok;
    if (!done.journal_end_error.isEmpty())
        run.error(QStringLiteral("журнал не дописан: %1").arg(done.journal_end_error));
    if (outcome) {
        outcome->ok = ok;
        outcome->cancelled = attempt.cancelled;
        outcome->addresses = done.written();
        outcome->written = int(outcome->addresses.size());
        outcome->backup = done.backup;
        outcome->run_id = done.run_id;
        outcome->state_changed = attempt.state_changed;
        // Restored only when the state was changed and putting it back did not fail.
        outcome->state_restored = attempt.state_changed && !attempt.state_restore_failed;
        outcome->before = attempt.radio_before;
        outcome->read_back = attempt.read_back_valid ? attempt.read_back : attempt.radio_before;
    }
    // An unfinished run overrides success or failure and returns K40_DATA before anything else is
    // said.
    if (!done.unfinished.isEmpty()) {
        run.error(run.refusal_for_unfinished_run(QStringLiteral("ничего не записано")));
        return K40_DATA;
    }
    if (ok) {
        run.sink.show_text(QStringLiteral("Запрограммировали - OK!"));
        if (!exact)
            return K40_OK;
        // An empty left_behind means every address matches; otherwise K40_DIFFERENT is returned
        // although the write succeeded.
        if (left_behind.isEmpty()) {
            run.sink.line(
                QStringLiteral("Радиостанция восстановлена из файла %1 байт в байт.").arg(path));
            return K40_OK;
        }
        run.sink.line(QStringLiteral("Радиостанция восстановлена из файла %1 не полностью: эти "
                                     "адреса отличаются, но не программируются:")
                          .arg(path));
        run.indented_lines(left_behind);
        return K40_DIFFERENT;
    }
    run.sink.show_text(attempt.cancelled ? QStringLiteral("Программирование прервано.")
                                         : QStringLiteral("Ошибка программирования"));
    if (attempt.state_changed && !attempt.state_restore_failed)
        run.sink.line(QStringLiteral("Передача и тональный вызов радиостанции возвращены, как "
                                     "были до записи."));
    // Checked before writes_begun: a verified memory needs no restore command even though writes
    // took place.
    if (attempt.memory_verified) {
        // Nothing to restore: the memory holds what was meant, only the mode is in doubt.
        run.sink.line(QStringLiteral("Память радиостанции записана и проверена чтением. Проверьте "
                                     "на радиостанции рабочий канал и режим передачи."));
    } else if (attempt.writes_begun) {
        QStringList sent;
        for (int a : attempt.sent_addresses)
            sent << QString::number(a);
        // An address sent more than once is shown once, in first order.
        sent.removeDuplicates();
        run.sink.line(
            QStringLiteral("Отправлены адреса: %1.").arg(sent.join(QStringLiteral(", "))));
        run.sink.line(QStringLiteral("Радиостанция могла быть записана частично. Восстановить ее "
                                     "из резервной копии:"));
        run.sink.line(QStringLiteral("  ") + run.restore_command(done.backup));
    }
    // A refusal by the check gives its own code first; then a cancel gives K40_RADIO, a journal
    // failure or refused form K40_DATA, and any other failure K40_RADIO.
    if (refused != K40_OK)
        return refused;
    if (attempt.cancelled)
        return K40_RADIO;
    return done.journal_failed || attempt.form_refused ? K40_DATA : K40_RADIO;
}
