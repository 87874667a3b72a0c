// The window killed while it programs a radio, as by a power cut: its journal names the run
// and the state to put back, the next window says so, and k40 recover puts it back.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "k40.h"
#include "k40_fixture.h"

namespace {

constexpr uint8_t BUSY = 0x30;  // transmitting, tone call running

// The window's probe in the fixture's folder; `leave` says what it does once it is up.
std::unique_ptr<QProcess> start_window(const K40Fixture &f, const QTemporaryDir &runtime,
                                       const QString &leave)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("K40_PROBE_LEAVE"), leave);
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(f.dir.path());
    p->start(QStringLiteral(K40_PROGRAM), QStringList());
    return p;
}

}  // namespace

class TestWindowCrash : public QObject {
    Q_OBJECT
private slots:
    void killed_while_writing_leaves_a_way_back();
};

void TestWindowCrash::killed_while_writing_leaves_a_way_back()
{
    K40Fixture f;
    SimRadioConfig config;
    config.image = shipped_sample();
    config.sost = BUSY;
    config.commit_delay_ms = 3000;
    QVERIFY(f.start_radio(config));
    QTemporaryDir runtime;

    const auto window = start_window(f, runtime, QStringLiteral("program"));
    QVERIFY(window->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!f.radio->write_packets().empty(), 90000);
    window->kill();
    QVERIFY(window->waitForFinished(5000));
    QVERIFY(f.radio->state().sost != BUSY);  // left off the air

    const K40Result listed = f.run({QStringLiteral("journal"), QStringLiteral("--json")});
    const QJsonObject newest =
        QJsonDocument::fromJson(listed.out.toUtf8())[QStringLiteral("runs")][0].toObject();
    QCOMPARE(newest[QStringLiteral("finished")].toBool(true), false);
    QCOMPARE(newest[QStringLiteral("program")].toString(), QStringLiteral("окно"));
    QCOMPARE(newest[QStringLiteral("state_before")][QStringLiteral("transmitting")].toBool(), true);
    QCOMPARE(newest[QStringLiteral("state_before")][QStringLiteral("tone_call")].toBool(), true);
    QVERIFY(!newest[QStringLiteral("backup")].toString().isEmpty());

    // The next window names the run at start-up.
    const auto next = start_window(f, runtime, QStringLiteral("reason"));
    QVERIFY(next->waitForFinished(60000));
    const QString said = QString::fromUtf8(next->readAllStandardOutput());
    QVERIFY2(said.contains(QStringLiteral("REASON: ")) && said.contains(QStringLiteral("не завершен")),
             qPrintable(said));

    const K40Result back = f.run_radio({QStringLiteral("recover")});
    QVERIFY2(back.status == K40_OK, qPrintable(back.err));
    QCOMPARE(int(f.radio->state().sost), int(BUSY));
}

QTEST_GUILESS_MAIN(TestWindowCrash)
#include "tst_window_crash.moc"
