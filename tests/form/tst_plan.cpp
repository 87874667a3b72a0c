// Channel plans as text: each format and what spreadsheets really write, values checked
// like the form's with every error named by its line or path, partial plans over a base
// whose factory bytes stay, and show -> plan -> encode byte for byte.

#include <QtTest>

#include <QStringEncoder>

#include "../model/shipped_station.h"
#include "conf_view.h"
#include "csv.h"
#include "image_file.h"
#include "image_map.h"
#include "plan.h"
#include "text_form.h"

namespace {

// Reads an image from the data folder under K40_SOURCE_DIR into a zero-initialized buffer; the
// result of read_image_file is not checked here.
RS_EEPROM_IMAGE sample(const QString &name = QStringLiteral("sample.eep"))
{
    RS_EEPROM_IMAGE image{};
    read_image_file(QStringLiteral(K40_SOURCE_DIR "/data/") + name, image, nullptr);
    return image;
}

// Encodes text as windows-1251, the way a spreadsheet saving CSV in that code page would, so that
// read_plan gets such bytes.
QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

// The fields the image shows, as "key=value".
QMap<QString, QString> shown(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &image)
{
    // A TextForm over the shipped station loads the image; if loading fails, the map stays empty
    // and every later lookup gives an empty string.
    TextForm form(ModelContext{&station, Reporter()});
    QMap<QString, QString> out;
    if (!form.load_image(image))
        return out;
    // Bools become "0" or "1", and numbers go through QString::number(double), which writes 150000
    // as "150000"; a value needing more than six significant digits would come out in exponent
    // form.
    for (const ConfField &f : conf_fields(station, form.diapazon_code, form.texts))
        out[f.key] = f.json.isBool() ? QString::number(int(f.json.toBool()))
                                     : QString::number(f.json.toDouble());
    return out;
}

}  // namespace

// Checks reading, applying and writing channel plans against the shipped station and the sample
// images.
class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void csv_rows_data();
    void csv_rows();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void round_trip_data();
    void round_trip();
    void keeps_each_base();

private:
    // Built once per test object and shared by every slot.
    const STATION_CONFIG station = shipped_station();
};

void TestPlan::csv_rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");  // fields joined by |, rows by /
    QTest::newRow("plain") << "a,b\nc,d"
                           << "a|b/c|d";
    // ';' is guessed, the final CRLF adds no empty row, and an empty last field is kept, giving
    // "a|b|/c||d".
    QTest::newRow("CR LF, empty last field") << "a;b;\r\nc;;d\r\n"
                                             << "a|b|/c||d";
    QTest::newRow("quoted separator and quote") << "\"x;y\";\"say \"\"hi\"\"\""
                                                << "x;y|say \"hi\"";
    // Inside quotes a line break belongs to the field, so "one\ntwo" stays a single field.
    QTest::newRow("line break inside quotes") << "\"one\ntwo\",3\n4,5"
                                              << "one\ntwo|3/4|5";
    // A blank line stays as an empty row, so plain rows written after it can be told apart from
    // the channel table.
    QTest::newRow("blank row kept") << "a\n\nb"
                                    << "a//b";
    // The first line with text, "a, b;c", decides the separator; ';' wins, so "a, b" stays one
    // field, and the two leading empty lines become two empty rows.
    QTest::newRow("separator of the first line with text") << "\r\n\na, b;c\r\n"
                                                           << "//a, b|c";
}

void TestPlan::csv_rows()
{
    QFETCH(QString, text);
    QFETCH(QString, rows);
    std::vector<CsvRow> parsed;
    QString error;
    // The separator comes from csv_guess_separator; any error text is printed when parsing fails.
    QVERIFY2(csv_parse(text, csv_guess_separator(text), parsed, &error), qPrintable(error));
    QStringList got;
    for (const CsvRow &r : parsed)
        got << r.fields.join(QLatin1Char('|'));
    QCOMPARE(got.join(QLatin1Char('/')), rows);
}

