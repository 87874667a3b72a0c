#include "commands.h"

#include <QJsonArray>

#include "address_text.h"
#include "conf_view.h"
#include "editor_numbers.h"
#include "image_check.h"
#include "k40.h"
#include "plan.h"
#include "radio_operations.h"
#include "run_context.h"
#include "text_form.h"
#include "write_run.h"

namespace {

// What programming the file would write, without writing, to the radio as read.
int dry_run(RunContext &run, const TextForm &file, const TextForm &radio)
{
    RS_EEPROM_IMAGE target{};
    if (!build_program_image(run.ctx, run.program_form(file), radio.image, target)) {
        run.error(QStringLiteral("конфигурацию файла нельзя записать в эту радиостанцию"));
        return K40_DATA;
    }
    TextForm after(run.ctx);
    after.load_image(target);
    const std::vector<ConfField> before_fields = conf_fields(run.station, radio.diapazon_code,
                                                             radio.texts);
    const std::vector<ConfField> after_fields = conf_fields(run.station, after.diapazon_code,
                                                            after.texts);
    const std::vector<FieldChange> fields = field_changes(before_fields, after_fields);
    const std::vector<ByteChange> bytes = byte_changes(radio.image.bytes, target.bytes);
    const int wc = text_to_int(file.texts.n_rab_kanala);
    const auto labels = [&after_fields](const QStringList &keys) {
        return field_labels(after_fields, keys).join(QStringLiteral(", "));
    };

    if (run.args.has("--json")) {
        QJsonArray w, never;
        for (const ByteChange &b : bytes)
            (b.programmable ? w : never).append(byte_json(b.address, b.a, b.b, b.fields));
        QJsonArray computed;
        for (int a : writable_differences(file.image, target))
            computed.append(byte_json(a, file.image.bytes[a], target.bytes[a]));
        const bool refused = !unwritable_differences(radio.image, target).empty();
        run.print_json({{QStringLiteral("fields"), fields_json(fields)},
                        {QStringLiteral("writes"), w},
                        {QStringLiteral("not_programmable"), never},
                        {QStringLiteral("computed_by_form"), computed},
                        {QStringLiteral("refused"), refused},
                        {QStringLiteral("working_channel"), wc}});
        return refused ? K40_DATA : K40_OK;
    }
    QString s;
    int writes = 0;
    for (const ByteChange &b : bytes)
        writes += b.programmable;
    const QStringList computed = computed_lines(run.station, file.image, target);
    if (bytes.empty())
        s += computed.isEmpty()
                 ? QStringLiteral("Радиостанция уже содержит конфигурацию файла: ничего не было "
                                  "бы записано.\n")
                 : QStringLiteral("Ничего не было бы записано: радиостанция уже содержит то, "
                                  "что дает программирование файла, но байт в байт с файлом не "
                                  "совпадает (ниже).\n");
    s += change_lines(fields);
    if (writes > 0) {
        s += QStringLiteral("\nБыло бы записано байт: %1 (пакетов по 8: %2)\n")
                 .arg(writes)
                 .arg((writes + 7) / 8);
        for (const ByteChange &b : bytes)
            if (b.programmable)
                s += QStringLiteral("  адрес %1: %2 -> %3  %4\n")
                         .arg(b.address, 3)
                         .arg(hex_byte(b.a), hex_byte(b.b), labels(b.fields));
    }
    for (const ByteChange &b : bytes)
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
    s += QStringLiteral("Затем радиостанция была бы переключена на рабочий канал %1.\n").arg(wc);
    run.print(s);
    return K40_OK;
}

}  // namespace

int cmd_program(RunContext &run)
{
    const QString path = run.args.positional[0];
    TextForm file(run.ctx), radio(run.ctx);
    if (run.is_plan(path)) {
        // The plan goes over this radio's own image: its factory bytes stay its own.
        Plan plan;
        if (const int status = run.load_plan(path, plan); status != K40_OK)
            return status;
        if (const int status = run.read_radio_form(radio); status != K40_OK)
            return status;
        if (const int status = run.plan_over(path, plan, radio.image, file); status != K40_OK)
            return status;
    } else {
        if (const int status = run.load_file_form(path, file); status != K40_OK)
            return status;
        if (run.args.has("--dry-run"))
            if (const int status = run.read_radio_form(radio); status != K40_OK)
                return status;
    }
    if (run.args.has("--dry-run"))
        return dry_run(run, file, radio);
    return write_run(run, run.program_form(file), &file, path);
}
