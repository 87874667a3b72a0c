// The window without a mouse: the Tab path, the table's own keys, mnemonics and shortcuts,
// and a name for every stop.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "form_help.h"
#include "freq_edit.h"
#include "line_edit_int.h"
#include "param_editors.h"
#include "shell_fixture.h"
#include "table_delegates.h"
#include "text_fit.h"
#include "tfm_message.h"

// Each test gets a fresh window over a fresh test station and sleeper. init installs the sleeper
// before it builds the window, and cleanup destroys the window before it clears the sleeper, the
// reverse of init's order.
class TestKeyboardAccess : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function and cleanup after each, so no test sees another
    // test's focus, checked boxes or recorded operations.
    void init();
    void cleanup();

    void tab_walk_follows_reading_order_data();
    void tab_walk_follows_reading_order();
    void every_focusable_widget_is_on_the_path();
    void tab_leaves_an_open_cell_editor_data();
    void tab_leaves_an_open_cell_editor();
    void arrows_move_between_cells_and_enter_edits();

    void mnemonics_keep_the_window_texts_data();
    void mnemonics_keep_the_window_texts();
    void mnemonics_are_unique_where_they_act();
    void mnemonic_presses_its_button();
    void shortcuts_run_their_operations_data();
    void shortcuts_run_their_operations();
    void shortcuts_shown_and_distinct();
    void quit_key_closes_the_window();
    void help_key_opens_and_escape_closes_help();
    void manual_lists_every_key();

    void every_focusable_widget_named_once();

private:
    void show_active();
    // Focus is read from the application, not the window, so it only means something once the
    // window is shown and active; every test that sends keys calls show_active first.
    QWidget *focus() const { return QApplication::focusWidget(); }
    QString stop_name(QWidget *w) const;
    QStringList walk(Qt::Key key, int steps);
    QList<QWidget *> focusable_widgets() const;

    // Installed as the default sleeper in init. Members are destroyed in reverse order and w_ is
    // declared last, so the window also goes first when the test object itself is destroyed.
    RecordingSleeper sleeper_;
    // The window keeps a pointer to this member, so it must outlive w_; init refills it from
    // test_station before each new window.
    STATION_CONFIG station_;
    std::unique_ptr<RecordingWindow> w_;
};

void TestKeyboardAccess::init()
{
    set_default_sleeper(&sleeper_);
    station_ = test_station();
    w_ = std::make_unique<RecordingWindow>(&station_);
}

void TestKeyboardAccess::cleanup()
{
    // The window goes before the default sleeper is cleared, the reverse of init's order.
    w_.reset();
    set_default_sleeper(nullptr);
}

// A failed QVERIFY here only returns from this helper; the calling test goes on, but the failure
// is already recorded.
void TestKeyboardAccess::show_active() { QVERIFY(shown_active(w_.get())); }

// The field a focus widget belongs to: the table for anything inside it, the editor for
// the button inside a call-tone field.
QString TestKeyboardAccess::stop_name(QWidget *w) const
{
    if (!w)
        return QStringLiteral("<none>");
    // Anything inside the table, an open cell editor included, counts as the single stop "kanals".
    if (w == w_->kanals || w_->kanals->isAncestorOf(w))
        return QStringLiteral("kanals");
    // The log strip's edit is named by the strip, not by its own object name.
    if (w == w_->log_strip->edit())
        return QStringLiteral("log_strip");
    // The "freq_selected" button inside a call-tone field is named after that field plus "/Выбор",
    // giving entries such as "ed_vt_prm/Выбор" in reading_order.
    if (w->objectName() == QLatin1String("freq_selected"))
        return w->parentWidget()->objectName() + QStringLiteral("/Выбор");
    return w->objectName();
}

