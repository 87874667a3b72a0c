/*
 * Drives the programmer window through reads and programming runs against a radio simulated inside
 * WindowFixture, checking the strip's messages, the form, the radio's memory and state, the
 * packets and commits it received, and the backups, journal and log notes left behind. Each test
 * builds its own fixture. run_operation(2004) is the read, which fills the form, and 2003 is the
 * programming run, which fails with "Сначала необходимо считать параметры" when no read came
 * first, so most tests read, edit the form and compare the radio's image with the fixture's
 * encoding of the form. SimFaults rules inject silence, bad frames, a radio that ignores mode
 * commands or vanishes, and refused packets, and the local helpers gather log notes, menu actions,
 * tooltip changes and per-address packet counts.
 */
#include <QtTest>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include <thread>
#include <vector>

#include <algorithm>
#include <functional>

#include "operations_fixture.h"
#include "line_edit_int.h"
#include "param_editors.h"
#include "journal.h"
#include "radio_protocol.h"
#include "programming_run.h"

#include <QCheckBox>

namespace {

// These are the strip's final messages for a programming run that succeeded and one that failed.
// Tests compare the last message with them.
const char *const OK = "Запрограммировали - OK!";
const char *const FAILED = "Ошибка программирования";

QString u(const char *s) { return QString::fromUtf8(s); }

// An image whose channel 1 receive code lies outside every band: it decodes, then fails
// validation.
QByteArray image_with_bad_frequency()
{
    QByteArray image = sample_image();
    image[3] = char(0xFF);
    image[4] = char(0xFF);
    return image;
}

// The lines the window wrote to its log dialog beside the strip's texts.
QStringList log_notes(const PROGRAMMATOR_K40 &w)
{
    QStringList out;
    // Lines without " >> " are skipped. Of the rest, only the text after the first marker is kept,
    // so whatever prefix the log puts before it plays no part in comparisons.
    const QString marker = QStringLiteral(" >> ");
    for (const QString &line : w.log_dialog->browser()->toPlainText().split(QLatin1Char('\n')))
        if (line.indexOf(marker) >= 0)
            out << line.mid(line.indexOf(marker) + marker.size());
    return out;
}

// Calls `seen` for each event of one type that reaches `object`.
class EventSpy : public QObject {
public:
    // The spy has no parent. It watches only while the caller keeps it alive, and the test's local
    // EventSpy does that for the whole function.
    EventSpy(QObject *object, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen))
    {
        object->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type_)
            seen_();
        // Returning false passes every event on, so the spy only observes and never changes the
        // bar's behaviour.
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// The menu bar's entries and those of its menus.
QList<QAction *> menu_actions(const PROGRAMMATOR_K40 &w)
{
    // The walk is breadth-first. Each action taken from the front is recorded and its submenu's
    // actions are queued behind, so menus nested at any depth are covered.
    QList<QAction *> out, open = w.menuBar()->actions();
    while (!open.isEmpty()) {
        QAction *a = open.takeFirst();
        out << a;
        if (a->menu())
            open << a->menu()->actions();
    }
    return out;
}

int count_address(const std::vector<SimWritePacket> &packets, int address)
{
    int n = 0;
    // The bool comparison adds 1 for each packet written to the given address.
    for (const SimWritePacket &p : packets)
        n += p.address == address;
    return n;
}

}  // namespace

class TestRadioOperations : public QObject {
    Q_OBJECT
private slots:
    void read_fills_the_form();
    void read_and_program_through_an_adapter_data();
    void read_and_program_through_an_adapter();
    void read_failures_data();
    void read_failures();
    void program_edited_form();
    void progress_moves_while_the_radio_works();
    void clicks_while_the_radio_works_are_not_replayed_data();
    void clicks_while_the_radio_works_are_not_replayed();
    void program_unchanged_form_sends_nothing();
    void nine_differences_make_two_batches();
    void transmitting_radio_is_taken_off_and_put_back();
    void program_failures_data();
    void program_failures();
    void program_keeps_a_backup_first();
    void failing_backup_writes_nothing_data();
    void failing_backup_writes_nothing();
    void port_that_does_not_open_says_why();
};

