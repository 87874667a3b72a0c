// The window's plan entries: a plan over the image the window holds fills the form, a plan
// with errors leaves the form as it was and lists them, the form goes out as a plan that
// reads back into the same form.

#include <QAction>
#include <QLineEdit>
#include <QStringEncoder>
#include <QtTest>

#include "operations_fixture.h"
#include "param_editors.h"
#include "plan_menu.h"

namespace {

// Flattens the grid's cells row by row and then the seven single-field texts into one list, in a
// fixed order, so two snapshots taken at different times compare the whole visible form in one
// QCOMPARE.
QStringList all_texts(PROGRAMMATOR_K40 &w)
{
    const FormTexts t = w.form_texts();
    QStringList out;
    for (const auto &row : t.cells)
        for (const QString &cell : row)
            out << cell;
    out << t.ctcss_prm << t.ctcss_prd << t.vt_prd << t.vt_prm << t.ur_gromk << t.microphone
        << t.n_rab_kanala;
    return out;
}

// Truncates any old file at path. QVERIFY returns only from this helper, so after a failed open
// the calling test goes on and fails later at its own checks.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TestPlanMenu : public QObject {
    Q_OBJECT
private slots:
    void import_data();
    void import();
    void export_then_import_data();
    void export_then_import();
};

void TestPlanMenu::import_data()
{
    QTest::addColumn<bool>("loaded");  // an image was loaded first
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("listed");  // in the message box; empty when none

    // The good plan is handed to the window as windows-1251 bytes, not UTF-8, so the import has to
    // read that encoding.
    QStringEncoder cp1251("windows-1251");
    const QByteArray good = cp1251(QStringLiteral("Канал;Прием, МГц;Передача, МГц\r\n"
                                                  "1;150,500;150,500\r\n;;\r\n"
                                                  "Уровень громкости;25\r\n"));
    QTest::newRow("a spreadsheet's plan") << true << good << "загружен в форму" << QString();
    QTest::newRow("errors leave the form")
        << true << QByteArray("channel;rx\n1;150,510\n\nvolume;30\n") << "ошибок: 2"
        << "строка 2: Канал 1, частота приема";
    QTest::newRow("nothing read yet")
        << false << good << "Сначала необходимо считать параметры" << QString();
}

void TestPlanMenu::import()
{
    QFETCH(bool, loaded);
    QFETCH(QByteArray, plan);
    QFETCH(QString, message);
    QFETCH(QString, listed);
    WindowFixture f;
    if (loaded) {
        write(f.dir.filePath(QStringLiteral("sample.eep")), sample_image());
        // The path is appended to the fixture's file names, which answer the window's next file
        // prompt.
        f.dialogs.file_names << f.dir.filePath(QStringLiteral("sample.eep"));
        f.w().read_rs_conf_from_file();
    }
    const QStringList before = all_texts(f.w());
    write(f.dir.filePath(QStringLiteral("plan.csv")), plan);
    f.dialogs.file_names << f.dir.filePath(QStringLiteral("plan.csv"));
    auto *act = f.w().findChild<QAction *>(QStringLiteral("act_import_plan"));
    QVERIFY(act);
    // A reason is planted before the entry runs, so the check below proves the entry clears or
    // replaces it rather than keeping the earlier operation's reason.
    const QString before_reason = QStringLiteral("причина прежней операции");
    f.w().show_reason(before_reason);
    act->trigger();
    QVERIFY2(f.last_message().contains(message), qPrintable(f.last_message()));
    // The row's expected wording decides which set of checks below applies.
    const bool accepted = message.contains(QStringLiteral("загружен"));
    // The entry starts an operation of its own: the old reason goes, a failure leaves one.
    QVERIFY2(f.w().reason() != before_reason, qPrintable(f.w().reason()));
    QCOMPARE(f.w().reason().isEmpty(), accepted);
    if (accepted) {
        // The plan's "150,500" shows in the form as " 150.500": a point for the comma and a
        // leading space.
        QCOMPARE(f.cell(0, 0), QStringLiteral(" 150.500"));
        QCOMPARE(f.w().ed_ur_gromk->text(), QStringLiteral("25"));
        QCOMPARE(f.cell(1, 0), QStringLiteral(" 151.500"));  // the image's own
    } else {
        // A rejected plan must leave every text of the form as it was in the snapshot taken before
        // the entry.
        QCOMPARE(all_texts(f.w()), before);
    }
    // A box counts only if it is the last dialog call. Rows with an empty listed string expect
    // none, so an unexpected box fails too.
    const bool boxed = !f.dialogs.calls.isEmpty()
                       && f.dialogs.calls.last().kind == QLatin1String("message");
    QCOMPARE(boxed, !listed.isEmpty());
    if (boxed)
        QVERIFY2(f.dialogs.calls.last().text.contains(listed),
                 qPrintable(f.dialogs.calls.last().text));
}

// A name without a suffix gets ".csv" appended. Names ending in ".csv" or ".json" are kept as
// given.
void TestPlanMenu::export_then_import_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");  // where the plan lands
    QTest::newRow("csv") << "plan.csv"
                         << "plan.csv";
    QTest::newRow("json") << "plan.json"
                          << "plan.json";
    QTest::newRow("no suffix: csv") << "plan"
                                    << "plan.csv";
}

void TestPlanMenu::export_then_import()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    WindowFixture f;
    // This test loads the named sample rather than the default one, so the round trip runs over a
    // different image than import's rows.
    write(f.dir.filePath(QStringLiteral("sample.eep")), sample_image("sample-band2.eep"));
    f.dialogs.file_names << f.dir.filePath(QStringLiteral("sample.eep"));
    f.w().read_rs_conf_from_file();
    const QStringList shown = all_texts(f.w());
    f.dialogs.file_names << f.dir.filePath(name);
    f.w().findChild<QAction *>(QStringLiteral("act_export_plan"))->trigger();
    // On failure, the export's last message is printed to show why no file appeared.
    QVERIFY2(QFile::exists(f.dir.filePath(written)), qPrintable(f.last_message()));
    // Read back over the window's image after the form was changed.
    f.w().ed_ur_gromk->setText(QStringLiteral("19"));
    f.dialogs.file_names << f.dir.filePath(written);
    // import_plan is called directly rather than through the action. The path queued just above
    // answers its file prompt.
    import_plan(f.w());
    QCOMPARE(all_texts(f.w()), shown);
}

QTEST_MAIN(TestPlanMenu)
#include "tst_plan_menu.moc"
