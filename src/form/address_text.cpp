/*
 * Turns image addresses into message lines, each naming an address, the bytes two images hold
 * there and the form's labels for it. These lines cover differences that cannot be written, the
 * radio's own bytes and bytes the form computes.
 */
#include "address_text.h"

#include "conf_view.h"
#include "image_check.h"
#include "image_map.h"

namespace {

QString in_parentheses(const QString &labels)
{
    // Empty labels give an empty string, so a line never ends in empty parentheses; "x" gives "
    // (x)".
    return labels.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(labels);
}

// One line per address: `pattern` takes the address, the byte in `a`, the byte in `b`, and
// the labels in parentheses.
QStringList address_lines(const STATION_CONFIG &station, const std::vector<int> &addresses,
                          const char *pattern, const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b)
{
    QStringList lines;
    // arg(address) fills %1; the three-string arg then fills %2, %3 and %4 in one pass.
    for (int address : addresses)
        lines << QString::fromUtf8(pattern).arg(address).arg(
            hex_byte(a.bytes[address]), hex_byte(b.bytes[address]),
            in_parentheses(address_what(station, address)));
    return lines;
}

}  // namespace

QString address_labels(const STATION_CONFIG &station, int address)
{
    return field_labels(conf_fields(station, 0, FormTexts{}), fields_of_address(address))
        .join(QStringLiteral(", "));
}

QString address_what(const STATION_CONFIG &station, int address)
{
    const QString labels = address_labels(station, address);
    // A writable address without labels keeps the empty text; only an unlabelled address that
    // cannot be written gets the fixed note.
    if (!labels.isEmpty() || writable_address(address))
        return labels;
    return QStringLiteral("собственный байт радиостанции, не программируется");
}

QStringList own_byte_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                           const RS_EEPROM_IMAGE &file)
{
    std::vector<int> own;
    for (int a : held_differences(radio, file))
        if (!writable_address(a))
            own.push_back(a);
    return address_lines(station, own, "адрес %1: радиостанция %2, файл %3%4", radio, file);
}

QStringList unwritable_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                             const RS_EEPROM_IMAGE &target)
{
    return address_lines(station, unwritable_differences(radio, target),
                         "адрес %1: радиостанция %2, нужно %3%4", radio, target);
}

// A byte the form computes (the tuning voltages), or bits it keeps from the radio.
QString form_byte_note(const RS_EEPROM_IMAGE &file, const RS_EEPROM_IMAGE &target, int address)
{
    const uint8_t owned = static_cast<uint8_t>(~image_kept_mask(address));
    // True when file and target agree in every bit outside the kept mask. With a kept mask of
    // 0x0F, file 0x35 and target 0x3A differ only in kept bits, so the radio's byte is said to be
    // kept; a target of 0x45 differs in owned bits and is called computed.
    const bool kept = ((file.bytes[address] ^ target.bytes[address]) & owned) == 0;
    return (kept ? QStringLiteral("форма оставляет байт радиостанции %1")
                 : QStringLiteral("форма вычисляет %1"))
        .arg(hex_byte(target.bytes[address]));
}

QStringList computed_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &file,
                           const RS_EEPROM_IMAGE &target, const QString &held_in)
{
    QStringList lines;
    // Only writable addresses where the file and the form's target differ; the same two-step arg
    // fills the address, then the held_in text, file byte, note and labels.
    for (int a : writable_differences(file, target))
        lines << QStringLiteral("адрес %1: %2 %3, %4%5")
                     .arg(a)
                     .arg(held_in, hex_byte(file.bytes[a]), form_byte_note(file, target, a),
                          in_parentheses(address_labels(station, a)));
    return lines;
}
