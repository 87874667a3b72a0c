// Many short seeded runs of read, edit, program and read-back through the real window
// against a simulated radio that drops, spoils and withholds its replies. Whatever
// happens, a run must end, and it may end with the success text only when the radio
// really holds what the form encodes. The many runs go to the radio model in memory, where
// they take no line time; a few go over a pseudo-terminal at the line's own pace, bare and
// through USB adapter models.
//
// K40_FAULT_RUNS widens the runs in memory and K40_FAULT_SEED repeats or varies them;
// K40_FAULT_VERBOSE prints every run.

#include <QtTest>

#include <limits>

#include "image_difference.h"
#include "memory_window.h"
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

// Runs in memory take a tenth of a second or so: more of them than the line could afford.
constexpr int DEFAULT_RUNS = 60;
constexpr qint64 DEFAULT_LIMIT_MS = 480000;
constexpr qint64 RUN_ALLOWANCE_MS = 30000;  // a run takes 5 to 20 s on the line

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
void edit_form(PROGRAMMATOR_K40 &w, std::mt19937 &rng)
{
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        const int row = int(rng() % FORM_ROWS);
        const int column = w.table_columns() == 4 ? int(rng() % 2) : 0;
        const int khz = 146000 + 25 * int(rng() % ((174000 - 146000) / 25 + 1));
        w.cell_item(row, column)->setText(QString::number(khz));
    }
    if (rng() % 2)
        w.ed_ur_gromk->setText(QString::number(18 + int(rng() % 9)));
    if (rng() % 3 == 0)
        w.ed_n_rab_kanala->setText(QString::number(1 + int(rng() % 8)));
}

// What the checks below ask of the radio, on the real line or in memory.
bool vanished(WindowFixture &f) { return f.radio->vanished(); }
QByteArray radio_image(WindowFixture &f) { return f.radio->image(); }
int commits(WindowFixture &f) { return f.radio->commits(); }
void faults_off(WindowFixture &f) { f.radio->set_faults(SimFaults()); }
QByteArray encoded_form(WindowFixture &f) { return f.encoded_form(); }

bool vanished(MemoryWindow &f)
{
    std::lock_guard<std::mutex> lock(f.radio->mutex);
    return f.radio->lost;
}
QByteArray radio_image(MemoryWindow &f)
{
    std::lock_guard<std::mutex> lock(f.radio->mutex);
    return f.radio->model.image();
}
int commits(MemoryWindow &f)
{
    std::lock_guard<std::mutex> lock(f.radio->mutex);
    return f.radio->model.commits();
}
void faults_off(MemoryWindow &f)
{
    std::lock_guard<std::mutex> lock(f.radio->mutex);
    f.radio->model.set_faults(SimFaults());
}
QByteArray encoded_form(MemoryWindow &f) { return encoded_over(f.w(), radio_image(f)); }

}  // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT
private slots:
    void seeded_runs_data();
    void seeded_runs();

private:
    template <class Fixture, class Make>
    void run_seeded(int runs, int first, int adapter, Make make);
};

// Through a USB serial adapter every answer comes late and long ones in bursts; one run
// each, so the suite stays short, and a few on the bare line beside them. The lost commit
// is tried in memory and on the bare line, where it costs its 15 s wait.
constexpr int ADAPTER_RUNS = 1;
constexpr int LINE_RUNS = 3;

void TestFaultInjection::seeded_runs_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("memory");  // the radio model in memory, else a pseudo-terminal
    QTest::addColumn<int>("adapter");  // the adapter's latency timer, ms; 0 a bare line
    QTest::addColumn<int>("start");    // the radio's start delay, ms
    QTest::newRow("in memory") << env_int("K40_FAULT_RUNS", DEFAULT_RUNS) << true << 0 << 0;
    QTest::newRow("bare line") << LINE_RUNS << false << 0 << 0;
    QTest::newRow("adapter 16 ms, radio 9 ms") << ADAPTER_RUNS << false << 16 << 9;
    QTest::newRow("adapter 32 ms, radio 8 ms") << ADAPTER_RUNS << false << 32 << 8;
    QTest::newRow("Bluetooth 64 ms") << ADAPTER_RUNS << false << 64 << 0;
}