void TestRadioOperations::read_fills_the_form()
{
    WindowFixture f;
    f.w().run_operation(2004);
    QCOMPARE(f.last_message(), u("Параметры считаны."));
    QVERIFY(f.w().flag_conf_read);
    QVERIFY(!f.cell(0, 0).isEmpty());
    // The title shows the band the radio reported, so a read that fills the form but not the band
    // would fail here.
    QVERIFY(f.w().windowTitle().startsWith(u("Программатор Торвел-K40 [146000-159975 кГц]")));
    // The window's raw image must be byte for byte what the simulated radio holds.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.w().image.bytes), RS_IMAGE_SIZE),
             sample_image());
    QCOMPARE(f.w().ed_ctcss_prd->text(), QStringLiteral("88.5"));

    // A radio whose image decodes but fails validation still fills the form.
    WindowFixture bad(image_with_bad_frequency());
    bad.w().run_operation(2004);
    QCOMPARE(bad.last_message(), u("Параметры считаны, но имеются ошибки в данных."));
    QVERIFY(bad.w().flag_conf_read);
    // The channel whose code lies outside every band is shown as "0" rather than being left empty.
    QCOMPARE(bad.cell(0, 0), QStringLiteral("0"));
}

void TestRadioOperations::read_and_program_through_an_adapter_data()
{
    QTest::addColumn<int>("baud");
    // The rows pair a serial rate with the adapter's buffering delay and the radio's start delay,
    // up to 64 ms of latency. The read and the programming must both survive them.
    QTest::addColumn<int>("adapter");  // the adapter's latency timer, ms
    QTest::addColumn<int>("start");    // the radio's start delay, ms
    QTest::newRow("16 ms, radio 8 ms, 9600 bit/s") << 9600 << 16 << 8;
    QTest::newRow("32 ms, radio 10 ms") << 19200 << 32 << 10;
    QTest::newRow("Bluetooth 64 ms") << 19200 << 64 << 0;
}

void TestRadioOperations::read_and_program_through_an_adapter()
{
    QFETCH(int, baud);
    QFETCH(int, adapter);
    QFETCH(int, start);
    // The radio starts on the air, so the programming run also has to take it off. The last check
    // confirms it is back on afterwards.
    WindowFixture f(sample_image(), RADIO_SOST_TRANSMITTING, SimFaults(), baud, adapter, start);
    f.w().run_operation(2004);
    QCOMPARE(f.last_message(), u("Параметры считаны."));
    QVERIFY(f.w().flag_conf_read);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.w().image.bytes), RS_IMAGE_SIZE),
             sample_image());

    f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.025"));
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    const QByteArray expected = f.encoded_form();
    // The expected image must differ from the sample, otherwise the run could pass without writing
    // anything.
    QVERIFY(!expected.isEmpty() && expected != sample_image());
    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    QCOMPARE(f.radio->image(), expected);
    QVERIFY(f.radio->state().sost & RADIO_SOST_TRANSMITTING);
}

void TestRadioOperations::read_failures_data()
{
    // fault selects one SimFaults rule in the switch below. The last two rows expect the same
    // message.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("silent") << 0 << u("Ответ не получен. Проверьте установки COM-порта в файле");
    QTest::newRow("wrong framing") << 1 << u("Считаны неверные данные");
    QTest::newRow("answers the state query, not the dump") << 2 << u("Не удалось войти в связь");
    QTest::newRow("short garbage") << 3 << u("Не удалось войти в связь");
}

void TestRadioOperations::read_failures()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    SimFaults faults;
    switch (fault) {
    case 0: faults.silent = FaultRule::always(); break;
    case 1: faults.bad_state_frame = FaultRule::always(); break;
    // Only the dump replies are silenced, so the state query is answered and the failure comes at
    // the dump instead.
    case 2: faults.silent = FaultRule::always().only(SIM_REPLY_DUMP); break;
    case 3: faults.short_garbage = FaultRule::always(); break;
    }
    WindowFixture f(sample_image(), 0, faults);
    f.w().run_operation(2004);
    QCOMPARE(f.last_message(), message);
    // After each failure the window looks as it did before the read: the flag is clear, the grid
    // cell is empty and the CTCSS field is blank.
    QVERIFY(!f.w().flag_conf_read);
    QVERIFY(f.cell(0, 0).isEmpty());
    QCOMPARE(f.w().ed_ctcss_prd->text(), QString());
}

