#include "commands.h"

#include <QJsonArray>

#include <cstring>

#include "address_text.h"
#include "cli_sink.h"
#include "conf_view.h"
#include "editor_numbers.h"
#include "image_check.h"
#include "image_map.h"
#include "k40.h"
#include "plan.h"
#include "radio_operations.h"
#include "radio_protocol.h"
#include "run_context.h"
#include "text_form.h"
#include "write_run.h"

namespace {

// The station's tables without a word to the user: decoding only to explain.
ModelContext quiet(const RunContext &run) { return ModelContext{&run.station, Reporter()}; }

// What programming a file changes in a radio, field by field and byte by byte: said before
// writing by the dry run and after it by the run itself.
class Changes {
public:
    Changes(const RunContext &run, const RS_EEPROM_IMAGE &radio_image,
            const RS_EEPROM_IMAGE &target_image)
        : radio(quiet(run)), after(quiet(run))
    {
        radio.take_radio_image(radio_image);
        after.load_image(target_image);
        before_fields = conf_fields(run.station, radio.diapazon_code, radio.texts);
        after_fields = conf_fields(run.station, after.diapazon_code, after.texts);
        fields = field_changes(before_fields, after_fields);
        bytes = byte_changes(radio_image.bytes, target_image.bytes);
    }
    Changes(const Changes &) = delete;  // the changes point into the field lists

    QString labels(const QStringList &keys) const
    {
        return field_labels(after_fields, keys).join(QStringLiteral(", "));
    }
    QJsonArray bytes_json(bool programmable) const
    {
        QJsonArray out;
        for (const ByteChange &b : bytes)
            if (b.programmable == programmable)
                out.append(byte_json(b.address, b.a, b.b, b.fields));
        return out;
    }
    QString byte_lines() const
    {
        QString s;
        for (const ByteChange &b : bytes)
            if (b.programmable)
                s += QStringLiteral("  адрес %1: %2 -> %3  %4\n")
                         .arg(b.address, 3)
                         .arg(hex_byte(b.a), hex_byte(b.b), labels(b.fields));
        return s;
    }

