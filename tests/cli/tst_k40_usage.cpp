// The command line without a radio: wrong command lines, files that cannot be read or
// written, station files refused, and the conventions of output, status and names.

#include <QtTest>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "k40.h"
#include "k40_fixture.h"
#include "station_loader.h"
#include "station_seal.h"

// Runs the command-line program through K40Fixture, whose folder already holds the station file;
// `run` returns the exit status and the text on standard output and standard error. The
// data-driven slots pair a command line with an expected status and a piece of expected text.
// Their test bodies also check that the files a run relies on are byte-for-byte unchanged. The
// other slots set up their own conditions: a pseudo-terminal used as both port and trace, file and
// folder names holding a raw byte the file-name encoding cannot carry, standard output on a full
// device or on a pipe with no reader, and station files that were edited or hold too many band
// rows.
class TestK40Usage : public QObject {
    Q_OBJECT
private slots:
    // Each `*_data` slot fills the table that QtTest runs the slot of the same name against, once
    // per row.
    void usage_and_file_errors_data();
    void usage_and_file_errors();
    void conventions_data();
    void conventions();
    void name_not_in_the_system_encoding();
    void trace_never_onto_a_serial_line();
    void failed_result_write_data();
    void failed_result_write();
    void unsealed_station_is_refused();
    void too_long_band_table_is_named();
};

