// Start-up and shutdown: the single-instance guard in-process and across real program runs
// (the program built from the same start-up code with its dialogs printed), the ways out of
// a normal run, the silent exit on a damaged station file, and the splash.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <memory>

#include "single_instance.h"
#include "start_up.h"
#include "startup_project.h"

namespace {

// A working directory with the shipped station file and a port that does not exist, and a
// private runtime folder so the guard never meets a copy running outside the test.
struct ProgramPlace {
    // The copy's working directory: it holds the station file, torvel.txt, the shown-window log
    // and any trace file.
    QTemporaryDir work;
    // Passed as XDG_RUNTIME_DIR, which is where lock_path expects the guard's lock file.
    QTemporaryDir runtime;
    // The copy's TMPDIR unless start is given another one. This lets
    // guard_holds_whatever_tmpdir_says give two copies different TMPDIRs.
    QTemporaryDir tmp;

    // Returns false on any failed file step, so each test's QVERIFY stops at the setup.
    bool prepare(bool damage_station_file = false)
    {
        const QString station = work.filePath(QStringLiteral("torvel.configuration.K40"));
        if (!QFile::copy(QStringLiteral(K40_SOURCE_DIR "/data/torvel.configuration.K40"), station))
            return false;
        if (damage_station_file) {
            QFile f(station);
            if (!f.open(QIODevice::ReadWrite))
                return false;
            QByteArray text = f.readAll();
            text.replace("146000", "146025");  // breaks the seal, not the syntax
            // The edited text is written back into the emptied file.
            f.resize(0);
            f.write(text);
        }
        QFile port(work.filePath(QStringLiteral("torvel.txt")));
        if (!port.open(QIODevice::WriteOnly))
            return false;
        port.write("[Com_Port_Name]=[/dev/k40-test-no-such-port]\n"
                   "[Com_Port_BaudRate]=[9600]\n");
        return true;
    }

