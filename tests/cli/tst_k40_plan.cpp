// Channel plans through k40: a spreadsheet's CSV or show's JSON wherever an image file
// goes, standard input and output for them, and each radio of a series keeping its own
// factory bytes under one plan.

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QtTest>

#include <csignal>

#include "image_map.h"
#include "k40.h"
#include "k40_fixture.h"

namespace {

// What a Russian spreadsheet saves: `;`, decimal commas, CP1251, part of the plan.
QByteArray russian_spreadsheet()
{
    // The rows use `;` and decimal commas, and are encoded as CP1251 rather than UTF-8. A blank
    // row separates the channel table from the settings rows below it. The volume of 25 in the
    // last row is what the series test later checks in each radio.
    QStringEncoder cp1251("windows-1251");
    return cp1251(QStringLiteral("Канал;Прием, МГц;Передача, МГц;Маскиратор;Уровень ПШ\r\n"
                                 "1;150,500;150,500;Ключ 2;Высокий\r\n"
                                 "R;146,125;146,125;Выключено;CTCSS\r\n"
                                 ";;;;\r\n"
                                 "Уровень громкости;25;;;\r\n"));
}

// Runs the CLI in the fixture's folder and feeds it `input` on standard input. It waits up to 120
// seconds for it to finish. If the process does not exit normally, the status is -1, so no exit
// code can be mistaken for a crash.
K40Result run_with_input(const K40Fixture &f, const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(f.dir.path());
    p.start(QStringLiteral(K40_CLI), arguments);
    p.write(input);
    // Closing the write channel is what lets a `-` argument reach end of input. Without it, the
    // CLI would keep waiting for more of the plan until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    K40Result r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Latin-1 maps each byte to one character, so `r.out.toLatin1()` gives back the exact bytes,
    // for example a binary image written with `-o -`.
    r.out = QString::fromLatin1(p.readAllStandardOutput());  // bytes kept one to one
    // Standard error is decoded as UTF-8 because the tests search it for Russian messages.
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Factory (never written) bytes of two images differ nowhere.
bool same_factory_bytes(const QByteArray &a, const QByteArray &b)
{
    // Walks every address of the image and compares only those the map marks as kept. A difference
    // at any other address, such as a channel the plan rewrites, does not count.
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (IMAGE_MAP[address].field == ImageField::kept && a[address] != b[address])
            return false;
    return true;
}

}  // namespace

// Each `_data` slot supplies the table of rows for the slot of the same name without the suffix.
// QtTest runs that slot once per row.
class TestK40Plan : public QObject {
    Q_OBJECT
private slots:
    void show_plan_encode_data();
    void show_plan_encode();
    void refusals_data();
    void refusals();
    void spreadsheet_into_a_radio();
    void series_keeps_each_radios_bytes_data();
    void series_keeps_each_radios_bytes();
    void standard_input_data();
    void standard_input();
};

void TestK40Plan::show_plan_encode_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("show");
    QTest::addColumn<bool>("piped");  // the plan through standard input, the image out
    // Rows cover both CSV separators, a band-2 image and both ways of passing the plan. This
    // covers the show-then-encode round trip for each format.
    QTest::newRow("csv, semicolon") << "sample.eep" << QStringList{"--csv"} << false;
    QTest::newRow("csv, comma, piped")
        << "sample.eep" << QStringList{"--csv", "--separator", ","} << true;
    QTest::newRow("json, band 2") << "sample-band2.eep" << QStringList{"--json"} << false;
    QTest::newRow("json piped") << "sample.eep" << QStringList{"--json"} << true;
}