QStringList TestKeyboardAccess::walk(Qt::Key key, int steps)
{
    // The list starts with the current stop, so `steps` presses give steps + 1 names; for example,
    // 36 presses give 37, two rounds of 18 plus the first stop again.
    QStringList stops{stop_name(focus())};
    for (int i = 0; i < steps; ++i) {
        QWidget *from = focus();
        // Stops early when nothing has focus, and the shorter list then fails the comparison.
        if (!from)
            break;
        // Each key goes to whatever held focus before it, so the path is the window's own focus
        // chain.
        QTest::keyClick(from, key);
        stops << stop_name(focus());
    }
    return stops;
}

// What Tab may stop on: enabled widgets that take focus by Tab and would show; of the
// table, the table itself.
QList<QWidget *> TestKeyboardAccess::focusable_widgets() const
{
    QList<QWidget *> found;
    // findChildren is recursive, so widgets nested in group boxes and in the table are all seen.
    for (QWidget *w : w_->findChildren<QWidget *>()) {
        // isVisibleTo the window rather than isVisible, so the list is the same whether or not the
        // window has been shown; the table's own children are left out and the table itself is
        // kept.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w_.get())
            && (w == w_->kanals || !w_->kanals->isAncestorOf(w)))
            found << w;
    }
    return found;
}

// The test's port is absent, so the reason line shows from the start; the change count
// shows once something was read.
const QStringList reading_order = {
    "ed_n_rab_kanala", "kanals",      "cb_f_prd_ravno_f_prm", "ed_ctcss_prm",
    "ed_ctcss_prd",    "ed_vt_prm",   "ed_vt_prm/Выбор",      "ed_vt_prd",
    "ed_vt_prd/Выбор", "ed_ur_gromk", "ed_microphone",        "b_load_conf",
    "b_save_conf",     "b_prn_conf",  "b_load_conf_rs",       "b_send_program_to_rs",
    "l_reason",        "log_strip",
};

// l_changes goes just before l_reason, at index 16 of the 18 names, which gives a round of 19
// stops.
QStringList reading_order_with_changes()
{
    QStringList order = reading_order;
    order.insert(order.indexOf(QStringLiteral("l_reason")), QStringLiteral("l_changes"));
    return order;
}

void TestKeyboardAccess::tab_walk_follows_reading_order_data()
{
    QTest::addColumn<bool>("ravno");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("counted");  // the change count shows
    QTest::newRow("Tab, four columns") << false << Qt::Key_Tab << false;
    QTest::newRow("Tab, tx = rx") << true << Qt::Key_Tab << false;
    QTest::newRow("Shift+Tab, four columns") << false << Qt::Key_Backtab << false;
    QTest::newRow("Shift+Tab, tx = rx") << true << Qt::Key_Backtab << false;
    // Only the four-column table is tried with the change count shown.
    QTest::newRow("Tab, changes counted") << false << Qt::Key_Tab << true;
    QTest::newRow("Shift+Tab, changes counted") << false << Qt::Key_Backtab << true;
}

// Round the window twice: each stop once a round, the table left again each time, back to
// the first field after the last.
void TestKeyboardAccess::tab_walk_follows_reading_order()
{
    QFETCH(bool, ravno);
    QFETCH(Qt::Key, key);
    QFETCH(bool, counted);
    // The check box changes only the table's columns; the stop list stays the same because the
    // whole table is one stop.
    w_->cb_f_prd_ravno_f_prm->setChecked(ravno);
    // A baseline taken from the window's image is what makes l_changes show, as the next lines
    // check.
    if (counted)
        w_->take_baseline(w_->image);
    show_active();
    QCOMPARE(w_->l_changes->isVisible(), counted);
    // TabFocusReason starts the walk as if it had been tabbed into. QTRY waits because activation
    // and focus can arrive through the event loop.
    w_->ed_n_rab_kanala->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget *>(w_->ed_n_rab_kanala));

    QStringList round = counted ? reading_order_with_changes() : reading_order;
    // Reversing puts log_strip first and ed_n_rab_kanala last. Moving the last name to the front
    // gives [ed_n_rab_kanala, log_strip, l_reason, …, kanals], the order that Shift+Tab takes from
    // the first field.
    if (key == Qt::Key_Backtab) {
        std::reverse(round.begin(), round.end());
        round.prepend(round.takeLast());  // starts on the first field all the same
    }
    // Two rounds plus the first stop again prove that the walk wraps from the last stop to the
    // first, in both directions.
    const QStringList expected = round + round + QStringList{round.first()};
    QCOMPARE(walk(key, 2 * int(round.size())), expected);
}