    // The classes of the windows the last copy showed, in order.
    QString shown_log() const { return work.filePath(QStringLiteral("shown.txt")); }
    QStringList shown() const
    {
        QFile log(shown_log());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // An absent log, because the copy showed no window, gives an empty list. SkipEmptyParts
        // drops the empty piece after the last newline.
        return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString lock_path() const
    {
        // Tests poll this file to know when the first copy holds the guard.
        return QDir(runtime.path()).filePath(QString::fromLatin1(SINGLE_INSTANCE_NAME));
    }

    // tmpdir: what TMPDIR says for this copy (the shared one when empty).
    // leave: how the copy leaves once its window is up ("action", "close"), or never.
    // shell: the arguments go through printf in a shell, so "\\377" becomes the byte 0xFF,
    // which no QString argument can carry.
    std::unique_ptr<QProcess> start(const QString &tmpdir = QString(),
                                    const QString &leave = QString(),
                                    const QStringList &arguments = {}, bool shell = false) const
    {
        // Destroying the QProcess ends a copy that is still running, so an early test return
        // leaves no process behind.
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TMPDIR"), tmpdir.isEmpty() ? tmp.path() : tmpdir);
        // The offscreen platform lets the copy make its windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without K40_PROBE_LEAVE the probe never leaves by itself: the copy ends only on its own
        // path (refusal, damaged file) or by stop.
        if (!leave.isEmpty())
            env.insert(QStringLiteral("K40_PROBE_LEAVE"), leave);
        // Every copy started from one place appends to the same log, so later copies add lines
        // after earlier ones.
        env.insert(QStringLiteral("K40_PROBE_SHOWN"), shown_log());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(work.path());
        if (shell) {
            QStringList words;
            for (qsizetype i = 0; i < arguments.size(); ++i)
                words << QStringLiteral("\"$(printf -- \"$%1\")\"").arg(i + 1);
            p->start(QStringLiteral("/bin/sh"),
                     QStringList{QStringLiteral("-c"),
                                 QStringLiteral("exec \"$0\" ") + words.join(QLatin1Char(' ')),
                                 QStringLiteral(K40_PROGRAM)}
                         + arguments);
        } else {
            p->start(QStringLiteral(K40_PROGRAM), arguments);
        }
        return p;
    }
};

void stop(QProcess &p)
{
    // Acts only on a copy still running, and waits at most 5 s for it to end.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

// QtTest runs the slots in declaration order; each _data slot supplies the rows for the slot of
// the same name without the suffix.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void message_text();
    void guard_refuses_second_after_wait();
    void guard_free_again_after_release();
    void guard_in_unwritable_folder_is_no_second_copy();
    void guard_passes_over_unwritable_runtime_folder();
    void second_program_refused_first_unaffected();
    void damaged_station_file_exits_silently();
    void qt_dialogs_speak_the_desktops_language();
    void help_and_version_make_nothing_data();
    void help_and_version_make_nothing();
    void guard_holds_whatever_tmpdir_says();
    void normal_run_ends_with_status_zero_data();
    void normal_run_ends_with_status_zero();
    void trace_argument_data();
    void trace_argument();
    void splash_layout();
    void splash_show_close_and_drag();
};

void TestStartUp::message_text()
{
    QCOMPARE(single_instance_caption(), QStringLiteral("Внимание"));
    // The text is checked whole, because second_program_refused_first_unaffected looks for it
    // verbatim after the bracketed caption.
    QCOMPARE(single_instance_message(),
             QStringLiteral("\n\n\n\n\n\n\n\n\nМожнго запускать на исполнение только одну копию "
                            "программы !\n\n\n\n\n\n\n\n\n"));
    QCOMPARE(QString::fromLatin1(SINGLE_INSTANCE_NAME), QStringLiteral("Programmator K40.loc"));
}

void TestStartUp::guard_refuses_second_after_wait()
{
    QTemporaryDir dir;
    SingleInstanceGuard first(dir.path());
    QVERIFY(first.acquire());
    QCOMPARE(first.path(), dir.filePath(QStringLiteral("Programmator K40.loc")));
    SingleInstanceGuard second(dir.path());
    QElapsedTimer clock;
    clock.start();
    // The bounds 900 and 5000 ms leave room for timer slack on either side of the roughly
    // one-second wait.
    QVERIFY(!second.acquire());
    QVERIFY2(clock.elapsed() >= 900, "the second copy waits about 1000 ms");
    QVERIFY(clock.elapsed() < 5000);
}

void TestStartUp::guard_free_again_after_release()
{
    QTemporaryDir dir;
    {
        SingleInstanceGuard first(dir.path());
        // The guard goes out of scope here, which lets the lock go before next tries.
        QVERIFY(first.acquire());
    }
    SingleInstanceGuard next(dir.path());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(next.acquire());
    // Under 500 ms shows next found the lock free at once rather than waiting it out.
    QVERIFY(clock.elapsed() < 500);
}

// A lock that cannot be made tells nothing of another copy; no wait either.
void TestStartUp::guard_in_unwritable_folder_is_no_second_copy()
{
    SingleInstanceGuard guard(QStringLiteral("/proc"));  // not even root makes files there
    QElapsedTimer clock;
    clock.start();
    // Unusable is a separate result from a refusal, and under 900 ms shows the refused copy's wait
    // did not happen.
    QCOMPARE(guard.try_acquire(), SingleInstanceGuard::Unusable);
    QVERIFY(clock.elapsed() < 900);
}

void TestStartUp::guard_passes_over_unwritable_runtime_folder()
{
    // Root ignores permission bits, so the folder would stay writable and the test would prove
    // nothing.
    if (::geteuid() == 0)
        QSKIP("root writes in any folder");
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstanceGuard guard;
    const SingleInstanceGuard::Result held = guard.try_acquire();
    // The environment and the permissions are restored before any check, so a failing QVERIFY
    // leaves neither changed and QTemporaryDir can still remove the folder.
    qputenv("XDG_RUNTIME_DIR", saved);
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(!guard.path().startsWith(runtime.path()), qPrintable(guard.path()));
    QCOMPARE(held, SingleInstanceGuard::Acquired);
}

void TestStartUp::second_program_refused_first_unaffected()
{
    ProgramPlace place;
    QVERIFY(place.prepare());

    auto first = place.start();
    QVERIFY(first->waitForStarted(5000));
    // Polls up to 10 s, so the second copy starts only once the first holds the guard.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(place.lock_path()), 10000);

    auto second = place.start();
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second->readAllStandardOutput());
    // PrintedDialogs writes a message box as "[caption]text", so the caption in brackets followed
    // by the message is what a refused copy shows.
    QVERIFY2(said.contains(QStringLiteral("[Внимание]") + single_instance_message()),
             qPrintable(said));
    QCOMPARE(first->state(), QProcess::Running);

