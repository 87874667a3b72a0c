// Reading plans: JSON in the shape show writes, CSV as spreadsheets save it.

#include "plan.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <map>

#include "conf_texts.h"
#include "csv.h"
#include "plan_fields.h"

using namespace plan_fields;

namespace {

// How a CSV column gives its frequencies.
enum class Unit { guess, mhz, khz };

// Quoted in every error about an unknown or missing channel name.
const QString ALLOWED_CHANNELS = QStringLiteral("1..8, R");

// Digits with an optional decimal point or comma; `decimals` counts the digits after it.
bool decimal_of(const QString &text, double &value, int *decimals = nullptr)
{
    // Up to nine integer digits and an optional point or comma, possibly with no digits after it.
    // No sign or exponent is accepted, so negatives fail here.
    static const QRegularExpression number(QStringLiteral("^(\\d+)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || m.captured(1).size() > 9)
        return false;
    QString frac = m.captured(2);
    if (decimals)
        *decimals = int(frac.size());
    value = (m.captured(1) + QLatin1Char('.') + (frac.isEmpty() ? QStringLiteral("0") : frac))
                .toDouble();
    return true;
}

// A frequency text into kHz: MHz with a point or a comma, or whole kHz.
bool khz_of(const QString &raw, Unit unit, double &khz, QString &why)
{
    // Up to seven integer digits with an optional point or comma.
    static const QRegularExpression number(QStringLiteral("^(\\d{1,7})(?:([.,])(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(no_blanks(raw));
    if (!m.hasMatch()) {
        why = QStringLiteral("не частота");
        return false;
    }
    const qint64 whole = m.captured(1).toLongLong();
    QString frac = m.captured(3);
    // Under guess, a separator or a whole part below 10000 means MHz. "148600" reads as kHz, while
    // "148,6" and "148" read as MHz.
    const bool mhz = unit == Unit::mhz
                     || (unit == Unit::guess && (m.hasCaptured(2) || whole < 10000));
    // Trailing zeros do not add precision: "148.600" keeps one fraction digit, and "148600.0" in a
    // kHz column is still whole.
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (!mhz) {
        if (!frac.isEmpty()) {
            why = QStringLiteral("частота в кГц должна быть целой");
            return false;
        }
        khz = double(whole);
        return true;
    }
    // More than three significant fraction digits would be finer than 1 kHz, as in "148.6005".
    if (frac.size() > 3) {
        why = QStringLiteral("частота задается с точностью до 1 кГц");
        return false;
    }
    // The fraction is padded to three digits: "148.6" gives 148×1000 + 600 = 148600 kHz.
    khz = double(whole * 1000 + frac.leftJustified(3, QLatin1Char('0')).toLongLong());
    return true;
}

// A text from a list (without case), or its number.
bool listed_of(const QString &text, const QStringList &list, double &value)
{
    // A text matches a list entry by normalised name and gives its index. Otherwise one to three
    // digits are taken as the number itself, and its range is left to refusal.
    for (int i = 0; i < list.size(); ++i)
        if (name_form(list[i]) == name_form(text)) {
            value = i;
            return true;
        }
    static const QRegularExpression digits(QStringLiteral("^\\d{1,3}$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toInt();
    return true;
}

bool flag_of(const QString &text, double &value)
{
    const QString t = name_form(text);
    // name_form lowers the text, so "Есть", "TRUE" and "On" all match.
    for (const char *yes : {"есть", "да", "вкл", "1", "true", "yes", "on"})
        if (t == QString::fromUtf8(yes)) {
            value = 1;
            return true;
        }
    for (const char *no : {"нет", "выкл", "0", "false", "no", "off"})
        if (t == QString::fromUtf8(no)) {
            value = 0;
            return true;
        }
    return false;
}

// A value text of a spreadsheet cell; false with `why` and `allowed`.
bool text_value(Kind kind, const QString &raw, Unit unit, double &value, QString &why,
                QString &allowed)
{
    const QString text = raw.trimmed();
    int decimals = 0;
    switch (kind) {
    case Kind::freq:
        // The allowed text depends on what the column's unit accepts.
        if (khz_of(text, unit, value, why))
            return true;
        // What this column takes, by its unit.
        allowed = unit == Unit::khz   ? QStringLiteral("целые кГц (148600)")
                  : unit == Unit::mhz ? QStringLiteral("МГц с точкой или запятой (148,600)")
                                      : QStringLiteral("МГц с точкой или запятой (148,600) "
                                                       "или целые кГц (148600)");
        return false;
    case Kind::scrambler:
        if (listed_of(text, koder_texts(), value))
            return true;
        why = QStringLiteral("нет такого ключа");
        allowed = scrambler_allowed();
        return false;
    case Kind::squelch:
        if (listed_of(text, ph_texts(), value))
            return true;
        why = QStringLiteral("нет такого уровня");
        allowed = squelch_allowed();
        return false;
    case Kind::forbidden:
        if (flag_of(text, value))
            return true;
        why = QStringLiteral("не да и не нет");
        allowed = QStringLiteral("Есть или Нет (да/нет, 1/0)");
        return false;
    case Kind::band: {
        // show writes the code with its ranges: "1 (136000-174000 кГц)".
        static const QRegularExpression code(QStringLiteral("^(\\d{1,3})(?:\\s*\\(.*\\))?$"));
        const QRegularExpressionMatch m = code.match(text);
        if (m.hasMatch()) {
            value = m.captured(1).toInt();
            return true;
        }
        why = QStringLiteral("не код диапазона");
        allowed = QStringLiteral("число");
        return false;
    }
    case Kind::ctcss_tx:
    case Kind::ctcss_rx:
    case Kind::call_tx:
    case Kind::call_rx:
        // Blanks are removed first, so a tone written with digit grouping still reads. The unit
        // plays no part for tones.
        if (decimal_of(no_blanks(text), value, &decimals))
            return true;
        why = QStringLiteral("не число");
        allowed = QStringLiteral("число Гц с точкой или запятой");
        return false;
    case Kind::volume:
    case Kind::microphone:
    case Kind::working_channel:
        // decimals == 0 refuses "24,5" but accepts "24,", whose separator has no digits after it.
        if (decimal_of(text, value, &decimals) && decimals == 0)
            return true;
        why = QStringLiteral("не целое число");
        allowed = QStringLiteral("целое число");
        return false;
    }
    return false;
}

// A JSON value as show writes it: numbers, and a boolean for the flag.
bool json_value(Kind kind, const QJsonValue &v, double &value, QString &why, QString &allowed)
{
    // The flag must be a JSON boolean; 1 or "да" is refused here, unlike in CSV.
    if (kind == Kind::forbidden) {
        if (v.isBool()) {
            value = v.toBool() ? 1 : 0;
            return true;
        }
        why = QStringLiteral("ожидается true или false");
        allowed = QStringLiteral("true, false");
        return false;
    }
    // Numbers written as strings are refused for every kind except the flag.
    if (!v.isDouble()) {
        why = QStringLiteral("ожидается число");
        allowed = kind == Kind::freq ? QStringLiteral("целое число кГц") : QStringLiteral("число");
        return false;
    }
    value = v.toDouble();
    // The upper bound keeps "whole" to values that stay exact and well inside the later int32
    // checks; the value's range itself is judged by refusal.
    const bool whole = std::floor(value) == value && std::fabs(value) < 1e9;
    const bool decimal = kind == Kind::ctcss_tx || kind == Kind::ctcss_rx || kind == Kind::call_tx
                         || kind == Kind::call_rx;
    if (!decimal && !whole) {
        why = QStringLiteral("ожидается целое число");
        allowed = kind == Kind::freq ? QStringLiteral("целое число кГц")
                                     : QStringLiteral("целое число");
        return false;
    }
    if (value < 0) {
        why = QStringLiteral("отрицательное число");
        allowed = QStringLiteral("неотрицательное число");
        return false;
    }
    return true;
}

QString json_shown(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 12);
    if (v.isNull())
        return QStringLiteral("null");
    // Arrays and objects are shown as compact JSON; json_brief shortens them for errors.
    return QString::fromUtf8(
        QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

// What a JSON value is, in words of an error.
QString json_kind(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("true или false");
    case QJsonValue::Double: return QStringLiteral("число");
    case QJsonValue::String: return QStringLiteral("строка");
    case QJsonValue::Array: return QStringLiteral("массив");
    case QJsonValue::Object: return QStringLiteral("объект");
    // Covers QJsonValue::Undefined, the value of a missing key.
    default: return QStringLiteral("нет значения");
    }
}

// The value as an error shows it: a long array or object by its start.
QString json_brief(const QJsonValue &v)
{
    const QString s = json_shown(v);
    // Long text is cut at 40 characters with an ellipsis.
    return s.size() > 40 ? s.left(40) + QStringLiteral("…") : s;
}

// Two entries for one field: the same value is no conflict (JSON gives a key and its text).
void add_entry(Plan &plan, const PlanEntry &e)
{
    // The first entry for a key wins. A second one with the same value is dropped silently, so a
    // JSON channel giving both scrambler 3 and the text at index 3 is fine. A differing value adds
    // an error and is not stored.
    for (const PlanEntry &had : plan.entries)
        if (had.key == e.key) {
            if (had.value != e.value)
                plan.errors << error_text(
                    e.where, e.key, e.shown,
                    QStringLiteral("поле уже задано (%1: «%2»)").arg(had.where, had.shown),
                    QStringLiteral("одно значение на поле: исправьте или удалите одно из них "
                                   "(число или его текст, *_text)"));
            return;
        }
    plan.entries.push_back(e);
}

}  // namespace

bool plan_name(const QString &name)
{
    // The suffix is compared case-insensitively, so "PLAN.CSV" counts.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("json") || suffix == QLatin1String("csv");
}

bool plan_content(const QByteArray &bytes)
{
    // An image is exactly its bytes; text of that very length is not worth a guess.
    return bytes.size() != RS_IMAGE_SIZE;
}

Plan read_plan(const QByteArray &bytes, const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return read_plan_json(bytes);
    if (suffix == QLatin1String("csv"))
        return read_plan_csv(bytes);
    // Without a known suffix, a decoded text starting with '{' is read as JSON and anything else,
    // including a top-level array, as CSV.
    const QString text = csv_decode(bytes).trimmed();
    return text.startsWith(QLatin1Char('{')) ? read_plan_json(bytes) : read_plan_csv(bytes);
}

Plan read_plan_json(const QByteArray &bytes)
{
    Plan plan;
    QByteArray body = bytes;
    // Removing the byte order mark keeps the parser from rejecting it. The offset used below then
    // counts from the stripped body.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // The line number is the count of newlines before the parse offset, plus one, so it
        // matches the "строка N" form that in_line_order sorts.
        const int line = int(body.left(parse.offset).count('\n')) + 1;
        plan.errors << QStringLiteral("строка %1: JSON не читается: %2")
                           .arg(line)
                           .arg(json_error_text(parse.error));
        return plan;
    }
    // The parse succeeded and the document is not an object, so it is an array.
    if (!doc.isObject()) {
        plan.errors << error_text(QStringLiteral("JSON"), QString(),
                                  json_brief(QJsonValue(doc.array())),
                                  QStringLiteral("массив, а ожидается объект { ... }"),
                                  QStringLiteral("объект, как пишет k40 show --json"));
        return plan;
    }
    const QJsonObject root = doc.object();
    // Top-level keys are the catalogue's non-channel keys plus "channels".
    QStringList station_keys;
    for (const ConfField &f : catalogue())
        if (!f.key.startsWith(QLatin1String("channel_")))
            station_keys << f.key;
    // An unknown or refused key adds an error and reading goes on, so one pass lists every error.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("channels"))
            continue;
        if (!station_keys.contains(key)) {
            plan.errors << error_text(key, QString(), key, QStringLiteral("неизвестный ключ"),
                                      QStringLiteral("channels, ")
                                          + station_keys.join(QStringLiteral(", ")));
            continue;
        }
        double value = 0;
        QString why, allowed;
        if (json_value(kind_of(key), it.value(), value, why, allowed))
            add_entry(plan, {key, key, json_shown(it.value()), value});
        else
            plan.errors << error_text(key, key, json_shown(it.value()), why, allowed);
    }
    // A plan may name only station-wide values.
    if (!root.contains(QLatin1String("channels")))
        return plan;
    if (!root.value(QLatin1String("channels")).isArray()) {
        const QJsonValue v = root.value(QLatin1String("channels"));
        plan.errors << error_text(QStringLiteral("channels"), QString(), json_brief(v),
                                  json_kind(v) + QStringLiteral(", а ожидается массив каналов"),
                                  QStringLiteral("[ {\"channel\": ...}, ... ]"));
        return plan;
    }
    const QJsonArray channels = root.value(QLatin1String("channels")).toArray();
    std::map<int, QString> seen;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QString path = QStringLiteral("channels[%1]").arg(i);
        if (!channels[i].isObject()) {
            plan.errors << error_text(path, QString(), json_brief(channels[i]),
                                      json_kind(channels[i])
                                          + QStringLiteral(", а ожидается объект канала"),
                                      QStringLiteral("{\"channel\": ...}"));
            continue;
        }
        const QJsonObject ch = channels[i].toObject();
        const QJsonValue name = ch.value(QLatin1String("channel"));
        // A numeric name is turned into text: 3 gives "3", while 3.5 gives "3.5", which
        // channel_row refuses. Other JSON types give row -1.
        const QString name_text = name.isDouble() ? QString::number(name.toDouble())
                                                  : name.toString();
        const int row = name.isString() || name.isDouble() ? channel_row(name_text) : -1;
        if (row < 0) {
            plan.errors << error_text(path + QStringLiteral(".channel"), QString(),
                                      json_shown(name),
                                      name.isUndefined() ? QStringLiteral("канал не назван")
                                                         : QStringLiteral("нет такого канала"),
                                      ALLOWED_CHANNELS);
            continue;
        }
        // A repeated channel is refused whole, and the error points at the first path that named
        // it.
        if (seen.count(row)) {
            plan.errors << error_text(path + QStringLiteral(".channel"), QString(), name_text,
                                      QStringLiteral("канал уже задан в %1").arg(seen[row]),
                                      QStringLiteral("каждый канал один раз"));
            continue;
        }
        seen[row] = path;
        for (auto it = ch.begin(); it != ch.end(); ++it) {
            const QString k = it.key();
            const QString where = path + QLatin1Char('.') + k;
            if (k == QLatin1String("channel"))
                continue;
            double value = 0;
            QString why, allowed;
            // Text keys must match a list entry exactly, without the case folding CSV's listed_of
            // applies. They map to the same key as the numeric field, so add_entry settles
            // agreement or conflict.
            if (k == QLatin1String("scrambler_text") || k == QLatin1String("squelch_text")) {
                const bool koder = k == QLatin1String("scrambler_text");
                const QString key = channel_key(row, koder ? "scrambler" : "squelch");
                const QStringList &list = koder ? koder_texts() : ph_texts();
                if (it.value().isString() && list.contains(it.value().toString()))
                    add_entry(plan, {key, where, it.value().toString(),
                                     double(list.indexOf(it.value().toString()))});
                else
                    plan.errors << error_text(where, key, json_shown(it.value()),
                                              QStringLiteral("нет такого текста"),
                                              list.join(QStringLiteral(", ")));
                continue;
            }
            static const QStringList channel_fields = {
                QStringLiteral("rx_khz"), QStringLiteral("tx_khz"), QStringLiteral("scrambler"),
                QStringLiteral("squelch")};
            if (!channel_fields.contains(k)) {
                plan.errors << error_text(where, QString(), k, QStringLiteral("неизвестный ключ"),
                                          QStringLiteral("channel, ")
                                              + channel_fields.join(QStringLiteral(", "))
                                              + QStringLiteral(", scrambler_text, squelch_text"));
                continue;
            }
            // Keys listed in channel_fields are ASCII, so toLatin1 passes them unchanged to
            // channel_key.
            const QString key = channel_key(row, k.toLatin1().constData());
            if (json_value(kind_of(key), it.value(), value, why, allowed))
                add_entry(plan, {key, where, json_shown(it.value()), value});
            else
                plan.errors << error_text(where, key, json_shown(it.value()), why, allowed);
        }
    }
    return plan;
}

namespace {

// One header column: which channel field it fills and how its frequencies are read. An empty field
// string marks a refused column.
struct Column {
    const char *field;  // nullptr for the channel's name
    Unit unit;
};

// The table's column names: show's CSV header, the JSON keys, and short forms.
bool column_of(const QString &header, Column &column)
{
    // Names are stored in name_form shape, lowercased with no blanks, so the header "Прием, МГц"
    // becomes "прием,мгц".
    static const std::vector<std::pair<const char *, Column>> names = {
        {"канал", {nullptr, Unit::guess}},          {"channel", {nullptr, Unit::guess}},
        {"прием", {"rx_khz", Unit::guess}},         {"прием,мгц", {"rx_khz", Unit::mhz}},
        {"прием,кгц", {"rx_khz", Unit::khz}},       {"rx", {"rx_khz", Unit::guess}},
        {"rx_mhz", {"rx_khz", Unit::mhz}},          {"rx_khz", {"rx_khz", Unit::khz}},
        {"передача", {"tx_khz", Unit::guess}},      {"передача,мгц", {"tx_khz", Unit::mhz}},
        {"передача,кгц", {"tx_khz", Unit::khz}},    {"tx", {"tx_khz", Unit::guess}},
        {"tx_mhz", {"tx_khz", Unit::mhz}},          {"tx_khz", {"tx_khz", Unit::khz}},
        {"маскиратор", {"scrambler", Unit::guess}}, {"scrambler", {"scrambler", Unit::guess}},
        {"уровеньпш", {"squelch", Unit::guess}},    {"squelch", {"squelch", Unit::guess}},
    };
    const QString h = name_form(header);
    for (const auto &n : names)
        if (h == QString::fromUtf8(n.first)) {
            column = n.second;
            return true;
        }
    return false;
}

const QString ALLOWED_COLUMNS = QStringLiteral(
    "Канал; Прием, МГц; Прием, кГц; Передача, МГц; Передача, кГц; Маскиратор; "
    "Уровень ПШ (или channel, rx_mhz, rx_khz, tx_mhz, tx_khz, scrambler, "
    "squelch)");

// The field key a station-wide row's name means, or empty.
QString station_key(const QString &name)
{
    // A row's name can be the key or the label, compared after name_form on both sides.
    for (const ConfField &f : catalogue())
        if (!f.key.startsWith(QLatin1String("channel_"))
            && (name_form(name) == name_form(f.key) || name_form(name) == name_form(f.label)))
            return f.key;
    return QString();
}

QString station_names()
{
    QStringList names;
    for (const ConfField &f : catalogue())
        if (!f.key.startsWith(QLatin1String("channel_")))
            names << f.label + QStringLiteral(" (") + f.key + QLatin1Char(')');
    return names.join(QStringLiteral(", "));
}

// Cells past the last named one must be empty: spreadsheets pad rows with separators.
// The first that is not, or -1.
int extra_cell(const CsvRow &row, int from)
{
    // Padding separators leave empty or blank cells, which are allowed. Only text past `from`
    // counts.
    for (int i = from; i < row.fields.size(); ++i)
        if (!row.fields[i].trimmed().isEmpty())
            return i;
    return -1;
}

}  // namespace

Plan read_plan_csv(const QByteArray &bytes)
{
    Plan plan;
    const QString text = csv_decode(bytes);
    std::vector<CsvRow> rows;
    QString error;
    // The separator is guessed from the text, so both ';' and ',' files read.
    if (!csv_parse(text, csv_guess_separator(text), rows, &error)) {
        plan.errors << error;
        return plan;
    }
    size_t at = 0;
    // Leading blank rows are skipped. A file with no other rows is refused as empty.
    while (at < rows.size() && rows[at].blank())
        ++at;
    if (at == rows.size()) {
        plan.errors << QStringLiteral("план пуст");
        return plan;
    }
    const auto line = [](const CsvRow &r) { return QStringLiteral("строка %1").arg(r.line); };
    // The channel table, when the first row is its header.
    if (station_key(rows[at].fields.value(0)).isEmpty()) {
        const CsvRow &header = rows[at++];
        std::vector<Column> columns;
        int name_column = -1;
        QStringList named;
        for (int i = 0; i < header.fields.size(); ++i) {
            Column c{};
            const QString h = header.fields[i].trimmed();
            // A blank header cell ends the header only when nothing follows it. A blank cell with
            // named ones after it is refused as an unknown column.
            if (h.isEmpty() && extra_cell(header, i) < 0) {
                break;
            } else if (!column_of(h, c)) {
                plan.errors << error_text(line(header), QString(), h,
                                          QStringLiteral("неизвестный столбец"), ALLOWED_COLUMNS);
                c.field = "";  // read past, so that the other columns are checked
            } else if (named.contains(QLatin1String(c.field ? c.field : "channel"))) {
                plan.errors << error_text(line(header), QString(), h,
                                          QStringLiteral("столбец повторяется"),
                                          QStringLiteral("каждый столбец один раз"));
                c.field = "";
            } else {
                named << QLatin1String(c.field ? c.field : "channel");
                if (!c.field)
                    name_column = i;
            }
            // Refused columns are kept in the list so column indices stay aligned with the row
            // cells.
            columns.push_back(c);
        }
        if (name_column < 0)
            plan.errors << line(header)
                               + QStringLiteral(": нет столбца «Канал»: первая строка — "
                                                "заголовок таблицы каналов: ")
                               + ALLOWED_COLUMNS;
        std::map<int, int> seen;  // row -> line
        // Without the names no row says its channel; the rows after the table still count.
        if (name_column < 0)
            while (at < rows.size() && !rows[at].blank())
                ++at;
        // The table ends at the first blank row. Every row after that is a station parameter.
        for (; at < rows.size() && !rows[at].blank(); ++at) {
            const CsvRow &r = rows[at];
            const QString name = r.fields.value(name_column).trimmed();
            const int row = channel_row(name);
            // The row's field is its channel cell.
            const QString where = line(r) + QStringLiteral(", канал");
            if (row < 0) {
                plan.errors << error_text(where, QString(), name,
                                          QStringLiteral("нет такого канала"), ALLOWED_CHANNELS);
                continue;
            }
            if (seen.count(row)) {
                plan.errors << error_text(
                    where, QString(), name,
                    QStringLiteral("канал уже задан в строке %1").arg(seen[row]),
                    QStringLiteral("каждый канал один раз"));
                continue;
            }
            seen[row] = r.line;
            // A cell right of the header's last column is reported, but the row's named cells are
            // still read.
            if (const int extra = extra_cell(r, int(columns.size())); extra >= 0)
                plan.errors << error_text(
                    line(r), QString(), r.fields[extra].trimmed(),
                    QStringLiteral("значение в столбце %1, правее последнего столбца заголовка")
                        .arg(extra + 1),
                    QStringLiteral("значения в столбцах заголовка (их %1), правее пусто")
                        .arg(columns.size()));
            for (size_t c = 0; c < columns.size(); ++c) {
                const QString cell = r.fields.value(int(c)).trimmed();
                // An empty cell keeps the base's value; a refused column is not read.
                if (!columns[c].field || !*columns[c].field || cell.isEmpty())
                    continue;
                const QString key = channel_key(row, columns[c].field);
                double value = 0;
                QString why, allowed;
                // The column's unit comes from its header: a kHz column refuses "148,6", while a
                // guessed one reads it as MHz.
                if (text_value(kind_of(key), cell, columns[c].unit, value, why, allowed))
                    add_entry(plan, {key, line(r), cell, value});
                else
                    plan.errors << error_text(line(r), key, cell, why, allowed);
            }
        }
    }
    // The station-wide values: name, value.
    for (; at < rows.size(); ++at) {
        const CsvRow &r = rows[at];
        // Blank rows between station parameters are skipped.
        if (r.blank())
            continue;
        const QString name = r.fields.value(0).trimmed();
        const QString key = station_key(name);
        if (key.isEmpty()) {
            plan.errors << error_text(line(r), QString(), name,
                                      QStringLiteral("неизвестный параметр"), station_names());
            continue;
        }
        // A parameter row takes exactly a name and a value. Any non-empty cell from the third
        // column on refuses the row.
        if (const int extra = extra_cell(r, 2); extra >= 0) {
            plan.errors << error_text(
                line(r), key, r.fields[extra].trimmed(),
                QStringLiteral("после значения идут еще поля (столбец %1)").arg(extra + 1),
                QStringLiteral("строка параметра: имя;значение"));
            continue;
        }
        const QString cell = r.fields.value(1).trimmed();
        double value = 0;
        QString why, allowed;
        // Parsed even when empty so `allowed` describes what this parameter takes. An empty cell
        // never becomes an entry.
        const bool read = text_value(kind_of(key), cell, Unit::guess, value, why, allowed);
        if (cell.isEmpty())  // refused like any text, which says what the row takes
            plan.errors << error_text(line(r), key, cell, QStringLiteral("значение не задано"),
                                      allowed);
        else if (read)
            add_entry(plan, {key, line(r), cell, value});
        else
            plan.errors << error_text(line(r), key, cell, why, allowed);
    }
    return plan;
}
