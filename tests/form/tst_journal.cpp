// The journal of runs that write to a radio: its lines survive any file name, a cut line or
// a failed append hides no later run, and programs starting it at once write one header.

#include <QtTest>

#include <QTemporaryDir>

#include <thread>

#include <sys/stat.h>
#include <vector>

#include "journal.h"

namespace {

// Builds an entry with a fixed time, program, start event and result, so only the run and the file
// name differ between calls; callers overwrite event, port, state or backup where a case needs
// them.
JournalEntry entry(const QString &run, const QString &file = QStringLiteral("new.eep"))
{
    JournalEntry e;
    e.time = QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7));
    e.run = run;
    e.program = QStringLiteral("окно");
    e.event = QString::fromUtf8(JOURNAL_START);
    e.file = file;
    e.result = QStringLiteral("x");
    return e;
}

// Returns the whole content, or an empty array when the file cannot be opened, so a missing
// journal fails the checks that follow instead of stopping the run.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// QtTest runs each private slot as a test, and runs a slot that has a matching _data slot once per
// row that slot adds.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void lines_survive_any_file_name_data();
    void lines_survive_any_file_name();
    void cut_line_hides_no_later_run_data();
    void cut_line_hides_no_later_run();
    void new_journal_has_one_header();
    void unfinished_run_on_a_port_data();
    void unfinished_run_on_a_port();
    void state_and_older_lines_read_back();
    void journal_that_is_no_file_is_refused_data();
    void journal_that_is_no_file_is_refused();
};

void TestJournal::lines_survive_any_file_name_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("as_formula");  // would a spreadsheet read the field as a formula
    // A separator and quotes force quoting, but the name starts with no formula character, so no
    // apostrophe is expected.
    QTest::newRow("separator and quotes") << QStringLiteral("a;b \"c\".eep") << false;
    QTest::newRow("=") << QStringLiteral("=1+2.eep") << true;
    QTest::newRow("+") << QStringLiteral("+7.eep") << true;
    QTest::newRow("-") << QStringLiteral("-x.eep") << true;
    QTest::newRow("@") << QStringLiteral("@SUM(A1).eep") << true;
    // Here the first character is the apostrophe itself, so the check below looks for two
    // apostrophes in a row: the name "'quoted'.eep" has to be written as "''quoted'.eep".
    QTest::newRow("apostrophe") << QStringLiteral("'quoted'.eep") << true;
    QTest::newRow("formula with a separator") << QStringLiteral("=A1;B1.eep") << true;
}

void TestJournal::lines_survive_any_file_name()
{
    QFETCH(QString, file);
    QFETCH(bool, as_formula);
    // One name goes into file, backup and port, so each field a user can set makes the same round
    // trip.
    JournalEntry e = entry(QStringLiteral("r1"), file);
    e.backup = file;
    e.port = file;
    const QString line = journal_line(e);
    JournalEntry back;
    QVERIFY(journal_parse_line(line, back));
    QCOMPARE(back.file, file);
    QCOMPARE(back.backup, file);
    QCOMPARE(back.port, file);
    // The time has to come back equal as well, so the written time format has to parse back to the
    // same QDateTime.
    QCOMPARE(back.time, e.time);
    // No field a spreadsheet opens starts a formula: a user's name gets an apostrophe first.
    const QStringList fields = line.split(QLatin1Char(';'));
    for (const QString &field : fields) {
        const QString bare = field.startsWith(QLatin1Char('"')) ? field.mid(1) : field;
        QVERIFY2(bare.isEmpty() || !QStringLiteral("=+-@").contains(bare.front()),
                 qPrintable(line));
    }
    // For "=1+2.eep" the line must contain "'="; for "a;b \"c\".eep" it must not contain "'a",
    // because no apostrophe is added to a name that cannot be read as a formula.
    QCOMPARE(line.contains(QLatin1Char('\'') + file.left(1)), as_formula);

    // One record is one line, so a line break in a name must never reach the written text.
    e.file = QStringLiteral("two\nlines.eep");
    QVERIFY(!journal_line(e).contains(QLatin1Char('\n')));
    // A line cut by a power loss is not a record.
    QVERIFY(!journal_parse_line(journal_line(e).left(20), back));
}