void TestK40Usage::usage_and_file_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");  // on standard error, or on standard output for help

    // `s` names the intact sample the test body writes; rows that must get past reading an image
    // use it.
    const QString s = QStringLiteral("sample.eep");
    // With no command the command list still appears, but the status is the usage status, so a
    // script calling the bare program sees a failure.
    QTest::newRow("no command") << QStringList() << int(K40_USAGE) << QStringLiteral("Команды:");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("flash")} << int(K40_USAGE)
                                     << QStringLiteral("неизвестная команда flash;");
    // A mistyped command is answered with the nearest known one; this row and the next two show
    // that a swap of two letters and a single dropped letter both get a suggestion.
    QTest::newRow("two letters swapped")
        << QStringList{QStringLiteral("raed")} << int(K40_USAGE)
        << QStringLiteral("неизвестная команда raed (может быть, read?)");
    // `help` with a mistyped name gives the same suggestion, and the same status, as running the
    // mistyped command.
    QTest::newRow("help for a mistyped command")
        << QStringList{QStringLiteral("help"), QStringLiteral("raed")} << int(K40_USAGE)
        << QStringLiteral("неизвестная команда raed (может быть, read?)");
    QTest::newRow("a letter missing")
        << QStringList{QStringLiteral("verfy"), s} << int(K40_USAGE)
        << QStringLiteral("неизвестная команда verfy (может быть, verify?)");
    QTest::newRow("unknown option first") << QStringList{QStringLiteral("-x")} << int(K40_USAGE)
                                          << QStringLiteral("неизвестный параметр -x");
    // An option a command takes is refused when it comes before the command, and the message says
    // where it belongs.
    QTest::newRow("a command's option first")
        << QStringList{QStringLiteral("--port=/dev/ttyUSB0"), QStringLiteral("read"),
                       QStringLiteral("-o"), QStringLiteral("x.eep")}
        << int(K40_USAGE) << QStringLiteral("параметр --port ставится после команды");
    QTest::newRow("version with an argument")
        << QStringList{QStringLiteral("--version"), s} << int(K40_USAGE)
        << QStringLiteral("--version не принимает аргументов");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("show"), s, QStringLiteral("--xml")} << int(K40_USAGE)
        << QStringLiteral("неизвестный параметр --xml");
    // `report` writes to a file, so it cannot run without `-o`.
    QTest::newRow("no output") << QStringList{QStringLiteral("report"), s} << int(K40_USAGE)
                               << QStringLiteral("-o ФАЙЛ");
    // `show` takes exactly one file; a second name is counted as too many.
    QTest::newRow("extra argument") << QStringList{QStringLiteral("show"), s, s} << int(K40_USAGE)
                                    << QStringLiteral("неверное число аргументов");
    QTest::newRow("bad baud") << QStringList{QStringLiteral("verify"), s, QStringLiteral("--baud"),
                                             QStringLiteral("fast")}
                              << int(K40_USAGE) << QStringLiteral("неверная скорость");
    // Help asked for through an option or through the `help` command exits with the success
    // status, and its usage line goes to standard output.
    QTest::newRow("help") << QStringList{QStringLiteral("diff"), QStringLiteral("--help")}
                          << int(K40_OK) << QStringLiteral("Использование: k40 diff A B");
    QTest::newRow("help command") << QStringList{QStringLiteral("help"), QStringLiteral("read")}
                                  << int(K40_OK) << QStringLiteral("Использование: k40 read -o");
    // Problems with the files named are data errors, not usage errors, so they get a different
    // status.
    QTest::newRow("missing file") << QStringList{QStringLiteral("show"), QStringLiteral("no.eep")}
                                  << int(K40_DATA) << QStringLiteral("нет такого файла");
    // The file is cut to 152 bytes, and the message reports that actual length.
    QTest::newRow("short file") << QStringList{QStringLiteral("show"), QStringLiteral("short.eep")}
                                << int(K40_DATA) << QStringLiteral("длина 152 байт");
    // The band code byte is set to 9 and the rest of the sample is left intact, so the band alone
    // causes the refusal.
    QTest::newRow("unknown band") << QStringList{QStringLiteral("show"),
                                                 QStringLiteral("band9.eep")}
                                  << int(K40_DATA)
                                  << QStringLiteral("Данный тип радиостанций не поддерживается");
    // LEVEL_BITS are ORed into the volume byte, and the message names both the field and the value
    // it read.
    QTest::newRow("a value the radio cannot hold")
        << QStringList{QStringLiteral("show"), QStringLiteral("loud.eep")} << int(K40_DATA)
        << QStringLiteral("недопустимые значения: Уровень громкости: 31");
    // Codes the tables do not hold read as 0: no value, and a label's unit said once.
    QTest::newRow("no frequency at all")
        << QStringList{QStringLiteral("show"), QStringLiteral("blank.eep")} << int(K40_DATA)
        << QStringLiteral("Канал 1, частота приема: нет допустимого значения (0 кГц)");
    // Uses the same blank image as the row before; each of the two rows checks one of the messages
    // that image produces.
    QTest::newRow("no tone at all")
        << QStringList{QStringLiteral("show"), QStringLiteral("blank.eep")} << int(K40_DATA)
        << QStringLiteral("Вызывной тон ПРД, Гц: нет допустимого значения (0);");
    // `verify` is given no `--port` and the folder has no port settings file, so the message tells
    // how to name a port.
    QTest::newRow("no port settings file")
        << QStringList{QStringLiteral("verify"), s} << int(K40_DATA)
        << QStringLiteral("нет файла настроек порта ./torvel.txt: укажите порт (--port ИМЯ)");
    // Read as an empty file, or blocking, it would be taken for a missing one.
    QTest::newRow("station file is a FIFO")
        << QStringList{QStringLiteral("show"), s, QStringLiteral("--station"), QStringLiteral("fifo")}
        << int(K40_DATA) << QStringLiteral("файл станции fifo - не обычный файл");
    // A folder is refused by its type, just like the FIFO, instead of failing later when it is
    // read.
    QTest::newRow("station file is a folder")
        << QStringList{QStringLiteral("show"), s, QStringLiteral("--station"), QStringLiteral(".")}
        << int(K40_DATA) << QStringLiteral("файл станции . - не обычный файл");
    QTest::newRow("report folder missing")
        << QStringList{QStringLiteral("report"), s, QStringLiteral("-o"),
                       QStringLiteral("no/r.html")}
        << int(K40_DATA) << QStringLiteral("нет такого файла или папки");
    // An image over the files a run relies on leaves the next run without them; said before
    // any radio is read.
    const QString read = QStringLiteral("read");
    const QString o = QStringLiteral("-o");
    // The test body compares the station file before and after the run, so this row also proves
    // nothing was written to it.
    QTest::newRow("read over the station file")
        << QStringList{read, o, QStringLiteral("torvel.configuration.K40")} << int(K40_DATA)
        << QStringLiteral("это файл станции, k40 не пишет поверх него");
    // The link's own name is not the station file's name, so the refusal has to come from where
    // the link leads.
    QTest::newRow("read over the station file through a link")
        << QStringList{read, o, QStringLiteral("station-link.eep")} << int(K40_DATA)
        << QStringLiteral("это файл станции");
    QTest::newRow("read over the journal")
        << QStringList{read, o, QStringLiteral("journal.csv")} << int(K40_DATA)
        << QStringLiteral("это журнал записей");
    QTest::newRow("read over a backup")
        << QStringList{read, o, QStringLiteral("backups/K40-20261201-090000.eep")}
        << int(K40_DATA) << QStringLiteral("это резервная копия");
    QTest::newRow("encode over the station file")
        << QStringList{QStringLiteral("encode"), QStringLiteral("plan.csv"), o,
                       QStringLiteral("torvel.configuration.K40")}
        << int(K40_DATA) << QStringLiteral("это файл станции");
    // The message names the missing folder, not only the file.
    QTest::newRow("read into a missing folder")
        << QStringList{read, o, QStringLiteral("no/x.eep")} << int(K40_DATA)
        << QStringLiteral("нет такого файла или папки (папка no)");
}

