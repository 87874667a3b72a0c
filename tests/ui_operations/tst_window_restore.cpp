// The window's way back: a backup written back byte for byte through the same run and
// checks as k40 restore, the radio compared with a file field by field, and the state a
// crashed run left put back from the journal. Over the radio model in memory.

#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "image_map.h"
#include "param_editors.h"
#include "tfm_message.h"
#include "journal.h"
#include "memory_window.h"
#include "ochered.h"

namespace {

QByteArray with_byte(QByteArray image, int address, uint8_t value)
{
    image[address] = static_cast<char>(value);
    return image;
}

// The sample with another volume: what programming changes.
QByteArray other_volume(const QByteArray &image)
{
    const uint8_t now = uint8_t(image[ADDR_UR_GROMK]);
    return with_byte(image, ADDR_UR_GROMK, uint8_t((now & 0xE0) | ((now & 0x1F) == 20 ? 21 : 20)));
}

// Runs the operation directly, or through `entry` and the window's queue.
void run_operation(MemoryWindow &f, int code, QAction *entry)
{
    if (!entry)
        return f.w().run_operation(code);
    entry->trigger();
    QCOMPARE(f.w().op_queue->pending(), 1);
    QTRY_COMPARE(f.w().op_queue->pending(), 0);
}

QList<JournalRun> runs_of(MemoryWindow &f)
{
    QList<JournalEntry> entries;
    journal_read(f.dir.filePath(QLatin1String(JOURNAL_FILE_NAME)), entries, nullptr);
    return journal_runs(entries);
}

}  // namespace

class TestWindowRestore : public QObject {
    Q_OBJECT
private slots:
    void restore_from_backup_data();
    void restore_from_backup();
    void compare_with_file_data();
    void compare_with_file();
    void crashed_run_is_named_and_recovered();
    void writing_waits_until_the_crashed_run_is_recovered_data();
    void writing_waits_until_the_crashed_run_is_recovered();
    void recover_offers_the_runs_backup_data();
    void recover_offers_the_runs_backup();
    void every_radio_command_names_an_unfinished_run_data();
    void every_radio_command_names_an_unfinished_run();
    void failed_backup_puts_the_state_back();
};

void TestWindowRestore::restore_from_backup_data()
{
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<int>("sost");           // the radio's state: 0x30 transmits with a tone call
    QTest::addColumn<QByteArray>("refuse");  // a command the radio's line refuses
    QTest::addColumn<bool>("menu");          // through the menu entry and the queue
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("reason");  // part of the reason line afterwards
    const QByteArray sample = sample_image();
    const QByteArray other_radio = with_byte(sample, 2, uint8_t(sample[2]) ^ 1);
    QTest::newRow("this radio's backup")
        << sample << 0 << QByteArray() << false << true << QString();
    QTest::newRow("this radio's backup, from the menu")
        << sample << 0 << QByteArray() << true << true << QString();
    QTest::newRow("another radio's backup")
        << other_radio << 0 << QByteArray() << false << false
        << QStringLiteral("резервная копия другой радиостанции");
    QTest::newRow("a value no table holds")
        << with_byte(sample, ADDR_BAND_CODE + 0, 99) << 0 << QByteArray() << false << false
        << QStringLiteral("диапазона");
    QTest::newRow("a short file") << QByteArray(57, '\0') << 0 << QByteArray() << false << false
                                  << QStringLiteral("длина 57");
    // Taken off the air for the run, the radio gets transmission and the tone call back.
    QTest::newRow("another radio's backup, on the air")
        << other_radio << 0x30 << QByteArray() << false << false
        << QStringLiteral("резервная копия другой радиостанции");
    QTest::newRow("commit refused, on the air") << sample << 0x30 << QByteArray("$PC") << false
                                                << false << QStringLiteral("записана частично");
}

void TestWindowRestore::restore_from_backup()
{
    QFETCH(QByteArray, backup);
    QFETCH(int, sost);
    QFETCH(QByteArray, refuse);
    QFETCH(bool, menu);
    QFETCH(bool, restored);
    QFETCH(QString, reason);
    const QByteArray radio_before = other_volume(sample_image());
    MemoryWindow f(uint8_t(sost), SimFaults(), true, radio_before);
    if (!refuse.isEmpty())
        f.radio->refused << refuse;
    f.dialogs.file_names << put_file(f, QStringLiteral("kept.eep"), backup);
    run_operation(f, OP_RESTORE_BACKUP, menu ? f.w().act_restore_backup : nullptr);

    QCOMPARE(f.dialogs.calls.first().dir, QStringLiteral("./backups"));
    QCOMPARE(f.radio->model.image() == backup, restored);
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, sost);
    // Taken off the air only for a run that writes; a refused backup leaves it there.
    if (sost)
        QCOMPARE(f.radio->count(SimFrameKind::ModeCommand) > 0, restored || !refuse.isEmpty());
    if (!restored) {
        QCOMPARE(f.radio->model.image(), radio_before);
        QVERIFY2(f.w().reason().contains(reason), qPrintable(f.w().reason()));
        return;
    }
    QVERIFY2(f.w().reason().isEmpty(), qPrintable(f.w().reason()));
    // The run kept the radio as it was, journalled, and the form shows what it holds now.
    const QList<JournalRun> runs = runs_of(f);
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs[0].finished);
    QCOMPARE(runs[0].first.program, QStringLiteral("окно"));
    QFile kept(f.dir.filePath(runs[0].backup));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), radio_before);
    QCOMPARE(f.w().changed_count(), 0);
}

