// The help k40 generates from its command table, as a terminal of 80 columns shows it.

#include <QtTest>

#include "args.h"
#include "commands.h"

class TestArgs : public QObject {
    Q_OBJECT
private slots:
    void help_fits_a_terminal_data();
    void help_fits_a_terminal();
};

void TestArgs::help_fits_a_terminal_data()
{
    QTest::addColumn<QString>("command");  // empty: k40 --help
    QTest::addColumn<bool>("session");     // shows the way from a spreadsheet to a fleet
    QTest::newRow("k40") << QString() << true;
    for (const Command &c : commands()) {
        const QString name = QString::fromLatin1(c.name);
        QTest::newRow(c.name) << name
                              << QStringList{"show", "encode", "program", "series"}.contains(name);
    }
}

void TestArgs::help_fits_a_terminal()
{
    QFETCH(QString, command);
    QFETCH(bool, session);
    const QString help = command.isEmpty() ? general_help() : command_help(*find_command(command));
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 78, qPrintable(line));
        QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));  // no blank at the end
    }
    QCOMPARE(help.contains(QStringLiteral("k40 show first.eep --csv > plan.csv")), session);
    QCOMPARE(help.contains(QStringLiteral("k40 program plan.csv --dry-run")), session);
    QCOMPARE(help.contains(QStringLiteral("k40 series plan.csv --count")), session);
    // A wrapped description goes on under its own column, not under the option.
    if (help.contains(QStringLiteral("  --trace ")))
        QVERIFY2(help.contains(QStringLiteral("\n                  ")), qPrintable(help));
}

QTEST_GUILESS_MAIN(TestArgs)
#include "tst_args.moc"
