#include "plan.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

#include "conf_texts.h"
#include "csv.h"
#include "frequency.h"
#include "freq_text.h"
#include "image_codec.h"
#include "image_map.h"
#include "text_form.h"
#include "validation.h"

namespace {

enum class Kind {
    band,
    freq,
    scrambler,
    squelch,
    ctcss_tx,
    ctcss_rx,
    call_tx,
    call_rx,
    volume,
    microphone,
    working_channel,
    forbidden
};

// How a CSV column gives its frequencies.
enum class Unit { guess, mhz, khz };

Kind kind_of(const QString &key)
{
    static const std::map<QString, Kind> station_wide = {
        {QStringLiteral("band"), Kind::band},
        {QStringLiteral("ctcss_tx_hz"), Kind::ctcss_tx},
        {QStringLiteral("ctcss_rx_hz"), Kind::ctcss_rx},
        {QStringLiteral("call_tone_tx_hz"), Kind::call_tx},
        {QStringLiteral("call_tone_rx_hz"), Kind::call_rx},
        {QStringLiteral("volume"), Kind::volume},
        {QStringLiteral("microphone"), Kind::microphone},
        {QStringLiteral("working_channel"), Kind::working_channel},
        {QStringLiteral("forbidden"), Kind::forbidden},
    };
    if (key.endsWith(QLatin1String("_khz")))
        return Kind::freq;
    if (key.endsWith(QLatin1String(".scrambler")))
        return Kind::scrambler;
    if (key.endsWith(QLatin1String(".squelch")))
        return Kind::squelch;
    return station_wide.at(key);
}

// Keys and labels of every field, as show names them.
const std::vector<ConfField> &catalogue()
{
    static const STATION_CONFIG none{};
    static const std::vector<ConfField> fields = conf_fields(none, 0, FormTexts{});
    return fields;
}

QString label_of(const QString &key)
{
    for (const ConfField &f : catalogue())
        if (f.key == key)
            return f.label;
    return key;
}

// Names compare without case, blanks or the difference between "е" and "ё".
QString name_form(QString s)
{
    s = s.toLower();
    s.replace(QChar(0x0451), QChar(0x0435));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    s.remove(blanks);
    return s;
}

QString freq_shown(int32_t khz) { return freq_text_format(QString::number(khz)).trimmed(); }

// A channel's name as a plan may write it: "3", "R", "Канал R"; -1 when it names none.
int channel_row(QString name)
{
    name = name_form(name);
    for (const char *prefix : {"канал", "channel", "ch"})
        if (name.startsWith(QString::fromUtf8(prefix)))
            name = name.mid(QString::fromUtf8(prefix).size());
    if (name == QLatin1String("r") || name == QString(QChar(0x0440)))  // Latin or Cyrillic
        return RS_CHANNEL_R;
    bool ok = false;
    const int n = name.toInt(&ok);
    return ok && n >= 1 && n <= 8 && name == QString::number(n) ? n - 1 : -1;
}

QString channel_key(int row, const char *field)
{
    return QStringLiteral("channel_")
           + (row == RS_CHANNEL_R ? QStringLiteral("R") : QString::number(row + 1))
           + QLatin1Char('.') + QLatin1String(field);
}

const QString ALLOWED_CHANNELS = QStringLiteral("1..8, R");

// Digits with an optional decimal point or comma; `decimals` counts the digits after it.
bool decimal_of(const QString &text, double &value, int *decimals = nullptr)
{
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

QString no_blanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{00A0}\\x{202F}]"));
    text.remove(blanks);
    return text;
}

