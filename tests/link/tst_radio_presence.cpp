// Whether a radio is on the cable, over a pseudo-terminal with the simulated radio: the
// waits the series makes between radios.

#include "link_fixture.h"
#include "radio_presence.h"

#include <QTemporaryFile>
#include <QtTest>

#include <thread>

namespace {

SimRadioConfig radio_config()
{
    SimRadioConfig config;
    config.image = test_image();
    config.baud = 57600;
    return config;
}

// Sets `flag` after `ms` on a thread of its own, as Ctrl-C would.
struct LateStop {
    std::atomic<bool> flag{false};
    std::thread thread;
    explicit LateStop(int ms)
        : thread([this, ms] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              flag = true;
          })
    {
    }
    ~LateStop() { thread.join(); }
};

}  // namespace

class TestRadioPresence : public QObject {
    Q_OBJECT
    TestSleeper sleeper_;
    ComServiceScope service_{sleeper_};

private slots:
    void radio_comes_and_goes();
    void stop_ends_each_wait_data();
    void stop_ends_each_wait();
    void port_that_does_not_open_says_why_once();
};

void TestRadioPresence::radio_comes_and_goes()
{
    SimulatedRadio radio(radio_config());
    QVERIFY(radio.start());
    radio.detach();
    RadioPort port{radio.device_name().toLocal8Bit(), 57600};
    QStringList refused;
    const auto note = [&](const QString &why) { refused << why; };

    // Nothing answers yet: the wait opens the port and keeps polling it.
    LateStop early(700);
    QVERIFY(!wait_for_radio(port, early.flag, note));
    QVERIFY(port.handle >= 0);
    QVERIFY(!radio_answers(port.handle));

    radio.attach(radio_config());
    const std::atomic<bool> never{false};
    QVERIFY(wait_for_radio(port, never, note));
    QVERIFY(radio_answers(port.handle));
    const int kept = port.handle;

    radio.detach();
    QVERIFY(wait_until_gone(port, never));
    // The device is still there: the next radio is polled on the same open port.
    QCOMPARE(port.handle, kept);
    QVERIFY(refused.isEmpty());
    com_close(port.handle);
    radio.stop();
}

void TestRadioPresence::stop_ends_each_wait_data()
{
    QTest::addColumn<bool>("for_radio");
    QTest::newRow("waiting for a radio") << true;
    QTest::newRow("waiting for it to go") << false;
}

void TestRadioPresence::stop_ends_each_wait()
{
    QFETCH(bool, for_radio);
    SimulatedRadio radio(radio_config());
    QVERIFY(radio.start());
    if (for_radio)
        radio.detach();
    RadioPort port{radio.device_name().toLocal8Bit(), 57600};
    port.handle = com_open(port.device.constData(), port.baud);
    QVERIFY(port.handle >= 0);
    const std::atomic<bool> stopped{true};
    QVERIFY(for_radio ? !wait_for_radio(port, stopped, {}) : !wait_until_gone(port, stopped));
    QVERIFY(port.handle >= 0);
    com_close(port.handle);
    radio.stop();
}

void TestRadioPresence::port_that_does_not_open_says_why_once()
{
    // A device that is there and will not open as a serial port.
    QTemporaryFile not_a_port;
    QVERIFY(not_a_port.open());
    RadioPort port{not_a_port.fileName().toLocal8Bit(), 57600};
    QStringList refused;
    LateStop later(1300);
    QVERIFY(!wait_for_radio(port, later.flag, [&](const QString &why) { refused << why; }));
    QCOMPARE(refused.size(), 1);
    QVERIFY(!refused.first().isEmpty());
    QCOMPARE(port.handle, -1);
}

QTEST_GUILESS_MAIN(TestRadioPresence)
#include "tst_radio_presence.moc"
