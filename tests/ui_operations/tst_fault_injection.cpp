// Many short seeded runs of read, edit, program and read-back through the real window
// against a simulated radio that drops, spoils and withholds its replies. Whatever
// happens, a run must end, and it may end with the success text only when the radio
// really holds what the form encodes.
//
// K40_FAULT_RUNS and K40_FAULT_SEED repeat or widen a run from the command line;
// K40_FAULT_VERBOSE prints every run.

#include <QtTest>

#include <limits>

#include "image_difference.h"
#include "operations_fixture.h"
#include "param_editors.h"
#include "radio_protocol.h"

#include <QElapsedTimer>

#include <random>

namespace {

const char *const OK = "Запрограммировали - OK!";
const char *const FAILED = "Ошибка программирования";
const char *const READ_PREFIX = "Параметры считаны";

QString u(const char *s) { return QString::fromUtf8(s); }

int env_int(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

constexpr int DEFAULT_RUNS = 22;
constexpr qint64 DEFAULT_LIMIT_MS = 480000;
constexpr qint64 RUN_ALLOWANCE_MS = 30000;  // a run takes 5 to 20 s

// Replies whose loss costs the programmer its 15 s commit wait; kept out of the common
// faults and tried once in a dedicated run.
constexpr unsigned NOT_COMMIT = SIM_REPLY_ALL & ~SIM_REPLY_COMMIT;

struct RunPlan {
    uint32_t seed = 0;
    SimFaults faults;
    int sost = 0;
    bool once_missed_commit = false;
};

RunPlan plan_run(std::mt19937 &rng, int run, bool missed_commit_run)
{
    RunPlan p;
    p.seed = rng();
    p.faults.seed = p.seed;
    // One run loses one commit and nothing else: the radio's slowest fault, 15 s of the
    // programmer's waiting, then the batch again.
    if (run == 1 && missed_commit_run) {
        p.faults.miss_commit = FaultRule::times(0, 1);
        p.once_missed_commit = true;
        return p;
    }
    std::uniform_real_distribution<double> rate(0.0, 0.08);
    const auto maybe = [&](double spread) { return (rng() % 2) ? rate(rng) * spread : 0.0; };
    p.faults.silent = FaultRule::chance(maybe(1)).only(NOT_COMMIT);
    p.faults.short_garbage = FaultRule::chance(maybe(1)).only(NOT_COMMIT);
    p.faults.drop_byte = FaultRule::chance(maybe(1)).only(NOT_COMMIT);
    // A spoiled commit reply still arrives whole, so it costs no long wait.
    p.faults.corrupt_byte = FaultRule::chance(maybe(1));
    p.faults.garbage = FaultRule::chance(maybe(0.5));
    p.faults.dump_differs = FaultRule::chance(maybe(2.5));
    p.faults.wrong_echo = FaultRule::chance(maybe(2.5));
    p.faults.ignore_mode = FaultRule::chance(maybe(2.5));
    p.faults.bad_state_frame = FaultRule::chance(maybe(1));
    if (rng() % 6 == 0)
        p.faults.vanish_at = int(rng() % 40);
    static const int sosts[] = {0, 0, RADIO_SOST_TRANSMITTING, RADIO_SOST_TONE_CALL};
    p.sost = sosts[rng() % 4];
    return p;
}

QString describe(const RunPlan &p)
{
    const SimFaults &f = p.faults;
    return QStringLiteral("seed %1 sost %2 silent %3 short %4 drop %5 corrupt %6 garbage %7 "
                          "dump %8 echo %9 mode %10 frame %11 vanish %12 miss-commit %13")
        .arg(p.seed)
        .arg(p.sost)
        .arg(f.silent.rate)
        .arg(f.short_garbage.rate)
        .arg(f.drop_byte.rate)
        .arg(f.corrupt_byte.rate)
        .arg(f.garbage.rate)
        .arg(f.dump_differs.rate)
        .arg(f.wrong_echo.rate)
        .arg(f.ignore_mode.rate)
        .arg(f.bad_state_frame.rate)
        .arg(f.vanish_at)
        .arg(p.once_missed_commit);
}

// A few valid edits: band 1 frequencies on the 25 kHz grid, a volume, a working channel.
void edit_form(WindowFixture &f, std::mt19937 &rng)
{
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        const int row = int(rng() % FORM_ROWS);
        const int column = f.w().table_columns() == 4 ? int(rng() % 2) : 0;
        const int khz = 146000 + 25 * int(rng() % ((174000 - 146000) / 25 + 1));
        f.w().cell_item(row, column)->setText(QString::number(khz));
    }
    if (rng() % 2)
        f.w().ed_ur_gromk->setText(QString::number(18 + int(rng() % 9)));
    if (rng() % 3 == 0)
        f.w().ed_n_rab_kanala->setText(QString::number(1 + int(rng() % 8)));
}

}  // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT
private slots:
    void seeded_runs_data();
    void seeded_runs();
};

// Through a USB serial adapter every answer comes late and long ones in bursts; one run
// each, so the suite stays short. The lost commit's 15 s run is the bare line's.
constexpr int ADAPTER_RUNS = 1;
// The bare line's runs come in halves that CTest can run side by side; each half seeds its
// own generator, so together they try as many plans as one long row would, and each is
// long enough for the checks below that faults bit and runs still succeeded.
constexpr int BARE_PARTS = 2;

