// The one programming run of the window and k40: the radio's state journalled before any
// command changes it, the backup and each round before the bytes go out, and every way out
// after the radio left the air puts transmission and the tone call back. Over the radio
// model in memory, so no run waits for a line.

#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <cstring>

#include "../link/com_service_scope.h"
#include "../link/model_device.h"
#include "../model/shipped_station.h"
#include "image_codec.h"
#include "image_map.h"
#include "journal.h"
#include "programming_run.h"
#include "radio_protocol.h"
#include "recording.h"

namespace {

constexpr const char *PORT = "/dev/k40-in-memory";
constexpr uint8_t ON_AIR = RADIO_SOST_TRANSMITTING | RADIO_SOST_TONE_CALL;

QByteArray sample_image()
{
    QFile f(QStringLiteral(K40_SOURCE_DIR "/data/sample.eep"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Stop { None, BackupBlocked, Refused, Cancelled };

}  // namespace

Q_DECLARE_METATYPE(Stop)

class TestProgrammingRun : public QObject {
    Q_OBJECT
    RecordingSleeper sleeper_;
    ComServiceScope service_{sleeper_};

private slots:
    void journal_and_state_data();
    void journal_and_state();
};

void TestProgrammingRun::journal_and_state_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<QString>("result");  // the journal's last word
    QTest::newRow("whole run") << Stop::None << QStringLiteral("успешно");
    QTest::newRow("backup cannot be saved") << Stop::BackupBlocked << QStringLiteral("ошибка");
    QTest::newRow("the caller refuses") << Stop::Refused << QStringLiteral("ошибка");
    QTest::newRow("cancelled before the first write")
        << Stop::Cancelled << QStringLiteral("прервано");
}

void TestProgrammingRun::journal_and_state()
{
    QFETCH(Stop, stop);
    QFETCH(QString, result);
    QTemporaryDir dir;
    const QByteArray before = sample_image();
    const uint8_t nk = 3;
    auto radio = std::make_shared<ModelRadio>(before, SimState{0, nk, ON_AIR});
    com_set_device_factory([radio] { return std::make_unique<ModelDevice>(radio); });
    STATION_CONFIG station = shipped_station();
    std::strncpy(station.Com_Port_Name, PORT, sizeof station.Com_Port_Name - 1);
    station.Com_Port_BaudRate = 9600;
    RecordingSink sink;
    const ModelContext ctx{&station, Reporter(&sink, &sleeper_)};

    ProgrammingJob job;
    job.dir = dir.path();
    job.program = QStringLiteral("тест");
    job.port = QString::fromLatin1(PORT);
    job.file = QStringLiteral("f.eep");
    RS_EEPROM_IMAGE image{};
    std::memcpy(image.bytes, before.constData(), RS_IMAGE_SIZE);
    QVERIFY(decode_image(ctx, image, job.form.conf));
    job.form.conf.ur_gromk = job.form.conf.ur_gromk == 20 ? 21 : 20;
    job.form.wc = nk;
    job.form.flag_conf_read = true;
    job.form.form_filled = true;
    std::atomic<bool> cancel{false};
    job.cancel = &cancel;
    if (stop == Stop::BackupBlocked) {
        QFile blocker(QDir(dir.path()).filePath(QStringLiteral("backups")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    job.check = [&](const RS_EEPROM_IMAGE &, const RS_EEPROM_IMAGE &) {
        cancel = stop == Stop::Cancelled;
        return stop != Stop::Refused;
    };
    QString told;
    job.backup_saved = [&](const QString &backup) { told = backup; };

    int port = -1;
    const ProgrammingOutcome done = run_programming(ctx, port, job);
    com_close(port);
    com_set_device_factory(nullptr);

    QCOMPARE(done.ok, stop == Stop::None);
    // Back on the air whatever happened.
    QCOMPARE(int(radio->model.state().sost & ON_AIR), int(ON_AIR));
    QCOMPARE(radio->model.image() != before, stop == Stop::None);
    if (stop != Stop::None)
        QCOMPARE(radio->count(SimFrameKind::WritePacket), 0);

    QList<JournalEntry> lines;
    QVERIFY(
        journal_read(QDir(dir.path()).filePath(QLatin1String(JOURNAL_FILE_NAME)), lines, nullptr));
    // The state comes first, before the mode command that takes the radio off the air.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines[0].event, QString::fromUtf8(JOURNAL_START));
    RadioState state;
    QVERIFY(journal_parse_state(lines[0].state, state));
    QCOMPARE(int(state.nk), int(nk));
    QVERIFY(state.transmitting && state.calling);
    const QList<JournalRun> runs = journal_runs(lines);
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs[0].finished);
    QCOMPARE(runs[0].end.result, result);
    QCOMPARE(runs[0].first.run, done.run_id);
    QCOMPARE(runs[0].rounds, stop == Stop::None ? 1 : 0);
    // The backup is the radio as read, named to the caller as soon as it exists.
    const bool kept = stop == Stop::None || stop == Stop::Cancelled;
    QCOMPARE(!done.backup.isEmpty(), kept);
    QCOMPARE(told, done.backup);
    if (kept) {
        QFile backup(done.backup);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), before);
        QCOMPARE(runs[0].backup, done.backup);
    } else {
        // A backup that was never written is named on no line, the run's end included.
        for (const JournalEntry &line : lines)
            QVERIFY2(line.backup.isEmpty(), qPrintable(line.event + QLatin1Char(' ') + line.backup));
    }
}

QTEST_GUILESS_MAIN(TestProgrammingRun)
#include "tst_programming_run.moc"
