// A series of radios on one cable: each unplugged and replaced by the next, the programmer
// programming, refusing, failing on or recognising each in turn.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>
#include <cstring>

#include "image_map.h"
#include "journal.h"
#include "k40.h"
#include "k40_fixture.h"
#include "radio_protocol.h"

namespace {

// A fleet's file (the sample with another volume) and a series over it, started with the
// first radio on a cable named by its link, which outlives each radio.
struct Series : K40Lines {
    K40Fixture &f;
    const QByteArray sample = shipped_sample();
    const QByteArray fleet =
        with_byte(sample, ADDR_UR_GROMK, (uint8_t(sample[ADDR_UR_GROMK]) & 0xE0) | 25);

    explicit Series(K40Fixture &fixture) : f(fixture) {}
    bool start(const QStringList &options)
    {
        SimRadioConfig first;
        first.image = sample;
        first.link_path = f.path(QStringLiteral("cable"));
        return put_file(f.path(QStringLiteral("fleet.eep")), fleet) && f.start_radio(first)
               && K40Lines::start(f, QStringList{QStringLiteral("series"),
                                                 QStringLiteral("fleet.eep"),
                                                 QStringLiteral("--json")}
                                         + options);
    }
};

// Standard error read into `err` until it holds `text` (20 s at most).
void read_err_until(QProcess &p, QString &err, const QString &text)
{
    QElapsedTimer t;
    t.start();
    while (!err.contains(text) && t.elapsed() < 20000) {
        p.waitForReadyRead(100);
        err += QString::fromUtf8(p.readAllStandardError());
    }
}

}  // namespace

class TestK40Series : public QObject {
    Q_OBJECT
private slots:
    void radios_one_after_another();
    void one_second_swaps_on_a_cable_that_stays();
    void port_that_does_not_open_says_why();
    void interrupt_during_the_wake_up_ends_at_once();
};

