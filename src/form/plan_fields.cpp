/*
 * Shared ground of the plan readers and the plan checks. kind_of maps a field key to its kind,
 * catalogue lists the fields as show names them, and the name helpers normalise case, blanks and
 * "ё" so user-typed names compare equal. channel_row turns a written channel name into a row
 * index, and error_text builds the single "where: label (key): «shown» — why; допустимо: allowed"
 * line every error uses. label_of searches the catalogue linearly.
 */
#include "plan_fields.h"

#include <QRegularExpression>

#include <map>

#include "conf_texts.h"
#include "freq_text.h"
#include "rs_conf.h"

namespace plan_fields {

Kind kind_of(const QString &key)
{
    // Station-wide keys. Channel keys are recognised by suffix before this table is consulted.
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
    // "_khz" covers both rx and tx of every channel. A key that matches neither a suffix nor the
    // table makes at() throw std::out_of_range, so callers pass only catalogue keys.
    if (key.endsWith(QLatin1String("_khz")))
        return Kind::freq;
    if (key.endsWith(QLatin1String(".scrambler")))
        return Kind::scrambler;
    if (key.endsWith(QLatin1String(".squelch")))
        return Kind::squelch;
    return station_wide.at(key);
}

const std::vector<ConfField> &catalogue()
{
    // Built once from an empty station and band 0 and kept for the program's life. Callers rely on
    // its keys and labels.
    static const STATION_CONFIG none{};
    static const std::vector<ConfField> fields = conf_fields(none, 0, FormTexts{});
    return fields;
}

QString label_of(const QString &key)
{
    for (const ConfField &f : catalogue())
        if (f.key == key)
            return f.label;
    // An unknown key serves as its own label.
    return key;
}

QString name_form(QString s)
{
    s = s.toLower();
    // U+0451 ё becomes U+0435 е after lowering, so both spellings of a name compare equal.
    s.replace(QChar(0x0451), QChar(0x0435));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    s.remove(blanks);
    return s;
}

QString freq_shown(int32_t khz) { return freq_text_format(QString::number(khz)).trimmed(); }

int channel_row(QString name)
{
    name = name_form(name);
    // The prefixes are stripped in turn from the shrinking name: "канал r" becomes "r" and
    // "channel3" becomes "3". "ch" is tried only after "channel" has had its chance.
    for (const char *prefix : {"канал", "channel", "ch"})
        if (name.startsWith(QString::fromUtf8(prefix)))
            name = name.mid(QString::fromUtf8(prefix).size());
    // After lowering, R matches in Latin or Cyrillic.
    if (name == QLatin1String("r") || name == QString(QChar(0x0440)))  // Latin or Cyrillic
        return RS_CHANNEL_R;
    bool ok = false;
    const int n = name.toInt(&ok);
    // Comparing with QString::number(n) refuses leading zeros and signs, so "03" and "+3" give -1.
    // Numbers 1..8 map to rows 0..7.
    return ok && n >= 1 && n <= 8 && name == QString::number(n) ? n - 1 : -1;
}

QString no_blanks(QString text)
{
    // Also strips U+00A0 and U+202F, which some locales put between digit groups, so a cell
    // reading "148 600" becomes "148600".
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{00A0}\\x{202F}]"));
    text.remove(blanks);
    return text;
}

QString scrambler_allowed()
{
    // The numeric range plus every scrambler text, for an error's allowed part.
    return QStringLiteral("0..8 или %1").arg(koder_texts().join(QStringLiteral(", ")));
}

QString squelch_allowed()
{
    return QStringLiteral("0..5 или %1").arg(ph_texts().join(QStringLiteral(", ")));
}

QString error_text(const QString &where, const QString &key, const QString &shown,
                   const QString &why, const QString &allowed)
{
    QString s = where + QStringLiteral(": ");
    // A key-less error, such as a bad channel name or a parse failure, has no label part.
    if (!key.isEmpty())
        s += label_of(key) + QStringLiteral(" (") + key + QStringLiteral("): ");
    s += QStringLiteral("«") + shown + QStringLiteral("» — ") + why;
    if (!allowed.isEmpty())
        s += QStringLiteral("; допустимо: ") + allowed;
    return s;
}

bool is_tone(Kind k)
{
    return k == Kind::ctcss_tx || k == Kind::ctcss_rx || k == Kind::call_tx || k == Kind::call_rx;
}

}  // namespace plan_fields

QString plan_fields::json_error_text(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::NoError: return QString();
    case QJsonParseError::UnterminatedObject: return QStringLiteral("объект { не закрыт }");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("после имени нет двоеточия");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("список [ не закрыт ]");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("между значениями нет запятой");
    case QJsonParseError::IllegalValue: return QStringLiteral("недопустимое значение");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("текст оборван на числе");
    case QJsonParseError::IllegalNumber: return QStringLiteral("недопустимое число");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("недопустимая последовательность с \\ в строке");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("строка не в UTF-8");
    case QJsonParseError::UnterminatedString: return QStringLiteral("строка не закрыта кавычкой");
    case QJsonParseError::MissingObject: return QStringLiteral("после запятой нет элемента");
    case QJsonParseError::DeepNesting: return QStringLiteral("слишком глубокая вложенность");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("слишком большой документ");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("лишний текст после конца");
    }
    // A code not listed above is reported by its number.
    return QStringLiteral("ошибка разбора %1").arg(int(error));
}