void TestK40Usage::usage_and_file_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, text);
    // The fixture's folder already holds the station file; this body only reads that file, and
    // `f.path` names files inside the folder.
    K40Fixture f;
    // Every row gets all of these files whatever its arguments, so the rows differ only in their
    // command lines.
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("short.eep")), shipped_sample().left(152)));
    QVERIFY(put_file(f.path(QStringLiteral("band9.eep")),
                     with_byte(shipped_sample(), ADDR_BAND_CODE, 9)));
    QVERIFY(put_file(f.path(QStringLiteral("loud.eep")),
                     with_byte(shipped_sample(), ADDR_UR_GROMK,
                               uint8_t(shipped_sample()[ADDR_UR_GROMK]) | LEVEL_BITS)));
    // Every byte is 0xFF except the band code, which is copied from the sample, so the band passes
    // and the other fields hold codes the tables lack.
    QByteArray blank(RS_IMAGE_SIZE, '\xFF');
    blank[ADDR_BAND_CODE] = shipped_sample()[ADDR_BAND_CODE];
    QVERIFY(put_file(f.path(QStringLiteral("blank.eep")), blank));
    // Mode 0600; the FIFO has no writer, so a program that tried to read it would block.
    QVERIFY(::mkfifo(QFile::encodeName(f.path(QStringLiteral("fifo"))).constData(), 0600) == 0);
    QVERIFY(QFile::link(QStringLiteral("torvel.configuration.K40"),
                        f.path(QStringLiteral("station-link.eep"))));
    // The journal and the backup exist so that the `-o` rows aim at real files.
    QVERIFY(put_file(f.path(QStringLiteral("journal.csv")), QByteArray("\xEF\xBB\xBF")));
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("backups")));
    QVERIFY(put_file(f.path(QStringLiteral("backups/K40-20261201-090000.eep")), shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("plan.csv")), QByteArray("volume;20\n")));
    // Snapshot of the station file taken before the run, to be compared once the run is over.
    const QByteArray station = file_bytes(f.path(QStringLiteral("torvel.configuration.K40")));
    const K40Result r = f.run(arguments);
    // Whatever the command said, the files a run relies on are as they were.
    QCOMPARE(file_bytes(f.path(QStringLiteral("torvel.configuration.K40"))), station);
    QCOMPARE(file_bytes(f.path(QStringLiteral("backups/K40-20261201-090000.eep"))),
             shipped_sample());
    QCOMPARE(r.status, status);
    // The expected text may be on either stream, since help goes to standard output and errors go
    // to standard error; on failure both are printed.
    QVERIFY2((r.err + r.out).contains(text), qPrintable(r.err + r.out));
}