void TestFaultInjection::seeded_runs()
{
    QFETCH(int, runs);
    QFETCH(bool, memory);
    QFETCH(int, adapter);
    QFETCH(int, start);
    if (memory)
        run_seeded<MemoryWindow>(runs, 0, 0, [](const RunPlan &plan) {
            return std::make_unique<MemoryWindow>(uint8_t(plan.sost), plan.faults);
        });
    else
        // Seeds of their own, apart from the runs in memory.
        run_seeded<WindowFixture>(runs, adapter == 0 ? 1000 : 0, adapter,
                                  [adapter, start](const RunPlan &plan) {
                                      return std::make_unique<WindowFixture>(
                                          sample_image(), plan.sost, plan.faults, 19200, adapter,
                                          start);
                                  });
}

template <class Fixture, class Make>
void TestFaultInjection::run_seeded(int runs, int first, int adapter, Make make)
{
    constexpr bool on_line = std::is_same_v<Fixture, WindowFixture>;
    const uint32_t base_seed = uint32_t(env_int("K40_FAULT_SEED", 4040) + adapter + first);
    const bool verbose = qEnvironmentVariableIsSet("K40_FAULT_VERBOSE");
    std::mt19937 rng(base_seed);
    int ok_runs = 0, failed_runs = 0, gone = 0, unread = 0;
    QElapsedTimer total;
    total.start();

    for (int run = first; run < first + runs; ++run) {
        const RunPlan plan = plan_run(rng, run - first, adapter == 0);
        const QString context = QStringLiteral("run %1: %2").arg(run).arg(describe(plan));
        QElapsedTimer one_run;
        one_run.start();
        const std::unique_ptr<Fixture> made = make(plan);
        Fixture &f = *made;

        // A technician reads again when the first read does not take.
        for (int i = 0; i < 3 && !f.w().flag_conf_read && !vanished(f); ++i)
            f.w().run_operation(2004);
        if (f.w().flag_conf_read)
            edit_form(f.w(), rng);
        else
            ++unread;

        f.w().run_operation(2003);
        const QStringList m = strip_messages(f.w());
        QVERIFY2(!m.isEmpty(), qPrintable(context));
        const bool ok = m.last() == u(OK);
        QVERIFY2(ok || m.last() == u(FAILED),
                 qPrintable(context + QStringLiteral(": ") + m.last()));
        QVERIFY2(ok || !m.contains(u(OK)), qPrintable(context));
        const QByteArray expected = encoded_form(f);
        if (ok) {
            QVERIFY2(f.w().flag_conf_read, qPrintable(context));
            QVERIFY2(radio_image(f) == expected,
                     qPrintable(context + QStringLiteral(": ")
                                + image_difference(radio_image(f), expected)));
        }
        // One lost commit is retried, not given up on.
        if (plan.once_missed_commit)
            QVERIFY2(ok && commits(f) > 0, qPrintable(context));
        ok ? ++ok_runs : ++failed_runs;
        if (verbose)
            qInfo("%s: %s in %.1f s; %s", qPrintable(context), ok ? "OK" : "failed",
                  one_run.nsecsElapsed() / 1e9, qPrintable(m.mid(m.size() - 3).join('|')));

        // The radio drops the line a moment after the request that ends it.
        if (on_line && plan.faults.vanish_at >= 0)
            QThread::msleep(100);
        if (vanished(f)) {
            ++gone;
            continue;
        }
        // Faults off: the radio still answers, and shows what was programmed.
        faults_off(f);
        const QByteArray held = radio_image(f);
        // Replies a faulty exchange left on the line may still spoil one read; a technician
        // reads again.
        if (on_line)
            QThread::msleep(300);
        const auto last = [&f] {
            const QStringList said = strip_messages(f.w());
            return said.isEmpty() ? QString() : said.last();
        };
        for (int i = 0; i < 3 && !last().startsWith(u(READ_PREFIX)); ++i)
            f.w().run_operation(2004);
        QVERIFY2(last().startsWith(u(READ_PREFIX)),
                 qPrintable(context + QStringLiteral(": read-back: ") + last()));
        QCOMPARE(radio_image(f), held);
        if (ok)
            QVERIFY2(encoded_form(f) == expected, qPrintable(context));
    }

    qInfo("fault injection, %s, adapter %d ms: %d runs, %d OK, %d failed (%d vanished, %d "
          "never read), %.1f s",
          on_line ? "line" : "memory", adapter, runs, ok_runs, failed_runs, gone, unread,
          total.nsecsElapsed() / 1e9);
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