// The bar moves with the radio's steps while an operation runs, never back, and goes when
// it ends; its tooltip words each step.
void TestRadioOperations::progress_moves_while_the_radio_works()
{
    // The read's second dump differs from the first once: the pair is read again.
    SimFaults faults;
    faults.dump_differs = FaultRule::times(1, 1);
    WindowFixture f(sample_image(), 0, faults);
    auto *bar = f.w().findChild<QProgressBar *>(QStringLiteral("progress"));
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QList<int> seen;
    QStringList said;
    bool shown_while_busy = false;
    // Each value change is recorded, along with whether the bar was visible at any change, which
    // is what shows it appears while the work runs.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
        seen << v;
        shown_while_busy = shown_while_busy || !bar->isHidden();
    });
    // Tooltip changes are caught as events, so each wording the bar shows is captured in order.
    EventSpy tips(bar, QEvent::ToolTipChange, [&] { said << bar->toolTip(); });
    const auto said_any = [&said](const QString &part) {
        return std::any_of(said.begin(), said.end(),
                           [&part](const QString &s) { return s.contains(part); });
    };
    f.w().run_operation(2004);
    QCOMPARE(f.last_message(), u("Параметры считаны."));
    // At least three moves are required and the first must be above zero, so a bar that only jumps
    // at the end fails.
    QVERIFY2(seen.size() >= 3 && seen.first() > 0, qPrintable(QString::number(seen.size())));
    // The last value is left out of the ordering check, so a final drop when the bar is reset at
    // the end does not count as moving back.
    QVERIFY(std::is_sorted(seen.begin(), seen.end() - 1));
    QVERIFY(shown_while_busy);
    QVERIFY(bar->isHidden());
    QVERIFY2(said_any(u("запрос состояния")) && said_any(u("… чтение памяти")),
             qPrintable(said.join(u("\n"))));
    QVERIFY(!said_any(u("резервная копия")) && !said_any(u("возврат")));
    // Because the differing dump makes the pair be read again, the first copy's step is announced
    // exactly twice.
    QCOMPARE(said.count(u("… чтение памяти радиостанции, копия 1 из 2")), 2);

    seen.clear();
    said.clear();
    f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.025"));
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u("Запрограммировали - OK!"));
    QVERIFY(!f.radio->write_packets().empty());
    // A value strictly between 50 and 100 shows the bar moving part way during programming, not
    // just jumping to the end.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 50 && v < 100; }));
    QVERIFY(std::is_sorted(seen.begin(), seen.end() - 1));
    QVERIFY(bar->isHidden());
    // The programming run must word its state query, the backup read, the first write pass, that
    // pass's check and the return of the working channel.
    for (const char *step :
         {"запрос состояния", "резервная копия: чтение памяти", "запись, проход 1",
          "проверка записи, проход 1: копия", "возврат рабочего канала"})
        QVERIFY2(said_any(u(step)), qPrintable(said.join(u("\n"))));
}

void TestRadioOperations::clicks_while_the_radio_works_are_not_replayed_data()
{
    // Key 0 means a mouse click on the button. The other rows type a shortcut with its modifiers.
    QTest::addColumn<int>("key");  // 0: a click on «Программирование»
    QTest::addColumn<int>("modifiers");
    QTest::newRow("click") << 0 << 0;
    QTest::newRow("Ctrl+Shift+P") << int(Qt::Key_P) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("F5") << int(Qt::Key_F5) << 0;
}

