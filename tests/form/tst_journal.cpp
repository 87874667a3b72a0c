// The journal of runs that write to a radio: its lines survive any file name, a cut line or
// a failed append hides no later run, and programs starting it at once write one header.

#include <QtTest>

#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "journal.h"

namespace {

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

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void lines_survive_any_file_name_data();
    void lines_survive_any_file_name();
    void cut_line_hides_no_later_run();
    void new_journal_has_one_header();
};

void TestJournal::lines_survive_any_file_name_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("as_formula");  // would a spreadsheet read the field as a formula
    QTest::newRow("separator and quotes") << QStringLiteral("a;b \"c\".eep") << false;
    QTest::newRow("=") << QStringLiteral("=1+2.eep") << true;
    QTest::newRow("+") << QStringLiteral("+7.eep") << true;
    QTest::newRow("-") << QStringLiteral("-x.eep") << true;
    QTest::newRow("@") << QStringLiteral("@SUM(A1).eep") << true;
    QTest::newRow("apostrophe") << QStringLiteral("'quoted'.eep") << true;
    QTest::newRow("formula with a separator") << QStringLiteral("=A1;B1.eep") << true;
}

void TestJournal::lines_survive_any_file_name()
{
    QFETCH(QString, file);
    QFETCH(bool, as_formula);
    JournalEntry e = entry(QStringLiteral("r1"), file);
    e.backup = file;
    e.port = file;
    const QString line = journal_line(e);
    JournalEntry back;
    QVERIFY(journal_parse_line(line, back));
    QCOMPARE(back.file, file);
    QCOMPARE(back.backup, file);
    QCOMPARE(back.port, file);
    QCOMPARE(back.time, e.time);
    // No field a spreadsheet opens starts a formula: a user's name gets an apostrophe first.
    const QStringList fields = line.split(QLatin1Char(';'));
    for (const QString &field : fields) {
        const QString bare = field.startsWith(QLatin1Char('"')) ? field.mid(1) : field;
        QVERIFY2(bare.isEmpty() || !QStringLiteral("=+-@").contains(bare.front()),
                 qPrintable(line));
    }
    QCOMPARE(line.contains(QLatin1Char('\'') + file.left(1)), as_formula);

    e.file = QStringLiteral("two\nlines.eep");
    QVERIFY(!journal_line(e).contains(QLatin1Char('\n')));
    // A line cut by a power loss is not a record.
    QVERIFY(!journal_parse_line(journal_line(e).left(20), back));
}

// A full disk or a crash cut the last line short: the next run's line still stands alone.
void TestJournal::cut_line_hides_no_later_run()
{
    QTemporaryDir dir;
    QVERIFY(journal_append(dir.path(), entry(QStringLiteral("r1")), nullptr));
    const QString path = dir.filePath(QLatin1String(JOURNAL_FILE_NAME));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(journal_line(entry(QStringLiteral("r2"))).left(30).toUtf8());
    }
    QVERIFY(journal_append(dir.path(), entry(QStringLiteral("r3")), nullptr));
    QList<JournalEntry> read;
    QVERIFY(journal_read(path, read, nullptr));
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].run, QStringLiteral("r1"));
    QCOMPARE(read[1].run, QStringLiteral("r3"));
    QVERIFY(file_bytes(path).endsWith("\r\n"));
}

// Programs that start a journal at the same moment: one header, every line whole.
void TestJournal::new_journal_has_one_header()
{
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        constexpr int WRITERS = 4;
        std::vector<std::thread> writers;
        std::atomic<int> failed{0};
        for (int i = 0; i < WRITERS; ++i)
            writers.emplace_back([&, i] {
                if (!journal_append(dir.path(), entry(QString::number(i)), nullptr))
                    ++failed;
            });
        for (std::thread &t : writers)
            t.join();
        QCOMPARE(failed.load(), 0);
        const QByteArray bytes = file_bytes(dir.filePath(QLatin1String(JOURNAL_FILE_NAME)));
        QCOMPARE(bytes.count("\xEF\xBB\xBF"), 1);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(bytes.count("\r\n"), WRITERS + 1);
        QList<JournalEntry> read;
        QVERIFY(journal_read(dir.filePath(QLatin1String(JOURNAL_FILE_NAME)), read, nullptr));
        QCOMPARE(read.size(), WRITERS);
    }
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