// A full disk or a crash cut the last line short: the next run's line still stands alone.
void TestJournal::cut_line_hides_no_later_run_data()
{
    QTest::addColumn<int>("cut");  // bytes of the second line that reached the disk; -1: its CR too
    QTest::addColumn<bool>("second_kept");
    // Only 30 bytes of the second line reach the file, so it is no longer a record and r2
    // disappears from the read.
    QTest::newRow("inside a field") << 30 << false;
    // The whole line is written but no line end follows it; a record that is complete except for
    // its end still counts.
    QTest::newRow("before its line end") << 0 << true;
    // The CR is written and the LF is not; the next append has to finish that line end without
    // adding a second CR.
    QTest::newRow("between CR and LF") << -1 << true;
}

void TestJournal::cut_line_hides_no_later_run()
{
    QFETCH(int, cut);
    QFETCH(bool, second_kept);
    QTemporaryDir dir;
    // The first append creates the journal, with its header, in the directory; the path below
    // names that same file.
    QVERIFY(journal_append(dir.path(), entry(QStringLiteral("r1")), nullptr));
    const QString path = dir.filePath(QLatin1String(JOURNAL_FILE_NAME));
    JournalEntry second = entry(QStringLiteral("r2"));
    // A state is given to r2 so that the cases that keep it can check that the state parses back.
    second.state = QStringLiteral("G=0x00 NK=4 Sost=0x20");
    {
        const QByteArray line = journal_line(second).toUtf8();
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // A positive cut writes that many bytes, 0 writes the whole line, and -1 writes the line
        // followed by a lone CR.
        f.write(cut > 0 ? line.left(cut) : cut == 0 ? line : line + "\r");
    }
    // This append must start r3 on a line of its own; if it did not, r3 would be joined to r2's
    // bytes and both would be lost.
    QVERIFY(journal_append(dir.path(), entry(QStringLiteral("r3")), nullptr));
    QList<JournalEntry> read;
    QVERIFY(journal_read(path, read, nullptr));
    QStringList runs;
    for (const JournalEntry &e : read)
        runs << e.run;
    const QStringList expected = second_kept ? QStringList{QStringLiteral("r1"),
                                                            QStringLiteral("r2"),
                                                            QStringLiteral("r3")}
                                              : QStringList{QStringLiteral("r1"),
                                                            QStringLiteral("r3")};
    QCOMPARE(runs, expected);
    if (second_kept) {
        // The state to put back survives the cut.
        RadioState state;
        // The cases that keep r2 put it second, after r1; its state text must give NK 4 and
        // transmitting.
        QVERIFY2(journal_parse_state(read[1].state, state), qPrintable(read[1].state));
        QCOMPARE(int(state.nk), 4);
        QVERIFY(state.transmitting);
    }
    // Whichever cut was made, the file ends with a full CRLF and never holds a doubled CR, so the
    // append after a lone CR added only the LF.
    QVERIFY(file_bytes(path).endsWith("\r\n"));
    QVERIFY(!file_bytes(path).contains("\r\r"));
}

