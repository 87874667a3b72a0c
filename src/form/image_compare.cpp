/*
 * Decides whether a radio's EEPROM image holds a file's image, and whether a backup may be written
 * back into a radio. compare_radio_with_file first checks the band byte. It then takes the list of
 * differing bytes as the verdict. Only to explain that verdict, it decodes both images into
 * configuration fields and rebuilds the image from the file's form, so each differing byte can be
 * marked as changed by the form or as unwritable. Every decode here uses a ModelContext built with
 * a default-constructed Reporter.
 */
#include "image_compare.h"

#include <QJsonArray>

#include "address_text.h"
#include "conf_view.h"
#include "image_check.h"
#include "image_map.h"
#include "model_context.h"
#include "radio_operations.h"
#include "text_form.h"

QJsonArray image_fields_json(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &from,
                             const RS_EEPROM_IMAGE &to)
{
    const ModelContext quiet{&station, Reporter()};
    TextForm a(quiet), b(quiet);
    // The second image is decoded only when the first one decodes. When either fails, the empty
    // array comes back before any field list is built.
    if (!a.take_radio_image(from) || !b.take_radio_image(to))
        return {};
    // Named: the changes point into both lists.
    const std::vector<ConfField> fa = conf_fields(station, a.diapazon_code, a.texts);
    const std::vector<ConfField> fb = conf_fields(station, b.diapazon_code, b.texts);
    return fields_json(field_changes(fa, fb));
}

ImageComparison compare_radio_with_file(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                                        const RS_EEPROM_IMAGE &image, const QString &path)
{
    ImageComparison c;
    // On a band mismatch the comparison stops here: differ stays empty, programmable stays false
    // and json stays empty. holds() is then false only through same_band.
    if (radio.bytes[ADDR_BAND_CODE] != image.bytes[ADDR_BAND_CODE]) {
        c.same_band = false;
        c.text = QStringLiteral("файл %1 относится к другому диапазону (%2, у радиостанции %3)")
                     .arg(path)
                     .arg(image.bytes[ADDR_BAND_CODE])
                     .arg(radio.bytes[ADDR_BAND_CODE]);
        return c;
    }
    // Every byte the file holds counts, those programming cannot write as well: a radio
    // that differs there does not hold the file, whatever a run could change.
    c.differ = held_differences(radio, image);
    const ModelContext quiet{&station, Reporter()};
    TextForm held(quiet), wanted(quiet), file(quiet);
    // If either image fails to decode, both field lists are empty and the text and JSON name no
    // fields. The byte verdict from held_differences still stands.
    const bool decoded = held.take_radio_image(radio) && wanted.take_radio_image(image);
    // Named: the changes point into both lists.
    const std::vector<ConfField> from = decoded
                                            ? conf_fields(station, held.diapazon_code, held.texts)
                                            : std::vector<ConfField>();
    const std::vector<ConfField> to = decoded
                                          ? conf_fields(station, wanted.diapazon_code, wanted.texts)
                                          : std::vector<ConfField>();
    const std::vector<FieldChange> fields = field_changes(from, to);
    // target is zero-filled and is read only through by_form. by_form tests c.programmable first,
    // so an image whose build failed is never consulted.
    RS_EEPROM_IMAGE target{};
    // A third TextForm loads the file with load_image rather than take_radio_image. Its
    // program_form, applied to the radio's image, yields target.
    c.programmable = file.load_image(image)
                     && build_program_image(quiet, file.program_form(), radio, target);
    // A byte counts as set by the form when the rebuilt image disagrees with the file there.
    // Example: the file holds 0x05 and target holds 0x07, so the address is listed under
    // computed_by_form as 0x05 to 0x07.
    const auto by_form = [&](int a) { return c.programmable && target.bytes[a] != image.bytes[a]; };

    QJsonArray bytes, computed, unwritable;
    // Every differing address goes into bytes. The same address may also land in both computed and
    // unwritable, whereas the text below gives only one of the two notes, because it uses else-if.
    for (int a : c.differ) {
        bytes.append(byte_json(a, radio.bytes[a], image.bytes[a], fields_of_address(a)));
        if (by_form(a))
            computed.append(byte_json(a, image.bytes[a], target.bytes[a]));
        if (!writable_address(a))
            unwritable.append(byte_json(a, radio.bytes[a], image.bytes[a]));
    }
    // Once the band matches, holds here equals c.holds(), since it depends only on differ.
    c.json = {{QStringLiteral("file"), path},
              {QStringLiteral("holds"), c.differ.empty()},
              {QStringLiteral("fields"), fields_json(fields)},
              {QStringLiteral("bytes"), bytes},
              {QStringLiteral("computed_by_form"), computed},
              {QStringLiteral("unwritable"), unwritable},
              {QStringLiteral("valid_configuration"), c.programmable}};

    if (c.differ.empty()) {
        c.text = QStringLiteral("Радиостанция содержит конфигурацию файла %1.\n").arg(path);
        return c;
    }
    QStringList addresses;
    for (int a : c.differ)
        addresses << QString::number(a);
    c.text = QStringLiteral("Радиостанция НЕ содержит конфигурацию файла %1: отличаются "
                            "адреса %2.\n")
                 .arg(path, addresses.join(QStringLiteral(", ")));
    c.text += change_lines(fields);
    for (int a : c.differ) {
        const QString label = address_labels(station, a);
        // arg(a, 3) right-aligns the address in a field three characters wide, so the per-byte
        // lines line up.
        c.text += QStringLiteral("  адрес %1: радиостанция %2, файл %3%4")
                      .arg(a, 3)
                      .arg(hex_byte(radio.bytes[a]), hex_byte(image.bytes[a]),
                           label.isEmpty() ? QString() : QStringLiteral("  ") + label);
        if (!writable_address(a))
            c.text += QStringLiteral("; не программируется: записать его в радиостанцию нельзя");
        else if (by_form(a))
            c.text += QStringLiteral("; %1: программирование файла этот байт не запишет, "
                                     "восстановление байт в байт запишет")
                          .arg(form_byte_note(image, target, a));
        c.text += QLatin1Char('\n');
    }
    // The warning about an invalid configuration follows the per-byte lines. It is added only when
    // the images differ, since a matching radio returned earlier.
    if (!c.programmable)
        c.text += QStringLiteral("Файл не содержит допустимой конфигурации; вернуть его байты "
                                 "может восстановление байт в байт.\n");
    return c;
}