// A double click on «Программирование» whose second click comes while the radio is being
// written programs once: the click is dropped, not replayed when the work ends. So is a
// shortcut typed meanwhile, and every menu entry shows as disabled while the radio works.
void TestRadioOperations::clicks_while_the_radio_works_are_not_replayed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    WindowFixture f;
    f.w().show();
    f.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    f.w().run_operation(2004);
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    // Idle, the key reaches the queue.
    if (key) {
        QTest::keyClick(&f.w(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        int code = 0;
        // While the window is idle, the key queues exactly one operation, and taking it empties
        // the queue so it does not run later.
        QVERIFY(f.w().op_queue->take(code));
        QVERIFY(!f.w().op_queue->take(code));
    }
    // act_changes stays disabled so the check at the end can prove the run restores each action's
    // own state rather than enabling every one.
    f.w().act_changes->setEnabled(false);  // disabled for a reason of its own
    const QList<QAction *> actions = menu_actions(f.w());
    QVERIFY(actions.contains(f.w().act_send_program_to_rs) && actions.contains(f.w().act_help));
    QPushButton *button = f.w().b_send_program_to_rs;
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    // The events are allocated here and posted from the other thread. postEvent takes ownership,
    // so they are not deleted here.
    std::vector<QEvent *> input;
    if (key) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            input.push_back(new QKeyEvent(type, key, Qt::KeyboardModifiers(modifiers)));
    } else {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            input.push_back(new QMouseEvent(
                type, at, button->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    }
    // Keys go to the window and the click goes to the button, at its centre.
    QWidget *target = key ? static_cast<QWidget *>(&f.w()) : button;
    // Seen on the window's own thread at each step of the work.
    bool held = true;
    auto *bar = f.w().findChild<QProgressBar *>(QStringLiteral("progress"));
    // The button is the context object, so the lambda runs on the window's thread. Values of zero
    // or less are skipped, so only steps taken during the work are checked.
    QObject::connect(bar, &QProgressBar::valueChanged, button, [&](int v) {
        if (v <= 0)
            return;
        held = held && !button->isEnabled();
        for (QAction *a : actions)
            held = held && !a->isEnabled();
    });
    // The half-second sleep makes the posted input arrive while programming is running, not before
    // it starts.
    std::thread clicker([&] {
        QThread::msleep(500);
        for (QEvent *e : input)
            QCoreApplication::postEvent(target, e);
    });
    f.w().run_operation(2003);
    // The thread is joined only after the run, so the input has been posted before the checks
    // below.
    clicker.join();
    QCOMPARE(f.last_message(), u("Запрограммировали - OK!"));
    QVERIFY(held);
    QVERIFY(button->isEnabled());
    // Once the work ends, every action is enabled again except act_changes, which keeps the state
    // the test gave it.
    for (QAction *a : actions)
        QVERIFY2(a->isEnabled() == (a != f.w().act_changes), qPrintable(a->objectName()));
    // A replayed click would start a second programming through the queue meanwhile.
    const int said = f.messages().size();
    // Half a second of event processing gives any replayed input time to start a second run. A
    // single backup file then confirms that only one programming happened.
    QTest::qWait(500);
    QCOMPARE(f.w().op_queue->pending(), 0);
    QCOMPARE(f.messages().size(), said);
    QCOMPARE(QDir(f.dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files).size(), 1);
}

void TestRadioOperations::program_edited_form()
{
    WindowFixture f;
    f.w().run_operation(2004);
    f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.025"));
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    // The alternate value, 5 when the radio holds 4 and 4 otherwise, always differs from the
    // radio's stored byte.
    const int stored_channel = static_cast<uint8_t>(f.radio->image()[60]);
    f.w().ed_n_rab_kanala->setText(QString::number(stored_channel == 4 ? 5 : 4));
    const QByteArray expected = f.encoded_form();
    QVERIFY(!expected.isEmpty());

    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    QCOMPARE(f.radio->image(), expected);
    // Byte 60 of the radio's memory keeps its old value, while the state's nk takes the form's
    // number.
    QCOMPARE(int(static_cast<uint8_t>(f.radio->image()[60])), stored_channel);
    QCOMPARE(int(f.radio->state().nk), f.w().ed_n_rab_kanala->text().toInt());
    // Every packet is either a filler or carries an address whose byte really changed, so nothing
    // unchanged is sent.
    for (const SimWritePacket &p : f.radio->write_packets())
        QVERIFY2(p.address == RADIO_FILLER_ADDRESS
                     || sample_image()[p.address] != expected[p.address],
                 qPrintable(QStringLiteral("address %1 sent without a change").arg(p.address)));
}

void TestRadioOperations::program_unchanged_form_sends_nothing()
{
    WindowFixture f;
    f.w().run_operation(2004);
    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    // An unchanged form still reports success, but no packet is written and nothing is committed.
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio->commits(), 0);
    QCOMPARE(f.radio->image(), sample_image());
}

void TestRadioOperations::nine_differences_make_two_batches()
{
    WindowFixture f;
    f.w().run_operation(2004);
    // Channels 1..3 receive frequency: 2 code bytes and a tuning byte each.
    for (int row = 0; row < 3; ++row) {
        // The rows give 146000+25·400 = 156000, then 157000 and 158000 kHz.
        const int32_t khz = 146000 + 25 * (400 + 40 * row);
        f.w().cell_item(row, 0)->setText(QString::number(khz));
    }
    const QByteArray expected = f.encoded_form();
    int differing = 0;
    // Only bytes that are both changed and programmable are counted: 3 channels with 3 bytes each
    // gives 9.
    for (int a = 0; a < RS_IMAGE_SIZE; ++a)
        differing += expected[a] != sample_image()[a] && is_programmable_address(a);
    QCOMPARE(differing, 9);

    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    const std::vector<SimWritePacket> packets = f.radio->write_packets();
    // The 9 real packets plus 7 fillers make 16. With two commits, that is two batches of 8, the
    // second holding 1 real packet padded with 7 fillers.
    QCOMPARE(int(packets.size()), 16);
    QCOMPARE(count_address(packets, RADIO_FILLER_ADDRESS), 7);
    QCOMPARE(f.radio->commits(), 2);
    QCOMPARE(f.radio->image(), expected);
}

void TestRadioOperations::transmitting_radio_is_taken_off_and_put_back()
{
    WindowFixture f(sample_image(), RADIO_SOST_TRANSMITTING);
    f.w().run_operation(2004);
    f.w().ed_ur_gromk->setText(QStringLiteral("19"));
    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    QList<uint8_t> sost_sent;
    // The mode commands sent over the run are collected from the radio's journal to trace its
    // state byte.
    for (const SimFrame &frame : f.radio->journal())
        if (frame.kind == SimFrameKind::ModeCommand)
            sost_sent << static_cast<uint8_t>(frame.bytes[RADIO_STATE_SOST]);
    QVERIFY(sost_sent.size() >= 3);
    // The first mode command takes the radio off the air and the last puts it back. At least three
    // are required.
    QVERIFY(!(sost_sent.first() & RADIO_SOST_TRANSMITTING));
    QVERIFY(sost_sent.last() & RADIO_SOST_TRANSMITTING);
    QVERIFY(f.radio->state().sost & RADIO_SOST_TRANSMITTING);
}

void TestRadioOperations::program_failures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("before any read") << 0 << u("Сначала необходимо считать параметры");
    QTest::newRow("incomplete form") << 1 << u("Ошибка: Поля редактирования не заполнены.");
    QTest::newRow("band mismatch")
        << 2 << u("Error: Проверка параметров в форме редактирования при программировании");
    QTest::newRow("non-programmable difference") << 3 << u("Error: Не совпадает EEPROM ");
    // With no message given, only the verdict and the absence of success are checked.
    QTest::newRow("radio vanishes") << 4 << QString();
}

