// Recovery after a run that failed or was stopped: a byte-for-byte restore, a verify that
// compares bytes, the radio's transmit and tone-call state put back on every way out, a
// change that can never be written refused before writing, and the journal of every write.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "conf_view.h"
#include "image_codec.h"
#include "image_map.h"
#include "journal.h"
#include "radio_protocol.h"
#include "programming_run.h"
#include "k40.h"
#include "k40_fixture.h"
#include "run_context.h"
#include "sim_faults.h"
#include "station_loader.h"
#include "two_batch_edit.h"

namespace {

const QString OK = QStringLiteral("Запрограммировали - OK!");
constexpr uint8_t BUSY = 0x30;  // transmitting, tone call running
constexpr int TUNING_CH1 = 106;

// The sample with the two-batch edit (nine and more addresses), as the form encodes it.
QByteArray two_batch_image(const STATION_CONFIG &st)
{
    ModelContext ctx;
    ctx.station = &st;
    const RS_EEPROM_IMAGE base = image_of(shipped_sample());
    RS_EEPROM_IMAGE out{};
    RS_CONF conf{};
    if (!decode_image(ctx, base, conf))
        return {};
    uint8_t wc = conf.n_rab_kanala;
    apply_two_batch_edit(conf, wc);
    conf.n_rab_kanala = wc;
    if (!encode_image(ctx, conf, base, out, true))
        return {};
    return QByteArray(reinterpret_cast<const char *>(out.bytes), RS_IMAGE_SIZE);
}

// A radio left the factory with channel 1's tuning byte 3 above what the form computes.
QByteArray factory_tuned()
{
    QByteArray image = shipped_sample();
    image[TUNING_CH1] = static_cast<char>(uint8_t(image[TUNING_CH1]) + 3);
    return image;
}

// `k40 program new.eep` (two batches) started against a radio in state `sost` whose commits
// take `commit_ms`, for a test that stops it on the way.
bool start_programming(K40Fixture &f, uint8_t sost, int commit_ms, QProcess &p,
                       const QString &command = QStringLiteral("program"),
                       const QString &fault = QString())
{
    SimRadioConfig config;
    config.image = shipped_sample();
    config.sost = sost;
    config.commit_delay_ms = commit_ms;
    if (!fault.isEmpty() && !parse_fault(fault, config.faults, nullptr))
        return false;
    if (!f.start_radio(config)
        || !put_file(f.path(QStringLiteral("new.eep")), two_batch_image(station_of(f))))
        return false;
    p.setWorkingDirectory(f.dir.path());
    p.start(QStringLiteral(K40_CLI), {command, QStringLiteral("new.eep")});
    return p.waitForStarted();
}

// Where in a programming run the process is killed. The mode command moments hold the run
// there: the radio obeys the command and does not answer it.
enum class Crash { OffAir, ToneCallOff, Writing, ReadingBack, FirstModeCommand, FinalModeCommand };

int mode_commands(const K40Fixture &f)
{
    const std::vector<SimFrame> frames = f.radio->journal();
    return int(std::count_if(frames.begin(), frames.end(), [](const SimFrame &frame) {
        return frame.kind == SimFrameKind::ModeCommand;
    }));
}

QString restore_command_of(const QString &err)
{
    const int at = err.indexOf(QStringLiteral("k40 restore "));
    return at < 0 ? QString() : err.mid(at).section(QLatin1Char('\n'), 0, 0);
}

QList<JournalEntry> journal_of(const K40Fixture &f)
{
    QList<JournalEntry> entries;
    journal_read(f.path(QLatin1String(JOURNAL_FILE_NAME)), entries, nullptr);
    return entries;
}

}  // namespace

class TestK40Recovery : public QObject {
    Q_OBJECT
private slots:
    void restore_puts_back_every_byte_data();
    void restore_puts_back_every_byte();
    void bytes_programming_sets_otherwise_are_named_data();
    void bytes_programming_sets_otherwise_are_named();
    void restore_leaves_the_working_channel();
    void verified_memory_needs_no_restore();
    void aborts_put_the_state_back_data();
    void aborts_put_the_state_back();
    void second_interrupt_ends_at_once_data();
    void second_interrupt_ends_at_once();
    void crash_leaves_a_way_back_data();
    void crash_leaves_a_way_back();
    void unwritable_change_is_refused_before_writing();
    void journal_holds_every_write();
};