void TestK40Usage::conventions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("port_file");  // torvel.txt; none when empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // on standard output; nothing there when empty
    QTest::addColumn<QString>("err");  // on standard error

    const QString s = QStringLiteral("sample.eep");
    // Port settings naming a nonexistent port at 9600 baud; rows that have to get past the
    // settings file use these.
    const QByteArray good = "[Com_Port_Name]= [/dev/ttyK40none]\n[Com_Port_BaudRate]= [9600]\n";
    // Only the version line goes to standard output, ending in a newline.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QByteArray()
                               << int(K40_OK) << QStringLiteral("k40 " K40_VERSION "\n")
                               << QString();
    QTest::newRow("-V") << QStringList{QStringLiteral("-V")} << QByteArray() << int(K40_OK)
                        << QStringLiteral("k40 " K40_VERSION "\n") << QString();
    QTest::newRow("-h after a command")
        << QStringList{QStringLiteral("show"), QStringLiteral("-h")} << QByteArray() << int(K40_OK)
        << QStringLiteral("Использование: k40 show ФАЙЛ") << QString();
    // Nothing goes to standard output; the usage text goes to standard error with the usage
    // status.
    QTest::newRow("bare k40") << QStringList() << QByteArray() << int(K40_USAGE) << QString()
                              << QStringLiteral("Использование: k40 КОМАНДА");
    // The options the radio commands share are named once, as are the exit statuses.
    QTest::newRow("--help names the shared options")
        << QStringList{QStringLiteral("--help")} << QByteArray() << int(K40_OK)
        << QStringLiteral("Параметры команд, работающих с радиостанцией:\n  --station")
        << QString();
    // The command's help only points to the general help for exit statuses; the test body checks
    // that the table itself is not copied there.
    QTest::newRow("a command's help points to the statuses")
        << QStringList{QStringLiteral("read"), QStringLiteral("--help")} << QByteArray()
        << int(K40_OK) << QStringLiteral("Коды завершения: k40 --help.") << QString();
    // An unknown name after `help` gets the usage status, and standard output stays empty.
    QTest::newRow("help of no command")
        << QStringList{QStringLiteral("help"), QStringLiteral("NOSUCH")} << QByteArray()
        << int(K40_USAGE) << QString() << QStringLiteral("неизвестная команда NOSUCH");
    // The port settings file is present, so the refusal comes from the option; the message lists
    // the allowed speeds.
    QTest::newRow("--baud 1") << QStringList{QStringLiteral("verify"), s, QStringLiteral("--baud"),
                                             QStringLiteral("1")}
                              << good << int(K40_USAGE) << QString()
                              << QStringLiteral("неверная скорость 1; допустимы 1200, 2400");
    // A settings file with no port entry is a data error, reported with the file's path.
    QTest::newRow("torvel.txt without a port")
        << QStringList{QStringLiteral("verify"), s} << QByteArray("[[[ garbage\n") << int(K40_DATA)
        << QString() << QStringLiteral("файл настроек порта ./torvel.txt не задает порт");
    // The speed has letters O in place of zeros, so the speed must be made only of digits.
    QTest::newRow("torvel.txt with a bad speed")
        << QStringList{QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("r.eep")}
        << QByteArray("[Com_Port_Name]= [/dev/ttyK40none]\n[Com_Port_BaudRate]= [96OO]\n")
        << int(K40_DATA) << QString()
        << QStringLiteral("файл настроек порта ./torvel.txt задает неверную скорость");
    // A valid number followed by letters is also refused, so the whole field has to parse.
    QTest::newRow("torvel.txt with a speed and more")
        << QStringList{QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("r.eep")}
        << QByteArray("[Com_Port_Name]= [/dev/ttyK40none]\n[Com_Port_BaudRate]= [9600abc]\n")
        << int(K40_DATA) << QString()
        << QStringLiteral("файл настроек порта ./torvel.txt задает неверную скорость");
    QTest::newRow("trace file in no folder")
        << QStringList{QStringLiteral("verify"), s, QStringLiteral("--trace"),
                       QStringLiteral("no/t.trace")}
        << good << int(K40_DATA) << QString()
        << QStringLiteral("не удалось открыть файл трассировки no/t.trace: нет такого файла или "
                          "папки");
    // The `--trace=NAME` form is accepted as well, and a folder given there is refused as a
    // folder.
    QTest::newRow("trace file is a folder")
        << QStringList{QStringLiteral("verify"), s, QStringLiteral("--trace=.")} << good
        << int(K40_DATA) << QString()
        << QStringLiteral("не удалось открыть файл трассировки .: это папка");
    // A trace is appended only to a trace, never to an image or any other file.
    QTest::newRow("trace into an image")
        << QStringList{QStringLiteral("verify"), s, QStringLiteral("--trace"), s} << good
        << int(K40_DATA) << QString() << QStringLiteral("не является трассировкой");
    // Standard output by any of its names is the command's output, not the messages'.
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        QTest::newRow(qPrintable(QStringLiteral("report -o ") + QLatin1String(name)))
            << QStringList{QStringLiteral("report"), s, QStringLiteral("-o"), QLatin1String(name)}
            << QByteArray() << int(K40_OK) << QStringLiteral("<html><head>") << QString();
    // Lines that never reached the disk are a failure, whatever the run's own outcome.
    QTest::newRow("trace on a full disk")
        << QStringList{QStringLiteral("verify"), s, QStringLiteral("--trace"),
                       QStringLiteral("/dev/full")}
        << good << int(K40_RADIO) << QString()
        << QStringLiteral("трассировка /dev/full записана не полностью: нет места");
}

