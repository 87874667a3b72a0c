/*
 * Builds one ordered list of ConfField records from a band code and the form's texts, then turns
 * such lists into the `show` page, the `show` JSON, field and byte differences and the JSON shapes
 * of changes. The order is fixed: band at index 0, four fields per table row starting at 1 + 4 *
 * row (receive, transmit, scrambler, squelch), then the station-wide fields, and show_text and
 * show_json find fields by these indexes. fields_of_address maps an image address to the same
 * keys, so byte_changes and refused_value_lines can name fields through field_labels.
 */
#include "conf_view.h"

#include <QJsonArray>

#include "conf_texts.h"
#include "editor_numbers.h"
#include "frequency.h"
#include "freq_text.h"
#include "image_codec.h"
#include "model_context.h"
#include "validation.h"

namespace {

// Table row to channel name: RS_CHANNEL_R gives "R", any other row its number from 1, so row 0
// reads "1"; keys such as "channel_R.rx_khz" are built from this name.
QString channel_name(int row)
{
    return row == RS_CHANNEL_R ? QStringLiteral("R") : QString::number(row + 1);
}

// A number text of the form as JSON: a whole number, a decimal, or null when empty.
QJsonValue number_of(const QString &text, bool decimal)
{
    // A blank or all-whitespace text gives JSON null rather than 0, so an empty field stays
    // distinct from a zero.
    if (text.trimmed().isEmpty())
        return QJsonValue();
    if (decimal)
        return text_to_double(text);
    return text_to_int(text);
}

// Every station band with this id adds its range, so two matching bands read "1 (a-b кГц, c-d
// кГц)"; no match gives the unknown-band text with the bare code.
QString band_text(const STATION_CONFIG &station, uint8_t band)
{
    QStringList ranges;
    for (int i = 0; i < station_band_count(station); ++i)
        if (station.bands[i].id == band)
            ranges << QStringLiteral("%1-%2 кГц")
                          .arg(station.bands[i].freq_start)
                          .arg(station.bands[i].freq_end);
    if (ranges.isEmpty())
        return QStringLiteral("%1 (неизвестный частотный диапазон)").arg(band);
    return QStringLiteral("%1 (%2)").arg(band).arg(ranges.join(QStringLiteral(", ")));
}

}  // namespace

QString hex_byte(uint8_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(2, QLatin1Char('0'));
}

std::vector<ConfField> conf_fields(const STATION_CONFIG &station, uint8_t band,
                                   const FormTexts &form)
{
    std::vector<ConfField> out;
    out.push_back(
        {QStringLiteral("band"), QStringLiteral("Диапазон"), band_text(station, band), int(band)});
    // Without a transmit column (tx = rx mode) the key and squelch columns sit one place further
    // left.
    const int key_col = form.ravno ? 1 : 2;
    for (int row = 0; row < FORM_ROWS; ++row) {
        const QString ch = channel_name(row);
        const QString key = QStringLiteral("channel_") + ch + QLatin1Char('.');
        const QString label = QStringLiteral("Канал ") + ch + QStringLiteral(", ");
        const QString &rx = form.cells[row][0];
        // In tx = rx mode the transmit field reads column 0, so its text always equals the receive
        // text.
        const QString &tx = form.cells[row][form.ravno ? 0 : 1];
        // The cell goes through freq_text_strip before it is read as a whole number, so JSON
        // carries the integer kHz while the text keeps the cell as shown, trimmed.
        const auto khz = [](const QString &cell) {
            return number_of(freq_text_strip(cell), false);
        };
        out.push_back({key + QStringLiteral("rx_khz"), label + QStringLiteral("частота приема"),
                       rx.trimmed(), khz(rx)});
        out.push_back({key + QStringLiteral("tx_khz"), label + QStringLiteral("частота передачи"),
                       tx.trimmed(), khz(tx)});
        const QString &koder = form.cells[row][key_col];
        const QString &ph = form.cells[row][key_col + 1];
        // The text keeps the cell's words; the JSON holds the code koder_from_text decodes from
        // them (and ph_from_text for squelch below).
        out.push_back({key + QStringLiteral("scrambler"), label + QStringLiteral("маскиратор"),
                       koder, int(koder_from_text(koder))});
        out.push_back({key + QStringLiteral("squelch"), label + QStringLiteral("уровень ПШ"), ph,
                       int(ph_from_text(ph))});
    }
    // Station-wide fields: the text as the form holds it, the JSON parsed as a decimal for tones
    // and as a whole number otherwise.
    const auto add = [&out](const char *key, const char *label, const QString &text, bool decimal) {
        out.push_back(
            {QString::fromLatin1(key), QString::fromUtf8(label), text, number_of(text, decimal)});
    };
    add("ctcss_tx_hz", "Вызывной CTCSS тон ПРД, Гц", form.ctcss_prd, true);
    add("ctcss_rx_hz", "Вызывной CTCSS тон ПРМ, Гц", form.ctcss_prm, true);
    add("call_tone_tx_hz", "Вызывной тон ПРД, Гц", form.vt_prd, true);
    add("call_tone_rx_hz", "Вызывной тон ПРМ, Гц", form.vt_prm, true);
    add("volume", "Уровень громкости", form.ur_gromk, false);
    add("microphone", "Чувствительность микрофонного входа", form.microphone, false);
    add("working_channel", "Номер рабочего канала", form.n_rab_kanala, false);
    // The forbidden-frequency flag is the one field whose JSON is a bool.
    out.push_back({QStringLiteral("forbidden"), QStringLiteral("Запрещенные частоты"),
                   form.zapret ? QStringLiteral("Есть") : QStringLiteral("Нет"), form.zapret});
    return out;
}

