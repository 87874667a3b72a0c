// The frequency text form, the digit-only editor and the band-aware frequency editor.

#include <QtTest>

#include "freq_edit.h"
#include "key_script.h"
#include "shipped_bands.h"

// Covers the digit text form, FLOAT_LINE_EDIT key handling, LineEditFreq band row selection,
// snapping to the grid, and key stepping across band rows.
class TestFreqEdit : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();

    void float_edit_keys_data();
    void float_edit_keys();
    void float_edit_set_text_is_idempotent();

    void band_rows_data();
    void band_rows();
    void band_row_of_data();
    void band_row_of();

    void normalize_data();
    void normalize();

    void stepping_data();
    void stepping();
    void stepping_shows_what_is_kept_data();
    void stepping_shows_what_is_kept();
    void stepping_without_band_rows();
    void zero_grid_step_is_safe();
    void leaving_the_field_snaps();
};

void TestFreqEdit::format_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("shown");
    // Digits are grouped in threes from the right with a point before the last three; a leading
    // group of exactly three gets a blank before it: "148000" gives " 148.000" and "123456789"
    // gives " 123 456.789", but "1234567" gives "1 234.567".
    QTest::newRow("six digits, blank leads") << "148000"
                                             << " 148.000";
    QTest::newRow("five digits") << "14800"
                                 << "14.800";
    QTest::newRow("seven digits") << "1234567"
                                  << "1 234.567";
    // Three digits alone get a leading point, while a single digit stays bare.
    QTest::newRow("three digits, point leads") << "600"
                                               << ".600";
    QTest::newRow("one digit") << "0"
                               << "0";
    QTest::newRow("four digits") << "1234"
                                 << "1.234";
    QTest::newRow("nine digits") << "123456789"
                                 << " 123 456.789";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFreqEdit::format()
{
    QFETCH(QString, digits);
    QFETCH(QString, shown);
    // Stripping must undo formatting for every row, including the leading blank and the inner
    // group blanks.
    QCOMPARE(freq_text_format(digits), shown);
    QCOMPARE(freq_text_strip(shown), digits);
}

// Each row: text before, cursor before, keys, text after, cursor after.
void TestFreqEdit::float_edit_keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor_after");

    // After each edit the text is reformatted and the cursor stays after the same number of
    // digits.
    QTest::newRow("digit into empty") << "" << 0 << "5"
                                      << "5" << 1;
    QTest::newRow("typing a frequency") << "" << 0 << "148000"
                                        << " 148.000" << 8;
    // Cursor 5 sits just after the point, so Backspace removes the 8 instead; digits 14000 show as
    // "14.000" and the cursor stays after "14.", still behind the same digits.
    QTest::newRow("backspace skips the point") << " 148.000" << 5 << "Bsp"
                                               << "14.000" << 3;
    QTest::newRow("backspace plain digit") << "14.800" << 1 << "Bsp"
                                           << "4.800" << 0;
    QTest::newRow("backspace at start") << "14.800" << 0 << "Bsp"
                                        << "14.800" << 0;
    // Cursor 4 sits before the point, so Delete removes the first 0; "14.800" keeps the cursor
    // after three digits, at 4.
    QTest::newRow("delete skips the point") << " 148.000" << 4 << "Del"
                                            << "14.800" << 4;
    QTest::newRow("delete first digit") << "14.800" << 0 << "Del"
                                        << "4.800" << 0;
    QTest::newRow("delete at end") << "14.800" << 6 << "Del"
                                   << "14.800" << 6;
    // Typing 9 at 0 makes 914800, whose leading group of three gains a blank, so the cursor after
    // one digit moves to 2.
    QTest::newRow("digit grows a group") << "14.800" << 0 << "9"
                                         << " 914.800" << 2;
    QTest::newRow("digit in the middle") << "14.800" << 1 << "9"
                                         << " 194.800" << 3;
    // In this plain editor, + and - are ignored like letters; only LineEditFreq gives them a
    // stepping meaning.
    QTest::newRow("letters are ignored") << "14.800" << 2 << "ab+-"
                                         << "14.800" << 2;
    // Arrow keys move one position at a time here, without skipping the point.
    QTest::newRow("left and right move") << "14.800" << 6 << "Left Left Right"
                                         << "14.800" << 5;
    QTest::newRow("home and end move") << "14.800" << 3 << "Home"
                                       << "14.800" << 0;
}