void TestKeyboardAccess::every_focusable_widget_is_on_the_path()
{
    // Run without a baseline, so l_changes is hidden and the plain reading_order is expected.
    QStringList names;
    for (QWidget *w : focusable_widgets())
        names << stop_name(w);
    // Sorting both lists compares which stops exist, not their order. A focusable widget missing
    // from reading_order, a listed name that cannot take focus, or a stop that appears twice fails
    // here.
    names.sort();
    QStringList expected = reading_order;
    expected.sort();
    QCOMPARE(names, expected);
}

void TestKeyboardAccess::tab_leaves_an_open_cell_editor_data()
{
    QTest::addColumn<bool>("ravno");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("next");
    // Leaving the table forward lands on the check box, and leaving it backward lands on the
    // channel number, whichever cell was open.
    const QString after = QStringLiteral("cb_f_prd_ravno_f_prm");
    const QString before = QStringLiteral("ed_n_rab_kanala");
    QTest::newRow("receive frequency, Tab") << false << 0 << Qt::Key_Tab << after;
    QTest::newRow("transmit frequency, Shift+Tab") << false << 1 << Qt::Key_Backtab << before;
    QTest::newRow("coder, Tab") << false << 2 << Qt::Key_Tab << after;
    QTest::newRow("squelch, Shift+Tab") << false << 3 << Qt::Key_Backtab << before;
    QTest::newRow("common frequency, Tab") << true << 0 << Qt::Key_Tab << after;
    QTest::newRow("squelch in tx = rx, Tab") << true << 2 << Qt::Key_Tab << after;
}

void TestKeyboardAccess::tab_leaves_an_open_cell_editor()
{
    QFETCH(bool, ravno);
    QFETCH(int, column);
    QFETCH(Qt::Key, key);
    QFETCH(QString, next);
    w_->cb_f_prd_ravno_f_prm->setChecked(ravno);
    show_active();
    QTableWidget *t = w_->kanals;
    t->setFocus(Qt::TabFocusReason);
    // Making a cell current in the focused table opens its editor; the next lines check this,
    // since the editor must be inside the table.
    t->setCurrentCell(4, column);
    QWidget *editor = focus();
    QVERIFY(editor && t->isAncestorOf(editor));
    auto *freq = qobject_cast<LineEditFreq *>(editor);
    if (freq)
        QTest::keyClick(editor, Qt::Key_Home);  // out of band: shows the band's start

    // Tab or Shift+Tab from the editor must leave the table entirely, not move to the neighbouring
    // cell.
    QTest::keyClick(editor, key);
    QCOMPARE(stop_name(focus()), next);
    // No editor widget remains on the cell, and the current cell stays at row 4 in the same
    // column.
    QVERIFY(!t->indexWidget(t->currentIndex()));  // the editor is closed
    QCOMPARE(t->currentRow(), 4);
    QCOMPARE(t->currentColumn(), column);
    if (freq)  // committed on the way out
        QCOMPARE(t->item(4, column)->text(), freq_text_format(QStringLiteral("146000")));
    else
        QVERIFY(!t->item(4, column)->text().isEmpty());
}

