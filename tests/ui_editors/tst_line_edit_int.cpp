// The integer editor in both of its modes.

#include <QClipboard>
#include <QPushButton>
#include <QtTest>

#include "key_script.h"
#include "line_edit_int.h"

namespace {

// The microphone field of the main window: one of the two values 24 and 31.
void setup_microphone(LINE_EDIT_INT &ed)
{
    // Passing 24 and 31 as both bounds and as both values, with zero steps, leaves the editor out
    // of range mode, and the text reads 24 afterwards, as construction asserts.
    ed.setup(24, 31, 0, 0, 24, 31, 1);
    ed.check_value_end();
}

}  // namespace

class TestLineEditInt : public QObject {
    Q_OBJECT

private slots:
    void construction();
    void setup_rounds_to_granularity();
    void microphone_keys_data();
    void microphone_keys();
    void microphone_buttons();
    void range_keys_data();
    void range_keys();
    void granularity_on_finish();
    void buttons_follow_the_size_data();
    void buttons_follow_the_size();
    void paste_is_checked();
    void leaving_the_field_checks();
};

void TestLineEditInt::construction()
{
    LINE_EDIT_INT ed;
    // A default editor starts in range mode on 0 to 255 and shows 0.
    QCOMPARE(ed.text(), QString("0"));
    QVERIFY(ed.range_mode());
    QCOMPARE(ed.lower(), 0);
    QCOMPARE(ed.upper(), 255);
    // Both buttons are found by object name. The plus button must show the arrow cursor rather
    // than the line edit's text cursor.
    auto *plus = ed.findChild<QPushButton *>("b_plus_int_val");
    auto *minus = ed.findChild<QPushButton *>("b_minus_int_val");
    QVERIFY(plus && minus);
    QCOMPARE(plus->text(), QString("+"));
    QCOMPARE(minus->text(), QString("-"));
    QCOMPARE(plus->cursor().shape(), Qt::ArrowCursor);

    LINE_EDIT_INT mic;
    setup_microphone(mic);
    QVERIFY(!mic.range_mode());
    QCOMPARE(mic.text(), QString("24"));
}

void TestLineEditInt::setup_rounds_to_granularity()
{
    LINE_EDIT_INT ed;
    // With granularity 5, every bound, step and value comes back rounded down to a multiple of 5:
    // 3 to 0, 98 to 95, 7 to 5, 12 to 10, 1 to 0 and 99 to 95.
    ed.setup(3, 98, 7, 12, 1, 99, 5);
    QCOMPARE(ed.lower(), 0);
    QCOMPARE(ed.upper(), 95);
    QCOMPARE(ed.small_step(), 5);
    QCOMPARE(ed.large_step(), 10);
    QCOMPARE(ed.value_below(), 0);
    QCOMPARE(ed.value_above(), 95);
    // A granularity of 0 is read as 1, so nothing is rounded and the lower bound stays 3.
    ed.setup(3, 98, 7, 12, 1, 99, 0);
    QCOMPARE(ed.granularity(), 1);
    QCOMPARE(ed.lower(), 3);
}

void TestLineEditInt::microphone_keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("note");  // what the field says it changed; empty: nothing
    // Each row gives a name, the text before, the keys, the text after and the note. Every step
    // key toggles between 24 and 31 whichever way it points, so two presses come back to the
    // start. Typed text that is neither value is replaced by 24 and reported: 31 plus a typed 5
    // reads 315.
    const char *rows[][5] = {
        {"plus", "24", "+", "31", ""},
        {"plus twice", "24", "+ +", "24", ""},
        {"minus", "24", "-", "31", ""},
        {"minus on 31", "31", "-", "24", ""},
        {"up", "24", "Up", "31", ""},
        {"down", "31", "Down", "24", ""},
        {"page up", "24", "PgUp", "31", ""},
        {"page down", "24", "PgDn PgDn", "24", ""},
        {"home", "31", "Home", "24", ""},
        {"end", "24", "End", "31", ""},
        // What was typed and replaced at once is told.
        {"typed digit", "31", "5", "24", "315 вне пределов, записано 24"},
        {"typed letter is dropped", "31", "a", "31", ""},
        {"typed digit on 24", "24", "1", "24", "241 вне пределов, записано 24"},
        {"backspace", "31", "Bsp", "24", "3 вне пределов, записано 24"},
        {"left keeps", "31", "Left", "31", ""},
    };
    // Rows are kept as C strings and converted with fromUtf8, so the Cyrillic notes reach the test
    // data unchanged.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2])
                            << QString::fromUtf8(r[3]) << QString::fromUtf8(r[4]);
}

void TestLineEditInt::microphone_keys()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(QString, note);
    LINE_EDIT_INT ed;
    setup_microphone(ed);
    ed.setText(before);
    // The spy is attached after setText, so only notes caused by the key script are counted, and
    // no row may raise more than one.
    QSignalSpy notes(&ed, &LINE_EDIT_INT::commit_note);
    run_key_script(&ed, keys);
    QCOMPARE(ed.text(), after);
    QCOMPARE(notes.isEmpty() ? QString() : notes.first().first().toString(), note);
    QVERIFY(notes.size() <= 1);
}

void TestLineEditInt::microphone_buttons()
{
    LINE_EDIT_INT ed;
    setup_microphone(ed);
    // The size matches the microphone row of buttons_follow_the_size. Showing the widget and
    // waiting for exposure lets the clicks reach laid-out buttons.
    ed.resize(61, 20);
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    QTest::mouseClick(ed.plus_button(), Qt::LeftButton);
    QCOMPARE(ed.text(), QString("31"));
    QTest::mouseClick(ed.plus_button(), Qt::LeftButton);
    QCOMPARE(ed.text(), QString("24"));
    QTest::mouseClick(ed.minus_button(), Qt::LeftButton);
    QCOMPARE(ed.text(), QString("31"));
    QTest::mouseClick(ed.minus_button(), Qt::LeftButton);
    QCOMPARE(ed.text(), QString("24"));
}