void TestK40Recovery::restore_puts_back_every_byte_data()
{
    QTest::addColumn<QByteArray>("radio");
    QTest::addColumn<QString>("says");  // what verify adds about the backup before restoring
    QTest::newRow("a tuning byte the form computes otherwise")
        << factory_tuned() << QStringLiteral("форма вычисляет");
    // A radio can hold values the window refuses; its backup is still restored and checked.
    const QByteArray sample = shipped_sample();
    QTest::newRow("a volume the form refuses")
        << with_byte(sample, ADDR_UR_GROMK, uint8_t(sample[ADDR_UR_GROMK]) | LEVEL_BITS)
        << QStringLiteral("Файл не содержит допустимой конфигурации");
}

// The run fails after writing; its restore command must give back the backup's bytes even
// where the form would compute them otherwise, and verify must say so before and after.
void TestK40Recovery::restore_puts_back_every_byte()
{
    QFETCH(QByteArray, radio);
    QFETCH(QString, says);
    K40Fixture f;
    SimFaults faults;
    QVERIFY(parse_fault(QStringLiteral("silent/dump=3-"), faults, nullptr));
    QVERIFY(f.start_radio(radio, faults));
    QVERIFY(put_file(f.path(QStringLiteral("new.eep")), two_batch_image(station_of(f))));

    const K40Result failed = f.run_radio({QStringLiteral("program"), QStringLiteral("new.eep")});
    QCOMPARE(failed.status, int(K40_RADIO));
    QVERIFY(f.radio_image() != radio);
    const QString restore = restore_command_of(failed.err);
    QVERIFY2(!restore.isEmpty(), qPrintable(failed.err));
    const QString backup = restore.section(QLatin1Char(' '), -1);
    QCOMPARE(file_bytes(f.path(backup)), radio);

    f.radio->set_faults(SimFaults());
    const K40Result before = f.run_radio({QStringLiteral("verify"), backup});
    QCOMPARE(before.status, int(K40_DIFFERENT));
    QVERIFY2(before.out.contains(says), qPrintable(before.out));

    const K40Result back = f.run_radio(restore.split(QLatin1Char(' ')).mid(1));
    QCOMPARE(back.status, int(K40_OK));
    QVERIFY2(back.err.contains(QStringLiteral("байт в байт")), qPrintable(back.err));
    QCOMPARE(f.radio_image(), radio);
    const K40Result after = f.run_radio({QStringLiteral("verify"), backup});
    QVERIFY2(after.status == K40_OK, qPrintable(after.out + after.err));
}

void TestK40Recovery::bytes_programming_sets_otherwise_are_named_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("says");
    QTest::newRow("a tuning byte")
        << factory_tuned() << TUNING_CH1 << QStringLiteral("форма вычисляет");
    QTest::newRow("a factory byte the form keeps")
        << with_byte(shipped_sample(), 30, uint8_t(shipped_sample()[30]) ^ 0xFF) << 30
        << QStringLiteral("форма оставляет байт радиостанции");
}

// A file that differs from the radio only where programming puts its own byte: nothing is
// written, and every command says why the radio still differs from the file.
void TestK40Recovery::bytes_programming_sets_otherwise_are_named()
{
    QFETCH(QByteArray, file);
    QFETCH(int, address);
    QFETCH(QString, says);
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("f.eep")), file));
    const QString at = QStringLiteral("адрес %1:").arg(address);

    const K40Result dry = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("f.eep"), QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, int(K40_OK));
    QVERIFY2(dry.out.contains(QStringLiteral("Ничего не было бы записано"))
                 && !dry.out.contains(QStringLiteral("уже содержит конфигурацию файла"))
                 && dry.out.contains(at) && dry.out.contains(says),
             qPrintable(dry.out));
    const K40Result verify = f.run_radio({QStringLiteral("verify"), QStringLiteral("f.eep")});
    QCOMPARE(verify.status, int(K40_DIFFERENT));
    QVERIFY2(verify.out.contains(says), qPrintable(verify.out));
    const K40Result program = f.run_radio({QStringLiteral("program"), QStringLiteral("f.eep")});
    QCOMPARE(program.status, int(K40_OK));
    QVERIFY2(program.err.contains(at) && program.err.contains(says), qPrintable(program.err));
    QVERIFY(f.radio->write_packets().empty());
}

