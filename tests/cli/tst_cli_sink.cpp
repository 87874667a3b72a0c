// The pauses and hints meant for a person reading the window, against a terminal's sink.

#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "args.h"
#include "cli_sink.h"
#include "run_context.h"
#include "recording.h"

// Runs the same Reporter calls through CliSink, the terminal's MessageSink, and through a
// RecordingSink standing in for the window. It then checks three things: what each one shows and
// sleeps, when CliSink writes cursor codes, and how it rewords texts written for the window.
class TestCliSink : public QObject {
    Q_OBJECT
private slots:
    void window_pauses_data();
    void window_pauses();
    void progress_line_only_on_a_live_terminal_data();
    void progress_line_only_on_a_live_terminal();
    void window_texts_in_own_words_data();
    void window_texts_in_own_words();
};

// On the terminal, the hint and the reading pause vanish and only the line-timed pause(300) is
// slept. The window row shows five sleeps from four calls and three texts, the first one empty.
void TestCliSink::window_pauses_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QList<int>>("pauses");
    QTest::addColumn<QStringList>("shown");
    // report, hint, a reading pause, then a pause of the line's timing.
    QTest::newRow("window") << false << QList<int>{50, 2000, 2000, 1000, 300}
                            << QStringList{QString(), QStringLiteral("Сбой"),
                                           QStringLiteral("Нажмите кнопку")};
    QTest::newRow("terminal") << true << QList<int>{300} << QStringList{QStringLiteral("Сбой")};
}

// The terminal's output goes to a temporary file and is read back. The expected text is the shown
// lines joined by newlines, plus a final newline.
void TestCliSink::window_pauses()
{
    QFETCH(bool, terminal);
    QFETCH(QList<int>, pauses);
    QFETCH(QStringList, shown);
    // A temporary file gives CliSink a real FILE stream whose contents can be read back without a
    // terminal.
    std::FILE *err = std::tmpfile();
    QVERIFY(err);
    CliSink cli(err);
    RecordingSink window;
    RecordingSleeper sleeper;
    // The cast gives both arms of the conditional the same pointer type, MessageSink *, so either
    // sink can feed one Reporter.
    const Reporter r(terminal ? static_cast<MessageSink *>(&cli) : &window, &sleeper);
    r.report(QStringLiteral("Сбой"));
    r.hint(QStringLiteral("Нажмите кнопку"));
    r.reading_pause(1000);
    r.pause(300);
    QCOMPARE(sleeper.pauses, pauses);
    if (terminal) {
        // After the writes the stream position is at the end, so it is rewound before reading.
        std::rewind(err);
        char buffer[256] = {};
        // The buffer is zeroed and at most 255 bytes are read, so the text is always terminated.
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
        QCOMPARE(QString::fromUtf8(buffer, int(n)), shown.join(QLatin1Char('\n')) + '\n');
    } else {
        QCOMPARE(window.texts(), shown);
    }
    std::fclose(err);
}

// Cursor codes are expected only on a pseudo-terminal with a TERM other than "dumb" whose stream
// is not shared with the trace. The result row checks that a RunContext print on that stream also
// clears the progress line first.
void TestCliSink::progress_line_only_on_a_live_terminal_data()
{
    QTest::addColumn<bool>("tty");
    QTest::addColumn<QByteArray>("term");
    QTest::addColumn<bool>("traced");  // the trace goes to the same stream
    QTest::addColumn<bool>("codes");
    QTest::addColumn<bool>("result");  // the text is a result on standard output, not a message
    QTest::newRow("terminal") << true << QByteArray("xterm") << false << true << false;
    QTest::newRow("terminal, a result after the line")
        << true << QByteArray("xterm") << false << true << true;
    QTest::newRow("dumb terminal") << true << QByteArray("dumb") << false << false << false;
    QTest::newRow("no TERM") << true << QByteArray() << false << false << false;
    QTest::newRow("file") << false << QByteArray("xterm") << false << false << false;
    QTest::newRow("terminal shared with the trace")
        << true << QByteArray("xterm") << true << false << false;
}