void TestKeyboardAccess::arrows_move_between_cells_and_enter_edits()
{
    show_active();
    QTableWidget *t = w_->kanals;
    w_->ed_n_rab_kanala->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w_->ed_n_rab_kanala->hasFocus());
    QTest::keyClick(focus(), Qt::Key_Tab);  // the first cell opens, as Qt does
    QVERIFY(t->isAncestorOf(focus()));
    QTest::keyClick(focus(), Qt::Key_Return);  // ends the edit, the table keeps the focus
    QTRY_COMPARE(focus(), static_cast<QWidget *>(t));

    // Down then Right moves from the first cell (0, 0) to (1, 1), the transmit frequency of the
    // second row.
    QTest::keyClick(t, Qt::Key_Down);
    QTest::keyClick(t, Qt::Key_Right);
    QCOMPARE(t->currentRow(), 1);
    QCOMPARE(t->currentColumn(), 1);
    QVERIFY(t->isAncestorOf(focus()));  // the edit trigger opened the new cell
    QTest::keyClick(focus(), Qt::Key_Escape);
    QTRY_COMPARE(focus(), static_cast<QWidget *>(t));

    // F2 opens the current cell again; in column 1 that is a frequency editor.
    QTest::keyClick(t, Qt::Key_F2);
    QVERIFY(qobject_cast<LineEditFreq *>(focus()));
    QCOMPARE(t->currentColumn(), 1);
}

void TestKeyboardAccess::mnemonics_keep_the_window_texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");  // with the mnemonic marker
    const char *rows[][2] = {
        {"menu", "&Файл"},
        {"menu_2", "&Радиостанция"},
        {"act_debug_form_show", "&Лог"},
        {"menu_6", "&О программе"},
        {"act_load_conf", "&Считать из файла"},
        {"act_save_conf", "Со&хранить в файл"},
        {"act_prn_conf", "&Вывести на печать"},
        {"act_import_plan", "&Импорт плана (CSV, JSON)…"},
        {"act_export_plan", "&Экспорт плана…"},
        {"act_exit_from_program", "В&ыход"},
        {"act_load_conf_rs", "Считать &параметры"},
        {"act_send_program_to_rs", "Про&граммирование"},
        {"act_help", "&Справка"},
        {"act_changes", "&Изменения…"},
        {"act_restore_backup", "&Восстановить из резервной копии…"},
        {"act_compare_file", "&Сравнить радиостанцию с файлом…"},
        {"act_recover", "Вернуть с&остояние после сбоя…"},
        {"b_load_conf", "&Считать из файла"},
        {"b_save_conf", "Со&хранить в файл"},
        {"b_prn_conf", "&Вывести на печать"},
        {"b_load_conf_rs", "Считать &параметры"},
        {"b_send_program_to_rs", "Про&граммирование"},
        {"cb_f_prd_ravno_f_prm", "&Частота передачи равна частоте приема"},
    };
    // Each row takes its object name as its tag. The texts are read as UTF-8 because the literals
    // hold Cyrillic.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1]);
}

void TestKeyboardAccess::mnemonics_keep_the_window_texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QString actual;
    // The name is tried as a menu, then as an action, then as a button; a menu is compared by its
    // title. A name that matches none of them fails, and the message gives the name.
    if (auto *m = w_->findChild<QMenu *>(name))
        actual = m->title();
    else if (auto *a = w_->findChild<QAction *>(name))
        actual = a->text();
    else if (auto *b = w_->findChild<QAbstractButton *>(name))
        actual = b->text();
    else
        QFAIL(qPrintable(name));
    QCOMPARE(actual, text);
}

void TestKeyboardAccess::mnemonics_are_unique_where_they_act()
{
    // Takes the character after the first '&', upper-cased, or an empty string when there is none;
    // for example, "Со&хранить в файл" gives "Х".
    auto letter = [](const QString &text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at < 0 ? QString() : text.mid(at + 1, 1).toUpper();
    };
    // Alt+letter in the window: the menu bar's titles, the buttons, the check box.
    QStringList window;
    // The menu bar's actions carry the titles of its menus.
    for (QAction *a : w_->menuBar()->actions())
        window << letter(a->text());
    // Only buttons that have a mnemonic count, the check box among them.
    for (QAbstractButton *b : w_->findChildren<QAbstractButton *>())
        if (b->text().contains(QLatin1Char('&')))
            window << letter(b->text());
    // The count pins how many Alt keys the window has, so adding or losing a mnemonic changes it.
    QCOMPARE(window.size(), 10);
    // A set drops duplicates, so equal sizes mean no two entries share a letter. The buttons only
    // clash with the menu bar's titles, not with the items inside menus.
    QCOMPARE(QSet<QString>(window.begin(), window.end()).size(), window.size());
    // Inside each menu.
    for (QMenu *m : {w_->menu, w_->menu_2, w_->menu_6}) {
        QStringList inside;
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                inside << letter(a->text());
        QVERIFY(!inside.contains(QString()));
        QCOMPARE(QSet<QString>(inside.begin(), inside.end()).size(), inside.size());
    }
}