void TestK40Plan::show_plan_encode()
{
    QFETCH(QString, image);
    QFETCH(QStringList, show);
    QFETCH(bool, piped);
    K40Fixture f;
    const QByteArray source = file_bytes(QStringLiteral(K40_SOURCE_DIR "/data/") + image);
    QVERIFY(put_file(f.path(image), source));
    // `show` prints the plan on standard output; that text is the plan handed back to `encode`
    // below.
    const K40Result shown = f.run(QStringList{QStringLiteral("show"), image} + show);
    QCOMPARE(shown.status, int(K40_OK));
    // The plan file's extension matches the format shown. A piped row gives the plan no name at
    // all, so in that case it is read from standard input without an extension to go by.
    const QString plan = show.contains(QStringLiteral("--csv")) ? QStringLiteral("plan.csv")
                                                                : QStringLiteral("plan.json");
    QByteArray out;
    if (piped) {
        // Both ends go through `-`: the plan in on standard input and the image out on standard
        // output. The image comes back as Latin-1 text and is turned back into bytes.
        const K40Result r = run_with_input(f,
                                           {QStringLiteral("encode"), QStringLiteral("-"),
                                            QStringLiteral("--base"), image, QStringLiteral("-o"),
                                            QStringLiteral("-")},
                                           shown.out.toUtf8());
        QVERIFY2(r.status == K40_OK, qPrintable(r.err));
        out = r.out.toLatin1();
    } else {
        QVERIFY(put_file(f.path(plan), shown.out.toUtf8()));
        const K40Result r = f.run({QStringLiteral("encode"), plan, QStringLiteral("--base"), image,
                                   QStringLiteral("-o"), QStringLiteral("out.eep")});
        QVERIFY2(r.status == K40_OK, qPrintable(r.err));
        out = file_bytes(f.path(QStringLiteral("out.eep")));
    }
    // Encoding a shown plan over its own base must reproduce the source image byte for byte. Any
    // value that `show` prints lossily would break this.
    QCOMPARE(out, source);
}

void TestK40Plan::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("plan");  // written to plan.csv
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("says");

    // Holds four bad values: two on row 2 (rx 150,010 lies between the 150.000 and 150.025 steps,
    // and tx 175), one on row 3, and the volume of 30 on row 5, outside 18..26. The expected
    // "ошибок: 4" means all four are reported in one run.
    const QByteArray bad("channel;rx;tx\n1;150,010;175\n9;150;150\n\nvolume;30\n");
    QTest::newRow("every bad value, nothing written")
        << QStringList{"encode", "plan.csv", "--base", "sample.eep", "-o", "out.eep"} << bad
        << int(K40_DATA) << QStringList{"ошибок: 4", "строка 2", "150.000, 150.025",
                                        "строка 3",  "строка 5", "18..26"};
    QTest::newRow("a plan needs a base to show")
        << QStringList{"show", "plan.csv"} << QByteArray("channel;rx\n1;150\n") << int(K40_USAGE)
        << QStringList{"--base"};
    QTest::newRow("JSON and CSV at once") << QStringList{"show", "sample.eep", "--json", "--csv"}
                                          << QByteArray() << int(K40_USAGE) << QStringList{"--csv"};
    QTest::newRow("separator that no spreadsheet reads back")
        << QStringList{"show", "sample.eep", "--csv", "--separator", "|"} << QByteArray()
        << int(K40_USAGE) << QStringList{"допустимы ; и ,"};
    // The plan sets channel 5's receive frequency to 165, which the sample holds differently. The
    // result is K40_DIFFERENT, not an error, and `refusals` checks the printed change.
    QTest::newRow("diff: the plan over the other side")
        << QStringList{"diff", "plan.csv", "sample.eep"} << QByteArray("channel;rx\n5;165\n")
        << int(K40_DIFFERENT) << QStringList{};
    // Port `/dev/null` is never reached as a radio. The unknown `power` column in row 1 must stop
    // the run first.
    QTest::newRow("program refuses a bad plan before the radio")
        << QStringList{"program", "plan.csv", "--port", "/dev/null"}
        << QByteArray("channel,rx,power\n1,150,5\n") << int(K40_DATA)
        << QStringList{"строка 1", "неизвестный столбец"};
    // The radio is not read for a plan that cannot stand: its values are checked all the same.
    QTest::newRow("program lists every error before the radio")
        << QStringList{"program", "plan.csv", "--port", "/dev/null"}
        << QByteArray("channel;rx;power\n1;150,010;5\n\nvolume;30\n") << int(K40_DATA)
        << QStringList{"ошибок: 3", "неизвестный столбец", "150.000, 150.025", "18..26"};
    // Asked for JSON, the errors are the result; standard output is never left empty.
    QTest::newRow("errors in JSON too")
        << QStringList{"diff", "plan.csv", "sample.eep", "--json"}
        << QByteArray("channel;rx\n1;150,010\n\nvolume;30\n") << int(K40_DATA)
        << QStringList{"ошибок: 2"};
}

