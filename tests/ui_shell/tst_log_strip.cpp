// The message strip and the log dialog: numbering, time-stamp framing, blank texts.

#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QProgressBar>
#include <QtTest>

#include "dbug_form.h"
#include "tfm_message.h"

namespace {
// Splits the dialog's plain text at line feeds; since every entry ends with its own line feed,
// entries and empty strings alternate, so entry k sits at index 2·(k−1) (the second entry is at
// index 2).
QStringList log_lines(const DBUG_FORM &log)
{
    return log.browser()->toPlainText().split(QLatin1Char('\n'));
}
}  // namespace

class TestLogStrip : public QObject {
    Q_OBJECT
private slots:
    // Rows of fixed times and the text each must give: 24-hour, zero-padded fields and three-digit
    // milliseconds, so QTime(9, 0, 0, 5) gives "09:00:00.005".
    void time_stamp_data();
    void time_stamp();
    void dialog_starts_hidden_and_empty();
    void append_line_numbers_and_skips_empty();
    void strip_copies_framed_lines();
    void empty_text_blanks_strip_but_logs_framing();
    void strip_without_target_only_shows();
    void markup_is_kept_as_text();
    void hide_and_show_keeps_lines();
    void strip_layout();
};

void TestLogStrip::time_stamp_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("ms below 100") << QTime(14, 3, 7, 45) << "14:03:07.045";
    QTest::newRow("ms below 10") << QTime(9, 0, 0, 5) << "09:00:00.005";
    QTest::newRow("afternoon, 24 hour") << QTime(23, 59, 59, 999) << "23:59:59.999";
    QTest::newRow("midnight") << QTime(0, 0, 0, 0) << "00:00:00.000";
}

void TestLogStrip::time_stamp()
{
    QFETCH(QTime, time);
    QFETCH(QString, stamp);
    // log_time_stamp takes the time as an argument, so the result can be checked against fixed
    // times instead of the clock.
    QCOMPARE(log_time_stamp(time), stamp);
}

// A new dialog is hidden and holds no lines. The browser fills the 800×600 dialog below a 20-pixel
// band, so its height is 600 − 20 = 580.
void TestLogStrip::dialog_starts_hidden_and_empty()
{
    DBUG_FORM log;
    // Checking the resource first tells a missing icon file apart from a form that does not set
    // its icon.
    QVERIFY(QFile::exists(QStringLiteral(":/icon/icon.png")));
    QVERIFY(!log.windowIcon().isNull());
    QVERIFY(!log.isVisible());
    QCOMPARE(log.line_count(), 0);
    QCOMPARE(log.geometry(), QRect(20, 20, 800, 600));
    QCOMPARE(log.browser()->geometry(), QRect(0, 20, 800, 580));
    QCOMPARE(log.browser()->parentWidget(), &log);
}

void TestLogStrip::append_line_numbers_and_skips_empty()
{
    DBUG_FORM log;
    log.append_line(QStringLiteral("первая"));
    // A null text adds nothing and takes no number, so the third call is numbered 2 and the count
    // stays at 2.
    log.append_line(QString());
    log.append_line(QStringLiteral("вторая"));
    QCOMPARE(log.line_count(), 2);
    // Each entry ends with its line feed: an empty paragraph follows it.
    QCOMPARE(log_lines(log), QStringList({QStringLiteral("1 - первая"), QString(),
                                          QStringLiteral("2 - вторая"), QString()}));
}

// The strip copies its text into the log target in a frame. append_line adds "1 - "; the strip's
// frame adds a blank, the time stamp, " :" and six blanks before the text.
void TestLogStrip::strip_copies_framed_lines()
{
    DBUG_FORM log;
    TfmMessage2 strip;
    strip.set_log_target(&log);
    strip.show_text(QStringLiteral("Параметры считаны."));
    QCOMPARE(strip.edit()->text(), QStringLiteral("Параметры считаны."));
    QCOMPARE(log.line_count(), 1);
    const QRegularExpression framed(
        QStringLiteral("^1 -  \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d :      Параметры считаны\\.$"));
    QVERIFY2(framed.match(log_lines(log).at(0)).hasMatch(), qPrintable(log_lines(log).at(0)));
}