// Cursor codes are for a terminal that takes them; elsewhere they are litter in a log.
void TestCliSink::progress_line_only_on_a_live_terminal()
{
    QFETCH(bool, tty);
    QFETCH(QByteArray, term);
    QFETCH(bool, traced);
    QFETCH(bool, codes);
    QFETCH(bool, result);
    const QByteArray saved = qgetenv("TERM");
    // An empty column stands for a TERM that is not set at all.
    term.isEmpty() ? qunsetenv("TERM") : qputenv("TERM", term);
    int master = -1;
    std::FILE *err = nullptr;
    if (tty) {
        // A pseudo-terminal master is opened, and its slave is opened by name as CliSink's stream,
        // so the sink sees a real terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        err = std::fopen(::ptsname(master), "w");
    } else {
        err = std::tmpfile();
    }
    QVERIFY(err);
    {
        CliSink cli(err);
        if (traced)
            cli.share_with_trace();
        // Progress step 1 of 2 puts a progress line on the stream before the text that follows it.
        cli.show_progress(ProgressStep::Dump, 1, 2);
        if (result) {
            // A default Args with the same stream as standard output sends the print to the
            // terminal that holds the progress line.
            RunContext run(Args(), err, cli);  // standard output on the same terminal
            run.print(QStringLiteral("готово\n"));
        } else {
            cli.line(QStringLiteral("готово"));
        }
    }
    // The flush is needed so that buffered bytes reach the pseudo-terminal or file before they are
    // read.
    std::fflush(err);
    QByteArray written;
    if (tty) {
        // The terminal hands over what was written in pieces: read until it stays quiet.
        char buffer[512];
        pollfd p{master, POLLIN, 0};
        // Each poll waits up to 500 ms, so reading stops after half a second with no data, or on a
        // read error or end of input.
        while (::poll(&p, 1, 500) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            written += QByteArray(buffer, int(n));
        }
        ::close(master);
    } else {
        std::rewind(err);
        char buffer[512] = {};
        written = QByteArray(buffer, int(std::fread(buffer, 1, sizeof buffer, err)));
    }
    std::fclose(err);
    // TERM is restored before the checks, because a failing QCOMPARE returns at once and would
    // otherwise leave it changed for later rows.
    saved.isNull() ? qunsetenv("TERM") : qputenv("TERM", saved);
    // "\033[" begins every cursor-control sequence, so this checks for any cursor code at all.
    QCOMPARE(written.contains("\033["), codes);
    QVERIFY(written.contains("готово"));
    // The progress line is cleared before whatever comes next, not glued to it.
    if (codes)
        QVERIFY2(written.contains("\r\033[Kготово"), written.constData());
}

// Whether --port was given changes the no-answer advice and the missing-device hint. The window's
// form error is replaced by a line that depends on whether the radio was read. An English "Error:"
// prefix is translated.
void TestCliSink::window_texts_in_own_words_data()
{
    QTest::addColumn<QString>("posted");  // texts posted one after another, a line each
    QTest::addColumn<bool>("port_given");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("note");
    const QString silent = QStringLiteral(
        "Ответ не получен. Проверьте установки COM-порта в файле");
    // The posted text is cut off after "в файле"; the terminal completes it with its own advice.
    QTest::newRow("no answer, port from torvel.txt")
        << silent << false
        << QStringLiteral("Ответ не получен. Проверьте подключение и питание "
                          "радиостанции и порт в файле torvel.txt (или "
                          "укажите --port).")
        << false;
    QTest::newRow("no answer, --port given")
        << silent << true
        << QStringLiteral("Ответ не получен. Проверьте подключение и питание "
                          "радиостанции и порт, заданный --port.")
        << false;
    QTest::newRow("the window's form")
        << QStringLiteral("Error: Проверка параметров в форме редактирования при программировании")
        << false << QStringLiteral("Ошибка: конфигурация файла не подходит для этой радиостанции")
        << false;
    // A cable pulled during the first read: the file was never checked.
    QTest::newRow("the window's form after a failed read")
        << QStringLiteral("Не удалось войти в связь\n\nError: Проверка параметров в форме "
                          "редактирования при программировании")
        << false
        << QStringLiteral("Не удалось войти в связь\nОшибка: образ радиостанции не считан, "
                          "ничего не записано")
        << false;
    QTest::newRow("English prefix") << QStringLiteral("Error: Не совпадает EEPROM ") << false
                                    << QStringLiteral("Ошибка: Не совпадает EEPROM ") << false;
    QTest::newRow("own words already") << QStringLiteral("Параметры считаны.") << true
                                       << QStringLiteral("Параметры считаны.") << false;
    // The missing-device note is posted through show_note, and only its closing hint depends on
    // port_given.
    const QString missing = QStringLiteral(
        "Не удалось открыть порт /dev/ttyX: нет такого устройства; имеющиеся порты: /dev/ttyS0 "
        "(укажите один из них в Com_Port_Name файла torvel.txt)");
    QTest::newRow("no device, port from torvel.txt") << missing << false << missing << true;
    QTest::newRow("no device, --port given")
        << missing << true
        << QStringLiteral("Не удалось открыть порт /dev/ttyX: нет такого устройства; имеющиеся "
                          "порты: /dev/ttyS0 (укажите один из них другим параметром --port)")
        << true;
}

// Each text is posted as a note or as plain text. The whole output must equal the expected text
// plus one final newline.
void TestCliSink::window_texts_in_own_words()
{
    QFETCH(QString, posted);
    QFETCH(bool, port_given);
    QFETCH(QString, said);
    QFETCH(bool, note);
    std::FILE *err = std::tmpfile();
    QVERIFY(err);
    {
        CliSink cli(err);
        // This is set before any text is posted, because the rewording depends on it.
        cli.set_port_given(port_given);
        // One text per line, as the sequences post them.
        for (const QString &text : posted.split(QLatin1Char('\n'))) {
            if (note)
                cli.show_note(text);
            else
                cli.show_text(text);
        }
    }
    std::rewind(err);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
    QCOMPARE(QString::fromUtf8(buffer, int(n)), said + QLatin1Char('\n'));
    std::fclose(err);
}

QTEST_GUILESS_MAIN(TestCliSink)
#include "tst_cli_sink.moc"