// Programs that start a journal at the same moment: one header, every line whole.
void TestJournal::new_journal_has_one_header()
{
    // Each of the 20 rounds uses a new directory, so four writers race to create the file every
    // time; a race can show up in some rounds only.
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        constexpr int WRITERS = 4;
        std::vector<std::thread> writers;
        // Atomic because each writer thread may increment it.
        std::atomic<int> failed{0};
        for (int i = 0; i < WRITERS; ++i)
            writers.emplace_back([&, i] {
                if (!journal_append(dir.path(), entry(QString::number(i)), nullptr))
                    ++failed;
            });
        for (std::thread &t : writers)
            t.join();
        // No writer may fail, so writers creating the file at the same time must not shut each
        // other out.
        QCOMPARE(failed.load(), 0);
        const QByteArray bytes = file_bytes(dir.filePath(QLatin1String(JOURNAL_FILE_NAME)));
        // The UTF-8 BOM appears once and at the very start, so exactly one writer wrote the
        // header.
        QCOMPARE(bytes.count("\xEF\xBB\xBF"), 1);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Header plus one line per writer gives 5 line ends; a torn or merged line would change
        // this count.
        QCOMPARE(bytes.count("\r\n"), WRITERS + 1);
        QList<JournalEntry> read;
        QVERIFY(journal_read(dir.filePath(QLatin1String(JOURNAL_FILE_NAME)), read, nullptr));
        // journal_read returns entries only, without the header, so the four writers give four
        // entries.
        QCOMPARE(read.size(), WRITERS);
    }
}

void TestJournal::unfinished_run_on_a_port_data()
{
    // Lines as "run:port:event", event s(tart), b(ackup), w(rite round), e(nd).
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("unfinished");  // the run reported for port A, or empty
    QTest::addColumn<QStringList>("says");
    // With no lines the journal file is never created, and no run is reported.
    QTest::newRow("none") << QStringList{} << QString() << QStringList{};
    QTest::newRow("finished") << QStringList{"r1:A:s", "r1:A:b", "r1:A:w", "r1:A:e"} << QString()
                              << QStringList{};
    QTest::newRow("killed before the backup")
        << QStringList{"r1:A:s"} << "r1" << QStringList{"снята с передачи"};
    QTest::newRow("killed after the backup")
        << QStringList{"r1:A:s", "r1:A:b"} << "r1"
        << QStringList{"резервная копия K40-r1.eep", "могла начаться"};
    QTest::newRow("killed mid-write") << QStringList{"r1:A:s", "r1:A:b", "r1:A:w"} << "r1"
                                      << QStringList{"записана частично", "тональный вызов"};
    // r1 never ended, but the later run r2 on the same port did end, so nothing is reported for
    // port A.
    QTest::newRow("a later run finished")
        << QStringList{"r1:A:s", "r1:A:b", "r2:A:s", "r2:A:e"} << QString() << QStringList{};
    // The unfinished r2 is on port B, and the query asks only about port A.
    QTest::newRow("another port's run")
        << QStringList{"r1:A:s", "r1:A:e", "r2:B:s"} << QString() << QStringList{};
    // r2 on port B both starts and ends between r1's lines; r1 is still reported for A, and its
    // text names r1's backup.
    QTest::newRow("lines of two runs interleaved")
        << QStringList{"r1:A:s", "r2:B:s", "r1:A:b", "r2:B:e"} << "r1" << QStringList{"K40-r1.eep"};
}

void TestJournal::unfinished_run_on_a_port()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, unfinished);
    QFETCH(QStringList, says);
    QTemporaryDir dir;
    // journal_state_text turns these raw bytes into the text that each start line stores; the
    // checks below expect it to parse back to NK 3 with transmitting and calling set.
    const uint8_t state[7] = {'$', 'S', 'S', 0x01, 3, 0x30, 0x0D};  // transmitting, calling
    for (const QString &line : lines) {
        // Each data line "run:port:event" splits into three parts; the first letter of the event
        // picks the constant, and any letter other than s, b or w gives JOURNAL_END.
        const QStringList f = line.split(QLatin1Char(':'));
        JournalEntry e = entry(f[0]);
        e.port = f[1];
        const QChar event = f[2][0];
        e.event = QString::fromUtf8(event == 's'   ? JOURNAL_START
                                    : event == 'b' ? JOURNAL_BACKUP
                                    : event == 'w' ? JOURNAL_ROUND
                                                   : JOURNAL_END);
        // Only start lines carry the state, so the state found for a run has to come from its
        // start line.
        if (event == 's')
            e.state = journal_state_text(state);
        // The backup name comes from the run, for example r1 gives K40-r1.eep, which the
        // after-backup rows expect in the text.
        if (event == 'b')
            e.backup = QStringLiteral("K40-%1.eep").arg(f[0]);
        QVERIFY(journal_append(dir.path(), e, nullptr));
    }
    JournalRun run;
    // The return value must be true exactly when the row names an unfinished run.
    QCOMPARE(journal_unfinished_run(dir.path(), QStringLiteral("A"), run), !unfinished.isEmpty());
    if (unfinished.isEmpty())
        return;
    QCOMPARE(run.first.run, unfinished);
    RadioState back;
    QVERIFY(journal_parse_state(run.state, back));
    QCOMPARE(int(back.nk), 3);
    QVERIFY(back.transmitting && back.calling);
    // Each phrase the row lists must appear in the text built from the run.
    const QString text = unfinished_run_text(run);
    for (const QString &word : says)
        QVERIFY2(text.contains(word), qPrintable(text));
}