// An empty text blanks the strip's edit, yet a framed entry is still logged, so the count reaches
// 2. That differs from append_line, which skips an empty text.
void TestLogStrip::empty_text_blanks_strip_but_logs_framing()
{
    DBUG_FORM log;
    TfmMessage2 strip;
    strip.set_log_target(&log);
    strip.show_text(QStringLiteral("старое"));
    strip.show_text(QString());
    QCOMPARE(strip.edit()->text(), QString());
    QCOMPARE(log.line_count(), 2);
    const QRegularExpression framing(
        QStringLiteral("^2 -  \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d :      $"));
    // Index 2 is the second entry; see log_lines.
    QVERIFY2(framing.match(log_lines(log).at(2)).hasMatch(), qPrintable(log_lines(log).at(2)));
}

// With no log target, show_text only shows the text. clear() leaves a single blank, the same text
// a new strip starts with.
void TestLogStrip::strip_without_target_only_shows()
{
    TfmMessage2 strip;
    strip.show_text(QStringLiteral("текст"));
    QCOMPARE(strip.edit()->text(), QStringLiteral("текст"));
    QVERIFY(strip.isVisible());
    strip.clear();
    QCOMPARE(strip.edit()->text(), QStringLiteral(" "));
}

void TestLogStrip::markup_is_kept_as_text()
{
    DBUG_FORM log;
    log.append_line(QStringLiteral("<b>a</b> & b"));
    // The plain text keeps the tags and the ampersand literally, so append_line adds the entry as
    // text, not as HTML.
    QCOMPARE(log_lines(log).at(0), QStringLiteral("1 - <b>a</b> & b"));
}

// Numbering runs on across hide and show, and lines added while hidden are kept.
void TestLogStrip::hide_and_show_keeps_lines()
{
    DBUG_FORM log;
    log.append_line(QStringLiteral("a"));
    log.show();
    log.append_line(QStringLiteral("b"));
    log.hide();
    log.append_line(QStringLiteral("c"));
    log.show();
    QCOMPARE(log_lines(log),
             QStringList({QStringLiteral("1 - a"), QString(), QStringLiteral("2 - b"), QString(),
                          QStringLiteral("3 - c"), QString()}));
}

void TestLogStrip::strip_layout()
{
    QWidget window;
    window.resize(760, 465);
    TfmMessage2 strip(&window);
    // A strip built in a 760×465 window gets this default place; the main window later moves it to
    // its bottom band.
    QCOMPARE(strip.geometry(), QRect(50, 290, 500, 96));
    QCOMPARE(strip.edit()->text(), QStringLiteral(" "));
    QVERIFY(strip.edit()->isReadOnly());
    QCOMPARE(strip.edit()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    strip.setGeometry(0, 435, 760, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // After the move, the edit is inset one pixel on each side: 760 − 2 = 758 wide.
    QCOMPARE(strip.edit()->geometry(), QRect(1, 8, 758, 22));

    // While the radio works, the bar names the step and the text keeps the room left of it.
    strip.show_text(QStringLiteral("Пожалуйта подождите: получение настроек из радиостанции"));
    strip.show_progress(ProgressStep::Dump, 1, 2);
    QProgressBar *bar = strip.progress();
    QVERIFY(!bar->isHidden());
    // While the bar is shown, the edit ends left of the bar's left edge.
    QVERIFY2(strip.edit()->geometry().right() < bar->geometry().left(),
             qPrintable(QStringLiteral("%1 %2").arg(strip.edit()->geometry().right())
                            .arg(bar->geometry().left())));
    const QString words = QStringLiteral("… чтение памяти радиостанции, копия 1 из 2");
    // The bar's accessible description carries the whole step text; for Dump with 1 of 2, it is
    // the words below.
    QCOMPARE(bar->accessibleDescription(), words);
    QVERIFY(bar->isTextVisible());
    const QString shown = bar->text();
    // The bar may shorten its visible text. Any text of more than five characters passes if,
    // without its last character (the possible elision mark), it starts the description after its
    // leading "… ".
    QVERIFY2(shown.size() > 5 && words.mid(2).startsWith(shown.left(shown.size() - 1)),
             qPrintable(shown));
    strip.end_progress();
    QVERIFY(bar->isHidden());
    // end_progress hides the bar and gives the edit its full width again.
    QCOMPARE(strip.edit()->geometry(), QRect(1, 8, 758, 22));
}

QTEST_MAIN(TestLogStrip)
#include "tst_log_strip.moc"