QStringList restore_leftovers(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                              const RS_EEPROM_IMAGE &backup)
{
    // The radio keeps the channel it works on; that byte is never compared.
    RS_EEPROM_IMAGE wanted = backup;
    wanted.bytes[ADDR_N_RAB_KANALA] = radio.bytes[ADDR_N_RAB_KANALA];
    return unwritable_lines(station, radio, wanted);
}

QString restore_refusal(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                        const RS_EEPROM_IMAGE &backup, QStringList &lines)
{
    // lines is cleared first, so nothing stale survives the early return taken when the backup
    // does not decode.
    lines.clear();
    const ModelContext quiet{&station, Reporter()};
    TextForm probe(quiet);
    if (!probe.take_radio_image(backup))
        return QStringLiteral("образ файла не декодируется с таблицами станции: это не "
                              "резервная копия радиостанции этой станции");
    // The reasons are tried in order: decoding, then refused values, then factory bytes. The first
    // reason found is returned, and lines holds only that reason's entries.
    lines = refused_value_lines(station, backup);
    if (!lines.isEmpty())
        return QStringLiteral("файл содержит значения, которых нет в таблицах станции");
    lines = restore_leftovers(station, radio, backup);
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("заводские (не программируемые) байты файла отличаются от байтов этой "
                          "радиостанции: это резервная копия другой радиостанции");
}

QString restore_band_refusal(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &backup,
                             const QString &path)
{
    // Only the band byte is compared; every other byte is left to restore_refusal.
    if (radio.bytes[ADDR_BAND_CODE] == backup.bytes[ADDR_BAND_CODE])
        return QString();
    return QStringLiteral("файл %1 снят с радиостанции другого диапазона (%2, у этой %3)")
        .arg(path)
        .arg(backup.bytes[ADDR_BAND_CODE])
        .arg(radio.bytes[ADDR_BAND_CODE]);
}