void TestFreqEdit::float_edit_keys()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(int, cursor_after);

    FLOAT_LINE_EDIT ed;
    // The qualified call bypasses the editor's own setText, so before is taken verbatim rather
    // than reformatted.
    ed.QLineEdit::setText(before);
    ed.setCursorPosition(cursor);
    run_key_script(&ed, keys);
    QCOMPARE(ed.text(), after);
    QCOMPARE(ed.cursorPosition(), cursor_after);
}

void TestFreqEdit::float_edit_set_text_is_idempotent()
{
    FLOAT_LINE_EDIT ed;
    // The editor's setText formats raw digits, and since formatting strips first, feeding its own
    // text back must not change it.
    ed.setText("148600");
    QCOMPARE(ed.text(), QString(" 148.600"));
    QCOMPARE(ed.formatted_text(), QString(" 148.600"));
    ed.setText(ed.text());
    QCOMPARE(ed.text(), QString(" 148.600"));
}

void TestFreqEdit::band_rows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("with_table");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("first_start");
    // The code picks the table entries whose band id matches, and count limits how many entries
    // are scanned: with 3 instead of 4, band 2 loses one row.
    QTest::newRow("band 1") << 4 << true << 1 << 2 << 146000;
    QTest::newRow("band 2") << 4 << true << 2 << 2 << 33000;
    QTest::newRow("count limits the rows") << 3 << true << 2 << 1 << 33000;
    QTest::newRow("unknown band") << 4 << true << 3 << 0 << 0;
    QTest::newRow("code 100") << 4 << true << 100 << 0 << 0;
    // A null table gives no rows, the same as an unknown code.
    QTest::newRow("no table") << 4 << false << 1 << 0 << 0;
}

void TestFreqEdit::band_rows()
{
    QFETCH(int, count);
    QFETCH(bool, with_table);
    QFETCH(int, code);
    QFETCH(int, rows);
    QFETCH(int, first_start);
    LineEditFreq ed;
    ed.set_band_rows(count, with_table ? k_shipped_bands : nullptr, uint8_t(code));
    QCOMPARE(ed.band_rows().size(), rows);
    if (rows > 0)
        QCOMPARE(ed.band_rows().first().freq_start, first_start);
}

void TestFreqEdit::band_row_of_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("row");
    // With band 1 rows 146000 to 159975 and 160000 to 174000, both ends of a row count as inside,
    // while the gap and anything outside give -1.
    QTest::newRow("first start") << 146000 << 0;
    QTest::newRow("first end") << 159975 << 0;
    QTest::newRow("gap between rows") << 159990 << -1;
    QTest::newRow("second start") << 160000 << 1;
    QTest::newRow("second end") << 174000 << 1;
    QTest::newRow("above") << 174001 << -1;
    QTest::newRow("zero") << 0 << -1;
}

void TestFreqEdit::band_row_of()
{
    QFETCH(int, v);
    QFETCH(int, row);
    LineEditFreq ed;
    ed.set_band_rows(4, k_shipped_bands, 1);
    QCOMPARE(ed.band_row_of(v), row);
}