    // The first copy dies without cleaning up; a copy started right away still runs.
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    // The killed copy left its lock file; the third copy must start in spite of it.
    QVERIFY(QFile::exists(place.lock_path()));  // left behind
    auto third = place.start();
    QVERIFY(third->waitForStarted(5000));
    // 2500 ms is longer than the roughly one-second wait after which a refused copy reports and
    // exits, so a copy still running then was not refused.
    QTest::qWait(2500);
    QCOMPARE(third->state(), QProcess::Running);
    const QString third_said = QString::fromLocal8Bit(third->readAllStandardOutput());
    QVERIFY2(!third_said.contains(QStringLiteral("Внимание")), qPrintable(third_said));
    stop(*third);
}

// No window and no dialog, but a launcher or a script learns that and why it ended.
void TestStartUp::damaged_station_file_exits_silently()
{
    ProgramPlace place;
    QVERIFY(place.prepare(true));
    auto p = place.start();
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(p->readAllStandardOutput(), QByteArray());
    const QString err = QString::fromUtf8(p->readAllStandardError());
    // Exactly one line on standard error, carrying the station file's name and the reason.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(QStringLiteral("torvel.configuration.K40"))
                 && err.contains(QStringLiteral("контрольная сумма")),
             qPrintable(err));
    // The probe logs every window shown, so an empty log means no window appeared at all.
    QCOMPARE(place.shown(), QStringList());  // not even the splash
}

// The file and print dialogs are Qt's own: under a Russian desktop their buttons are Russian.
void TestStartUp::qt_dialogs_speak_the_desktops_language()
{
    QVERIFY(install_qt_translations(QLocale(QLocale::Russian, QLocale::Russia)));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"),
             QStringLiteral("&Имя файла:"));
    // Switching back to the C locale returns the source English texts, so later tests do not see
    // Russian strings.
    install_qt_translations(QLocale::c());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

void TestStartUp::help_and_version_make_nothing_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("says");
    QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("Использование:");
    QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("--trace ФАЙЛ");
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("programmator_k40 1.");
}

// Asked for its usage or version, the program answers and makes no lock, file or window.
void TestStartUp::help_and_version_make_nothing()
{
    QFETCH(QString, argument);
    QFETCH(QString, says);
    ProgramPlace place;
    QVERIFY(place.prepare());
    // Lists everything in work, including the prepared files, so any file the copy made changes
    // the list.
    const auto entries = [&] {
        return QDir(place.work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    };
    const QStringList before = entries();
    auto p = place.start(QString(), QString(), {argument});
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitCode(), 0);
    const QString out = QString::fromUtf8(p->readAllStandardOutput());
    QVERIFY2(out.contains(says), qPrintable(out));
    QCOMPARE(entries(), before);
    QVERIFY(!QFile::exists(place.lock_path()));
}

void TestStartUp::guard_holds_whatever_tmpdir_says()
{
    ProgramPlace place;
    QVERIFY(place.prepare());
    QTemporaryDir other_tmp;
    auto first = place.start();
    QVERIFY(first->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(place.lock_path()), 10000);

    // The second copy gets a different TMPDIR yet shares the runtime folder, and it is still
    // refused.
    auto second = place.start(other_tmp.path());
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second->readAllStandardOutput());
    QVERIFY2(said.contains(QStringLiteral("[Внимание]")), qPrintable(said));
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
}

void TestStartUp::normal_run_ends_with_status_zero_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("menu action Выход") << QStringLiteral("action");
    QTest::newRow("last window closed") << QStringLiteral("close");
}

void TestStartUp::normal_run_ends_with_status_zero()
{
    QFETCH(QString, leave);
    ProgramPlace place;
    QVERIFY(place.prepare());
    auto p = place.start(QString(), leave);
    QVERIFY(p->waitForStarted(5000));
    // 20 s gives the probe's 100 ms timer time to find the window and leave.
    const bool ended = p->waitForFinished(20000);
    // A copy that did not leave is killed before the check fails and returns.
    if (!ended)
        stop(*p);
    QVERIFY(ended);
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    // The splash first, then the log dialog and the window, as ever.
    QCOMPARE(place.shown().mid(0, 3),
             QStringList({"STARTUP_PROJECT", "DBUG_FORM", "PROGRAMMATOR_K40"}));
    // The port and the guard were let go: the next copy starts.
    auto next = place.start(QString(), leave);
    QVERIFY(next->waitForFinished(20000));
    QCOMPARE(next->exitCode(), 0);
    QVERIFY(!QString::fromLocal8Bit(next->readAllStandardOutput())
                 .contains(QStringLiteral("Внимание")));
}

void TestStartUp::trace_argument_data()
{
    QTest::addColumn<QStringList>("arguments");  // "@" stands for the trace file's path
    QTest::addColumn<bool>("traced");
    QTest::addColumn<QString>("output");
    QTest::newRow("--trace FILE") << QStringList{QStringLiteral("--trace"), QStringLiteral("@")}
                                  << true << QString();
    QTest::newRow("--trace=FILE") << QStringList{QStringLiteral("--trace=@")} << true << QString();
    QTest::newRow("no file") << QStringList{QStringLiteral("--trace")} << false
                             << QStringLiteral("Не указан файл трассировки: --trace ФАЙЛ");
    QTest::newRow("folder missing")
        << QStringList{QStringLiteral("--trace"), QStringLiteral("@/no/such/folder")} << false
        << QStringLiteral("Не удалось открыть файл трассировки");
    // Decoded, the name would become another one; no file is made under any name.
    QTest::newRow("name not in the system encoding")
        << QStringList{QStringLiteral("--trace"), QStringLiteral("@\\377")} << false
        << QStringLiteral("не в кодировке имен файлов системы");
}