void TestWindowRestore::compare_with_file_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<bool>("menu");  // through the menu entry and the queue
    const QByteArray sample = sample_image();
    const QStringList same{QStringLiteral("Радиостанция содержит конфигурацию")};
    QTest::newRow("the same") << sample << same << false;
    QTest::newRow("the same, from the menu") << sample << same << true;
    QTest::newRow("another volume")
        << other_volume(sample)
        << QStringList{QStringLiteral("НЕ содержит"), QStringLiteral("Уровень громкости: "),
                       QStringLiteral("адрес 130")}
        << false;
    QTest::newRow("a factory byte")
        << with_byte(sample, 2, uint8_t(sample[2]) ^ 1)
        << QStringList{QStringLiteral("НЕ содержит"), QStringLiteral("не программируется")}
        << false;
}

void TestWindowRestore::compare_with_file()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, says);
    QFETCH(bool, menu);
    MemoryWindow f;
    f.dialogs.file_names << put_file(f, QStringLiteral("plan.eep"), file);
    QString shown;
    // While the result is read the radio's work is over: no bar, the commands back.
    bool released = false;
    f.dialogs.on_exec = [&](QDialog &d) {
        if (auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("compare_text")))
            shown = text->toPlainText();
        released = f.w().log_strip->progress()->isHidden()
                   && f.w().b_send_program_to_rs->isEnabled() && f.w().menuBar()->isEnabled()
                   && f.w().act_send_program_to_rs->isEnabled();
        return 0;
    };
    run_operation(f, OP_COMPARE_FILE, menu ? f.w().act_compare_file : nullptr);
    for (const QString &word : says)
        QVERIFY2(shown.contains(word), qPrintable(shown));
    QVERIFY(released);
    QCOMPARE(f.radio->model.image(), sample_image());  // nothing written
    QCOMPARE(f.radio->count(SimFrameKind::WritePacket), 0);
}

void TestWindowRestore::crashed_run_is_named_and_recovered()
{
    // A run that took the radio off the air and was killed before it ended.
    MemoryWindow f;
    QVERIFY(leave_unfinished_run(f));
    // Named at start-up and before a programming, the same way.
    QVERIFY(f.w().warn_of_unfinished_run());
    QVERIFY2(f.w().reason().contains(QStringLiteral("не завершен")), qPrintable(f.w().reason()));
    // The bar follows it too: the wake-up, then the state put back.
    QStringList steps;
    QProgressBar *bar = f.w().log_strip->progress();
    QObject::connect(bar, &QProgressBar::valueChanged, bar,
                     [&steps, bar](int v) { steps << (v > 0 ? bar->toolTip() : QString()); });
    f.w().run_operation(OP_RECOVER);
    QCOMPARE(steps.size(), 3);
    QVERIFY2(steps[0].contains(QStringLiteral("пробуждение"))
                 && steps[1].contains(QStringLiteral("возврат рабочего канала и состояния")),
             qPrintable(steps.join(QLatin1Char('|'))));
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, 0x30);
    QCOMPARE(int(f.radio->model.state().nk), 3);
    const QList<JournalRun> runs = runs_of(f);
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs[0].first.run, QStringLiteral("crashed"));
    QVERIFY(runs[0].finished);
    JournalRun left;
    QVERIFY(!journal_unfinished_run(f.dir.path(), QStringLiteral("/dev/k40-in-memory"), left));
}

void TestWindowRestore::writing_waits_until_the_crashed_run_is_recovered_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("programming") << int(OP_SEND_PROGRAM_TO_RS);
    QTest::newRow("restore") << int(OP_RESTORE_BACKUP);
}