// The working channel byte is the radio's own: a backup taken on another channel is still
// restored whole.
void TestK40Recovery::restore_leaves_the_working_channel()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray sample = shipped_sample();
    const uint8_t channel = uint8_t(sample[ADDR_N_RAB_KANALA]);
    QByteArray backup = with_byte(sample, ADDR_N_RAB_KANALA, channel % 8 + 1);
    backup = with_byte(backup, ADDR_UR_GROMK, (uint8_t(sample[ADDR_UR_GROMK]) & 0xE0) | 25);
    QVERIFY(put_file(f.path(QStringLiteral("old.eep")), backup));

    const K40Result r = f.run_radio({QStringLiteral("restore"), QStringLiteral("old.eep")});
    QVERIFY2(r.status == K40_OK && r.err.contains(QStringLiteral("байт в байт")),
             qPrintable(r.err));
    QCOMPARE(f.radio_image(), with_byte(backup, ADDR_N_RAB_KANALA, channel));
    QCOMPARE(f.run_radio({QStringLiteral("verify"), QStringLiteral("old.eep")}).status,
             int(K40_OK));
}

// Only the final switch to the working channel went unconfirmed: the memory is right, so
// no restore is offered.
void TestK40Recovery::verified_memory_needs_no_restore()
{
    K40Fixture f;
    SimFaults faults;
    QVERIFY(parse_fault(QStringLiteral("ignore-mode"), faults, nullptr));
    QVERIFY(f.start_radio(shipped_sample(), faults));
    const QByteArray sample = shipped_sample();
    QByteArray file = with_byte(sample, ADDR_UR_GROMK,
                                (uint8_t(sample[ADDR_UR_GROMK]) & 0xE0) | 25);
    file = with_byte(file, ADDR_N_RAB_KANALA, uint8_t(sample[ADDR_N_RAB_KANALA]) % 8 + 1);
    QVERIFY(put_file(f.path(QStringLiteral("f.eep")), file));

    const K40Result r = f.run_radio({QStringLiteral("program"), QStringLiteral("f.eep")});
    QCOMPARE(r.status, int(K40_RADIO));
    QVERIFY2(r.err.contains(QStringLiteral("Память радиостанции записана и проверена"))
                 && !r.err.contains(QStringLiteral("могла быть записана частично"))
                 && restore_command_of(r.err).isEmpty(),
             qPrintable(r.err));
    QCOMPARE(f.radio_image(),
             with_byte(file, ADDR_N_RAB_KANALA, uint8_t(sample[ADDR_N_RAB_KANALA])));
}

enum class Abort {
    BackupBlocked,
    JournalBlocked,
    OtherBand,
    Interrupt,
    Terminate,
    Hangup,
    InterruptRestore
};
Q_DECLARE_METATYPE(Abort)