void TestFaultInjection::seeded_runs_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("first");    // the number of the part's first run
    QTest::addColumn<int>("adapter");  // the adapter's latency timer, ms; 0 a bare line
    QTest::addColumn<int>("start");    // the radio's start delay, ms
    const int bare_runs = env_int("K40_FAULT_RUNS", DEFAULT_RUNS);
    for (int part = 0, first = 0; part < BARE_PARTS; ++part) {
        const int runs = bare_runs / BARE_PARTS + (part < bare_runs % BARE_PARTS ? 1 : 0);
        QTest::addRow("bare line, part %d of %d", part + 1, BARE_PARTS)
            << runs << first << 0 << 0;
        first += runs;
    }
    QTest::newRow("adapter 16 ms, radio 9 ms") << ADAPTER_RUNS << 0 << 16 << 9;
    QTest::newRow("adapter 32 ms, radio 8 ms") << ADAPTER_RUNS << 0 << 32 << 8;
    QTest::newRow("Bluetooth 64 ms") << ADAPTER_RUNS << 0 << 64 << 0;
}

void TestFaultInjection::seeded_runs()
{
    QFETCH(int, runs);
    QFETCH(int, first);
    QFETCH(int, adapter);
    QFETCH(int, start);
    const uint32_t base_seed = uint32_t(env_int("K40_FAULT_SEED", 4040) + adapter + first);
    const bool verbose = qEnvironmentVariableIsSet("K40_FAULT_VERBOSE");
    std::mt19937 rng(base_seed);
    int ok_runs = 0, failed_runs = 0, vanished = 0, unread = 0;
    QElapsedTimer total;
    total.start();

    for (int run = first; run < first + runs; ++run) {
        const RunPlan plan = plan_run(rng, run, adapter == 0);
        const QString context = QStringLiteral("run %1: %2").arg(run).arg(describe(plan));
        QElapsedTimer one_run;
        one_run.start();
        WindowFixture f(sample_image(), plan.sost, plan.faults, 19200, adapter, start);

        // A technician reads again when the first read does not take.
        for (int i = 0; i < 3 && !f.w().flag_conf_read && !f.radio->vanished(); ++i)
            f.w().run_operation(2004);
        if (f.w().flag_conf_read)
            edit_form(f, rng);
        else
            ++unread;

        f.w().run_operation(2003);
        const QStringList m = f.messages();
        QVERIFY2(!m.isEmpty(), qPrintable(context));
        const bool ok = m.last() == u(OK);
        QVERIFY2(ok || m.last() == u(FAILED),
                 qPrintable(context + QStringLiteral(": ") + m.last()));
        QVERIFY2(ok || !m.contains(u(OK)), qPrintable(context));
        const QByteArray expected = f.encoded_form();
        if (ok) {
            QVERIFY2(f.w().flag_conf_read, qPrintable(context));
            QVERIFY2(f.radio->image() == expected,
                     qPrintable(context + QStringLiteral(": ")
                                + image_difference(f.radio->image(), expected)));
        }
        // One lost commit is retried, not given up on.
        if (plan.once_missed_commit)
            QVERIFY2(ok && f.radio->commits() > 0, qPrintable(context));
        ok ? ++ok_runs : ++failed_runs;
        if (verbose)
            qInfo("%s: %s in %.1f s; %s", qPrintable(context), ok ? "OK" : "failed",
                  one_run.nsecsElapsed() / 1e9, qPrintable(m.mid(m.size() - 3).join('|')));

        // The radio drops the line a moment after the request that ends it.
        if (plan.faults.vanish_at >= 0)
            QThread::msleep(100);
        if (f.radio->vanished()) {
            ++vanished;
            continue;
        }
        // Faults off: the radio still answers, and shows what was programmed.
        f.radio->set_faults(SimFaults());
        const QByteArray held = f.radio->image();
        // Replies a faulty exchange left on the line may still spoil one read; a technician
        // reads again.
        QThread::msleep(300);
        for (int i = 0; i < 3 && !f.last_message().startsWith(u(READ_PREFIX)); ++i)
            f.w().run_operation(2004);
        QVERIFY2(f.last_message().startsWith(u(READ_PREFIX)),
                 qPrintable(context + QStringLiteral(": read-back: ") + f.last_message()));
        QCOMPARE(f.radio->image(), held);
        if (ok)
            QVERIFY2(f.encoded_form() == expected, qPrintable(context));
    }

    qInfo("fault injection, adapter %d ms: %d runs, %d OK, %d failed (%d vanished, %d never "
          "read), %.1f s",
          adapter, runs, ok_runs, failed_runs, vanished, unread, total.nsecsElapsed() / 1e9);
    // Without enough successes the invariant would hold vacuously.
    QVERIFY2(ok_runs >= qMin(3, runs / 4), "too few runs programmed the radio");
    QVERIFY2(failed_runs > 0 || runs < 10, "no run failed: the faults did not bite");
}

int main(int argc, char *argv[])
{
    // A run that hangs fails here, long before CTest's own limit; a longer soak from the
    // command line gets more time for every run it adds.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        const qint64 extra_runs = qMax(env_int("K40_FAULT_RUNS", DEFAULT_RUNS) - DEFAULT_RUNS, 0);
        // Qt reads the limit as an int: past that, a limit of about 24 days.
        const qint64 limit_ms = qMin<qint64>(DEFAULT_LIMIT_MS + extra_runs * RUN_ALLOWANCE_MS,
                                             std::numeric_limits<int>::max());
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(limit_ms));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFaultInjection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fault_injection.moc"