// A frequency text into kHz: MHz with a point or a comma, or whole kHz.
bool khz_of(const QString &raw, Unit unit, double &khz, QString &why)
{
    static const QRegularExpression number(QStringLiteral("^(\\d{1,7})(?:([.,])(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(no_blanks(raw));
    if (!m.hasMatch()) {
        why = QStringLiteral("не частота");
        return false;
    }
    const qint64 whole = m.captured(1).toLongLong();
    QString frac = m.captured(3);
    const bool mhz = unit == Unit::mhz
                     || (unit == Unit::guess && (m.hasCaptured(2) || whole < 10000));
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
    if (frac.size() > 3) {
        why = QStringLiteral("частота задается с точностью до 1 кГц");
        return false;
    }
    khz = double(whole * 1000 + frac.leftJustified(3, QLatin1Char('0')).toLongLong());
    return true;
}

QString scrambler_allowed()
{
    return QStringLiteral("0..8 или %1").arg(koder_texts().join(QStringLiteral(", ")));
}
QString squelch_allowed()
{
    return QStringLiteral("0..5 или %1").arg(ph_texts().join(QStringLiteral(", ")));
}

// A text from a list (without case), or its number.
bool listed_of(const QString &text, const QStringList &list, double &value)
{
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
        if (khz_of(text, unit, value, why))
            return true;
        allowed = QStringLiteral("МГц с точкой или запятой (148,600) или целые кГц (148600)");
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
        if (decimal_of(no_blanks(text), value, &decimals))
            return true;
        why = QStringLiteral("не число");
        allowed = QStringLiteral("число Гц с точкой или запятой");
        return false;
    case Kind::volume:
    case Kind::microphone:
    case Kind::working_channel:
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
    if (kind == Kind::forbidden) {
        if (v.isBool()) {
            value = v.toBool() ? 1 : 0;
            return true;
        }
        why = QStringLiteral("ожидается true или false");
        allowed = QStringLiteral("true, false");
        return false;
    }
    if (!v.isDouble()) {
        why = QStringLiteral("ожидается число");
        allowed = kind == Kind::freq ? QStringLiteral("целое число кГц") : QStringLiteral("число");
        return false;
    }
    value = v.toDouble();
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
    return QString::fromUtf8(
        QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

QString error_text(const QString &where, const QString &key, const QString &shown,
                   const QString &why, const QString &allowed)
{
    QString s = where + QStringLiteral(": ");
    if (!key.isEmpty())
        s += label_of(key) + QStringLiteral(" (") + key + QStringLiteral("): ");
    s += QStringLiteral("«") + shown + QStringLiteral("» — ") + why;
    if (!allowed.isEmpty())
        s += QStringLiteral("; допустимо: ") + allowed;
    return s;
}

// Two entries for one field: the same value is no conflict (JSON gives a key and its text).
void add_entry(Plan &plan, const PlanEntry &e)
{
    for (const PlanEntry &had : plan.entries)
        if (had.key == e.key) {
            if (had.value != e.value)
                plan.errors << error_text(
                    e.where, e.key, e.shown,
                    QStringLiteral("поле уже задано (%1: «%2»)").arg(had.where, had.shown),
                    QStringLiteral("одно значение на поле"));
            return;
        }
    plan.entries.push_back(e);
}

}  // namespace

bool plan_name(const QString &name)
{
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
    const QString text = csv_decode(bytes).trimmed();
    return text.startsWith(QLatin1Char('{')) ? read_plan_json(bytes) : read_plan_csv(bytes);
}

Plan read_plan_json(const QByteArray &bytes)
{
    Plan plan;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        const int line = int(body.left(parse.offset).count('\n')) + 1;
        plan.errors
            << QStringLiteral("строка %1: JSON не читается: %2").arg(line).arg(parse.errorString());
        return plan;
    }
    if (!doc.isObject()) {
        plan.errors << QStringLiteral("JSON: ожидается объект { ... }, как пишет k40 show --json");
        return plan;
    }
    const QJsonObject root = doc.object();
    QStringList station_keys;
    for (const ConfField &f : catalogue())
        if (!f.key.startsWith(QLatin1String("channel_")))
            station_keys << f.key;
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
    if (!root.contains(QLatin1String("channels")))
        return plan;
    if (!root.value(QLatin1String("channels")).isArray()) {
        plan.errors << QStringLiteral("channels: ожидается массив каналов [ {...}, ... ]");
        return plan;
    }
    const QJsonArray channels = root.value(QLatin1String("channels")).toArray();
    std::map<int, QString> seen;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QString path = QStringLiteral("channels[%1]").arg(i);
        if (!channels[i].isObject()) {
            plan.errors << path + QStringLiteral(": ожидается объект канала {\"channel\": ...}");
            continue;
        }
        const QJsonObject ch = channels[i].toObject();
        const QJsonValue name = ch.value(QLatin1String("channel"));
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

struct Column {
    const char *field;  // nullptr for the channel's name
    Unit unit;
};

// The table's column names: show's CSV header, the JSON keys, and short forms.
bool column_of(const QString &header, Column &column)
{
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
bool extra_cells(const CsvRow &row, int from)
{
    for (int i = from; i < row.fields.size(); ++i)
        if (!row.fields[i].trimmed().isEmpty())
            return true;
    return false;
}

}  // namespace

Plan read_plan_csv(const QByteArray &bytes)
{
    Plan plan;
    const QString text = csv_decode(bytes);
    std::vector<CsvRow> rows;
    QString error;
    if (!csv_parse(text, csv_guess_separator(text), rows, &error)) {
        plan.errors << error;
        return plan;
    }
    size_t at = 0;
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
            if (h.isEmpty() && !extra_cells(header, i)) {
                break;
            } else if (!column_of(h, c)) {
                plan.errors << error_text(line(header), QString(), h,
                                          QStringLiteral("неизвестный столбец"), ALLOWED_COLUMNS);
                c.field = "";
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
            columns.push_back(c);
        }
        if (name_column < 0)
            plan.errors << line(header)
                               + QStringLiteral(": нет столбца «Канал»: первая строка — "
                                                "заголовок таблицы каналов: ")
                               + ALLOWED_COLUMNS;
        if (!plan.ok())
            return plan;
        std::map<int, int> seen;  // row -> line
        for (; at < rows.size() && !rows[at].blank(); ++at) {
            const CsvRow &r = rows[at];
            const QString name = r.fields.value(name_column).trimmed();
            const int row = channel_row(name);
            if (row < 0) {
                plan.errors << error_text(line(r), QString(), name,
                                          QStringLiteral("нет такого канала"), ALLOWED_CHANNELS);
                continue;
            }
            if (seen.count(row)) {
                plan.errors << error_text(
                    line(r), QString(), name,
                    QStringLiteral("канал уже задан в строке %1").arg(seen[row]),
                    QStringLiteral("каждый канал один раз"));
                continue;
            }
            seen[row] = r.line;
            if (extra_cells(r, int(columns.size())))
                plan.errors << line(r)
                                   + QStringLiteral(": значения правее последнего столбца "
                                                    "заголовка");
            for (size_t c = 0; c < columns.size(); ++c) {
                const QString cell = r.fields.value(int(c)).trimmed();
                // An empty cell keeps the base's value.
                if (!columns[c].field || cell.isEmpty())
                    continue;
                const QString key = channel_key(row, columns[c].field);
                double value = 0;
                QString why, allowed;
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
        if (r.blank())
            continue;
        const QString name = r.fields.value(0).trimmed();
        const QString key = station_key(name);
        if (key.isEmpty()) {
            plan.errors << error_text(line(r), QString(), name,
                                      QStringLiteral("неизвестный параметр"), station_names());
            continue;
        }
        if (extra_cells(r, 2)) {
            plan.errors << line(r)
                               + QStringLiteral(": после значения идут еще поля; строка "
                                                "параметра: имя%1значение")
                                     .arg(QStringLiteral(";"));
            continue;
        }
        const QString cell = r.fields.value(1).trimmed();
        double value = 0;
        QString why, allowed;
        if (cell.isEmpty())
            plan.errors << error_text(line(r), key, cell, QStringLiteral("значение не задано"),
                                      QString());
        else if (text_value(kind_of(key), cell, Unit::guess, value, why, allowed))
            add_entry(plan, {key, line(r), cell, value});
        else
            plan.errors << error_text(line(r), key, cell, why, allowed);
    }
    return plan;
}

namespace {

bool is_tone(Kind k)
{
    return k == Kind::ctcss_tx || k == Kind::ctcss_rx || k == Kind::call_tx || k == Kind::call_rx;
}

// The tone the radio holds, and the form shows, after the value is written.
double realised_tone(Kind kind, double hz)
{
    const double v = double(float(hz));  // the form keeps single precision
    switch (kind) {
    case Kind::ctcss_tx: return round_one_decimal(ctcss_prd_tone(ctcss_prd_code(v)));
    case Kind::ctcss_rx:
        return ctcss_prm_value(ctcss_prm_code(ctcss_prm_quantize(v) / CTCSS_PRM_CORRECTION));
    case Kind::call_tx: return vt_prd_tone(vt_prd_code(round_to_tens(v)));
    case Kind::call_rx: return vt_prm_tone(vt_prm_timer(round_to_tens(v)));
    default: return v;
    }
}

struct ToneRule {
    double low, high, step;
    int decimals;
};

ToneRule tone_rule(Kind kind)
{
    if (kind == Kind::ctcss_tx || kind == Kind::ctcss_rx)
        return {CTCSS_MIN, CTCSS_MAX, 0.1, 1};
    return {VT_MIN, VT_MAX, 10, 0};
}

bool tone_held(Kind kind, double hz)
{
    const ToneRule r = tone_rule(kind);
    return hz >= r.low && hz <= r.high && std::fabs(realised_tone(kind, hz) - hz) < 0.001;
}

// The held tones next to `hz`, below and above.
QString nearest_tones(Kind kind, double hz)
{
    const ToneRule r = tone_rule(kind);
    const double start = std::round(std::clamp(hz, r.low, r.high) / r.step) * r.step;
    QStringList out;
    for (int dir : {-1, 1})
        for (int k = 0; k < 200; ++k) {
            const double c = std::round((start + dir * k * r.step) / r.step) * r.step;
            if (c < r.low - 1e-9 || c > r.high + 1e-9)
                break;
            if (tone_held(kind, c) && (dir < 0 ? c <= hz + 1e-9 : c >= hz - 1e-9)) {
                const QString t = QString::number(c, 'f', r.decimals);
                if (!out.contains(t))
                    out << t;
                break;
            }
        }
    return out.join(QStringLiteral(", "));
}

QString ranges_text(const STATION_CONFIG &st, uint8_t band)
{
    QStringList out;
    for (int i = 0; i < station_band_count(st); ++i) {
        const STATION_BAND &b = st.bands[i];
        if (b.id == band)
            out << QStringLiteral("%1–%2 с шагом %3 кГц")
                       .arg(freq_shown(b.freq_start), freq_shown(b.freq_end))
                       .arg(b.shag_setki);
    }
    return out.isEmpty() ? QStringLiteral("диапазон %1 не описан в файле станции").arg(band)
                         : out.join(QStringLiteral(", "));
}

// The accepted frequencies next to f on its row's grid, below and above.
QString nearest_frequencies(const STATION_BAND &row, uint8_t flags, int32_t f)
{
    const int32_t step = row.shag_setki;
    QStringList out;
    const int32_t below = f - ((f % step) + step) % step;
    for (int32_t c = below; c >= row.freq_start; c -= step)
        if (c != f && is_allowed_frequency(flags, c)) {
            out << freq_shown(c);
            break;
        }
    for (int32_t c = below + step; c <= row.freq_end; c += step)
        if (c != f && is_allowed_frequency(flags, c)) {
            out << freq_shown(c);
            break;
        }
    return out.join(QStringLiteral(", "));
}

// Why the value cannot stand, with what could; empty when it can.
QString refusal(const STATION_CONFIG &st, uint8_t band, uint8_t flags, Kind kind, double value,
                QString &allowed)
{
    switch (kind) {
    case Kind::band:
        if (value == band)
            return QString();
        allowed = QString::number(band);
        return QStringLiteral("план для другого диапазона: у базового образа диапазон %1")
            .arg(band);
    case Kind::freq: {
        const int32_t f = value >= 0 && value <= INT32_MAX ? int32_t(value) : -1;
        const STATION_BAND *row = band_row_for(st, band, f);
        if (!row || row->shag_setki <= 0) {
            allowed = ranges_text(st, band);
            return f == 0 ? QStringLiteral("частота не задана")
                          : QStringLiteral("частота вне диапазона радиостанции");
        }
        if (f % row->shag_setki != 0) {
            allowed = nearest_frequencies(*row, flags, f);
            return QStringLiteral("частота не кратна шагу сетки %1 кГц").arg(row->shag_setki);
        }
        if (!is_allowed_frequency(flags, f)) {
            allowed = nearest_frequencies(*row, flags, f);
            return QStringLiteral("запрещенная частота (запрет частот включен)");
        }
        return QString();
    }
    case Kind::scrambler:
        if (value >= 0 && value <= KODER_MAX)
            return QString();
        allowed = scrambler_allowed();
        return QStringLiteral("нет такого ключа");
    case Kind::squelch:
        if (value >= 0 && value <= PH_MAX)
            return QString();
        allowed = squelch_allowed();
        return QStringLiteral("нет такого уровня");
    case Kind::ctcss_tx:
    case Kind::ctcss_rx:
    case Kind::call_tx:
    case Kind::call_rx: {
        const ToneRule r = tone_rule(kind);
        if (tone_held(kind, value))
            return QString();
        if (value < r.low || value > r.high) {
            allowed = QStringLiteral("%1..%2 Гц")
                          .arg(QString::number(r.low, 'f', r.decimals),
                               QString::number(r.high, 'f', r.decimals));
            return value == 0 ? QStringLiteral("тон не задан")
                              : QStringLiteral("тон вне допустимого интервала");
        }
        allowed = nearest_tones(kind, value);
        return QStringLiteral("радиостанция не может хранить этот тон точно (хранила бы %1)")
            .arg(QString::number(realised_tone(kind, value), 'f', r.decimals));
    }
    case Kind::volume:
        if (value >= 18 && value <= 26)
            return QString();
        allowed = QStringLiteral("18..26");
        return QStringLiteral("уровень громкости вне интервала");
    case Kind::microphone:
        if (value == 24 || value == 31)
            return QString();
        allowed = QStringLiteral("24, 31");
        return QStringLiteral("нет такой чувствительности");
    case Kind::working_channel:
        if (value >= 1 && value <= 8)
            return QString();
        allowed = QStringLiteral("1..8");
        return QStringLiteral("нет такого рабочего канала");
    case Kind::forbidden: return QString();
    }
    return QString();
}

int ph_index(int row) { return row == RS_CHANNEL_R ? RS_PH_CHANNEL_R : row + 1; }

// The set member a field key names.
struct Member {
    int32_t *freq = nullptr;
    uint8_t *byte = nullptr;
    double *tone = nullptr;
};

Member member_of(RS_CONF &conf, const QString &key)
{
    if (key.startsWith(QLatin1String("channel_"))) {
        const int row = channel_row(key.section(QLatin1Char('.'), 0, 0).mid(8));
        const QString field = key.section(QLatin1Char('.'), 1);
        if (field == QLatin1String("rx_khz"))
            return {&conf.f_prm[row]};
        if (field == QLatin1String("tx_khz"))
            return {&conf.f_prd[row]};
        if (field == QLatin1String("scrambler"))
            return {nullptr, &conf.koder[row]};
        return {nullptr, &conf.ph[ph_index(row)]};
    }
    if (key == QLatin1String("band"))
        return {nullptr, &conf.diapazon_code};
    if (key == QLatin1String("ctcss_tx_hz"))
        return {nullptr, nullptr, &conf.ctcss_prd};
    if (key == QLatin1String("ctcss_rx_hz"))
        return {nullptr, nullptr, &conf.ctcss_prm};
    if (key == QLatin1String("call_tone_tx_hz"))
        return {nullptr, nullptr, &conf.vt_prd};
    if (key == QLatin1String("call_tone_rx_hz"))
        return {nullptr, nullptr, &conf.vt_prm};
    if (key == QLatin1String("volume"))
        return {nullptr, &conf.ur_gromk};
    if (key == QLatin1String("microphone"))
        return {nullptr, &conf.microphone};
    if (key == QLatin1String("working_channel"))
        return {nullptr, &conf.n_rab_kanala};
    return {nullptr, &conf.zapret};
}

double get(const Member &m)
{
    return m.freq ? double(*m.freq) : m.byte ? double(*m.byte) : *m.tone;
}

void set(const Member &m, double v)
{
    // Values out of a member's reach are refused by the checks; they must not wrap meanwhile.
    if (m.freq)
        *m.freq = v >= 0 && v <= INT32_MAX ? int32_t(v) : 0;
    else if (m.byte)
        *m.byte = v >= 0 && v <= UINT8_MAX ? uint8_t(v) : 0;
    else
        *m.tone = double(float(v));  // as the form reads a tone
}

QString value_text(Kind kind, double v)
{
    if (kind == Kind::freq)
        return freq_shown(int32_t(v));
    if (is_tone(kind))
        return QString::number(v, 'f', tone_rule(kind).decimals);
    return QString::number(v);
}

}  // namespace

bool apply_plan(const STATION_CONFIG &station, const Plan &plan, const RS_EEPROM_IMAGE &base,
                RS_EEPROM_IMAGE &out, QStringList &errors)
{
    // Reading errors first, then the values that were read: every error in one list.
    errors = plan.errors;
    const ModelContext quiet{&station, Reporter()};
    const uint8_t band = base.bytes[ADDR_BAND_CODE];
    // The base as the window shows it after reading it: refused values shown as 0.
    TextForm form(quiet);
    if (!form.take_radio_image(base)) {
        errors << QStringLiteral("базовый образ не декодируется: диапазон %1 не описан в файле "
                                 "станции или у него нет точек настройки")
                      .arg(band);
        return false;
    }
    RS_CONF conf = form.read();
    conf.diapazon_code = band;
    conf.zapret = form.texts.zapret ? 1 : 0;
    std::map<QString, const PlanEntry *> named;
    for (const PlanEntry &e : plan.entries) {
        named[e.key] = &e;
        if (e.key != QLatin1String("band"))
            set(member_of(conf, e.key), e.value);
    }
    const uint8_t flags = conf.zapret ? ZAPRET_BIT : 0;
    for (const ConfField &f : catalogue()) {
        const Kind kind = kind_of(f.key);
        const auto it = named.find(f.key);
        const double value = it != named.end() ? it->second->value : get(member_of(conf, f.key));
        QString allowed;
        const QString why = refusal(station, band, flags, kind, value, allowed);
        if (why.isEmpty())
            continue;
        if (it != named.end())
            errors << error_text(it->second->where, f.key, it->second->shown, why, allowed);
        else
            errors << error_text(QStringLiteral("базовый образ"), f.key, value_text(kind, value),
                                 why + QStringLiteral("; задайте значение в плане"), allowed);
    }
    if (!errors.isEmpty()) {
        // In the order of the file's lines, whichever check found them.
        static const QRegularExpression line(QStringLiteral("^строка (\\d+):"));
        const auto line_of = [](const QString &e) {
            const QRegularExpressionMatch m = line.match(e);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        std::stable_sort(errors.begin(), errors.end(), [&](const QString &a, const QString &b) {
            return line_of(a) < line_of(b);
        });
        return false;
    }
    RS_CONF encoded = conf;
    RS_EEPROM_IMAGE result{};
    if (!encode_image(quiet, encoded, base, result, true)) {
        errors << QStringLiteral("конфигурацию нельзя закодировать: для диапазона %1 нет точек "
                                 "настройки в файле станции")
                      .arg(band);
        return false;
    }
    // The last word is the form's: what the image shows once loaded must be what the plan says.
    TextForm after(quiet);
    if (!after.load_image(result)) {
        errors << QStringLiteral("образ с планом не проходит проверку формы");
        return false;
    }
    RS_CONF held = after.read();
    for (const PlanEntry &e : plan.entries) {
        const Kind kind = kind_of(e.key);
        if (kind == Kind::band)
            continue;
        const double now = get(member_of(held, e.key));
        if (std::fabs(now - e.value) > (is_tone(kind) ? 0.001 : 0))
            errors << error_text(
                e.where, e.key, e.shown,
                QStringLiteral("радиостанция хранила бы %1").arg(value_text(kind, now)),
                value_text(kind, now));
    }
    if (!errors.isEmpty())
        return false;
    out = result;
    return true;
}

QByteArray plan_csv(const std::vector<ConfField> &fields, QChar separator)
{
    const bool comma = separator == QLatin1Char(';');
    const auto number = [comma](QString t) {
        t = no_blanks(t);
        return comma ? t.replace(QLatin1Char('.'), QLatin1Char(',')) : t;
    };
    QString s = csv_line({QStringLiteral("Канал"), QStringLiteral("Прием, МГц"),
                          QStringLiteral("Передача, МГц"), QStringLiteral("Маскиратор"),
                          QStringLiteral("Уровень ПШ")},
                         separator);
    // Field order: band, four per channel (1..8, R), then the station-wide ones.
    for (int row = 0; row < RS_CHANNELS; ++row) {
        const ConfField *f = &fields[size_t(1 + 4 * row)];
        s += csv_line({f[0].key.section(QLatin1Char('.'), 0, 0).mid(8), number(f[0].text),
                       number(f[1].text), f[2].text, f[3].text},
                      separator);
    }
    s += QStringLiteral("\r\n");
    s += csv_line({fields[0].label, QString::number(fields[0].json.toInt())}, separator);
    for (size_t i = 1 + 4 * RS_CHANNELS; i < fields.size(); ++i)
        s += csv_line({fields[i].label,
                       is_tone(kind_of(fields[i].key)) ? number(fields[i].text) : fields[i].text},
                      separator);
    return s.toUtf8();
}

QByteArray plan_json(const std::vector<ConfField> &fields)
{
    return QJsonDocument(show_json(fields)).toJson(QJsonDocument::Indented);
}