void TestK40Series::radios_one_after_another()
{
    K40Fixture f;
    Series series(f);
    QVERIFY(series.start({QStringLiteral("--sheets"), QStringLiteral("sheets")}));
    QProcess &p = series.process;
    QList<QJsonObject> &lines = series.lines;
    const QByteArray &sample = series.sample;
    const QByteArray &fleet = series.fleet;
    const auto next_line = [&]() { return series.next_line(); };
    constexpr uint8_t BUSY = RADIO_SOST_TRANSMITTING | RADIO_SOST_TONE_CALL;
    const auto replace = [&](const QByteArray &image, const SimFaults &faults = SimFaults(),
                             uint8_t sost = 0) {
        f.radio->unplug();
        QTest::qWait(2500);
        SimRadioConfig next;
        next.image = image;
        next.faults = faults;
        next.sost = sost;
        next.baud = K40Fixture::BAUD;
        return f.radio->plug_in(next);
    };

    QVERIFY(next_line());  // a healthy radio
    const QByteArray programmed_first = f.radio_image();
    QCOMPARE(programmed_first, fleet);
    // Another radio (its factory byte differs) that has all that programming writes, yet
    // does not hold the file byte for byte.
    QVERIFY(replace(with_byte(fleet, 2, uint8_t(fleet[2]) ^ 1)));
    QVERIFY(next_line());
    QVERIFY(f.radio->write_packets().empty());
    QVERIFY(replace(file_bytes(QStringLiteral(K40_SOURCE_DIR "/data/sample-band2.eep"))));
    QVERIFY(next_line());
    QVERIFY(f.radio->write_packets().empty());
    // A band no station table knows: the image does not decode.
    QVERIFY(replace(with_byte(sample, ADDR_BAND_CODE, 99)));
    QVERIFY(next_line());
    QVERIFY(f.radio->write_packets().empty());
    SimFaults silent_read_back;
    // The series reads each radio once, for its backup and its programming alike; every
    // read-back is silent.
    QVERIFY(parse_fault(QStringLiteral("silent/dump=3-"), silent_read_back, nullptr));
    const QByteArray failing = with_byte(sample, 2, uint8_t(sample[2]) ^ 2);
    QVERIFY(replace(failing, silent_read_back, BUSY));
    QVERIFY(next_line());
    // Only what the run was to change may differ; the radio is back on the air.
    for (int a = 0; a < RS_IMAGE_SIZE; ++a)
        QVERIFY2(f.radio_image()[a] == failing[a] || a == ADDR_UR_GROMK,
                 qPrintable(QStringLiteral("address %1 changed").arg(a)));
    QCOMPARE(int(f.radio->state().sost), int(BUSY));
    // The first radio once more, switched to another channel in between: a connection of
    // its own, counted and kept like any other, and named.
    QVERIFY(replace(with_byte(programmed_first, ADDR_N_RAB_KANALA,
                              uint8_t(programmed_first[ADDR_N_RAB_KANALA]) % 8 + 1)));
    QVERIFY(next_line());
    QVERIFY(f.radio->write_packets().empty());

    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), int(K40_RADIO));  // one radio failed

    QCOMPARE(series.results(),
             (QStringList{QStringLiteral("programmed"), QStringLiteral("nothing_to_write"),
                          QStringLiteral("refused"), QStringLiteral("refused"),
                          QStringLiteral("failed"), QStringLiteral("holding")}));
    QVERIFY2(err.contains(QStringLiteral("адрес 2: радиостанция"))
                 && err.contains(QStringLiteral("собственный байт радиостанции")),
             qPrintable(err));
    QCOMPARE(lines[0][QStringLiteral("number")].toInt(), 1);
    QCOMPARE(lines[0][QStringLiteral("written")].toInt(), 1);
    // A refusal says why, in the words of the text line.
    QCOMPARE(lines[2][QStringLiteral("text")].toString(), QStringLiteral("отказ: другой диапазон"));
    // The byte written, in the shape every command gives a changed byte.
    const QJsonObject volume = lines[0][QStringLiteral("bytes")][0].toObject();
    QCOMPARE(lines[0][QStringLiteral("bytes")].toArray().size(), 1);
    QCOMPARE(volume[QStringLiteral("address")], QJsonValue(ADDR_UR_GROMK));
    QCOMPARE(volume[QStringLiteral("from")], QJsonValue(uint8_t(sample[ADDR_UR_GROMK])));
    QCOMPARE(volume[QStringLiteral("to")], QJsonValue(uint8_t(fleet[ADDR_UR_GROMK])));
    QCOMPARE(lines[1][QStringLiteral("bytes")], QJsonValue(QJsonArray()));
    QCOMPARE(lines[5][QStringLiteral("number")].toInt(), 6);
    QVERIFY2(err.contains(QStringLiteral("Радиостанция 6 содержит тот же образ, что и "
                                         "радиостанция 1")),
             qPrintable(err));
    const auto kept = [&](int line, const char *key) {
        const QString name = lines[line][QLatin1String(key)].toString();
        return !name.isEmpty() && QFileInfo(f.path(name)).isFile();
    };
    // Every radio read keeps its backup, written or not.
    for (int line = 0; line < 6; ++line)
        QVERIFY2(kept(line, "backup"), qPrintable(QString::number(line)));
    QVERIFY(kept(0, "sheet"));
    QVERIFY(kept(1, "sheet"));
    QVERIFY(!kept(2, "sheet"));
    QVERIFY2(err.contains(QStringLiteral("образ радиостанции не декодируется")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Итого: запрограммировано 1, уже содержали файл 1, "
                                         "записывать было нечего 1, отказано 2, с ошибкой 1.")),
             qPrintable(err));

    QList<JournalEntry> journal;
    QVERIFY(journal_read(f.path(QLatin1String(JOURNAL_FILE_NAME)), journal, nullptr));
    // The programmed and the failed radio, each a finished run.
    const QList<JournalRun> runs = journal_runs(journal);
    QCOMPARE(runs.size(), 2);
    QVERIFY(runs[0].finished && runs[1].finished);
}