void TestPlan::reads_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fields");  // "key=value" after the plan is applied

    // A point as decimal mark: 150.000 MHz becomes 150000 kHz.
    QTest::newRow("csv, comma, MHz with a point")
        << QByteArray("channel,rx,tx,scrambler,squelch\n1,150.000,150.025,3,2\n") << "p.csv"
        << QStringList{"channel_1.rx_khz=150000", "channel_1.tx_khz=150025",
                       "channel_1.scrambler=3", "channel_1.squelch=2"};
    // Windows-1251 bytes, ';', a decimal comma and level texts: 146,1 MHz gives 146100 kHz, "Ключ
    // 8" gives scrambler 8, and the squelch text gives level 4.
    QTest::newRow("csv, Russian spreadsheet: ';', decimal comma, CP1251")
        << cp1251(QStringLiteral("Канал;Прием, МГц;Передача, МГц;Маскиратор;Уровень ПШ\r\n"
                                 "Канал R;146,1;146,125;Ключ 8;Высокий с CTCSS\r\n"))
        << "p.csv"
        << QStringList{"channel_R.rx_khz=146100", "channel_R.tx_khz=146125",
                       "channel_R.scrambler=8", "channel_R.squelch=4"};
    // The UTF-8 BOM is skipped and the column is read in kHz; tx is not in the plan, so it keeps
    // the sample's value of 151500.
    QTest::newRow("csv, UTF-8 with BOM, kHz column")
        << QStringLiteral("\xFEFFКанал;Прием, кГц\n2;160100\n").toUtf8() << "p.csv"
        << QStringList{"channel_2.rx_khz=160100", "channel_2.tx_khz=151500"};
    // Quotes and a group space are removed, and a value of this size is taken as kHz, not MHz.
    QTest::newRow("csv, kHz told by size, grouped, quoted")
        << QByteArray("channel,rx\n\"3\",\"173 975\"\n") << "p.csv"
        << QStringList{"channel_3.rx_khz=173975"};
    // The blank row ends the channel table; rows after it are name and value pairs, and "Есть"
    // sets forbidden to 1.
    QTest::newRow("csv, station rows after a blank row, quoted name")
        << QStringLiteral("channel,rx\n1,150\n\n\"Вызывной тон ПРД, Гц\",1450\nvolume,22\n"
                          "Запрещенные частоты,Есть\n")
               .toUtf8()
        << "p.csv"
        << QStringList{"channel_1.rx_khz=150000", "call_tone_tx_hz=1450", "volume=22",
                       "forbidden=1"};
    // With no channel table, channel 1 keeps the sample's receive frequency of 150025.
    QTest::newRow("csv, station rows only")
        << QStringLiteral("Уровень громкости;25\r\nmicrophone;31\r\n").toUtf8() << "p.csv"
        << QStringList{"volume=25", "microphone=31", "channel_1.rx_khz=150025"};
    // What show --csv writes with its channel table deleted: the blank row stays on top.
    QTest::newRow("csv, station rows only, after the blank row")
        << QStringLiteral("\r\nВызывной тон ПРД, Гц;1460\r\nУровень громкости;25\r\n").toUtf8()
        << "p.csv" << QStringList{"call_tone_tx_hz=1460", "volume=25"};
    // Trailing empty fields and a row of empty fields, as a spreadsheet pads them, are ignored
    // rather than refused.
    QTest::newRow("csv, padded by the spreadsheet")
        << QStringLiteral("Канал;Прием, МГц;;\r\n4;160,125;;\r\n;;;\r\n"
                          "Номер рабочего канала;5;;\r\n")
               .toUtf8()
        << "p.csv" << QStringList{"channel_4.rx_khz=160125", "working_channel=5"};
    // A level can be given by its text: "CTCSS" gives squelch 5; keys the plan leaves out keep the
    // base's values.
    QTest::newRow("json, partial, text of a level")
        << QByteArray("{\"volume\": 19, \"channels\": [{\"channel\": \"R\", \"rx_khz\": 146125, "
                      "\"squelch_text\": \"CTCSS\"}]}")
        << "p.json" << QStringList{"volume=19", "channel_R.rx_khz=146125", "channel_R.squelch=5"};
    // The name "-" carries no extension, so the format is told from the content; here the channel
    // is a number, and a key and its matching text are both given.
    QTest::newRow("json by content, channel as a number, key with its text")
        << QStringLiteral("{\"call_tone_rx_hz\": 2100, \"channels\": [{\"channel\": 7, "
                          "\"scrambler\": 0, \"scrambler_text\": \"Выключено\"}]}")
               .toUtf8()
        << "-" << QStringList{"call_tone_rx_hz=2100", "channel_7.scrambler=0"};
}

