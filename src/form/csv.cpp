/*
 * A small CSV reader and writer. csv_decode turns file bytes into text, csv_guess_separator picks
 * `;` or `,` from the first non-blank line, csv_parse splits the text into rows that remember
 * their starting line, and csv_field and csv_line write fields back, quoting only where needed.
 */
#include "csv.h"

#include <QStringDecoder>

// A row with no fields at all counts as blank too.
bool CsvRow::blank() const
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

bool csv_parse(const QString &text, QChar separator, std::vector<CsvRow> &rows, QString *error)
{
    // Rows are cleared first; on failure they hold the rows finished before the error.
    rows.clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Counts line feeds, including those inside quotes, so each row records the physical line it
    // starts on.
    int line = 1;
    // Empty text gives no rows, and a final line break adds no empty row: "a\n" ends with i at the
    // end, so one row "a".
    while (i < n) {
        CsvRow row;
        row.line = line;
        QString field;
        bool row_done = false;
        while (!row_done) {
            field.clear();
            // A field is quoted only when a quote is its first character; a quote later in an
            // unquoted field is kept as text.
            if (i < n && text[i] == QLatin1Char('"')) {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        if (error)
                            *error = QStringLiteral("строка %1: кавычка не закрыта").arg(opened);
                        return false;
                    }
                    const QChar c = text[i++];
                    if (c == QLatin1Char('"')) {
                        // A doubled quote inside quotes stands for one quote: "a""b" reads as a"b.
                        if (i < n && text[i] == QLatin1Char('"')) {
                            field += c;
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    field += c;
                }
                // Only a separator or the line's end may follow a closing quote.
                if (i < n && text[i] != separator && text[i] != QLatin1Char('\n')
                    && text[i] != QLatin1Char('\r')) {
                    if (error)
                        *error = QStringLiteral("строка %1: после закрывающей кавычки идет текст")
                                     .arg(line);
                    return false;
                }
            } else {
                // An unquoted field runs to the separator or to a CR or LF, so a lone CR ends a
                // line too.
                while (i < n && text[i] != separator && text[i] != QLatin1Char('\n')
                       && text[i] != QLatin1Char('\r'))
                    field += text[i++];
            }
            row.fields << field;
            // The text's end closes the row after its last field: "a," gives the fields "a" and
            // "".
            if (i >= n) {
                row_done = true;
            } else if (text[i] == separator) {
                ++i;
            } else {
                // CR LF, a lone CR or a lone LF each end one row and count one line.
                if (text[i] == QLatin1Char('\r'))
                    ++i;
                if (i < n && text[i] == QLatin1Char('\n'))
                    ++i;
                ++line;
                row_done = true;
            }
        }
        rows.push_back(row);
    }
    return true;
}

// Quotes toggle a flag so a `;` inside quotes is ignored; the scan stops at the first line feed
// after any non-blank character. "\n\nA;B" gives `;`, and "a,b\nc;d" gives `,`.
QChar csv_guess_separator(const QString &text)
{
    // Blank lines before the first are skipped: a plan of station rows alone starts with one.
    bool quoted = false;
    bool content = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(';'))
            return c;
        else if (!quoted && c == QLatin1Char('\n') && content)
            break;
        content = content || !c.isSpace();
    }
    return QLatin1Char(',');
}

QString csv_field(const QString &value, QChar separator)
{
    // A value with none of the separator, a quote or a line break is written unchanged; otherwise
    // quotes are doubled and the whole value wrapped, so a"b becomes "a""b".
    if (!value.contains(separator) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csv_line(const QStringList &fields, QChar separator)
{
    QStringList out;
    for (const QString &f : fields)
        out << csv_field(f, separator);
    // Every line, the last included, ends in CR LF.
    return out.join(separator) + QStringLiteral("\r\n");
}

QString csv_decode(const QByteArray &bytes)
{
    QByteArray body = bytes;
    // A UTF-8 byte-order mark is dropped and the rest decoded as UTF-8.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    // Any UTF-8 decoding error sends the whole input to the Cyrillic Windows code page instead.
    if (!utf8.hasError())
        return text;
    // Constructed by name: the codec is there under this name only.
    QStringDecoder cp1251("windows-1251");
    return cp1251(body);
}
