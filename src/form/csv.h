#pragma once
// Comma-separated text as spreadsheets write it: quoted fields with doubled quotes inside,
// line breaks inside quotes, CR LF or LF line ends, `,` or `;` between fields.

#include <QString>
#include <QStringList>

#include <vector>

struct CsvRow {
    int line = 0;  // where the row starts, from 1
    QStringList fields;
    bool blank() const;  // no field holds anything but blanks
};

// Rows of `text`. False with `error` naming the line when a quote is left open or text
// follows a closing quote.
bool csv_parse(const QString &text, QChar separator, std::vector<CsvRow> &rows, QString *error);

// The separator of the first line that is not blank: `;` when it holds one outside quotes,
// else `,`.
QChar csv_guess_separator(const QString &text);

// A field as written: quoted when it holds the separator, a quote or a line break.
QString csv_field(const QString &value, QChar separator);
QString csv_line(const QStringList &fields, QChar separator);  // with "\r\n"

// Text of a file as a spreadsheet saved it: UTF-8 with or without its byte-order mark,
// else the Cyrillic Windows code page.
QString csv_decode(const QByteArray &bytes);