void TestKeyboardAccess::mnemonic_presses_its_button()
{
    show_active();
    // Focus sits in a text field, so the Alt key has to reach the button from outside it.
    w_->ed_ctcss_prm->setFocus();
    QTRY_VERIFY(w_->ed_ctcss_prm->hasFocus());
    // Alt with the Cyrillic П of "Считать &параметры".
    QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key(0x041F), QString(), Qt::AltModifier);
    // The recording window logs a start and an end for each operation, so two entries mean exactly
    // one operation ran.
    QTRY_COMPARE_WITH_TIMEOUT(w_->ran.size(), 2, 1000);
    QCOMPARE(w_->ran.first(), QStringLiteral("load_conf_from_rs:start"));
}

void TestKeyboardAccess::shortcuts_run_their_operations_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("from");  // the focused field
    QTest::addColumn<QString>("operation");
    // The same key is tried from an ordinary field and from inside the table's open editor.
    const QKeySequence program(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    QTest::newRow("open") << QKeySequence(QKeySequence::Open) << "ed_ctcss_prm"
                          << "read_rs_conf_from_file";
    QTest::newRow("save") << QKeySequence(QKeySequence::Save) << "ed_microphone"
                          << "write_rs_conf_to_file";
    QTest::newRow("print") << QKeySequence(QKeySequence::Print) << "ed_vt_prd"
                           << "prn_conf_from_form";
    QTest::newRow("read, F5") << QKeySequence(Qt::Key_F5) << "kanals"
                              << "load_conf_from_rs";
    QTest::newRow("program") << program << "ed_n_rab_kanala"
                             << "send_program_to_rs";
    QTest::newRow("program from the table") << program << "kanals"
                                            << "send_program_to_rs";
}

void TestKeyboardAccess::shortcuts_run_their_operations()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, from);
    QFETCH(QString, operation);
    // A standard key can map to nothing on some platforms, and the test would then send no key at
    // all.
    QVERIFY(!keys.isEmpty());
    show_active();
    QWidget *field = w_->findChild<QWidget *>(from);
    QVERIFY(field);
    if (field == w_->kanals) {
        field->setFocus(Qt::TabFocusReason);  // opens the first cell's editor
        QTRY_VERIFY(w_->kanals->isAncestorOf(focus()));
    } else {
        field->setFocus();
        QTRY_COMPARE(focus(), field);
    }
    // These texts are compared after the keys to show that the shortcut was not also typed into
    // the focused field.
    const QString before = w_->ed_ctcss_prm->text() + w_->ed_microphone->text();
    QTest::keySequence(focus(), keys);
    QTRY_COMPARE_WITH_TIMEOUT(w_->ran.size(), 2, 1000);
    // Exactly one operation ran, it was the expected one, and it ended.
    QCOMPARE(w_->ran, QStringList({operation + ":start", operation + ":end"}));
    QCOMPARE(w_->ed_ctcss_prm->text() + w_->ed_microphone->text(), before);  // nothing typed
}