void TestFreqEdit::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("zapret");
    QTest::addColumn<QString>("shown");
    // Snapping rounds down on the 25 kHz grid: 150026 and " 150.049" both give 150025, and 159990
    // in the gap falls back into the first row as 159975.
    QTest::newRow("empty becomes the band start") << "" << 1 << false << " 146.000";
    QTest::newRow("on grid stays") << "150025" << 1 << false << " 150.025";
    QTest::newRow("off grid rounds down") << "150026" << 1 << false << " 150.025";
    QTest::newRow("grouped text is read") << " 150.049" << 1 << false << " 150.025";
    QTest::newRow("rounded into the row") << "159990" << 1 << false << " 159.975";
    // Anything that cannot land in a row, including text too long to be a number, falls back to
    // the first row's start.
    QTest::newRow("above the band") << "175000" << 1 << false << " 146.000";
    QTest::newRow("below the band") << "100000" << 1 << false << " 146.000";
    QTest::newRow("not a number") << "abc" << 1 << false << " 146.000";
    QTest::newRow("absurdly long") << "99999999999999999999" << 1 << false << " 146.000";
    QTest::newRow("forbidden allowed when off") << "148600" << 1 << false << " 148.600";
    // With the forbidden flag on, a forbidden value, even one reached by rounding, is replaced by
    // the band start.
    QTest::newRow("forbidden refused when on") << "148600" << 1 << true << " 146.000";
    QTest::newRow("forbidden after rounding") << "171260" << 1 << true << " 146.000";
    QTest::newRow("allowed when on") << "148725" << 1 << true << " 148.725";
    QTest::newRow("band 2") << "40990" << 2 << false << "40.975";
    // A code with no rows leaves nothing to snap to, so the text is emptied.
    QTest::newRow("unknown band empties") << "148000" << 3 << false << "";
    QTest::newRow("code 100 empties") << "148000" << 100 << false << "";
}

void TestFreqEdit::normalize()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(bool, zapret);
    QFETCH(QString, shown);
    LineEditFreq ed;
    ed.set_band_rows(4, k_shipped_bands, uint8_t(code));
    ed.set_flag_zapret(zapret);
    // Raw text is set past the editor's formatting, so normalize_frequency alone has to read, snap
    // and rewrite it.
    ed.QLineEdit::setText(text);
    ed.normalize_frequency();
    QCOMPARE(ed.text(), shown);
}