void TestK40Recovery::aborts_put_the_state_back_data()
{
    QTest::addColumn<Abort>("abort");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("packets");  // write packets the radio received
    QTest::addColumn<QString>("says");
    QTest::newRow("backup cannot be written")
        << Abort::BackupBlocked << int(K40_DATA) << 0
        << QStringLiteral("не удалось сохранить резервную копию");
    QTest::newRow("journal cannot be written") << Abort::JournalBlocked << int(K40_DATA) << 0
                                               << QStringLiteral("не удалось дописать журнал");
    QTest::newRow("file for another band")
        << Abort::OtherBand << int(K40_DATA) << 0 << QStringLiteral("имеет другой диапазон");
    // The batch on the line is finished, nothing after it is sent.
    QTest::newRow("Ctrl-C while writing")
        << Abort::Interrupt << int(K40_RADIO) << 8 << QStringLiteral("Программирование прервано.");
    QTest::newRow("SIGTERM while writing")
        << Abort::Terminate << int(K40_RADIO) << 8 << QStringLiteral("Программирование прервано.");
    QTest::newRow("terminal closed while writing")
        << Abort::Hangup << int(K40_RADIO) << 8 << QStringLiteral("Программирование прервано.");
    QTest::newRow("Ctrl-C while restoring") << Abort::InterruptRestore << int(K40_RADIO) << 8
                                            << QStringLiteral("Программирование прервано.");
}

void TestK40Recovery::aborts_put_the_state_back()
{
    QFETCH(Abort, abort);
    QFETCH(int, status);
    QFETCH(int, packets);
    QFETCH(QString, says);
    K40Fixture f;
    SimRadioConfig config;
    config.image = shipped_sample();
    config.sost = BUSY;
    config.commit_delay_ms = 1500;  // the signal lands while the first batch is committed
    QVERIFY(f.start_radio(config));
    QByteArray file = two_batch_image(station_of(f));
    if (abort == Abort::OtherBand)
        file = file_bytes(QStringLiteral(K40_SOURCE_DIR "/data/sample-band2.eep"));
    QVERIFY(put_file(f.path(QStringLiteral("new.eep")), file));
    if (abort == Abort::BackupBlocked)
        QVERIFY(put_file(f.path(QStringLiteral("backups")), "not a folder"));
    if (abort == Abort::JournalBlocked)
        QVERIFY(QDir(f.dir.path()).mkdir(QLatin1String(JOURNAL_FILE_NAME)));

    K40Result r;
    const bool signalled = abort == Abort::Interrupt || abort == Abort::Terminate
                           || abort == Abort::Hangup || abort == Abort::InterruptRestore;
    if (signalled) {
        QProcess p;
        p.setWorkingDirectory(f.dir.path());
        p.start(QStringLiteral(K40_CLI),
                {abort == Abort::InterruptRestore ? QStringLiteral("restore")
                                                  : QStringLiteral("program"),
                 QStringLiteral("new.eep"), QStringLiteral("--json")});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!f.radio->write_packets().empty(), 30000);
        ::kill(static_cast<pid_t>(p.processId()), abort == Abort::Terminate ? SIGTERM
                                                  : abort == Abort::Hangup  ? SIGHUP
                                                                            : SIGINT);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(!restore_command_of(r.err).isEmpty(), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("могла быть записана частично")));
    } else {
        r = f.run_radio(
            {QStringLiteral("program"), QStringLiteral("new.eep"), QStringLiteral("--json")});
    }
    QVERIFY2(r.status == status, qPrintable(r.err));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY(!r.err.contains(OK));
    QCOMPARE(int(f.radio->write_packets().size()), packets);
    // A journal that cannot take the run's first line stops it before the radio is touched;
    // every later stop puts the state back.
    QVERIFY2(r.err.contains(QStringLiteral("Передача и тональный вызов радиостанции возвращены"))
                 != (abort == Abort::JournalBlocked),
             qPrintable(r.err));
    // A script is told the same.
    const bool touched = abort != Abort::JournalBlocked;
    QCOMPARE(r.json()[QStringLiteral("ok")], QJsonValue(false));
    QCOMPARE(r.json()[QStringLiteral("state_changed")], QJsonValue(touched));
    QCOMPARE(r.json()[QStringLiteral("state_restored")], QJsonValue(touched));
    QCOMPARE(int(f.radio->state().sost), int(BUSY));
    QCOMPARE(int(f.radio->state().nk), int(uint8_t(shipped_sample()[ADDR_N_RAB_KANALA])));
    if (signalled) {
        const QList<JournalRun> j = journal_runs(journal_of(f));
        QCOMPARE(j.size(), 1);
        QVERIFY(j[0].finished);
        QCOMPARE(j[0].end.result, QString::fromUtf8(JOURNAL_RESULT_CANCELLED));
    }
}