void TestK40Plan::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, plan);
    QFETCH(int, status);
    QFETCH(QStringList, says);
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("plan.csv")), plan));
    const K40Result r = f.run(arguments);
    QVERIFY2(r.status == status, qPrintable(r.err));
    for (const QString &s : says)
        QVERIFY2(r.err.contains(s), qPrintable(r.err));
    // None of the rows may leave an `out.eep` behind, including the encode that was refused for
    // bad values.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("out.eep"))));
    // For a JSON run with data errors, standard output carries a `plan_errors` array. Here that
    // array has the two errors of that row, the second being the volume range.
    if (arguments.contains(QStringLiteral("--json")) && status == K40_DATA) {
        const QJsonArray errors = r.json()[QStringLiteral("plan_errors")].toArray();
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[1].toString().contains(QStringLiteral("18..26")));
    } else if (arguments.first() == QLatin1String("diff"))
        QVERIFY2(r.out.contains(QStringLiteral("Канал 5, частота приема: 165.000 -> 163.425")),
                 qPrintable(r.out));
}

void TestK40Plan::spreadsheet_into_a_radio()
{
    K40Fixture f;
    // A radio whose factory bytes are its own, not the sample's.
    const QByteArray radio = with_byte(shipped_sample(), 2, uint8_t(shipped_sample()[2]) ^ 0x33);
    QVERIFY(f.start_radio(radio));
    QVERIFY(put_file(f.path(QStringLiteral("plan.csv")), russian_spreadsheet()));

    // A dry run reports the changes, e.g. channel 1 going from the radio's 150.025 to the plan's
    // 150.500. It sends the radio no write packets.
    const K40Result dry = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("plan.csv"), QStringLiteral("--dry-run")});
    QVERIFY2(dry.status == K40_OK, qPrintable(dry.err));
    QVERIFY2(dry.out.contains(QStringLiteral("Канал 1, частота приема: 150.025 -> 150.500")),
             qPrintable(dry.out));
    QVERIFY(f.radio->write_packets().empty());

    // Before programming, the radio differs from the plan, so `verify` reports K40_DIFFERENT
    // rather than success.
    const K40Result verify_before = f.run_radio(
        {QStringLiteral("verify"), QStringLiteral("plan.csv")});
    QCOMPARE(verify_before.status, int(K40_DIFFERENT));

    // Programming must keep the radio's own factory bytes rather than the sample's. It also leaves
    // exactly one backup in the folder.
    const K40Result programmed = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("plan.csv")});
    QVERIFY2(programmed.status == K40_OK, qPrintable(programmed.err));
    QVERIFY(same_factory_bytes(f.radio_image(), radio));
    QCOMPARE(f.backups().size(), 1);

    // Standard input as the plan: the radio now holds it.
    const K40Result verify_after = run_with_input(
        f, {QStringLiteral("verify"), QStringLiteral("-")}, russian_spreadsheet());
    QVERIFY2(verify_after.status == K40_OK, qPrintable(verify_after.err + verify_after.out));
    // A diff of the plan against the programmed radio finds nothing, so it returns K40_OK.
    const K40Result shown = f.run_radio(
        {QStringLiteral("diff"), QStringLiteral("plan.csv"), QStringLiteral("radio")});
    QCOMPARE(shown.status, int(K40_OK));
}

void TestK40Plan::series_keeps_each_radios_bytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("plan");  // each sets the volume to 25
    QTest::newRow("JSON") << QStringLiteral("fleet.json")
                          << QByteArray("{\"volume\": 25, \"channels\": [{\"channel\": \"R\", "
                                        "\"rx_khz\": 146125, \"tx_khz\": 146125}]}");
    QTest::newRow("Russian spreadsheet's CSV")
        << QStringLiteral("fleet.csv") << russian_spreadsheet();
}