// What scripts and people expect of a command-line program, refused at once where the
// command line or the settings are wrong: nothing here reaches a radio.
void TestK40Usage::conventions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, port_file);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    // An empty `port_file` cell leaves the folder without a settings file.
    if (!port_file.isEmpty())
        QVERIFY(put_file(f.path(QStringLiteral("torvel.txt")), port_file));
    QElapsedTimer t;
    t.start();
    const K40Result r = f.run(arguments);
    QCOMPARE(r.status, status);
    // A refusal must come within three seconds; opening and waiting on a port would take longer.
    QVERIFY2(t.elapsed() < 3000, "no port is opened before refusing");
    // An empty `out` cell requires empty standard output; a non-empty cell only has to appear
    // somewhere in it.
    if (out.isEmpty())
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    else
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
    // Every string contains the empty one, so rows with an empty `err` cell do not check standard
    // error.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // The sample stays unchanged even in the rows that aim `--trace` at it or write a report to
    // standard output.
    QCOMPARE(file_bytes(f.path(QStringLiteral("sample.eep"))), shipped_sample());
    // The statuses' table stands in the general help alone; a command's help points there.
    if (out.contains(QStringLiteral("Коды завершения: k40 --help.")))
        QVERIFY2(!r.out.contains(QStringLiteral("Коды завершения:\n")), qPrintable(r.out));
}

// A trace named by the radio's own port (a slip of the pen between --port and --trace) would
// send its lines to the radio; any terminal but the one messages go to is refused.
void TestK40Usage::trace_never_onto_a_serial_line()
{
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    // Opens the master side without blocking, so the read below returns at once instead of waiting
    // for data.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // `grantpt` and `unlockpt` make the slave side openable by the name `ptsname` returns.
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // The slave path is given as both the port and the trace, which is the slip the test guards
    // against.
    const QString line = QString::fromLocal8Bit(::ptsname(master));
    const K40Result r = f.run({QStringLiteral("verify"), QStringLiteral("sample.eep"),
                               QStringLiteral("--port"), line, QStringLiteral("--trace"), line});
    char got[64];
    // With nothing written to the slave, a non-blocking read of the master fails with -1.
    const ssize_t n = ::read(master, got, sizeof got);
    ::close(master);
    QCOMPARE(r.status, int(K40_DATA));
    QVERIFY2(r.err.contains(QStringLiteral("это терминал или последовательный порт")),
             qPrintable(r.err));
    QCOMPARE(n, ssize_t(-1));  // nothing reached the line
}