// A second Ctrl-C does not wait for the batch: the program ends at once.
void TestK40Recovery::second_interrupt_ends_at_once_data()
{
    QTest::addColumn<bool>("backup_kept");
    // Taken off the air, then stuck on a mode command the radio never answers.
    QTest::newRow("before the backup") << false;
    QTest::newRow("while writing") << true;
}

void TestK40Recovery::second_interrupt_ends_at_once()
{
    QFETCH(bool, backup_kept);
    K40Fixture f;
    QProcess p;
    if (backup_kept) {
        QVERIFY(start_programming(f, 0, 5000, p));
        QTRY_VERIFY_WITH_TIMEOUT(!f.radio->write_packets().empty(), 30000);
    } else {
        QVERIFY(start_programming(f, BUSY, 0, p));
        SimFaults stuck;
        QVERIFY(parse_fault(QStringLiteral("silent/mode=2-"), stuck, nullptr));
        f.radio->set_faults(stuck);
        QTRY_VERIFY_WITH_TIMEOUT((f.radio->state().sost & RADIO_SOST_TRANSMITTING) == 0, 30000);
    }
    const pid_t pid = static_cast<pid_t>(p.processId());
    ::kill(pid, SIGINT);
    QTest::qWait(200);
    ::kill(pid, SIGINT);
    // Well before the commit the first one waits for ends.
    QVERIFY(p.waitForFinished(3000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    // It still says that the radio may be off the air and how to put it back.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("прервано повторно"))
                 && err.contains(QStringLiteral("могла остаться без передачи")),
             qPrintable(err));
    const QString restore = restore_command_of(err);
    // Recover comes first: the state the run took away is what a restore cannot give back.
    QVERIFY2(err.contains(QStringLiteral("k40 recover")), qPrintable(err));
    if (backup_kept) {
        QVERIFY2(!restore.isEmpty() && QFile::exists(f.path(restore.section(QLatin1Char(' '), -1))),
                 qPrintable(err));
        QVERIFY(err.indexOf(QStringLiteral("k40 recover")) < err.indexOf(restore));
    } else {
        QVERIFY2(restore.isEmpty() && err.contains(QStringLiteral("k40 recover")), qPrintable(err));
        QVERIFY(f.radio->state().sost != BUSY);
    }
}

// A run killed outright leaves its state in the journal: the next radio command names the
// unfinished run, one that would write changes nothing (it would take the state the crash
// left for the radio's own), and recover puts the radio's transmission and tone call back.
void TestK40Recovery::crash_leaves_a_way_back_data()
{
    QTest::addColumn<int>("moment");
    QTest::addColumn<int>("rounds");  // write rounds the journal holds: 0, 1 (some) or -1 (any)
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("next");  // the radio command run after the crash
    const QString program = QStringLiteral("program");
    const QStringList read{QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("now.eep")};
    const QString file = QStringLiteral("new.eep");
    QTest::newRow("killed once off the air") << int(Crash::OffAir) << 0 << program << read;
    QTest::newRow("killed with the tone call off too")
        << int(Crash::ToneCallOff) << -1 << program << read;
    QTest::newRow("killed while writing") << int(Crash::Writing) << 1 << program << read;
    QTest::newRow("killed while reading back") << int(Crash::ReadingBack) << 1 << program << read;
    // Just after the journal's first line, at the first command that changes the radio.
    QTest::newRow("killed at the first mode command")
        << int(Crash::FirstModeCommand) << 0 << program << read;
    // The memory written and checked, the state being put back.
    QTest::newRow("killed while putting the state back")
        << int(Crash::FinalModeCommand) << 1 << program << read;
    // A restore is the same run, writing a file byte for byte.
    QTest::newRow("restore killed off the air")
        << int(Crash::OffAir) << 0 << QStringLiteral("restore") << read;
    QTest::newRow("restore killed while writing")
        << int(Crash::Writing) << 1 << QStringLiteral("restore") << read;
    QTest::newRow("killed off the air, then programmed again")
        << int(Crash::OffAir) << 0 << program << QStringList{program, file};
    QTest::newRow("killed while writing, then restored")
        << int(Crash::Writing) << 1 << program << QStringList{QStringLiteral("restore"), file};
    // The memory all written: the radio holds the file, but not its state.
    QTest::newRow("killed while putting the state back, then programmed again")
        << int(Crash::FinalModeCommand) << 1 << program << QStringList{program, file};
    QTest::newRow("killed while putting the state back, then restored")
        << int(Crash::FinalModeCommand) << 1 << program
        << QStringList{QStringLiteral("restore"), file};
    // A dry run says what the run would do: refuse.
    QTest::newRow("killed while writing, then a dry run")
        << int(Crash::Writing) << 1 << program
        << QStringList{program, file, QStringLiteral("--dry-run")};
    QTest::newRow("killed while writing, then a restore's dry run")
        << int(Crash::Writing) << 1 << program
        << QStringList{QStringLiteral("restore"), file, QStringLiteral("--dry-run"),
                       QStringLiteral("--force")};
    QTest::newRow("killed while writing, then a series")
        << int(Crash::Writing) << 1 << program
        << QStringList{QStringLiteral("series"), file, QStringLiteral("--count"),
                       QStringLiteral("1")};
}

void TestK40Recovery::crash_leaves_a_way_back()
{
    QFETCH(int, moment);
    QFETCH(int, rounds);
    QFETCH(QString, command);
    QFETCH(QStringList, next);
    K40Fixture f;
    QProcess p;
    const Crash crash = Crash(moment);
    const QString fault = crash == Crash::FirstModeCommand   ? QStringLiteral("silent/mode=1")
                          : crash == Crash::FinalModeCommand ? QStringLiteral("silent/mode=3")
                                                             : QString();
    QVERIFY(start_programming(f, BUSY, 3000, p, command, fault));
    switch (crash) {
    case Crash::FirstModeCommand:
        QTRY_VERIFY_WITH_TIMEOUT(mode_commands(f) >= 1, 30000);
        break;
    case Crash::FinalModeCommand:
        QTRY_VERIFY_WITH_TIMEOUT(mode_commands(f) >= 3, 30000);
        break;
    case Crash::OffAir:
        QTRY_VERIFY_WITH_TIMEOUT((f.radio->state().sost & RADIO_SOST_TRANSMITTING) == 0, 30000);
        break;
    case Crash::ToneCallOff:
        QTRY_VERIFY_WITH_TIMEOUT((f.radio->state().sost & BUSY) == 0, 30000);
        break;
    case Crash::Writing:
        QTRY_VERIFY_WITH_TIMEOUT(!f.radio->write_packets().empty(), 30000);
        break;
    case Crash::ReadingBack:
        QTRY_VERIFY_WITH_TIMEOUT(f.radio->commits() > 0, 30000);
        break;
    }
    p.kill();
    QVERIFY(p.waitForFinished(5000));
    // Putting the state back may have got as far as the radio before the kill.
    if (crash != Crash::FinalModeCommand)
        QVERIFY(f.radio->state().sost != BUSY);

    const K40Result listed = f.run({QStringLiteral("journal"), QStringLiteral("--json")});
    const QJsonObject newest =
        QJsonDocument::fromJson(listed.out.toUtf8())[QStringLiteral("runs")][0].toObject();
    QCOMPARE(newest[QStringLiteral("finished")].toBool(true), false);
    QCOMPARE(newest[QStringLiteral("state_before")][QStringLiteral("transmitting")].toBool(), true);
    QCOMPARE(newest[QStringLiteral("state_before")][QStringLiteral("tone_call")].toBool(), true);
    if (rounds >= 0)
        QCOMPARE(newest[QStringLiteral("write_rounds")].toInt() > 0, rounds > 0);
    const QString backup = newest[QStringLiteral("backup")].toString();
    if (rounds > 0)
        QVERIFY(!backup.isEmpty());
    // The text names the backup, or says there is none, never a blank.
    const K40Result shown = f.run({QStringLiteral("journal")});
    QVERIFY2(shown.out.contains(QStringLiteral("резервная копия ")
                                + (backup.isEmpty() ? QStringLiteral("не сохранена;")
                                                    : backup + QLatin1Char(';'))),
             qPrintable(shown.out));
    QVERIFY2(!shown.out.contains(QStringLiteral(" , ")), qPrintable(shown.out));

    const SimState left_by_crash = f.radio->state();
    const size_t packets = f.radio->write_packets().size();
    const qsizetype lines = journal_of(f).size();
    const K40Result after = f.run_radio(next);
    QVERIFY2(after.err.contains(QStringLiteral("не завершен"))
                 && after.err.contains(QStringLiteral("снята с передачи"))
                 && after.err.contains(QStringLiteral("k40 recover")),
             qPrintable(after.err));
    if (next.first() != QLatin1String("read")) {
        QVERIFY2(after.status == K40_DATA && after.err.contains(QStringLiteral("Сначала: k40 recover")),
                 qPrintable(after.err));
        QCOMPARE(int(f.radio->state().sost), int(left_by_crash.sost));
        QCOMPARE(f.radio->write_packets().size(), packets);
        QCOMPARE(journal_of(f).size(), lines);
    }
    const K40Result back = f.run_radio({QStringLiteral("recover")});
    QVERIFY2(back.status == K40_OK, qPrintable(back.err));
    QCOMPARE(int(f.radio->state().sost), int(BUSY));
    QCOMPARE(int(f.radio->state().nk), int(uint8_t(shipped_sample()[ADDR_N_RAB_KANALA])));
    // Once the backup is kept, recover offers it.
    const QString restore = restore_command_of(back.err);
    QCOMPARE(!restore.isEmpty(), !backup.isEmpty());
    if (!backup.isEmpty())
        QVERIFY(QFile::exists(f.path(restore.section(QLatin1Char(' '), -1))));
    JournalRun left;
    QVERIFY(!journal_unfinished_run(f.dir.path(), f.radio->port_name(), left));
}

// The forbidden-frequency flag is never programmable: a file that changes it can never be
// written, so nothing is.
void TestK40Recovery::unwritable_change_is_refused_before_writing()
{
    K40Fixture f;
    // On the air: a refusal must leave it there.
    QVERIFY(f.start_radio(radio_in_state(shipped_sample(), 0x30)));
    const QByteArray sample = shipped_sample();
    QByteArray file = with_byte(sample, ADDR_ZAPRET, uint8_t(sample[ADDR_ZAPRET]) ^ ZAPRET_BIT);
    file = with_byte(file, ADDR_UR_GROMK, (uint8_t(sample[ADDR_UR_GROMK]) & 0xE0) | 25);
    QVERIFY(put_file(f.path(QStringLiteral("flag.eep")), file));

    const K40Result dry = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("flag.eep"), QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, int(K40_DATA));
    QVERIFY2(dry.out.contains(QStringLiteral("Программирование откажется")), qPrintable(dry.out));
    // A flag the file sets is no sign of another radio's file.
    QVERIFY2(!dry.out.contains(QStringLiteral("другой радиостанции")), qPrintable(dry.out));

    const K40Result r = f.run_radio({QStringLiteral("program"), QStringLiteral("flag.eep")});
    QCOMPARE(r.status, int(K40_DATA));
    QVERIFY2(r.err.contains(QStringLiteral("адрес 28"))
                 && r.err.contains(QStringLiteral("Запрещенные частоты")),
             qPrintable(r.err));
    QVERIFY(f.radio->write_packets().empty());
    for (const SimFrame &frame : f.radio->journal())
        QVERIFY(frame.kind != SimFrameKind::ModeCommand);  // it stayed on the air
    QCOMPARE(f.radio_image(), sample);

    // Nor does the radio hold the file: verify says so in words and in JSON alike.
    QVERIFY(put_file(f.path(QStringLiteral("flag-only.eep")),
                     with_byte(sample, ADDR_ZAPRET, uint8_t(sample[ADDR_ZAPRET]) ^ ZAPRET_BIT)));
    const K40Result text = f.run_radio({QStringLiteral("verify"), QStringLiteral("flag-only.eep")});
    QCOMPARE(text.status, int(K40_DIFFERENT));
    QVERIFY2(text.out.contains(QStringLiteral("НЕ содержит"))
                 && text.out.contains(QStringLiteral("записать его в радиостанцию нельзя")),
             qPrintable(text.out));
    const K40Result json = f.run_radio(
        {QStringLiteral("verify"), QStringLiteral("flag-only.eep"), QStringLiteral("--json")});
    QCOMPARE(json.status, int(K40_DIFFERENT));
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(o.value(QStringLiteral("holds")).toBool(true), false);
    QCOMPARE(o.value(QStringLiteral("unwritable")).toArray().size(), 1);
    QCOMPARE(o.value(QStringLiteral("unwritable"))
                 .toArray()[0]
                 .toObject()
                 .value(QStringLiteral("address"))
                 .toInt(),
             int(ADDR_ZAPRET));
}