// Written over a crashed run, the radio's state would be journalled as the crash left it and
// its own lost: nothing changes on the radio until recover has put that state back.
void TestWindowRestore::writing_waits_until_the_crashed_run_is_recovered()
{
    QFETCH(int, operation);
    MemoryWindow f;
    f.w().run_operation(OP_LOAD_CONF_FROM_RS);
    QVERIFY(leave_unfinished_run(f));
    const QByteArray wanted = other_volume(sample_image());
    f.w().ed_ur_gromk->setText(QStringLiteral("20"));
    const auto ask = [&] {
        if (operation == OP_RESTORE_BACKUP)
            f.dialogs.file_names << put_file(f, QStringLiteral("kept.eep"), wanted);
        f.w().run_operation(operation);
    };
    const int modes = f.radio->count(SimFrameKind::ModeCommand);
    const qsizetype runs = runs_of(f).size();
    ask();
    QVERIFY2(f.w().reason().contains(QStringLiteral("Ничего не записано")), qPrintable(f.w().reason()));
    QCOMPARE(f.radio->count(SimFrameKind::ModeCommand), modes);
    QCOMPARE(f.radio->count(SimFrameKind::WritePacket), 0);
    QCOMPARE(runs_of(f).size(), runs);

    f.w().run_operation(OP_RECOVER);
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, 0x30);
    f.w().ed_ur_gromk->setText(QStringLiteral("20"));
    ask();
    QVERIFY(f.radio->count(SimFrameKind::WritePacket) > 0);
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, 0x30);
}

void TestWindowRestore::recover_offers_the_runs_backup_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("restored") << true;
    QTest::newRow("declined") << false;
}

// A run killed after its backup may have written half the memory: recover puts the state
// back and offers that backup, restored byte for byte when the user agrees.
void TestWindowRestore::recover_offers_the_runs_backup()
{
    QFETCH(bool, accepted);
    MemoryWindow f;
    const QByteArray before = other_volume(sample_image());
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("backups")));
    const QString backup = QStringLiteral("./backups/K40-20261213-090000.eep");
    put_file(f, backup, before);
    QVERIFY(leave_unfinished_run(f, backup));
    f.dialogs.question_answers << accepted;

    f.w().run_operation(OP_RECOVER);
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, 0x30);
    QCOMPARE(f.dialogs.calls.size(), 1);
    QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("question"));
    QVERIFY2(f.dialogs.calls[0].text.contains(backup), qPrintable(f.dialogs.calls[0].text));
    if (accepted) {
        QCOMPARE(f.radio->model.image(), before);
    } else {
        QCOMPARE(f.radio->model.image(), sample_image());
        QVERIFY2(f.w().reason().contains(backup), qPrintable(f.w().reason()));
    }
}

void TestWindowRestore::every_radio_command_names_an_unfinished_run_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("silent");  // the radio does not answer
    QTest::addColumn<QString>("also");  // the operation's own reason, beside the run's
    QTest::newRow("read") << int(OP_LOAD_CONF_FROM_RS) << false << QString();
    QTest::newRow("read, no answer")
        << int(OP_LOAD_CONF_FROM_RS) << true << QStringLiteral("Ответ не получен");
    QTest::newRow("programming before a read")
        << int(OP_SEND_PROGRAM_TO_RS) << false
        << QStringLiteral("Сначала необходимо считать параметры");
}

// The run left unfinished on the port is named by every radio command, and stays in view
// beside the reason the command itself failed.
void TestWindowRestore::every_radio_command_names_an_unfinished_run()
{
    QFETCH(int, operation);
    QFETCH(bool, silent);
    QFETCH(QString, also);
    MemoryWindow f(0, silent_radio(silent));
    QVERIFY(leave_unfinished_run(f));
    f.w().run_operation(operation);
    const QString reason = f.w().reason();
    QVERIFY2(reason.contains(QStringLiteral("не завершен"))
                 && reason.contains(QStringLiteral("Вернуть состояние после сбоя")),
             qPrintable(reason));
    if (!also.isEmpty())
        QVERIFY2(reason.contains(also), qPrintable(reason));
}

// A run stopped after it took the radio off the air gives transmission and the tone call
// back, in the window as in k40.
void TestWindowRestore::failed_backup_puts_the_state_back()
{
    MemoryWindow f(0x30);
    f.w().run_operation(OP_LOAD_CONF_FROM_RS);
    f.w().ed_ur_gromk->setText(QStringLiteral("20"));
    put_file(f, QStringLiteral("backups"), "not a folder");
    f.w().run_operation(OP_SEND_PROGRAM_TO_RS);
    QCOMPARE(f.radio->count(SimFrameKind::WritePacket), 0);
    QVERIFY(f.radio->count(SimFrameKind::ModeCommand) > 0);  // it was taken off the air
    QCOMPARE(int(f.radio->model.state().sost) & 0x30, 0x30);
    QCOMPARE(f.radio->model.image(), sample_image());
}

QTEST_MAIN(TestWindowRestore)
#include "tst_window_restore.moc"