// The window takes the trace file as k40 does; the file is opened for appending at start.
void TestStartUp::trace_argument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, traced);
    QFETCH(QString, output);
    ProgramPlace place;
    QVERIFY(place.prepare());
    const QString file = place.work.filePath(QStringLiteral("trace.log"));
    // Only the row with the literal backslash escape goes through the shell.
    const bool raw_bytes = arguments.join(QString()).contains(QStringLiteral("\\377"));
    for (QString &a : arguments)
        a.replace(QLatin1Char('@'), file);
    // Every row leaves by the menu action, so each copy is expected to end with status 0.
    auto p = place.start(QString(), QStringLiteral("action"), arguments, raw_bytes);
    const bool ended = p->waitForFinished(20000);
    if (!ended)
        stop(*p);
    QVERIFY(ended);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(QFile::exists(file), traced);
    if (!traced)
        QVERIFY(QDir(place.work.path()).entryList({QStringLiteral("trace.log*")}).isEmpty());
    // The window opens its port at start: a trace that records it is one the port uses.
    if (traced) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QStringLiteral(" -- открытие ")), qPrintable(text));
    }
    const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
    // A row with no expected output requires that nothing about tracing is printed; any other row
    // requires its own message.
    QVERIFY2(output.isEmpty() ? !out.contains(QStringLiteral("трассировки")) : out.contains(output),
             qPrintable(out));
}

void TestStartUp::splash_layout()
{
    STARTUP_PROJECT splash;
    QVERIFY(!splash.isVisible());
    const QImage logo(QStringLiteral(":/startup_project/logo.png"));
    QVERIFY(!logo.isNull());
    QCOMPARE(splash.size(), logo.size());
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen: a 1024x768 desktop and a 400x300 logo give (312, 234).
    QCOMPARE(splash.pos(),
             QPoint((desktop.width() - logo.width()) / 2, (desktop.height() - logo.height()) / 2));
    // The label spans the logo's width less 10 px on each side, at y 277, 20 px tall.
    QCOMPARE(splash.label()->geometry(), QRect(10, 277, logo.width() - 20, 20));
    QCOMPARE(splash.label()->text(), QStringLiteral("<b>Ждите ...</b>"));
    QCOMPARE(splash.windowTitle(), QStringLiteral("Запуск программы"));
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
    QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(splash.hasMouseTracking());
    // The veil pales the logo: every pixel moves towards white.
    const QColor before = logo.pixelColor(5, 150);
    const QColor after = splash.image().pixelColor(5, 150);
    QVERIFY(after.lightness() >= before.lightness());
    // A veiled image that still equals the logo in the same format would mean the veil changed
    // nothing.
    QVERIFY(splash.image() != logo.convertToFormat(splash.image().format()));
}

void TestStartUp::splash_show_close_and_drag()
{
    STARTUP_PROJECT splash;
    splash.Show(QStringLiteral("Запуск программы: Ждите ..."));
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.text(), QStringLiteral("Запуск программы: Ждите ..."));
    // Show puts the text in bold on the label, while text() returns it unchanged.
    QCOMPARE(splash.label()->text(), QStringLiteral("<b>Запуск программы: Ждите ...</b>"));

    const QPoint start = splash.frameGeometry().topLeft();
    const QPoint grip = start + QPoint(40, 30);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 30), QPointF(grip), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&splash, &press);
    const QPoint to = grip + QPoint(25, -10);
    QMouseEvent move(QEvent::MouseMove, QPointF(65, 20), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&splash, &move);
    QCOMPARE(splash.cursor().shape(), Qt::ClosedHandCursor);
    // A move of (25, -10) from the press point moves the window by the same offset.
    QCOMPARE(splash.frameGeometry().topLeft(), start + QPoint(25, -10));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(65, 20), QPointF(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&splash, &release);
    // The closed hand is shown only while the button is held; release brings back the arrow.
    QCOMPARE(splash.cursor().shape(), Qt::ArrowCursor);

    splash.Close();
    QVERIFY(!splash.isVisible());
}

// Creates the application object the widget tests need and runs every slot of TestStartUp.
QTEST_MAIN(TestStartUp)
#include "tst_start_up.moc"