void TestK40Plan::series_keeps_each_radios_bytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, plan);
    K40Fixture f;
    const QString link = f.path(QStringLiteral("cable"));
    const QByteArray first_image = shipped_sample();
    // The second radio differs from the first at addresses 2 and 120. This lets the test tell
    // whether each radio kept its own bytes.
    const QByteArray second_image = with_byte(with_byte(first_image, 2, 0x11), 120, 0x22);
    QVERIFY(put_file(f.path(name), plan));
    SimRadioConfig first;
    first.image = first_image;
    first.link_path = link;
    QVERIFY(f.start_radio(first));

    K40Lines series;
    // `--count 2` makes the series program two radios in turn. It prints one JSON result per
    // radio, read back through `next_result`.
    QVERIFY(series.start(f, {QStringLiteral("series"), name, QStringLiteral("--json"),
                             QStringLiteral("--count"), QStringLiteral("2")}));
    QProcess &p = series.process;
    const auto next_result = [&]() { return series.next_result(); };
    QCOMPARE(next_result(), QStringLiteral("programmed"));
    const QByteArray programmed_first = f.radio_image();
    f.radio->unplug();
    // The 2.5 second pause separates unplugging from plugging in, so the series sees two radios on
    // the cable rather than one.
    QTest::qWait(2500);
    SimRadioConfig second;
    second.image = second_image;
    second.baud = K40Fixture::BAUD;
    // The second radio is plugged in at the fixture's baud rate on the same link as the first.
    QVERIFY(f.radio->plug_in(second));
    QCOMPARE(next_result(), QStringLiteral("programmed"));
    const QByteArray programmed_second = f.radio_image();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(K40_OK));

    QVERIFY(same_factory_bytes(programmed_first, first_image));
    QVERIFY(same_factory_bytes(programmed_second, second_image));
    // The two programmed images must still differ, so the series did not write one image into both
    // radios.
    QVERIFY(programmed_first != programmed_second);
    for (const QByteArray &image : {programmed_first, programmed_second})
        QCOMPARE(uint8_t(image[ADDR_UR_GROMK]) & 0x1F, 25);
}

void TestK40Plan::standard_input_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The input names a file in the test's folder, whose bytes are piped in for the single `-`.
    QTest::addColumn<QString>("input");  // the file of the test's folder on standard input
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");  // on standard error, when refused
    QTest::newRow("image") << QStringList{"show", "-", "--json"} << "sample.eep" << int(K40_OK)
                           << QString();
    QTest::newRow("station file") << QStringList{"show", "sample.eep", "--station", "-"}
                                  << "station.K40" << int(K40_OK) << QString();
    QTest::newRow("one side of a diff") << QStringList{"diff", "-", "sample.eep", "--json"}
                                        << "sample.eep" << int(K40_OK) << QString();
    QTest::newRow("base of a plan") << QStringList{"show", "plan.csv", "--base", "-", "--json"}
                                    << "sample.eep" << int(K40_OK) << QString();
    QTest::newRow("plan") << QStringList{"show", "-", "--base", "sample.eep", "--csv"}
                          << "plan.csv" << int(K40_OK) << QString();
    // Both rows give `-` to two inputs at once. Each is refused as usage, and the message names
    // the clashing option.
    QTest::newRow("station file and image")
        << QStringList{"show", "-", "--station", "-"} << "station.K40" << int(K40_USAGE)
        << "--station - читает файл станции со стандартного ввода, и аргумент - тоже";
    QTest::newRow("station file and base")
        << QStringList{"encode", "plan.csv", "--base", "-", "--station", "-", "-o", "out.eep"}
        << "station.K40" << int(K40_USAGE) << "и --base - тоже";
}

// "-" reads standard input wherever a file is read; only one input of a run can have it.
void TestK40Plan::standard_input()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(int, status);
    QFETCH(QString, says);
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("plan.csv")), russian_spreadsheet()));
    // Where the station file is given, the folder has none of its own to fall back on.
    const bool station = arguments.contains(QStringLiteral("--station"));
    // The folder's default station file is renamed away, so a run can only find it through
    // `--station`.
    if (station)
        QVERIFY(QFile::rename(f.path(QStringLiteral("torvel.configuration.K40")),
                              f.path(QStringLiteral("station.K40"))));
    // The bytes of the named input file are piped in while `arguments` keeps its `-`.
    const K40Result r = run_with_input(f, arguments, file_bytes(f.path(input)));
    QVERIFY2(r.status == status, qPrintable(r.err));
    if (status != K40_OK) {
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("out.eep"))));
        return;
    }
    // As from the file itself.
    QStringList named = arguments;
    // Replaces the first `-` with the file's name. Every successful row has exactly one `-`, so
    // the rerun reads the same input by name.
    named[named.indexOf(QStringLiteral("-"))] = input;
    const K40Result from_file = f.run(named);
    QCOMPARE(from_file.status, int(K40_OK));
    QVERIFY(!r.out.isEmpty());
    // Both decoded alike (the fixture's decoding drops a CSV's byte order mark).
    QCOMPARE(QString::fromUtf8(r.out.toLatin1()), from_file.out);
}

// `QTEST_GUILESS_MAIN` runs the slots without a GUI application. The moc include is needed because
// the `Q_OBJECT` class is declared in this `.cpp`.
QTEST_GUILESS_MAIN(TestK40Plan)
#include "tst_k40_plan.moc"