void TestRadioOperations::program_failures()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    SimFaults faults;
    if (kind == 4)
        faults.vanish_at = 8;  // after the reads, in the middle of programming
    WindowFixture f(sample_image(), 0, faults);
    if (kind != 0)
        f.w().run_operation(2004);
    switch (kind) {
    // Emptying one grid cell makes the form incomplete.
    case 1: f.w().cell_item(4, 1)->setText(QString()); break;
    case 2: f.w().diapazon_code = 2; break;
    // Flipping this checkbox produces the difference this row names as non-programmable.
    case 3: f.w().cb_zapret->setChecked(!f.w().cb_zapret->isChecked()); break;
    case 4: f.w().ed_ur_gromk->setText(QStringLiteral("19")); break;
    }
    const QByteArray before = f.radio->image();
    f.w().run_operation(2003);
    const QStringList m = f.messages();
    QCOMPARE(m.last(), u(FAILED));
    QVERIFY(!m.contains(u(OK)));
    if (!message.isEmpty())
        QVERIFY2(m.contains(message), qPrintable(m.join(QLatin1Char('|'))));
    if (kind == 2)
        QVERIFY(m.contains(u("Ошибка: Программируемая радиостанция имеет другой диапазон.")));
    // Apart from the radio that vanishes mid-run, no failure may change the radio's memory.
    if (kind != 4)
        QCOMPARE(f.radio->image(), before);
}