void TestK40Recovery::journal_holds_every_write()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray target = two_batch_image(station_of(f));
    QVERIFY(put_file(f.path(QStringLiteral("new.eep")), target));
    QCOMPARE(f.run_radio({QStringLiteral("program"), QStringLiteral("new.eep")}).status,
             int(K40_OK));
    const QString written = image_checksum(image_of(f.radio_image()));
    SimFaults silent;
    QVERIFY(parse_fault(QStringLiteral("silent/dump=3-"), silent, nullptr));
    f.radio->set_faults(silent);
    QVERIFY(put_file(f.path(QStringLiteral("back.eep")), shipped_sample()));
    QCOMPARE(f.run_radio({QStringLiteral("program"), QStringLiteral("back.eep")}).status,
             int(K40_RADIO));

    const QList<JournalEntry> lines = journal_of(f);
    // The state comes first, before any command changes it.
    QCOMPARE(lines[0].event, QString::fromUtf8(JOURNAL_START));
    RadioState state;
    QVERIFY2(journal_parse_state(lines[0].state, state), qPrintable(lines[0].state));
    QCOMPARE(int(state.nk), int(uint8_t(shipped_sample()[ADDR_N_RAB_KANALA])));
    const QList<JournalRun> j = journal_runs(lines);
    QCOMPARE(j.size(), 2);
    QVERIFY(j[0].first.run != j[1].first.run);
    QCOMPARE(j[0].first.program, QStringLiteral("k40"));
    QCOMPARE(j[0].first.file, QStringLiteral("new.eep"));
    QCOMPARE(j[0].before, image_checksum(image_of(shipped_sample())));
    // Text to a spreadsheet, never a number such as 7E44 or 0123.
    static const QRegularExpression as_text(QStringLiteral("^0x[0-9A-F]{4}$"));
    QVERIFY2(as_text.match(j[0].before).hasMatch(), qPrintable(j[0].before));
    QVERIFY(j[0].finished);
    QCOMPARE(j[0].rounds, 1);
    QCOMPARE(j[0].end.read_back, j[0].end.intended);
    QCOMPARE(j[0].end.result, QString::fromUtf8(JOURNAL_RESULT_OK));
    QVERIFY(QFileInfo::exists(f.path(j[0].backup)));
    QVERIFY(j[1].finished);
    QCOMPARE(j[1].end.before, written);
    QCOMPARE(j[1].end.result, QString::fromUtf8(JOURNAL_RESULT_FAILED));

    const K40Result shown = f.run({QStringLiteral("journal")});
    QCOMPARE(shown.status, int(K40_OK));
    const int newest = shown.out.indexOf(QStringLiteral("back.eep"));
    const int oldest = shown.out.indexOf(QStringLiteral("new.eep"));
    QVERIFY2(newest >= 0 && oldest > newest, qPrintable(shown.out));
}

QTEST_GUILESS_MAIN(TestK40Recovery)
#include "tst_k40_recovery.moc"