// A name the system's encoding cannot carry is refused: changed on the way, it could name
// another, existing file.
void TestK40Usage::name_not_in_the_system_encoding()
{
    K40Fixture f;
    // A file exists under a name holding U+FFFD, a name that a lossy decoding of the raw byte
    // could turn into.
    QVERIFY(put_file(f.path(QStringLiteral("my\uFFFDconf.eep")), shipped_sample()));
    // bash passes the raw 0xFF byte through `$'...'` quoting and execs `"$0"`, the program, so the
    // argument reaches it undecoded.
    const K40Result r = f.run({}, {QStringLiteral("bash"), QStringLiteral("-c"),
                                   QStringLiteral("exec \"$0\" show $'my\\xffconf.eep'")});
    QCOMPARE(r.status, int(K40_USAGE));
    QVERIFY2(r.err.contains(QStringLiteral("не в кодировке имен файлов")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());

    // The working folder's name likewise: files are saved by their full names. Reading a
    // file there needs no full name.
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    // Makes a folder whose name holds the raw byte, copies the station file and the sample into
    // it, and enters it.
    const QString in_folder = QStringLiteral(
        "mkdir $'d\\xff' && cp torvel.configuration.K40 sample.eep $'d\\xff'/ && cd $'d\\xff' && ");
    // `read -o` saves by full name, so the folder name is refused; `--port /dev/null` gives it a
    // port, leaving the folder name as the only fault.
    const K40Result saving = f.run(
        {}, {QStringLiteral("bash"), QStringLiteral("-c"),
             in_folder + QStringLiteral("exec \"$0\" read -o x.eep --port /dev/null")});
    QCOMPARE(saving.status, int(K40_DATA));
    QVERIFY2(saving.err.contains(QStringLiteral("имя рабочей папки")), qPrintable(saving.err));
    // `show` on a relative name in that same folder needs no full name, so it succeeds.
    const K40Result showing =
        f.run({}, {QStringLiteral("bash"), QStringLiteral("-c"),
                   QStringLiteral("cd $'d\\xff' && exec \"$0\" show sample.eep")});
    QVERIFY2(showing.status == K40_OK, qPrintable(showing.err));
}

void TestK40Usage::failed_result_write_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("full_disk");  // else a pipe nobody reads
    QTest::addColumn<QString>("reason");
    const QStringList show{QStringLiteral("show"), QStringLiteral("sample.eep")};
    const QStringList help{QStringLiteral("--help")};
    // A full disk and a closed pipe fail with different reasons, and the message names which one
    // happened.
    QTest::newRow("show, full disk") << show << true << QStringLiteral("нет места на диске");
    QTest::newRow("show, closed pipe")
        << show << false << QStringLiteral("канал закрыт читающей стороной");
    // Help text is output too, so losing it is also a failure.
    QTest::newRow("help, full disk") << help << true << QStringLiteral("нет места на диске");
    QTest::newRow("json, closed pipe") << (show + QStringList{QStringLiteral("--json")}) << false
                                       << QStringLiteral("канал закрыт читающей стороной");
}

