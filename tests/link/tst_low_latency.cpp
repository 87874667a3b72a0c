// The adapter's low-latency flag: switched on for the port's use and left as it was found.

#include "serial_device.h"

#include <QtTest>

namespace {

// A driver's flag: whether it has the request at all, whether it takes a change, and the
// flag itself.
struct FakeDriver {
    // When has_request is false, the read lambda reports failure and the write lambda refuses, as
    // for a driver that does not know the request at all.
    bool has_request = true;
    // When takes_change is false, only the write refuses: the flag can still be read, so the
    // "change refused" row gets past the read.
    bool takes_change = true;
    bool on = false;
    // Counts only successful writes, so the test can tell that nothing was written when the flag
    // was already on, was refused or could not be read.
    int changes = 0;

    // Both lambdas capture this, so the returned LowLatencyFlag must not outlive the driver. The
    // read stores on into value and returns has_request; the write stores and counts only when
    // both switches allow it.
    LowLatencyFlag flag()
    {
        return {[this](bool &value) {
                    value = on;
                    return has_request;
                },
                [this](bool value) {
                    if (!has_request || !takes_change)
                        return false;
                    on = value;
                    ++changes;
                    return true;
                }};
    }
};

}  // namespace

class TestLowLatency : public QObject {
    Q_OBJECT
private slots:
    void left_as_found_data();
    void left_as_found();
};

void TestLowLatency::left_as_found_data()
{
    QTest::addColumn<bool>("has_request");
    QTest::addColumn<bool>("takes_change");
    QTest::addColumn<bool>("on_before");
    QTest::addColumn<bool>("on_while_open");
    QTest::addColumn<QString>("note");
    QTest::newRow("off: on while open, off again")
        << true << true << false << true << QStringLiteral("режим низкой задержки включен");
    QTest::newRow("already on: stays on") << true << true << true << true
                                          << QStringLiteral("режим низкой задержки уже включен");
    QTest::newRow("change refused") << true << false << false << false
                                    << QStringLiteral("режим низкой задержки не включен");
    QTest::newRow("no such request (a pseudo-terminal)")
        << false << true << false << false
        << QStringLiteral("режим низкой задержки драйвером не поддерживается");
}

void TestLowLatency::left_as_found()
{
    QFETCH(bool, has_request);
    QFETCH(bool, takes_change);
    QFETCH(bool, on_before);
    QFETCH(bool, on_while_open);
    QFETCH(QString, note);
    // Aggregate initialisation fills has_request, takes_change and on in that order and leaves
    // changes at 0.
    FakeDriver driver{has_request, takes_change, on_before};
    bool switched_on = false;
    // Only the start of the returned message is compared, and note is also the failure text.
    QVERIFY2(request_low_latency(driver.flag(), switched_on).startsWith(note),
             qPrintable(note));
    QCOMPARE(driver.on, on_while_open);
    // True only when this call turned the flag on itself. For the "already on" row this is true &&
    // !true = false, so release_low_latency is not called and the flag stays on.
    QCOMPARE(switched_on, on_while_open && !on_before);
    if (switched_on)
        release_low_latency(driver.flag());
    QCOMPARE(driver.on, on_before);
    // One write to switch on and one to switch back off; the rows that never switched write
    // nothing.
    QCOMPARE(driver.changes, switched_on ? 2 : 0);
}

QTEST_APPLESS_MAIN(TestLowLatency)
#include "tst_low_latency.moc"
