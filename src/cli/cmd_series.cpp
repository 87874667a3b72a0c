/*
 * Programs radios one after another from a settings file or a plan. For each radio it waits for a
 * connection, reads the image, and chooses to refuse, skip or write it. It reports one line per
 * radio, as tab-separated text or a compact JSON object, then waits for the radio to be
 * disconnected. Per-outcome counters build the final summary and choose the exit status. Each
 * image handled is remembered, so a radio seen again, or a twin with the same image, is named. An
 * interrupt ends the series between steps.
 */
#include "commands.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <unistd.h>

#include "address_text.h"
#include "cli_sink.h"
#include "image_check.h"
#include "image_file.h"
#include "image_map.h"
#include "interrupt.h"
#include "journal.h"
#include "k40.h"
#include "plan.h"
#include "radio_operations.h"
#include "run_context.h"
#include "series_wait.h"
#include "settings_report.h"
#include "text_form.h"
#include "write_run.h"

int cmd_series(RunContext &run)
{
    // A count of 0 means no limit: the loop then ends only when a wait fails or is interrupted.
    int count = 0;
    if (run.args.has("--count")) {
        bool ok = false;
        count = run.args.value("--count").toInt(&ok);
        // The count must be a positive integer; for example "0" or "abc" gives K40_USAGE before
        // anything is opened.
        if (!ok || count <= 0) {
            run.error(
                QStringLiteral("неверное число радиостанций %1").arg(run.args.value("--count")));
            return K40_USAGE;
        }
    }
    const QString sheets = run.args.value("--sheets");
    // The sheets folder is created before any radio is read, so a bad folder stops the series at
    // once; mkpath also succeeds when the folder already exists.
    if (run.args.has("--sheets") && !QDir().mkpath(sheets)) {
        run.error(QStringLiteral("не удалось создать папку %1").arg(sheets));
        return K40_DATA;
    }
    const QString path = run.args.positional[0];
    TextForm file(run.ctx);
    // For a plan, file is not loaded here; plan_over fills it against each radio's own image.
    const bool plan_file = run.is_plan(path);
    Plan plan;
    if (const int status = plan_file ? run.load_plan(path, plan) : run.load_file_form(path, file);
        status != K40_OK)
        return status;
    if (const int status = run.start_link(); status != K40_OK)
        return status;
    // The series refuses to start while a run on this port is recorded as unfinished.
    if (const QString standing = run.unfinished_run_refusal(QStringLiteral("серия не начата"));
        !standing.isEmpty()) {
        run.error(standing);
        return K40_DATA;
    }

    const RadioRunInterrupts interrupts;
    // The bell after each report is rung only when stderr is a terminal.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const bool json = run.args.has("--json");
    // Each radio's image as it left the bench, with its number: the same radio again is
    // known by it.
    std::vector<std::pair<QByteArray, int>> done;
    // This context holds a default-constructed Reporter and is used only to build sheets.
    const ModelContext quiet{&run.station, Reporter()};
    // number counts connections and is raised before a radio is judged, so radios that fail to
    // read or are refused also get a number.
    int number = 0, programmed = 0, holding = 0, nothing_to_write = 0, refused = 0, failed = 0;

    // Every report uses the current number. The text form has columns for number, time, words,
    // written count and backup name, with "-" when there is none. The bytes appear only in JSON.
    const auto report = [&](const QString &result, const QString &words, int written,
                            const QString &backup, const QString &sheet,
                            const QJsonArray &bytes = QJsonArray()) {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
        if (json) {
            QJsonObject o{{QStringLiteral("number"), number}, {QStringLiteral("time"), time},
                          {QStringLiteral("result"), result}, {QStringLiteral("text"), words},
                          {QStringLiteral("written"), written},
                          {QStringLiteral("bytes"), bytes},
                          // null: no backup, as in program's result
                          {QStringLiteral("backup"),
                           backup.isEmpty() ? QJsonValue() : QJsonValue(backup)}};
            if (!sheet.isEmpty())
                o.insert(QStringLiteral("sheet"), sheet);
            run.print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + '\n');
        } else {
            run.print(QStringLiteral("%1\t%2\t%3\tзаписано адресов: %4\t%5\n")
                          .arg(number)
                          .arg(time, words)
                          .arg(written)
                          .arg(backup.isEmpty() ? QStringLiteral("-") : backup));
        }
        if (terminal)
            std::fputs("\a", stderr);
    };
    // Returns an empty name when no --sheets folder was given, when the image cannot be taken into
    // a form, or when writing fails. Radio number 7 gives a file named K40-007- followed by a time
    // stamp.
    const auto sheet_of = [&](const RS_EEPROM_IMAGE &image) {
        if (sheets.isEmpty())
            return QString();
        TextForm held(quiet);
        if (!held.take_radio_image(image))
            return QString();
        const QString name = QDir(sheets).filePath(
            QStringLiteral("K40-%1-%2.html")
                .arg(number, 3, 10, QLatin1Char('0'))
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        QString why;
        if (!write_file_atomically(name, settings_report(held.texts), &why)) {
            run.error(QStringLiteral("не удалось записать отчет %1: %2").arg(name, why));
            return QString();
        }
        return name;
    };

    // Known again by its image; the working channel byte aside, which a technician may
    // have switched in between.
    const auto identity = [](const RS_EEPROM_IMAGE &image) {
        // Zeroing the working channel byte lets an image match an earlier one that differs only in
        // that channel.
        QByteArray bytes(reinterpret_cast<const char *>(image.bytes), RS_IMAGE_SIZE);
        bytes[ADDR_N_RAB_KANALA] = 0;
        return bytes;
    };
    // A radio that is not written keeps its backup too: the fleet's paperwork has every
    // radio as it came.
    const auto keep_backup = [&](const RS_EEPROM_IMAGE &image) {
        QString name, why;
        // On failure the error is shown and an empty name is returned, so the report shows "-" in
        // text or null in JSON.
        if (write_backup(QStringLiteral("."), image, QDateTime::currentDateTime(), &name, &why))
            return name;
        run.error(QStringLiteral("резервная копия %1 не записана: %2").arg(name, why));
        return QString();
    };

    // announce is set again after each connection and passed to wait_for_radio.
    bool announce = true;
    while (count == 0 || number < count) {
        // The waiting flag is set only around the wait calls, not while a radio is read or
        // written.
        interrupts.set_waiting(true);
        const bool connected = wait_for_radio(run, interrupts, announce);
        interrupts.set_waiting(false);
        if (!connected)
            break;
        announce = true;
        RS_EEPROM_IMAGE image{};
        bool undecodable = false;
        // A read can fail yet mark the image as undecodable; that case is refused, with a backup
        // kept, rather than counted as failed.
        const bool fetched = fetch_radio_image(run.ctx, run.port, image, &undecodable);
        // A Ctrl-C as the radio answers or while it is read ends the series before anything
        // is done to it: it is no radio of the series.
        if (interrupts.requested().load()) {
            run.sink.line(QStringLiteral("Серия прервана до записи: подключенная радиостанция не "
                                         "изменена и не учтена."));
            break;
        }
        // Every connection is a radio of its own; one that looks like an earlier one (two
        // radios from one factory image, or the same radio again) is named and handled
        // like any other.
        ++number;
        // Nothing usable was read, so there is no backup and nothing is remembered.
        if (!fetched && !undecodable) {
            ++failed;
            report(QStringLiteral("failed"), QStringLiteral("не считана"), 0, QString(), QString());
        } else {
            // A match is only reported; the radio is judged the same way as any other.
            if (const auto again = std::find_if(done.begin(), done.end(),
                                                [&](const std::pair<QByteArray, int> &d) {
                                                    return d.first == identity(image);
                                                });
                again != done.end())
                run.sink.line(QStringLiteral("Радиостанция %1 содержит тот же образ, что и "
                                             "радиостанция %2 этой серии.")
                                  .arg(number)
                                  .arg(again->second));
            RS_EEPROM_IMAGE target{};
            // Each radio gets the plan over its own image.
            const bool plan_refused = plan_file && !undecodable
                                      && run.plan_over(path, plan, image, file) != K40_OK;
            if (plan_refused) {
                ++refused;
                done.emplace_back(identity(image), number);
                report(QStringLiteral("refused"), QStringLiteral("отказ: план не ложится"), 0,
                       keep_backup(image), QString());
            } else if (undecodable) {
                ++refused;
                done.emplace_back(identity(image), number);
                run.error(QStringLiteral("образ радиостанции не декодируется с таблицами станции"));
                report(QStringLiteral("refused"), QStringLiteral("отказ: образ не декодируется"), 0,
                       keep_backup(image), QString());
            } else if (image.bytes[ADDR_BAND_CODE] != file.image.bytes[ADDR_BAND_CODE]
                       || !build_program_image(run.ctx, run.program_form(file), image, target)
                       || !unwritable_differences(image, target).empty()) {
                // Refused as program refuses it: a field the file sets that no run writes.
                ++refused;
                done.emplace_back(identity(image), number);
                report(QStringLiteral("refused"),
                       image.bytes[ADDR_BAND_CODE] != file.image.bytes[ADDR_BAND_CODE]
                           ? QStringLiteral("отказ: другой диапазон")
                           : QStringLiteral("отказ: конфигурацию файла нельзя записать"),
                       0, keep_backup(image), QString());
            } else if (writable_differences(image, target).empty()) {
                // Holding the file is every byte of it; a radio of other factory bytes has
                // all that programming writes, and is said so.
                const bool holds = held_differences(image, file.image).empty();
                ++(holds ? holding : nothing_to_write);
                done.emplace_back(identity(image), number);
                if (!holds)
                    run.indented_lines(own_byte_lines(run.station, image, file.image));
                report(holds ? QStringLiteral("holding") : QStringLiteral("nothing_to_write"),
                       holds ? QStringLiteral("уже содержит файл")
                             : QStringLiteral("записывать нечего (не байт в байт с файлом)"),
                       0, keep_backup(image), sheet_of(image));
            } else {
                WriteOutcome outcome;
                // The read already made is passed in as the image before writing, and the
                // interrupts let a Ctrl-C cancel the write.
                const int status = write_run(run, run.program_form(file), &file, path, &interrupts,
                                             &outcome, &image);
                if (status == K40_OK) {
                    ++programmed;
                    // Known again as it came (its twin from one factory image) and as it left
                    // (the same radio once more).
                    done.emplace_back(identity(image), number);
                    done.emplace_back(identity(outcome.read_back), number);
                    report(QStringLiteral("programmed"), QStringLiteral("запрограммирована"),
                           outcome.written, outcome.backup, sheet_of(outcome.read_back),
                           outcome_bytes_json(outcome));
                } else if (status == K40_DATA && outcome.written == 0) {
                    ++refused;
                    report(QStringLiteral("refused"), QStringLiteral("отказ"), 0, outcome.backup,
                           QString());
                } else {
                    ++failed;
                    report(QStringLiteral("failed"),
                           outcome.cancelled ? QStringLiteral("прервано")
                                             : QStringLiteral("ошибка"),
                           outcome.written, outcome.backup, QString(), outcome_bytes_json(outcome));
                }
            }
        }
        // After an interrupt or the last counted radio the series stops without waiting for that
        // radio to be disconnected.
        if (interrupts.requested().load() || (count > 0 && number >= count))
            break;
        interrupts.set_waiting(true);
        // A disconnect wait that fails or is interrupted ends the series.
        const bool disconnected = wait_for_disconnect(run, interrupts);
        interrupts.set_waiting(false);
        if (!disconnected)
            break;
    }
    // The nothing-to-write part of the summary appears only when at least one radio fell into that
    // case.
    const QString unchanged =
        nothing_to_write > 0
            ? QStringLiteral(", записывать было нечего %1").arg(nothing_to_write)
            : QString();
    run.sink.line(QStringLiteral("Итого: запрограммировано %1, уже содержали файл %2%3, "
                                 "отказано %4, с ошибкой %5.")
                      .arg(programmed)
                      .arg(holding)
                      .arg(unchanged)
                      .arg(refused)
                      .arg(failed));
    // Failures take precedence over refusals: 1 failed and 2 refused gives K40_RADIO, and 0 failed
    // and 2 refused gives K40_DATA.
    if (failed > 0)
        return K40_RADIO;
    return refused > 0 ? K40_DATA : K40_OK;
}