void TestPlan::reads()
{
    QFETCH(QByteArray, plan);
    QFETCH(QString, name);
    QFETCH(QStringList, fields);
    // The plan is applied over the sample image into out, and out is then shown through the form,
    // just as the form would show it.
    const Plan p = read_plan(plan, name);
    QVERIFY2(p.ok(), qPrintable(p.errors.join(QLatin1Char('\n'))));
    RS_EEPROM_IMAGE out{};
    QStringList errors;
    QVERIFY2(apply_plan(station, p, sample(), out, errors),
             qPrintable(errors.join(QLatin1Char('\n'))));
    const QMap<QString, QString> got = shown(station, out);
    for (const QString &f : fields)
        QCOMPARE(f.section(QLatin1Char('='), 0, 0) + QLatin1Char('=')
                     + got.value(f.section(QLatin1Char('='), 0, 0)),
                 f);
}

void TestPlan::refuses_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("says");  // each in the errors
    // The exact number of errors, so each fault is reported once and no fault is counted twice.
    QTest::addColumn<int>("count");

    QTest::newRow("unknown column")
        << QByteArray("channel,rx,tx_power\n1,150,5\n") << "p.csv"
        << QStringList{"строка 1", "«tx_power»", "неизвестный столбец", "Маскиратор"} << 1;
    QTest::newRow("no channel column")
        << QByteArray("rx;tx\n150;150\n") << "p.csv" << QStringList{"нет столбца «Канал»"} << 1;
    QTest::newRow("unknown station row")
        << QStringLiteral("channel;rx\n1;150\n\nгромкость;20\n").toUtf8() << "p.csv"
        << QStringList{"строка 4", "«громкость»", "неизвестный параметр", "volume"} << 1;
    QTest::newRow("unknown JSON key") << QByteArray("{\"volum\": 20}") << "p.json"
                                      << QStringList{"volum", "неизвестный ключ", "volume"} << 1;
    QTest::newRow("unknown JSON channel key")
        << QByteArray("{\"channels\": [{\"channel\": \"1\", \"rx\": 150000}]}") << "p.json"
        << QStringList{"channels[0].rx", "неизвестный ключ", "rx_khz"} << 1;
    // 150,010 MHz is not on the 25 kHz grid; the message names the two nearest values, 150.000 and
    // 150.025, and the channel is left unchanged.
    QTest::newRow("off the grid: nearest, not changed")
        << QByteArray("channel;rx\n1;150,010\n") << "p.csv"
        << QStringList{"строка 2", "Канал 1, частота приема", "«150,010»",
                       "не кратна шагу сетки 25 кГц", "150.000, 150.025"}
        << 1;
    // 175 MHz is refused, and the message lists the allowed ranges and the grid step.
    QTest::newRow("outside the band")
        << QByteArray("channel,rx\n1,175\n") << "p.csv"
        << QStringList{"«175»", "вне диапазона", "146.000–159.975 с шагом 25 кГц",
                       "160.000–174.000"}
        << 1;
    // The forbidden row comes after the channel table but still applies to it, so 148,600 is
    // refused and the message gives the nearest allowed values.
    QTest::newRow("forbidden while the plan forbids")
        << QStringLiteral("channel;rx\n1;148,600\n\nforbidden;да\n").toUtf8() << "p.csv"
        << QStringList{"строка 2", "запрещенная частота", "148.575, 148.725"} << 1;
    // A tone of 67 Hz would be stored as 66.9, so it is refused and the message offers the values
    // that can be held.
    QTest::newRow("receive CTCSS the detector cannot hold")
        << QByteArray("{\"ctcss_rx_hz\": 67}") << "p.json"
        << QStringList{"ctcss_rx_hz", "«67»", "хранила бы 66.9", "66.9, 67.1"} << 1;
    QTest::newRow("call tone off the tens") << QByteArray("{\"call_tone_rx_hz\": 1455}") << "p.json"
                                            << QStringList{"call_tone_rx_hz", "1450, 1460"} << 1;
    QTest::newRow("CTCSS below its range")
        << QStringLiteral("Вызывной CTCSS тон ПРД, Гц;64,9\n").toUtf8() << "p.csv"
        << QStringList{"строка 1", "«64,9»", "65.0..260.0 Гц"} << 1;
    // Four separate errors from one plan, one each for volume, microphone, working_channel and the
    // channel's scrambler.
    QTest::newRow("limits of the editors")
        << QByteArray("{\"volume\": 30, \"microphone\": 25, \"working_channel\": 9, "
                      "\"channels\": [{\"channel\": \"2\", \"scrambler\": 9}]}")
        << "p.json"
        << QStringList{"volume",
                       "18..26",
                       "microphone",
                       "24, 31",
                       "working_channel",
                       "1..8",
                       "channels[0].scrambler",
                       "нет такого ключа"}
        << 4;
    // If 274 were wrapped into one byte it would become 18, which lies inside 18..26; it has to be
    // refused, like a frequency too large to hold.
    QTest::newRow("beyond what a byte or a frequency holds, not wrapped")
        << QStringLiteral("channel;rx\n1;9999999,000\n\nУровень громкости;274\n").toUtf8()
        << "p.csv" << QStringList{"«9999999,000»", "вне диапазона", "«274»", "18..26"} << 2;
    QTest::newRow("unknown level text")
        << QStringLiteral("channel;squelch\n5;Средний\n").toUtf8() << "p.csv"
        << QStringList{"строка 2", "«Средний»", "нет такого уровня", "Высокий с CTCSS"} << 1;
    QTest::newRow("another band") << QByteArray("{\"band\": 2}") << "p.json"
                                  << QStringList{"band", "диапазон 1"} << 1;
    QTest::newRow("a channel twice") << QByteArray("channel,rx\n1,150\n1,151\n") << "p.csv"
                                     << QStringList{"строка 3, канал", "канал уже задан в строке 2"} << 1;
    QTest::newRow("no such channel") << QByteArray("channel,rx\n9,150\n") << "p.csv"
                                     << QStringList{"строка 2, канал", "«9»", "1..8, R"} << 1;
    // The kHz column takes whole kHz only, and says so.
    QTest::newRow("MHz in the kHz column")
        << QStringLiteral("Канал;Прием, кГц\n1;150,500\n").toUtf8() << "p.csv"
        << QStringList{"«150,500»", "допустимо: целые кГц (148600)"} << 1;
    QTest::newRow("MHz finer than a kHz") << QByteArray("channel,rx\n1,150.0125\n") << "p.csv"
                                          << QStringList{"«150.0125»", "точностью до 1 кГц"} << 1;
    // The trailing comma before the closing brace is on the third line, and the message names that
    // line.
    QTest::newRow("JSON syntax, with its line") << QByteArray("{\n\"volume\": 20,\n}") << "p.json"
                                                << QStringList{"строка 3", "JSON не читается"} << 1;
    QTest::newRow("JSON syntax, in Russian") << QByteArray("{\"volume\": 20") << "p.json"
                                             << QStringList{"текст оборван на числе"} << 1;
    // Each value of the wrong type gives its own error, so two keys give two errors.
    QTest::newRow("JSON value of the wrong type")
        << QByteArray("{\"volume\": \"20\", \"forbidden\": 1}") << "p.json"
        << QStringList{"ожидается число", "ожидается true или false"} << 2;
    // scrambler 2 and the text "Ключ 3" give the same field twice with different values, and this
    // is refused.
    QTest::newRow("a key and its text disagree")
        << QStringLiteral("{\"channels\": [{\"channel\": \"1\", \"scrambler\": 2, "
                          "\"scrambler_text\": \"Ключ 3\"}]}")
               .toUtf8()
        << "p.json" << QStringList{"channels[0]", "поле уже задано"} << 1;
    QTest::newRow("quote left open") << QByteArray("channel,rx\n\"1,150\n") << "p.csv"
                                     << QStringList{"строка 2", "кавычка не закрыта"} << 1;
    QTest::newRow("a column twice")
        << QByteArray("channel,rx,rx\n1,150,150\n") << "p.csv"
        << QStringList{"строка 1: «rx» — столбец повторяется", "каждый столбец один раз"} << 1;
    // The header names only two columns, so the 7 in column 4 lies outside every column and is
    // refused.
    QTest::newRow("value right of the header")
        << QByteArray("channel;rx;;\n1;150;;7\n") << "p.csv"
        << QStringList{"строка 2: «7» — значение в столбце 4, правее последнего столбца "
                       "заголовка",
                       "столбцах заголовка (их 2)"}
        << 1;
    QTest::newRow("station value empty")
        << QStringLiteral("Запрещенные частоты;\n").toUtf8() << "p.csv"
        << QStringList{"строка 1: Запрещенные частоты (forbidden): «» — значение не задано; "
                       "допустимо: Есть или Нет"}
        << 1;
    QTest::newRow("station row with more fields")
        << QByteArray("volume;20;30\n") << "p.csv"
        << QStringList{"строка 1: Уровень громкости (volume): «30» — после значения идут еще поля",
                       "имя;значение"}
        << 1;
    QTest::newRow("unnamed JSON channel")
        << QByteArray("{\"channels\": [{\"rx_khz\": 150000}]}") << "p.json"
        << QStringList{"channels[0].channel", "канал не назван", "1..8, R"} << 1;
    QTest::newRow("JSON array, not an object")
        << QByteArray("[1, 2]") << "p.json"
        << QStringList{"JSON: «[1,2]» — массив, а ожидается объект", "k40 show --json"} << 1;
    QTest::newRow("channels not an array")
        << QByteArray("{\"channels\": {\"channel\": 1}}") << "p.json"
        << QStringList{"channels: «{\"channel\":1}» — объект, а ожидается массив каналов"} << 1;
    QTest::newRow("channel not an object")
        << QByteArray("{\"channels\": [5]}") << "p.json"
        << QStringList{"channels[0]: «5» — число, а ожидается объект канала"} << 1;
    QTest::newRow("neither yes nor no")
        << QStringLiteral("Запрещенные частоты;может быть\n").toUtf8() << "p.csv"
        << QStringList{"«может быть» — не да и не нет", "Есть или Нет"} << 1;
    QTest::newRow("band code not a number")
        << QStringLiteral("band;первый\n").toUtf8() << "p.csv"
        << QStringList{"строка 1", "«первый» — не код диапазона", "допустимо: число"} << 1;
    QTest::newRow("not a whole number")
        << QStringLiteral("volume;20.5\n").toUtf8() << "p.csv"
        << QStringList{"«20.5» — не целое число", "допустимо: целое число"} << 1;
    QTest::newRow("unknown text of a key")
        << QStringLiteral("{\"channels\": [{\"channel\": \"1\", \"scrambler_text\": "
                          "\"Ключ 99\"}]}")
               .toUtf8()
        << "p.json"
        << QStringList{"channels[0].scrambler_text", "«Ключ 99» — нет такого текста", "Ключ 8"}
        << 1;
    QTest::newRow("frequency and tone not given")
        << QByteArray("{\"ctcss_tx_hz\": 0, \"channels\": [{\"channel\": \"2\", "
                      "\"rx_khz\": 0}]}")
        << "p.json"
        << QStringList{"ctcss_tx_hz", "тон не задан", "channels[0].rx_khz", "частота не задана",
                       "146.000"}
        << 2;
    // One file gives five errors: the unknown column, the off-grid rx, the unknown channel 9,
    // volume 30 and the unknown name.
    QTest::newRow("unknown column and every other error")
        << QStringLiteral("channel;rx;power\n1;150,010;5\n9;150;1\n\nvolume;30\n"
                          "громкость;1\n")
               .toUtf8()
        << "p.csv"
        << QStringList{"строка 1: «power» — неизвестный столбец",
                       "строка 2",
                       "150.000, 150.025",
                       "строка 3, канал: «9» — нет такого канала",
                       "строка 5",
                       "18..26",
                       "строка 6",
                       "неизвестный параметр"}
        << 5;
    QTest::newRow("no channel column, station rows still read")
        << QByteArray("rx;tx\n150;150\n\nvolume;30\n") << "p.csv"
        << QStringList{"нет столбца «Канал»", "строка 4", "18..26"} << 2;
    // Row 2 gives two errors, for rx and for tx, then row 3 has channel 9 and row 4 has "abc",
    // which is not a frequency: four errors in all.
    QTest::newRow("every error, not the first")
        << QByteArray("channel;rx;tx\n1;150,010;175\n9;150;150\n2;abc;150\n") << "p.csv"
        << QStringList{"строка 2: Канал 1, частота приема", "строка 2: Канал 1, частота передачи",
                       "строка 3", "строка 4", "не частота"}
        << 4;
}