void TestKeyboardAccess::quit_key_closes_the_window()
{
    show_active();
    w_->ed_ur_gromk->setFocus();
    QTRY_COMPARE(focus(), static_cast<QWidget *>(w_->ed_ur_gromk));
    // The spy proves that the action fired once. The window must then hide, and the empty record
    // shows that no operation ran.
    QSignalSpy quit(w_->act_exit_from_program, &QAction::triggered);
    QTest::keyClick(focus(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quit.size(), 1);
    QTRY_VERIFY(!w_->isVisible());
    QVERIFY(w_->ran.isEmpty());
}

void TestKeyboardAccess::shortcuts_shown_and_distinct()
{
    QList<QKeySequence> keys;
    for (QAction *a :
         {w_->act_load_conf, w_->act_save_conf, w_->act_prn_conf, w_->act_exit_from_program,
          w_->act_load_conf_rs, w_->act_send_program_to_rs, w_->act_help}) {
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
        QVERIFY(!keys.contains(a->shortcut()));
        keys << a->shortcut();
    }
    QCOMPARE(w_->act_load_conf_rs->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(w_->act_send_program_to_rs->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QCOMPARE(w_->act_help->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // The buttons tell their keys.
    QCOMPARE(w_->b_send_program_to_rs->toolTip(),
             QStringLiteral("Программирование (%1)")
                 .arg(w_->act_send_program_to_rs->shortcut().toString(QKeySequence::NativeText)));
    // The button's tooltip must include the key in the form the platform shows it.
    QVERIFY(w_->b_load_conf->toolTip().contains(
        w_->act_load_conf->shortcut().toString(QKeySequence::NativeText)));
}

void TestKeyboardAccess::help_key_opens_and_escape_closes_help()
{
    show_active();
    w_->ed_ur_gromk->setFocus();
    QTRY_COMPARE(focus(), static_cast<QWidget *>(w_->ed_ur_gromk));
    QTest::keySequence(focus(), QKeySequence(QKeySequence::HelpContents));
    QVERIFY(w_->help_window->isVisible());
    // The help window is a window of its own, so it is activated and focused before Escape is sent
    // to its browser.
    w_->help_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_->help_window));
    w_->help_window->browser()->setFocus();
    QTRY_VERIFY(w_->help_window->browser()->hasFocus());
    QTest::keyClick(w_->help_window->browser(), Qt::Key_Escape);
    QVERIFY(!w_->help_window->isVisible());
}

void TestKeyboardAccess::manual_lists_every_key()
{
    // The manual is read from the source tree named at compile time, not from the built resources.
    QFile file(QStringLiteral(K40_SOURCE_DIR "/src/resources/help/manual.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());
    for (QAction *a : w_->findChildren<QAction *>()) {
        if (a->shortcut().isEmpty())
            continue;
        // Each action with a key must have its table row start with the key in portable text and
        // the action's text without the mnemonic marker.
        const QString row = QStringLiteral("<tr><td>%1</td><td>%2")
                                .arg(a->shortcut().toString(QKeySequence::PortableText),
                                     without_mnemonic(a->text()));
        QVERIFY2(manual.contains(row), qPrintable(row));
    }
    // Escape closes the help window but belongs to no action here, so its row is checked on its
    // own.
    QVERIFY(manual.contains(QStringLiteral("<tr><td>Esc</td><td>закрыть окно справки")));
}

void TestKeyboardAccess::every_focusable_widget_named_once()
{
    // Keyed by accessible name, so a second widget with the same name is caught.
    QMap<QString, QString> owner;  // accessible name -> object name
    QList<QWidget *> named = focusable_widgets();
    // The microphone field's plus and minus buttons are added beside the Tab stops and need names
    // of their own.
    named << w_->ed_microphone->plus_button() << w_->ed_microphone->minus_button();
    for (QWidget *w : named) {
        const QString name = accessible(w, QAccessible::Name);
        // A name made only of spaces counts as missing.
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(stop_name(w)));
        // The message names both widgets and the name they share.
        QVERIFY2(!owner.contains(name),
                 qPrintable(QStringLiteral("%1 and %2 are both \"%3\"")
                                .arg(owner.value(name), stop_name(w), name)));
        owner.insert(name, stop_name(w));
    }
}

QTEST_MAIN(TestKeyboardAccess)
#include "tst_keyboard_access.moc"