    TextForm radio, after;
    std::vector<ConfField> before_fields, after_fields;
    std::vector<FieldChange> fields;
    std::vector<ByteChange> bytes;
};

// What programming the file would write, without writing, to the radio as read; `nk` is the
// channel it works on.
int dry_run(RunContext &run, const TextForm &file, const TextForm &radio, int nk)
{
    RS_EEPROM_IMAGE target{};
    if (!build_program_image(run.ctx, run.program_form(file), radio.image, target)) {
        run.error(QStringLiteral("конфигурацию файла нельзя записать в эту радиостанцию"));
        return K40_DATA;
    }
    const Changes changes(run, radio.image, target);
    const int wc = text_to_int(file.texts.n_rab_kanala);
    // The run itself would refuse while one on this port never ended.
    const QString standing = run.unfinished_run_refusal(QStringLiteral("программирование откажется"));

    if (run.args.has("--json")) {
        const QJsonArray bytes = changes.bytes_json(true);
        QJsonArray computed;
        for (int a : writable_differences(file.image, target))
            computed.append(byte_json(a, file.image.bytes[a], target.bytes[a]));
        const bool refused =
            !unwritable_differences(radio.image, target).empty() || !standing.isEmpty();
        run.print_json({{QStringLiteral("holds"), held_differences(radio.image, file.image).empty()},
                        {QStringLiteral("fields"), fields_json(changes.fields)},
                        {QStringLiteral("bytes"), bytes},
                        {QStringLiteral("writes"), bytes},  // the older name
                        {QStringLiteral("not_programmable"), changes.bytes_json(false)},
                        {QStringLiteral("computed_by_form"), computed},
                        {QStringLiteral("refused"), refused},
                        {QStringLiteral("refusal"),
                         standing.isEmpty() ? QJsonValue() : QJsonValue(standing)},
                        {QStringLiteral("working_channel"), wc}});
        return refused ? K40_DATA : K40_OK;
    }
    QString s;
    int writes = 0;
    for (const ByteChange &b : changes.bytes)
        writes += b.programmable;
    const QStringList computed = computed_lines(run.station, file.image, target);
    const QStringList own = own_byte_lines(run.station, radio.image, file.image);
    if (changes.bytes.empty())
        s += computed.isEmpty() && own.isEmpty()
                 ? QStringLiteral("Радиостанция уже содержит конфигурацию файла: ничего не было "
                                  "бы записано.\n")
                 : QStringLiteral("Ничего не было бы записано: радиостанция уже содержит то, "
                                  "что дает программирование файла, но байт в байт с файлом не "
                                  "совпадает (ниже).\n");
    if (!own.isEmpty()) {
        // Only a differing factory byte tells another radio's file; a flag the file sets
        // (the forbidden frequencies, often from a plan) does not.
        bool factory = false;
        for (int a : held_differences(radio.image, file.image))
            factory = factory || IMAGE_MAP[a].field == ImageField::kept;
        s += factory ? QStringLiteral("Собственные байты радиостанции отличаются от файла (файл "
                                      "другой радиостанции); программирование их не пишет:\n")
                     : QStringLiteral("Байты, которые программирование не пишет, отличаются от "
                                      "файла:\n");
        for (const QString &l : own)
            s += QStringLiteral("  ") + l + QLatin1Char('\n');
    }
    s += change_lines(changes.fields);
    if (writes > 0)
        s += QStringLiteral("\nБыло бы записано байт: %1 (пакетов по 8: %2)\n")
                 .arg(writes)
                 .arg((writes + 7) / 8)
             + changes.byte_lines();
    for (const ByteChange &b : changes.bytes)
        if (!b.programmable)
            s += QStringLiteral("  адрес %1: %2 -> %3  не программируется, не записывается\n")
                     .arg(b.address, 3)
                     .arg(hex_byte(b.a), hex_byte(b.b));
    if (!computed.isEmpty()) {
        s += QStringLiteral("Программирование файла задает эти байты иначе, чем они записаны "
                            "в файле; радиостанция получила бы значения формы (байт в байт "
                            "записывает k40 restore):\n");
        for (const QString &l : computed)
            s += QStringLiteral("  ") + l + QLatin1Char('\n');
    }
    if (!unwritable_differences(radio.image, target).empty()) {
        s += QStringLiteral("Программирование откажется от этого файла: адреса, которые не "
                            "программируются, отличаются; ничего не было бы записано.\n");
        run.print(s);
        return K40_DATA;
    }
    // A radio that holds it all and works on the file's channel is left alone.
    if (!changes.bytes.empty() || nk != wc)
        s += QStringLiteral("Затем радиостанция была бы переключена на рабочий канал %1.\n")
                 .arg(wc);
    run.print(s);
    if (!standing.isEmpty()) {
        run.error(standing);
        return K40_DATA;
    }
    return K40_OK;
}

}  // namespace

