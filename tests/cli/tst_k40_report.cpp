// k40's settings report against the window's own: the same bytes from the same file.

#include <QtTest>

#include "../ui_operations/operations_fixture.h"
#include "k40.h"
#include "k40_fixture.h"
#include "settings_report.h"

class TestK40Report : public QObject {
    Q_OBJECT
private slots:
    void report_equals_the_windows();
};

void TestK40Report::report_equals_the_windows()
{
    K40Fixture f;
    // The same bytes go to both sides: the command line reports known.eep into out.html, and the
    // window below loads that file.
    const QByteArray image = known_image(station_of(f));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), image));
    const K40Result r = f.run({QStringLiteral("report"), QStringLiteral("known.eep"),
                               QStringLiteral("-o"), QStringLiteral("out.html")});
    QCOMPARE(r.status, int(K40_OK));

    WindowFixture w;
    // The queued name answers the window's file dialog, so operation 2000 reads known.eep.
    w.dialogs.file_names << f.path(QStringLiteral("known.eep"));
    w.w().run_operation(2000);
    QCOMPARE(w.last_message(), QStringLiteral("Конфигурация успешно считана из файла."));
    // The HTML file must equal, byte for byte, the report built from the window's form texts.
    QCOMPARE(file_bytes(f.path(QStringLiteral("out.html"))), settings_report(w.w().form_texts()));
}

QTEST_MAIN(TestK40Report)
#include "tst_k40_report.moc"