void TestRadioOperations::program_keeps_a_backup_first()
{
    WindowFixture f;
    f.w().run_operation(2004);
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    f.w().run_operation(2003);
    QCOMPARE(f.last_message(), u(OK));
    const QStringList backups = QDir(f.dir.filePath(QStringLiteral("backups")))
                                    .entryList({QStringLiteral("K40-*.eep")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    // The backup holds the radio's memory as it was before the run, which here is the unchanged
    // sample.
    QCOMPARE(read_file(f.dir.filePath(QStringLiteral("backups/") + backups[0])), sample_image());
    QCOMPARE(log_notes(f.w()),
             QStringList{u("Резервная копия радиостанции: ./backups/") + backups[0]});
    // The window's runs are journalled like k40's: the radio's state before anything
    // changes, the backup, each round of writes, the end.
    QList<JournalEntry> journal;
    QVERIFY(journal_read(f.dir.filePath(QLatin1String(JOURNAL_FILE_NAME)), journal, nullptr));
    QCOMPARE(journal[0].event, u(JOURNAL_START));
    QVERIFY(!journal[0].state.isEmpty());
    const QList<JournalRun> runs = journal_runs(journal);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].first.program, u("окно"));
    QCOMPARE(runs[0].backup, u("./backups/") + backups[0]);
    QCOMPARE(runs[0].rounds, 1);
    QVERIFY(runs[0].finished);
    QCOMPARE(runs[0].end.result, u(JOURNAL_RESULT_OK));
    // The journal's end entry must read back exactly the image it intended to write.
    QCOMPARE(runs[0].end.read_back, runs[0].end.intended);
}

void TestRadioOperations::failing_backup_writes_nothing_data()
{
    // With the journal row, a directory takes the journal file's name so it cannot be appended.
    // Otherwise, a plain file named "backups" blocks the backup directory.
    QTest::addColumn<bool>("journal");  // the journal is blocked, not the backup
    QTest::addColumn<QString>("says");
    QTest::newRow("backup") << false
                            << u("Ошибка: не удалось сохранить резервную копию "
                                 "./backups/K40-");
    QTest::newRow("journal") << true << u("Ошибка: не удалось дописать журнал ./journal.csv");
}

void TestRadioOperations::failing_backup_writes_nothing()
{
    QFETCH(bool, journal);
    QFETCH(QString, says);
    WindowFixture f;
    if (journal) {
        QVERIFY(QDir(f.dir.path()).mkdir(QLatin1String(JOURNAL_FILE_NAME)));
    } else {
        QFile blocker(f.dir.filePath(QStringLiteral("backups")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    f.w().run_operation(2004);
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    f.w().run_operation(2003);
    const QStringList m = f.messages();
    QCOMPARE(m.last(), u(FAILED));
    // The message just before the verdict names the blocked file and says nothing was written, and
    // the radio indeed received no packet.
    QVERIFY2(m[m.size() - 2].startsWith(says), qPrintable(m.join(QLatin1Char('|'))));
    QVERIFY(m[m.size() - 2].contains(u("В радиостанцию ничего не записано.")));
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio->image(), sample_image());
}

void TestRadioOperations::port_that_does_not_open_says_why()
{
    WindowFixture f;
    // The window is destroyed first, so the rebuilt one, made from the same station, dialogs and
    // sleeper, opens the new port name.
    f.window.reset();
    const QByteArray missing("/dev/ttyK40none");
    // The buffer is zeroed before the copy, so no bytes of the old name remain after the new one.
    std::memset(f.station.Com_Port_Name, 0, sizeof f.station.Com_Port_Name);
    std::memcpy(f.station.Com_Port_Name, missing.constData(), size_t(missing.size()));
    f.window = std::make_unique<PROGRAMMATOR_K40>(nullptr, &f.station, &f.dialogs, &f.sleeper);
    f.w().run_operation(2004);
    // The strip says what it always says; the reason, then the ports there are, go beside
    // it.
    QCOMPARE(f.messages().last(), u("Не удалось войти в связь"));
    // The log note must name the missing port and its cause. filter matches by substring, so the
    // list of ports that follows does not matter.
    QVERIFY2(!log_notes(f.w())
                  .filter(u("Не удалось открыть порт %1: нет такого устройства; ")
                              .arg(QString::fromLocal8Bit(missing)))
                  .isEmpty(),
             qPrintable(log_notes(f.w()).join(QLatin1Char('|'))));
}

QTEST_MAIN(TestRadioOperations)
#include "tst_radio_operations.moc"