void TestFreqEdit::stepping_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    // The editor places the point itself: a typed point, or a Russian keyboard's decimal
    // comma, neither steps nor snaps the digits typed so far.
    QTest::newRow("typed with a decimal point") << 1 << ""
                                                << "150.025"
                                                << " 150.025";
    QTest::newRow("typed with a decimal comma") << 1 << ""
                                                << "150,025"
                                                << " 150.025";
    // + steps up one grid step, and so do Down and PgDn; - with Up and PgUp steps down.
    QTest::newRow("plus one step") << 1 << "146000"
                                   << "+"
                                   << " 146.025";
    QTest::newRow("down is plus") << 1 << "146000"
                                  << "Down"
                                  << " 146.025";
    QTest::newRow("page down is plus") << 1 << "146000"
                                       << "PgDn"
                                       << " 146.025";
    // From 146010, off the grid, one step up lands on the next grid point, 146025, not 146035.
    QTest::newRow("plus from off grid") << 1 << "146010"
                                        << "+"
                                        << " 146.025";
    // Stepping past a row's end jumps to the next row's start, and past the last end it stays put.
    QTest::newRow("plus across a row") << 1 << "159975"
                                       << "+"
                                       << " 160.000";
    QTest::newRow("plus at the top stays") << 1 << "174000"
                                           << "+"
                                           << " 174.000";
    QTest::newRow("minus one step") << 1 << "150000"
                                    << "-"
                                    << " 149.975";
    QTest::newRow("up is minus") << 1 << "150000"
                                 << "Up"
                                 << " 149.975";
    QTest::newRow("page up is minus") << 1 << "150000"
                                      << "PgUp"
                                      << " 149.975";
    QTest::newRow("minus across a row") << 1 << "160000"
                                        << "-"
                                        << " 159.975";
    QTest::newRow("minus at the bottom stays") << 1 << "146000"
                                               << "-"
                                               << " 146.000";
    // Home goes to the current row's start, and from a row start to the previous row's start; End
    // mirrors this toward row ends.
    QTest::newRow("home to row start") << 1 << "165000"
                                       << "Home"
                                       << " 160.000";
    QTest::newRow("home at row start goes back") << 1 << "160000"
                                                 << "Home"
                                                 << " 146.000";
    QTest::newRow("home at first start stays") << 1 << "146000"
                                               << "Home"
                                               << " 146.000";
    QTest::newRow("end to row end") << 1 << "150000"
                                    << "End"
                                    << " 159.975";
    QTest::newRow("end at row end goes on") << 1 << "159975"
                                            << "End"
                                            << " 174.000";
    QTest::newRow("end at last end stays") << 1 << "174000"
                                           << "End"
                                           << " 174.000";
    // Any stepping key on out-of-band or empty text jumps to the first row start instead of
    // stepping.
    QTest::newRow("out of band jumps to start") << 1 << "100000"
                                                << "End"
                                                << " 146.000";
    QTest::newRow("empty jumps to start") << 1 << ""
                                          << "+"
                                          << " 146.000";
    // Even a non-stepping key snaps out-of-band text to the band start, while in-band text is left
    // alone.
    QTest::newRow("other key on out of band") << 1 << "1"
                                              << "Shift"
                                              << " 146.000";
    QTest::newRow("other key in band does nothing") << 1 << "150000"
                                                    << "Shift"
                                                    << " 150.000";
    QTest::newRow("band 2 across rows") << 2 << "40975"
                                        << "+"
                                        << "41.000";
    QTest::newRow("band 2 top") << 2 << "48500"
                                << "+ +"
                                << "48.500";
    QTest::newRow("digits still type") << 1 << "1460"
                                       << "00"
                                       << " 146.000";
}

void TestFreqEdit::stepping()
{
    QFETCH(int, code);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    LineEditFreq ed;
    ed.set_band_rows(4, k_shipped_bands, uint8_t(code));
    // setText formats the start and the cursor goes to the end, so typed digits append to it.
    ed.setText(start);
    ed.setCursorPosition(ed.text().size());
    run_key_script(&ed, keys);
    QCOMPARE(ed.text(), shown);
}

void TestFreqEdit::stepping_shows_what_is_kept_data()
{
    QTest::addColumn<int>("table");  // 0: touching rows at 25 and 10 kHz; 1: an off-grid start
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    // Table 0 rows share the edge 156010, but 156010 would snap down to 156000 in the 25 kHz row,
    // so + from 156000 shows 156020, the first value the 10 kHz row keeps.
    QTest::newRow("plus onto the shared edge") << 0 << "156000"
                                               << "+"
                                               << " 156.020";
    QTest::newRow("plus on the finer grid") << 0 << "156020"
                                            << "+"
                                            << " 156.030";
    // Likewise - from 156020 shows 156000, since 156010 would not be kept as itself.
    QTest::newRow("minus off the finer grid") << 0 << "156020"
                                              << "-"
                                              << " 156.000";
    QTest::newRow("minus from off grid") << 0 << "155990"
                                         << "-"
                                         << " 155.975";
    QTest::newRow("plus from off grid") << 0 << "155990"
                                        << "+"
                                        << " 156.000";
    QTest::newRow("home of the finer row") << 0 << "160000"
                                           << "Home"
                                           << " 156.020";
    QTest::newRow("end of the coarser row") << 0 << "150000"
                                            << "End"
                                            << " 156.000";
    QTest::newRow("end at the coarser end goes on") << 0 << "156000"
                                                    << "End"
                                                    << " 174.000";
    // The expected values put grid points on multiples of the step: 146005 is not one, so in table
    // 1 the lowest kept value is 146025, and - from there stays.
    QTest::newRow("minus onto an off-grid start") << 1 << "146050"
                                                  << "- -"
                                                  << " 146.025";
    QTest::newRow("minus at the first kept stays") << 1 << "146025"
                                                   << "-"
                                                   << " 146.025";
    QTest::newRow("home onto an off-grid start") << 1 << "148000"
                                                 << "Home"
                                                 << " 146.025";
    QTest::newRow("out of band onto an off-grid start") << 1 << "1"
                                                        << "+"
                                                        << " 146.025";
}