void TestPlan::refuses()
{
    QFETCH(QByteArray, plan);
    QFETCH(QString, name);
    QFETCH(QStringList, says);
    QFETCH(int, count);
    RS_EEPROM_IMAGE out{};
    QStringList errors;
    // A plan with any error must make apply_plan return false.
    QVERIFY(!apply_plan(station, read_plan(plan, name), sample(), out, errors));
    const QString all = errors.join(QLatin1Char('\n'));
    for (const QString &s : says)
        QVERIFY2(all.contains(s), qPrintable(QStringLiteral("no «%1» in:\n%2").arg(s, all)));
    QVERIFY2(errors.size() == count, qPrintable(all));
    // Nothing is written when an error stands.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.bytes), RS_IMAGE_BUFFER_SIZE),
             QByteArray(RS_IMAGE_BUFFER_SIZE, '\0'));
}

void TestPlan::round_trip_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("format");
    // Two images times three formats give six rows; in "csv;" and "csv," the fourth character is
    // the separator.
    for (const char *image : {"sample.eep", "sample-band2.eep"})
        for (const char *format : {"csv;", "csv,", "json"})
            QTest::addRow("%s as %s", image, format) << image << format;
}

void TestPlan::round_trip()
{
    QFETCH(QString, image);
    QFETCH(QString, format);
    const RS_EEPROM_IMAGE source = sample(image);
    TextForm form(ModelContext{&station, Reporter()});
    QVERIFY(form.load_image(source));
    const std::vector<ConfField> fields = conf_fields(station, form.diapazon_code, form.texts);
    // format[3] is the separator character for the CSV cases.
    const QByteArray text = format == QLatin1String("json") ? plan_json(fields)
                                                            : plan_csv(fields, format[3]);
    // A spreadsheet opening the file by a double click takes its encoding from the mark.
    if (format != QLatin1String("json"))
        QVERIFY(text.startsWith("\xEF\xBB\xBF\xD0\x9A"));  // then "К"
    // "csv;" gives the name "plan.csv", and "json" gives "plan.json".
    const Plan plan = read_plan(text, QStringLiteral("plan.") + format.left(4).remove(';'));
    QVERIFY2(plan.ok(), qPrintable(plan.errors.join(QLatin1Char('\n'))));
    RS_EEPROM_IMAGE out{};
    QStringList errors;
    QVERIFY2(apply_plan(station, plan, source, out, errors),
             qPrintable(errors.join(QLatin1Char('\n'))));
    // Showing the image, writing it as a plan and applying that plan over the same image must give
    // back the same bytes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.bytes), RS_IMAGE_BUFFER_SIZE),
             QByteArray(reinterpret_cast<const char *>(source.bytes), RS_IMAGE_BUFFER_SIZE));
}