// The cable's adapter stays in the computer and the radios are swapped at its far end, each
// within a second: every radio is seen, counted and kept, whatever it holds, and the port's
// wake-up is not waited for again. A Ctrl-C while waiting ends the series at once.
void TestK40Series::one_second_swaps_on_a_cable_that_stays()
{
    K40Fixture f;
    Series series(f);
    QVERIFY(series.start({QStringLiteral("--trace"), QStringLiteral("trace.log")}));
    const QByteArray &sample = series.sample;
    const QByteArray &fleet = series.fleet;
    const auto next_line = [&]() { return series.next_line(); };
    const auto swap = [&](const QByteArray &image) {
        f.radio->detach();
        QTest::qWait(1000);
        SimRadioConfig next;
        next.image = image;
        f.radio->attach(next);
    };

    QVERIFY(next_line());
    swap(with_byte(sample, 2, uint8_t(sample[2]) ^ 1));  // another radio needing the file
    QVERIFY(next_line());
    swap(fleet);  // the first one's twin from one factory image, holding the file already
    QVERIFY(next_line());
    swap(fleet);  // the first radio again
    QVERIFY(next_line());
    swap(sample);  // a twin of the first one as it came
    QVERIFY(next_line());

    // Waiting for the next radio, with the port open and nobody on the cable.
    f.radio->detach();
    QTest::qWait(1500);
    QElapsedTimer stop;
    stop.start();
    QProcess &p = series.process;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    // At once, not after a wake-up of the port (3.6 s); the bound leaves room for a busy
    // machine.
    QVERIFY2(stop.elapsed() < 2000, qPrintable(QString::number(stop.elapsed())));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), int(K40_OK));

    const QList<QJsonObject> &lines = series.lines;
    QCOMPARE(series.results(),
             (QStringList{QStringLiteral("programmed"), QStringLiteral("programmed"),
                          QStringLiteral("holding"), QStringLiteral("holding"),
                          QStringLiteral("programmed")}));
    for (int line = 0; line < lines.size(); ++line) {
        QCOMPARE(lines[line][QStringLiteral("number")].toInt(), line + 1);
        const QString backup = lines[line][QStringLiteral("backup")].toString();
        QVERIFY2(!backup.isEmpty() && QFileInfo(f.path(backup)).isFile(),
                 qPrintable(QString::number(line)));
    }
    QVERIFY2(err.contains(QStringLiteral("Радиостанция 3 содержит тот же образ, что и "
                                         "радиостанция 1")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Радиостанция 5 содержит тот же образ, что и "
                                         "радиостанция 1")),
             qPrintable(err));
    // The port opened once: one wake-up for the whole series.
    const QString trace = QString::fromUtf8(file_bytes(f.path(QStringLiteral("trace.log"))));
    QCOMPARE(trace.count(QStringLiteral("открытие ")), 1);
    QVERIFY2(err.contains(QStringLiteral("Итого: запрограммировано 3, уже содержали файл 2, "
                                         "отказано 0, с ошибкой 0.")),
             qPrintable(err));
}

// A port that is there but does not open is named with its reason, once, not every poll.
void TestK40Series::port_that_does_not_open_says_why()
{
    K40Fixture f;
    QVERIFY(put_file(f.path(QStringLiteral("fleet.eep")), shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("not-a-port")), "a plain file"));
    QProcess p;
    p.setWorkingDirectory(f.dir.path());
    p.start(QStringLiteral(K40_CLI),
            {QStringLiteral("series"), QStringLiteral("fleet.eep"), QStringLiteral("--port"),
             f.path(QStringLiteral("not-a-port"))});
    QVERIFY(p.waitForStarted());
    QString err;
    read_err_until(p, err, QStringLiteral("не открывается"));
    QTest::qWait(2500);  // more polls
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(20000));
    err += QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(
        err.contains(
            QStringLiteral("порт %1 не открывается: ").arg(f.path(QStringLiteral("not-a-port")))),
        qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("не открывается")), 1);
    // Nor does the channel's own line repeat with every poll.
    QVERIFY2(err.count(QStringLiteral("Не удалось открыть порт\n")) <= 1, qPrintable(err));
}

// The port's wake-up (3.6 s) is part of waiting for a radio: a Ctrl-C there ends the series
// at once, and the radio on the cable is not read.
void TestK40Series::interrupt_during_the_wake_up_ends_at_once()
{
    K40Fixture f;
    Series series(f);
    QVERIFY(series.start({}));
    QProcess &p = series.process;
    QString err;
    read_err_until(p, err, QStringLiteral("Ожидание радиостанции"));
    QTest::qWait(800);
    QElapsedTimer stop;
    stop.start();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(stop.elapsed() < 2000, qPrintable(QString::number(stop.elapsed())));
    err += QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), int(K40_OK));
    QVERIFY2(!err.contains(QStringLiteral("получение настроек")), qPrintable(err));
    QVERIFY(f.backups().isEmpty());
}

QTEST_GUILESS_MAIN(TestK40Series)
#include "tst_k40_series.moc"