// An address outside the image, or a kept byte, feeds no field. Slot 0 is channel R and slot n is
// channel n, matching the keys conf_fields builds.
QStringList fields_of_address(int address)
{
    if (!image_address_valid(address))
        return {};
    const ImageAddress &a = IMAGE_MAP[address];
    const QString ch = QStringLiteral("channel_")
                       + (a.slot == 0 ? QStringLiteral("R") : QString::number(a.slot))
                       + QLatin1Char('.');
    switch (a.field) {
    case ImageField::kept: return {};
    case ImageField::band_code: return {QStringLiteral("band")};
    case ImageField::zapret: return {QStringLiteral("forbidden")};
    case ImageField::f_prm: return {ch + QStringLiteral("rx_khz")};
    case ImageField::f_prd: return {ch + QStringLiteral("tx_khz")};
    // The tuning voltage follows the channel's receive frequency.
    case ImageField::tuning: return {ch + QStringLiteral("rx_khz")};
    case ImageField::ph: return {ch + QStringLiteral("squelch")};
    case ImageField::koder: return {ch + QStringLiteral("scrambler")};
    case ImageField::n_rab_kanala: return {QStringLiteral("working_channel")};
    case ImageField::microphone: return {QStringLiteral("microphone")};
    case ImageField::vt_prd: return {QStringLiteral("call_tone_tx_hz")};
    // The call-tone timer and window bytes both derive from the receive call tone, so each maps to
    // that one key.
    case ImageField::vt_prm_timer:
    case ImageField::vt_prm_window: return {QStringLiteral("call_tone_rx_hz")};
    case ImageField::ctcss_prd: return {QStringLiteral("ctcss_tx_hz")};
    case ImageField::ctcss_prm: return {QStringLiteral("ctcss_rx_hz")};
    case ImageField::ur_gromk: return {QStringLiteral("volume")};
    }
    // Reached only when the field holds a value outside the listed cases.
    return {};
}

// Expects the list conf_fields builds. Columns are padded, not cut: name left to 7, receive right
// to 10, transmit right to 13, scrambler left to 11, squelch as is.
QString show_text(const std::vector<ConfField> &fields)
{
    // Field order: band, then four per channel, then the station-wide ones.
    QString s = fields[0].label + QStringLiteral(": ") + fields[0].text + QLatin1Char('\n');
    // The frequency texts are kHz with a point before the last three digits: MHz to read.
    s += QStringLiteral("\nКанал  Прием, МГц  Передача, МГц  Маскиратор  Уровень ПШ\n");
    for (int row = 0; row < FORM_ROWS; ++row) {
        const ConfField *f = &fields[1 + 4 * row];
        s += channel_name(row).leftJustified(7) + f[0].text.rightJustified(10)
             + QStringLiteral("  ") + f[1].text.rightJustified(13) + QStringLiteral("  ")
             + f[2].text.leftJustified(11) + QLatin1Char(' ') + f[3].text + QLatin1Char('\n');
    }
    s += QLatin1Char('\n');
    // Whatever follows the band and the 4 * FORM_ROWS channel fields prints as one "label: text"
    // line each.
    for (size_t i = 1 + 4 * FORM_ROWS; i < fields.size(); ++i)
        s += fields[i].label + QStringLiteral(": ") + fields[i].text + QLatin1Char('\n');
    return s;
}