// After every key the editor shows what committing stores.
void TestFreqEdit::stepping_shows_what_is_kept()
{
    QFETCH(int, table);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    static const STATION_BAND touching[2] = {{1, 146000, 156010, 0, 0, 0, 0, 25},
                                             {1, 156010, 174000, 0, 0, 0, 0, 10}};
    static const STATION_BAND off_grid[1] = {{1, 146005, 150000, 0, 0, 0, 0, 25}};
    LineEditFreq ed;
    // Both tables use band id 1 so that code 1 selects every row.
    ed.set_band_rows(table == 0 ? 2 : 1, table == 0 ? touching : off_grid, 1);
    ed.setText(start);
    ed.setCursorPosition(ed.text().size());
    run_key_script(&ed, keys);
    QCOMPARE(ed.text(), shown);
    // normalize_frequency is the commit step; equal text before and after it proves the key left a
    // value that would be stored unchanged.
    ed.normalize_frequency();
    QCOMPARE(ed.text(), shown);
}

void TestFreqEdit::stepping_without_band_rows()
{
    LineEditFreq ed;
    // Code 3 has no rows in the shipped table, so stepping keys leave the set text as it is.
    ed.set_band_rows(4, k_shipped_bands, 3);
    ed.setText("148000");
    run_key_script(&ed, "+ - Home End");
    QCOMPARE(ed.text(), QString(" 148.000"));
}

// A band row with no grid step must neither divide by zero nor hang: it steps by 1 kHz.
void TestFreqEdit::zero_grid_step_is_safe()
{
    const STATION_BAND rows[1] = {{1, 146000, 146010, 0, 0, 0, 0, 0}};
    LineEditFreq ed;
    ed.set_band_rows(1, rows, 1);
    // With step 0 treated as 1 kHz, 146003 is already on the grid and stays; End then + stays at
    // the row end 146010.
    ed.setText("146003");
    ed.normalize_frequency();
    QCOMPARE(ed.text(), QString(" 146.003"));
    run_key_script(&ed, "+");
    QCOMPARE(ed.text(), QString(" 146.004"));
    run_key_script(&ed, "End +");
    QCOMPARE(ed.text(), QString(" 146.010"));
}

void TestFreqEdit::leaving_the_field_snaps()
{
    // Focus changes need a real shown, active window, and QTRY waits for the focus events to be
    // delivered.
    QWidget form;
    auto *ed = new LineEditFreq(&form);
    auto *other = new QLineEdit(&form);
    other->move(0, 40);
    ed->set_band_rows(4, k_shipped_bands, 1);
    form.show();
    QApplication::setActiveWindow(&form);
    ed->setFocus();
    QTRY_VERIFY(ed->hasFocus());
    // 150026 is typed, then snapped to 150025 when focus moves to the other field.
    run_key_script(ed, "150026");
    other->setFocus();
    QTRY_COMPARE(ed->text(), QString(" 150.025"));

    // Leaving again without typing still snaps a text set from outside.
    ed->QLineEdit::setText("1");
    ed->setFocus();
    QTRY_VERIFY(ed->hasFocus());
    other->setFocus();
    QTRY_COMPARE(ed->text(), QString(" 146.000"));
}

// Widgets are created, so a full application object is required here.
QTEST_MAIN(TestFreqEdit)
#include "tst_freq_edit.moc"