int cmd_program(RunContext &run)
{
    TextForm file(run.ctx);
    const QString path = run.args.positional[0];
    const bool plan_file = run.is_plan(path);
    Plan plan;
    if (const int status = plan_file ? run.load_plan(path, plan) : run.load_file_form(path, file);
        status != K40_OK)
        return status;
    if (run.args.has("--dry-run")) {
        TextForm radio(run.ctx);
        uint8_t state[RADIO_STATE_SIZE] = {};
        if (const int status = run.read_radio_form(radio, state); status != K40_OK)
            return status;
        if (plan_file)
            if (const int status = run.plan_over(path, plan, radio.image, file); status != K40_OK)
                return status;
        return dry_run(run, file, radio, state[RADIO_STATE_NK]);
    }

    // The radio is read first, as a read does: one that already holds the file and works on
    // its channel is left alone, with no mode command and no backup.
    RS_EEPROM_IMAGE radio{};
    uint8_t state[RADIO_STATE_SIZE] = {};
    bool undecodable = false;
    if (const int status = run.read_radio_image(radio, undecodable, state); status != K40_OK)
        return status;
    // A plan goes over this radio's own image: its factory bytes stay its own.
    if (plan_file) {
        if (undecodable) {
            run.error(QStringLiteral("образ радиостанции не декодируется с таблицами станции"));
            return K40_DATA;
        }
        if (const int status = run.plan_over(path, plan, radio, file); status != K40_OK)
            return status;
    }
    const ProgramForm form = run.program_form(file);
    RS_EEPROM_IMAGE target{};
    const bool json = run.args.has("--json");
    // Also for a radio that already holds the file: the crashed run may have written it all
    // and left the radio off the air.
    if (refused_for_unfinished_run(run))
        return K40_DATA;
    // A run that would change nothing is not started: no mode command, no backup. The radio
    // holds the file, as verify says it, only when every byte of the file is in it.
    if (!undecodable && build_program_image(quiet(run), form, radio, target)
        && std::memcmp(target.bytes, radio.bytes, RS_IMAGE_SIZE) == 0
        && state[RADIO_STATE_NK] == form.wc) {
        const std::vector<int> differ = held_differences(radio, file.image);
        if (json) {
            // The shape of a run that wrote, with nothing written and no backup made.
            WriteOutcome none;
            none.ok = true;
            none.before = none.read_back = radio;
            QJsonObject o = outcome_json(none);
            QJsonArray unlike;
            for (int a : differ)
                unlike.append(byte_json(a, radio.bytes[a], file.image.bytes[a]));
            o.insert(QStringLiteral("holds"), differ.empty());
            o.insert(QStringLiteral("differs_from_file"), unlike);
            o.insert(QStringLiteral("fields"), QJsonArray());
            o.insert(QStringLiteral("working_channel"), form.wc);
            run.print_json(o);
        } else if (differ.empty()) {
            run.print(QStringLiteral("Радиостанция уже содержит конфигурацию файла %1 и работает "
                                     "на его рабочем канале: ничего не записано.\n")
                          .arg(RunContext::shown_name(path)));
        } else {
            // The reasons go with the messages, as a run's own notes do.
            run.sink.line(QStringLiteral("Радиостанция не совпадает с файлом байт в байт, но "
                                         "программированию записывать нечего:"));
            run.indented_lines(own_byte_lines(run.station, radio, file.image)
                               + computed_lines(run.station, file.image, target));
            run.print(QStringLiteral("Ничего не записано: радиостанция уже содержит все, что "
                                     "записывает программирование файла %1.\n")
                          .arg(RunContext::shown_name(path)));
        }
        return K40_OK;
    }
    WriteOutcome outcome;
    const int status = write_run(run, form, &file, path, nullptr, &outcome, &radio);
    if (!outcome.ok) {
        if (json) {
            QJsonObject o = outcome_json(outcome);
            o.insert(QStringLiteral("holds"), false);
            run.print_json(o);
        }
        return status;
    }
    const Changes changes(run, radio, outcome.read_back);
    if (json) {
        QJsonObject o = outcome_json(outcome);
        o.insert(QStringLiteral("holds"), false);
        o.insert(QStringLiteral("fields"), fields_json(changes.fields));
        o.insert(QStringLiteral("working_channel"), form.wc);
        run.print_json(o);
        return status;
    }
    int writes = 0;
    for (const ByteChange &b : changes.bytes)
        writes += b.programmable;
    run.print(change_lines(changes.fields) + QStringLiteral("Записано байт: %1\n").arg(writes)
              + changes.byte_lines() + QStringLiteral("Резервная копия: %1\n").arg(outcome.backup));
    return status;
}