// Channel fields go into one object per row under the key part after the first point, e.g.
// "channel_R.rx_khz" becomes "rx_khz"; everything else sits at the top level under its full key.
QJsonObject show_json(const std::vector<ConfField> &fields)
{
    QJsonObject root;
    QJsonArray channels;
    root.insert(fields[0].key, fields[0].json);
    for (int row = 0; row < FORM_ROWS; ++row) {
        QJsonObject ch;
        ch.insert(QStringLiteral("channel"), channel_name(row));
        for (int k = 0; k < 4; ++k) {
            const ConfField &f = fields[1 + 4 * row + k];
            ch.insert(f.key.section(QLatin1Char('.'), 1), f.json);
        }
        // Scrambler and squelch JSON values are codes, so their shown texts are added beside them.
        ch.insert(QStringLiteral("scrambler_text"), fields[1 + 4 * row + 2].text);
        ch.insert(QStringLiteral("squelch_text"), fields[1 + 4 * row + 3].text);
        channels.append(ch);
    }
    root.insert(QStringLiteral("channels"), channels);
    for (size_t i = 1 + 4 * FORM_ROWS; i < fields.size(); ++i)
        root.insert(fields[i].key, fields[i].json);
    return root;
}

// Pairs fields by index up to the shorter list, so both lists should come from conf_fields; the
// result points into `a` and `b`, which must outlive it.
std::vector<FieldChange> field_changes(const std::vector<ConfField> &a,
                                       const std::vector<ConfField> &b)
{
    std::vector<FieldChange> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i].text != b[i].text)
            out.push_back({&a[i], &b[i]});
    return out;
}

// Reads RS_IMAGE_SIZE bytes through each pointer; every differing address carries its field keys
// and whether programming can set it.
std::vector<ByteChange> byte_changes(const uint8_t *a, const uint8_t *b)
{
    std::vector<ByteChange> out;
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (a[address] != b[address])
            out.push_back({address, a[address], b[address], fields_of_address(address),
                           image_address_programmable(address)});
    return out;
}

// For each key, the label of every field with that key; a key that no field has adds nothing.
QStringList field_labels(const std::vector<ConfField> &fields, const QStringList &keys)
{
    QStringList out;
    for (const QString &key : keys)
        for (const ConfField &f : fields)
            if (f.key == key)
                out << f.label;
    return out;
}

QString change_lines(const std::vector<FieldChange> &changes)
{
    QString s;
    for (const FieldChange &c : changes)
        s += QStringLiteral("%1: %2 -> %3\n").arg(c.a->label, c.a->text, c.b->text);
    return s;
}

// From and to stay JSON values, so numbers remain numbers and empty fields null.
static QJsonObject field_json(const FieldChange &c)
{
    return {{QStringLiteral("field"), c.a->key},
            {QStringLiteral("label"), c.a->label},
            {QStringLiteral("from"), c.a->json},
            {QStringLiteral("to"), c.b->json}};
}

QJsonArray fields_json(const std::vector<FieldChange> &changes)
{
    QJsonArray out;
    for (const FieldChange &c : changes)
        out.append(field_json(c));
    return out;
}

QJsonObject byte_json(int address, int from, int to)
{
    return {{QStringLiteral("address"), address},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), to}};
}

QJsonObject byte_json(int address, int from, int to, const QStringList &fields)
{
    QJsonObject o = byte_json(address, from, to);
    o.insert(QStringLiteral("fields"), QJsonArray::fromStringList(fields));
    return o;
}

// The values of an image the window would refuse, each with its field's label: a refusal
// must say what to mend.
QStringList refused_value_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &image)
{
    // Band 0 and empty texts suffice: only keys and labels of this list are used.
    const std::vector<ConfField> fields = conf_fields(station, 0, FormTexts{});
    QStringList out;
    // A refused value whose key matches no field yields no line.
    for (const RefusedValue &v : refused_values(ModelContext{&station, Reporter()}, image))
        for (const QString &label : field_labels(fields, {v.key})) {
            // "…, Гц" names its unit already; a frequency or tone of 0 is none at all (a code
            // the tables do not hold reads as 0).
            const QString unit = QString::fromUtf8(v.unit);
            // When the label ends in a comma followed by the unit, the number goes bare; otherwise
            // the unit is appended to it.
            const QString value =
                QString::number(v.value)
                + (label.endsWith(QLatin1Char(',') + unit) ? QString() : unit);
            out << (v.value == 0 && !unit.isEmpty()
                        ? QStringLiteral("%1: нет допустимого значения (%2)").arg(label, value)
                        : QStringLiteral("%1: %2").arg(label, value));
        }
    return out;
}