void TestLineEditInt::range_keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    // These rows use the default editor on 0 to 255, and the cursor column sets where typed keys
    // land. A letter after 12 is dropped, but before it the text becomes a12, which reads as 0. A
    // 0 typed after 30 makes 300, which is clamped to 255. PgDn raises 12 to 14, and PgUp lowers 1
    // but stops at 0.
    QTest::newRow("plus at 255") << "255" << 3 << "+"
                                 << "255";
    QTest::newRow("plus") << "12" << 2 << "+"
                          << "13";
    QTest::newRow("minus at 0") << "0" << 1 << "-"
                                << "0";
    QTest::newRow("page down") << "12" << 2 << "PgDn"
                               << "14";
    QTest::newRow("page up near 0") << "1" << 1 << "PgUp"
                                    << "0";
    QTest::newRow("letter after 12") << "12" << 2 << "a"
                                     << "12";
    QTest::newRow("letter before 12") << "12" << 0 << "a"
                                      << "0";
    QTest::newRow("digit past the top") << "30" << 2 << "0"
                                        << "255";
    QTest::newRow("home and end") << "30" << 2 << "End"
                                  << "255";
    QTest::newRow("backspace to empty") << "5" << 1 << "Bsp"
                                        << "0";
    QTest::newRow("shift left selects only") << "12" << 2 << "Shift"
                                             << "12";
}

void TestLineEditInt::range_keys()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    LINE_EDIT_INT ed;
    // There is no setup call, so these rows run against the construction defaults.
    ed.setText(before);
    ed.setCursorPosition(cursor);
    run_key_script(&ed, keys);
    QCOMPARE(ed.text(), after);
}

void TestLineEditInt::granularity_on_finish()
{
    LINE_EDIT_INT ed;
    ed.setup(0, 100, 5, 10, 0, 100, 5);
    ed.setText("12");
    // Plus from 12 lands on 15, the next multiple of 5, and not on 17.
    run_key_script(&ed, "+");
    QCOMPARE(ed.text(), QString("15"));
    ed.setText("13");
    // check_value alone leaves 13 standing. Only check_value_end applies the granularity, rounding
    // 13 down to 10.
    ed.check_value();
    QCOMPARE(ed.text(), QString("13"));
    ed.check_value_end();
    QCOMPARE(ed.text(), QString("10"));
    // An empty field is finished as 0, the lower bound here.
    ed.setText("");
    ed.check_value_end();
    QCOMPARE(ed.text(), QString("0"));
}

void TestLineEditInt::buttons_follow_the_size_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("plus");
    QTest::addColumn<QRect>("minus");
    // Both buttons are 15 by 15 and centred in height: (20 - 15) / 2 = 2 and (30 - 15) / 2 = 7.
    // They are inset from the right edge by that same amount, so minus sits at 61 - 2 - 15 = 44
    // and plus one pixel to its left at 44 - 1 - 15 = 28. The taller row gives 100 - 7 - 15 = 78
    // and 62.
    QTest::newRow("microphone field")
        << QSize(61, 20) << QRect(28, 2, 15, 15) << QRect(44, 2, 15, 15);
    QTest::newRow("taller field") << QSize(100, 30) << QRect(62, 7, 15, 15) << QRect(78, 7, 15, 15);
}

void TestLineEditInt::buttons_follow_the_size()
{
    QFETCH(QSize, size);
    QFETCH(QRect, plus);
    QFETCH(QRect, minus);
    QWidget parent;
    // Button geometries are in the editor's own coordinates, so the editor's offset of 10, 20
    // inside the parent does not appear in the expected rectangles.
    auto *ed = new LINE_EDIT_INT(&parent);
    ed->setGeometry(QRect(QPoint(10, 20), size));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(ed->plus_button()->geometry(), plus);
    QCOMPARE(ed->minus_button()->geometry(), minus);
}

void TestLineEditInt::paste_is_checked()
{
    LINE_EDIT_INT ed;
    setup_microphone(ed);
    ed.setText("31");
    ed.setCursorPosition(2);
    // Ctrl+V appends 7 after the cursor, making 317. That is neither value, so it is replaced by
    // 24.
    QGuiApplication::clipboard()->setText("7");
    QTest::keyClick(&ed, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(ed.text(), QString("24"));

    LINE_EDIT_INT range;
    range.setText("12");
    range.setCursorPosition(2);
    // In range mode a pasted letter is refused, and the text stays 12.
    QGuiApplication::clipboard()->setText("x");
    QTest::keyClick(&range, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(range.text(), QString("12"));
}

void TestLineEditInt::leaving_the_field_checks()
{
    QWidget form;
    auto *ed = new LINE_EDIT_INT(&form);
    auto *other = new QLineEdit(&form);
    other->move(0, 40);
    ed->setup(0, 100, 5, 10, 0, 100, 5);
    ed->setText("13");
    form.show();
    // Focus only moves within an active window. QTRY polls because focus changes arrive through
    // the event loop.
    QApplication::setActiveWindow(&form);
    ed->setFocus();
    QTRY_VERIFY(ed->hasFocus());
    // Losing focus runs the same finishing as check_value_end, so 13 becomes 10.
    other->setFocus();
    QTRY_COMPARE(ed->text(), QString("10"));
}

QTEST_MAIN(TestLineEditInt)
#include "tst_line_edit_int.moc"