// Results that never reached their reader are a failure of the command.
void TestK40Usage::failed_result_write()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, full_disk);
    QFETCH(QString, reason);
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    int pipe_ends[2] = {-1, -1};
    QVERIFY(::pipe(pipe_ends) == 0);
    ::close(pipe_ends[0]);  // the reader is gone before the first byte
    // A QProcess is used directly instead of the fixture because standard output has to be
    // replaced.
    QProcess p;
    p.setWorkingDirectory(f.dir.path());
    if (full_disk) {
        // Every write to /dev/full fails for lack of space.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
        const int writer = pipe_ends[1];
        // The modifier runs in the child before exec and makes the pipe's write end its standard
        // output; with the reader closed, writes fail with a broken pipe.
        p.setChildProcessModifier([writer] { ::dup2(writer, STDOUT_FILENO); });
    }
    p.start(QStringLiteral(K40_CLI), arguments);
    QVERIFY(p.waitForFinished(30000));
    ::close(pipe_ends[1]);
    // A normal exit means the program survived writing to the closed pipe instead of being killed
    // by SIGPIPE.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The status is K40_DATA for every row, whatever the command would otherwise have returned.
    QCOMPARE(p.exitCode(), int(K40_DATA));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("не удалось записать результат в стандартный вывод: ")
                          + reason),
             qPrintable(err));
}

void TestK40Usage::unsealed_station_is_refused()
{
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    QByteArray station = file_bytes(f.path(QStringLiteral("torvel.configuration.K40")));
    // The text is changed without resealing, so the checksum no longer matches.
    station.replace("146000", "146025");
    QVERIFY(put_file(f.path(QStringLiteral("edited.K40")), station));

    const K40Result r = f.run({QStringLiteral("show"), QStringLiteral("sample.eep"),
                               QStringLiteral("--station"), QStringLiteral("edited.K40")});
    QCOMPARE(r.status, int(K40_DATA));
    // The message names the file and says its checksum check failed.
    QVERIFY(r.err.contains(QStringLiteral("edited.K40 не прошел проверку контрольной суммы")));
    QVERIFY(r.out.isEmpty());
    // Nothing was written beside it, unlike the window's template.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("torvel.txt"))));
}

// The station file loads with no band then, so every image would be "not supported".
void TestK40Usage::too_long_band_table_is_named()
{
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("sample.eep")), shipped_sample()));
    std::string rows;
    // `i` runs from 0 through STATION_MAX_BANDS, giving one row more than allowed; with a maximum
    // of 4 that is 5 rows, the second spanning 146100–146175, so the rows do not overlap.
    for (int i = 0; i <= STATION_MAX_BANDS; ++i)
        rows += "<DIAPAZON id=\"1\" freq_start=\"" + std::to_string(146000 + i * 100)
                + "\" freq_end=\"" + std::to_string(146075 + i * 100) + "\" shag_setki=\"25\" />\n";
    std::string text =
        "[DIAPAZON_FREQ]= [\n" + rows
        + "]\n[TUN]= [\n<POINT Freq=\"146000\" U=\"2\" id=\"1\" Adress=\"1\" />\n]\n";
    std::string sealed, word, why;
    // `station_seal_text` seals the text, so the checksum passes and the row count is the only
    // fault; `why` holds the reason if sealing fails.
    QVERIFY2(station_seal_text(text, sealed, word, why), why.c_str());
    QVERIFY(put_file(f.path(QStringLiteral("long.K40")), QByteArray::fromStdString(sealed)));

    const K40Result r = f.run({QStringLiteral("show"), QStringLiteral("sample.eep"),
                               QStringLiteral("--station"), QStringLiteral("long.K40")});
    QCOMPARE(r.status, int(K40_DATA));
    // The message gives both the count found and the limit.
    QVERIFY2(r.err.contains(QStringLiteral("long.K40 содержит %1 строк диапазонов (DIAPAZON), "
                                           "больше допустимых %2")
                                .arg(STATION_MAX_BANDS + 1)
                                .arg(STATION_MAX_BANDS)),
             qPrintable(r.err));
    // The refusal is about the station file itself, not the later "not supported" message the
    // image would otherwise get.
    QVERIFY(!r.err.contains(QStringLiteral("не поддерживается")));
    QVERIFY(r.out.isEmpty());
}

QTEST_MAIN(TestK40Usage)
#include "tst_k40_usage.moc"
