#include "commands.h"

#include <QJsonArray>

#include "address_text.h"
#include "conf_view.h"
#include "image_check.h"
#include "image_map.h"
#include "k40.h"
#include "plan.h"
#include "radio_operations.h"
#include "run_context.h"
#include "text_form.h"

int cmd_verify(RunContext &run)
{
    const QString path = run.args.positional[0];
    RS_EEPROM_IMAGE image{};
    const bool plan_file = run.is_plan(path);
    Plan plan;
    if (const int status = plan_file ? run.load_plan(path, plan) : run.load_image_file(path, image);
        status != K40_OK)
        return status;
    if (const int status = run.start_link(); status != K40_OK)
        return status;
    TextForm radio(run.ctx);
    bool undecodable = false;
    if (!fetch_radio_image(run.ctx, run.port, radio.image, &undecodable) && !undecodable)
        return K40_RADIO;
    if (plan_file) {
        // What the radio would hold had the plan been programmed into it.
        TextForm planned(run.ctx);
        if (undecodable) {
            run.error(QStringLiteral("образ радиостанции не декодируется с таблицами станции"));
            return K40_DATA;
        }
        if (const int status = run.plan_over(path, plan, radio.image, planned); status != K40_OK)
            return status;
        image = planned.image;
        // The stored working channel is the radio's own, as programming leaves it.
        image.bytes[ADDR_N_RAB_KANALA] = radio.image.bytes[ADDR_N_RAB_KANALA];
    }
    if (radio.image.bytes[ADDR_BAND_CODE] != image.bytes[ADDR_BAND_CODE]) {
        run.error(QStringLiteral("файл %1 относится к другому диапазону (%2, у радиостанции %3)")
                      .arg(path)
                      .arg(image.bytes[ADDR_BAND_CODE])
                      .arg(radio.image.bytes[ADDR_BAND_CODE]));
        return K40_DATA;
    }
    // Every byte the file holds counts, those programming cannot write as well: a radio
    // that differs there does not hold the file, whatever a run could change.
    const std::vector<int> differ = held_differences(radio.image, image);
    // The bytes give the verdict; the fields and the form only explain it, where the
    // images decode and the file is one programming would take.
    const ModelContext quiet{&run.station, Reporter()};
    TextForm held(quiet), wanted(quiet), file(quiet);
    const bool decoded = held.take_radio_image(radio.image) && wanted.take_radio_image(image);
    // Named: the changes point into both lists.
    const std::vector<ConfField> from = decoded ? conf_fields(run.station, held.diapazon_code,
                                                              held.texts)
                                                : std::vector<ConfField>();
    const std::vector<ConfField> to = decoded ? conf_fields(run.station, wanted.diapazon_code,
                                                            wanted.texts)
                                              : std::vector<ConfField>();
    const std::vector<FieldChange> fields = field_changes(from, to);
    RS_EEPROM_IMAGE target{};
    const bool programmable = file.load_image(image)
                              && build_program_image(quiet, run.program_form(file), radio.image,
                                                     target);
    const auto by_form = [&](int a) { return programmable && target.bytes[a] != image.bytes[a]; };

    if (run.args.has("--json")) {
        QJsonArray bytes, computed, unwritable;
        for (int a : differ) {
            bytes.append(byte_json(a, radio.image.bytes[a], image.bytes[a], fields_of_address(a)));
            if (by_form(a))
                computed.append(byte_json(a, image.bytes[a], target.bytes[a]));
            if (!writable_address(a))
                unwritable.append(byte_json(a, radio.image.bytes[a], image.bytes[a]));
        }
        run.print_json({{QStringLiteral("file"), path},
                        {QStringLiteral("holds"), differ.empty()},
                        {QStringLiteral("fields"), fields_json(fields)},
                        {QStringLiteral("bytes"), bytes},
                        {QStringLiteral("computed_by_form"), computed},
                        {QStringLiteral("unwritable"), unwritable},
                        {QStringLiteral("valid_configuration"), programmable}});
        return differ.empty() ? K40_OK : K40_DIFFERENT;
    }
    if (differ.empty()) {
        run.print(QStringLiteral("Радиостанция содержит конфигурацию файла %1.\n").arg(path));
        return K40_OK;
    }
    QStringList addresses;
    for (int a : differ)
        addresses << QString::number(a);
    QString s = QStringLiteral("Радиостанция НЕ содержит конфигурацию файла %1: отличаются "
                               "адреса %2.\n")
                    .arg(path, addresses.join(QStringLiteral(", ")));
    s += change_lines(fields);
    for (int a : differ) {
        const QString label = address_labels(run.station, a);
        s += QStringLiteral("  адрес %1: радиостанция %2, файл %3%4")
                 .arg(a, 3)
                 .arg(hex_byte(radio.image.bytes[a]), hex_byte(image.bytes[a]),
                      label.isEmpty() ? QString() : QStringLiteral("  ") + label);
        if (!writable_address(a))
            s += QStringLiteral("; не программируется: записать его в радиостанцию нельзя");
        else if (by_form(a))
            s += QStringLiteral("; %1: программирование файла этот байт не запишет, k40 "
                                "restore запишет")
                     .arg(form_byte_note(image, target, a));
        s += QLatin1Char('\n');
    }
    if (!programmable)
        s += QStringLiteral("Файл не содержит допустимой конфигурации; вернуть его байты "
                            "может k40 restore.\n");
    run.print(s);
    return K40_DIFFERENT;
}