// A journal written before the state column still reads, its runs still group.
void TestJournal::state_and_older_lines_read_back()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JOURNAL_FILE_NAME));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A journal in the older layout: the header and a start line for r0 with no state column, both
    // ending in CRLF.
    f.write("\xEF\xBB\xBFвремя;запуск;программа;событие;порт;файл;резервная копия;образ до;"
            "образ цели;образ после;результат\r\n"
            "2026-12-01 10:00:00;r0;k40;начало;/dev/ttyUSB0;a.eep;b.eep;0x0001;0x0002;;\r\n");
    f.close();
    JournalEntry e = entry(QStringLiteral("r0"));
    e.event = QString::fromUtf8(JOURNAL_END);
    e.port = QStringLiteral("/dev/ttyUSB0");
    // The appended end line uses the same run and port as the old start line, so the two lines
    // must form one run.
    QVERIFY(journal_append(dir.path(), e, nullptr));
    QList<JournalEntry> read;
    QVERIFY(journal_read(path, read, nullptr));
    QCOMPARE(read.size(), 2);
    // Both lines have run r0, so they form one run; it counts as finished because of the end line,
    // and it keeps the backup from the old line's backup field.
    const QList<JournalRun> runs = journal_runs(read);
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs[0].finished);
    QCOMPARE(runs[0].backup, QStringLiteral("b.eep"));
    RadioState state;
    // A state text with NK=300 is refused, and so is an empty text, so a run with no stored state
    // is never read as having one.
    QVERIFY(!journal_parse_state(QStringLiteral("G=0x00 NK=300 Sost=0x20"), state));
    QVERIFY(!journal_parse_state(QString(), state));
}

void TestJournal::journal_that_is_no_file_is_refused_data()
{
    QTest::addColumn<bool>("fifo");  // else a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << true << QStringLiteral("не обычный файл");
    QTest::newRow("folder") << false << QStringLiteral("папка");
}

// Standing where the journal goes, a FIFO would block every run that writes and every
// reading of the journal for ever; it is refused, with a reason, at once.
void TestJournal::journal_that_is_no_file_is_refused()
{
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JOURNAL_FILE_NAME));
    // mkfifo creates a named pipe at the journal's path; the other row puts a folder there
    // instead.
    if (fifo)
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        QVERIFY(QDir(dir.path()).mkdir(QLatin1String(JOURNAL_FILE_NAME)));
    QString why;
    // Appending fails at once and the reason names what stands at the path.
    QVERIFY(!journal_append(dir.path(), entry(QStringLiteral("1")), &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QList<JournalEntry> read;
    why.clear();
    // Reading the journal fails in the same way, with the same reason.
    QVERIFY(!journal_read(path, read, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    JournalRun left;
    // The unfinished-run query also returns false.
    QVERIFY(!journal_unfinished_run(dir.path(), QStringLiteral("/dev/ttyUSB0"), left));
}

// Creates a QCoreApplication, with no GUI, and runs the slots of TestJournal.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