void TestPlan::keeps_each_base()
{
    // Two radios of one band whose factory bytes differ, and one plan for both.
    RS_EEPROM_IMAGE a = sample(), b = sample();
    // Each kept byte except those at addresses 114 to 119 is XORed with 0x5A, which changes every
    // one of them, so b's factory bytes differ from a's.
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (IMAGE_MAP[address].field == ImageField::kept && !(address >= 114 && address <= 119))
            b.bytes[address] = uint8_t(b.bytes[address] ^ 0x5A);
    // The low five bits become 23 and the top three bits keep their value.
    b.bytes[ADDR_UR_GROMK] = uint8_t((b.bytes[ADDR_UR_GROMK] & 0xE0) | 23);
    // The plan names only the receive frequency of channel 5.
    const Plan plan = read_plan("channel;rx\n5;165,000\n", QStringLiteral("p.csv"));
    for (const RS_EEPROM_IMAGE *base : {&a, &b}) {
        RS_EEPROM_IMAGE out{};
        QStringList errors;
        QVERIFY2(apply_plan(station, plan, *base, out, errors),
                 qPrintable(errors.join(QLatin1Char('\n'))));
        // Each kept byte of out must equal the byte of its own base, so applying the plan never
        // carries over bytes from the other radio.
        for (int address = 0; address < RS_IMAGE_SIZE; ++address)
            if (IMAGE_MAP[address].field == ImageField::kept)
                QCOMPARE(out.bytes[address], base->bytes[address]);
        const QMap<QString, QString> got = shown(station, out);
        QCOMPARE(got.value(QStringLiteral("channel_5.rx_khz")), QStringLiteral("165000"));
        // What the plan does not name stays the radio's own.
        QCOMPARE(got.value(QStringLiteral("volume")), shown(station, *base).value("volume"));
    }
}

// Runs TestPlan without creating any application object.
QTEST_APPLESS_MAIN(TestPlan)
#include "tst_plan.moc"
