#include "commands.h"

#include <QJsonArray>

#include "address_text.h"
#include "cli_sink.h"
#include "conf_view.h"
#include "image_check.h"
#include "image_compare.h"
#include "image_map.h"
#include "k40.h"
#include "radio_operations.h"
#include "run_context.h"
#include "text_form.h"
#include "write_run.h"

namespace {

// Reads the radio and lists what the restore would write, and what would stop it.
int restore_dry_run(RunContext &run, const QString &path, const RS_EEPROM_IMAGE &backup)
{
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    if (const int status = run.read_radio_image(radio, undecodable); status != K40_OK)
        return status;
    if (const QString other = restore_band_refusal(radio, backup, path); !other.isEmpty()) {
        run.error(other);
        return K40_DATA;
    }
    QStringList never;
    const QString why = restore_refusal(run.station, radio, backup, never);
    const bool force = run.args.has("--force");
    // The run itself would refuse while one on this port never ended, forced or not.
    const QString standing = run.unfinished_run_refusal(QStringLiteral("восстановление откажется"));
    const bool refused = (!why.isEmpty() && !force) || !standing.isEmpty();
    const std::vector<int> writes = writable_differences(radio, backup);
    if (run.args.has("--json")) {
        // The shape of program's dry run: the fields, the bytes that would be written, the
        // differing bytes that would not.
        QJsonArray bytes, unwritten;
        for (int a : writes)
            bytes.append(byte_json(a, radio.bytes[a], backup.bytes[a], fields_of_address(a)));
        for (int a : unwritable_differences(radio, backup))
            unwritten.append(byte_json(a, radio.bytes[a], backup.bytes[a]));
        run.print_json({{QStringLiteral("file"), path},
                        {QStringLiteral("fields"), image_fields_json(run.station, radio, backup)},
                        {QStringLiteral("bytes"), bytes},
                        {QStringLiteral("not_programmable"), unwritten},
                        {QStringLiteral("refused"), refused},
                        {QStringLiteral("refusal"),
                         !standing.isEmpty() ? QJsonValue(standing)
                         : why.isEmpty()     ? QJsonValue()
                                             : QJsonValue(why)},
                        {QStringLiteral("refusal_lines"), QJsonArray::fromStringList(never)}});
        return refused ? K40_DATA : K40_OK;
    }
    QString s;
    if (writes.empty()) {
        s = QStringLiteral("Ничего не было бы записано: программируемые байты радиостанции "
                           "равны файлу %1.\n")
                .arg(RunContext::shown_name(path));
    } else {
        s = QStringLiteral("Восстановление из файла %1 записало бы адреса:\n")
                .arg(RunContext::shown_name(path));
        for (int a : writes) {
            const QString label = address_labels(run.station, a);
            s += QStringLiteral("  адрес %1: радиостанция %2, файл %3%4\n")
                     .arg(a, 3)
                     .arg(hex_byte(radio.bytes[a]), hex_byte(backup.bytes[a]),
                          label.isEmpty() ? QString() : QStringLiteral("  ") + label);
        }
    }
    if (!why.isEmpty()) {
        s += (force ? QStringLiteral("С --force восстановление пойдет, хотя без него отказалось "
                                     "бы: %1%2\n")
                    : QStringLiteral("Восстановление откажется: %1%2\n"))
                 .arg(why, never.isEmpty() ? QString() : QStringLiteral(":"));
        for (const QString &line : never)
            s += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    run.print(s);
    if (!standing.isEmpty())
        run.error(standing);
    return refused ? K40_DATA : K40_OK;
}

int nothing_to_restore(RunContext &run, const QString &path, const RS_EEPROM_IMAGE &radio,
                       const RS_EEPROM_IMAGE &backup)
{
    const QStringList left = restore_leftovers(run.station, radio, backup);
    const int status = left.isEmpty() ? K40_OK : K40_DIFFERENT;
    if (run.args.has("--json")) {
        WriteOutcome none;
        none.ok = true;
        none.before = none.read_back = radio;
        run.print_json(outcome_json(none));
        return status;
    }
    if (left.isEmpty()) {
        run.print(QStringLiteral("Радиостанция уже содержит файл %1 байт в байт: ничего не "
                                 "записано.\n")
                      .arg(RunContext::shown_name(path)));
        return status;
    }
    run.sink.line(QStringLiteral("Эти адреса отличаются от файла, но не программируются:"));
    run.indented_lines(left);
    run.print(QStringLiteral("Программируемые байты радиостанции уже равны файлу %1: ничего не "
                             "записано.\n")
                  .arg(RunContext::shown_name(path)));
    return status;
}

}  // namespace

int cmd_restore(RunContext &run)
{
    const QString path = run.args.positional[0];
    RS_EEPROM_IMAGE backup{};
    if (const int status = run.load_image_file(path, backup); status != K40_OK)
        return status;
    if (run.args.has("--dry-run"))
        return restore_dry_run(run, path, backup);
    ProgramForm form;
    form.exact = &backup;
    form.wc = 0;  // the radio stays on the channel it works on
    // Read first, as program reads: a backup this radio refuses leaves it on the air, and
    // the backup of the radio before writing is this same read.
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    if (const int status = run.read_radio_image(radio, undecodable); status != K40_OK)
        return status;
    if (refused_for_unfinished_run(run))
        return K40_DATA;
    // Nothing to write and nothing to refuse: the radio is left alone, no mode command and no
    // backup, as program leaves a radio that holds its file.
    QStringList never;
    if (writable_differences(radio, backup).empty()
        && restore_band_refusal(radio, backup, path).isEmpty()
        && (restore_refusal(run.station, radio, backup, never).isEmpty()
            || run.args.has("--force")))
        return nothing_to_restore(run, path, radio, backup);
    WriteOutcome outcome;
    const int status = write_run(run, form, nullptr, path, nullptr, &outcome, &radio);
    if (run.args.has("--json"))
        run.print_json(outcome_json(outcome));
    return status;
}
