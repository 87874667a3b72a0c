// The serial port as k40 meets it: the survey of the machine's ports, USB adapters and their
// stable names, the reason a port does not open, and the trace of the line.

#include <QSerialPort>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "k40.h"
#include "k40_fixture.h"
#include "port_survey.h"

namespace {

const QString OK = QStringLiteral("Запрограммировали - OK!");

// Why the programmer cannot open the port.
enum PortTrouble {
    NoDevice,
    HeldByAnother,
    NoPermission,
    PlainFile,
    Folder,
    NotATerminal,
    OwnerOnly,   // root's device, its group may not use it
    GroupMayUse  // a group that may read and write it
};

}  // namespace

Q_DECLARE_METATYPE(PortTrouble)

class TestK40Port : public QObject {
    Q_OBJECT
private slots:
    void ports_lists_the_survey();
    void read_and_program_through_an_adapter_data();
    void read_and_program_through_an_adapter();
    void stable_device_name_data();
    void stable_device_name();
    void port_failures_say_why_data();
    void port_failures_say_why();
    void trace_records_frames_and_line_events();
};

// The machine's own ports: whatever they are, k40 prints the survey's line for each, in
// order, on standard output, and says so when there is none.
void TestK40Port::ports_lists_the_survey()
{
    K40Fixture f;
    const K40Result r = f.run({QStringLiteral("ports")});
    QCOMPARE(r.status, int(K40_OK));
    const PortSurvey survey = survey_ports();
    QStringList expected;
    for (const SurveyedPort &p : survey.ports)
        expected << port_line(p);
    QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    QCOMPARE(r.err.contains(QStringLiteral("Последовательные порты не найдены.")),
             survey.ports.empty());
    // A script gets every port as an object.
    const K40Result j = f.run({QStringLiteral("ports"), QStringLiteral("--json")});
    QCOMPARE(j.status, int(K40_OK));
    const QJsonArray listed = j.json()[QStringLiteral("ports")].toArray();
    QCOMPARE(listed.size(), qsizetype(survey.ports.size()));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QJsonObject port = listed[i].toObject();
        const SurveyedPort &p = survey.ports[size_t(i)];
        QCOMPARE(port[QStringLiteral("device")].toString(), p.device);
        // No latency timer is null, not a number a script would take for one.
        QCOMPARE(port[QStringLiteral("latency_ms")].isNull(), p.latency_ms < 0);
    }

    // On a terminal the columns are named first; the lines a script reads stay as they are.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    QProcess p;
    p.setWorkingDirectory(f.dir.path());
    p.setStandardOutputFile(QString::fromLocal8Bit(::ptsname(master)));
    p.start(QStringLiteral(K40_CLI), {QStringLiteral("ports")});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), int(K40_OK));
    QByteArray shown;
    char buffer[4096];
    ssize_t n;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
        shown += QByteArray(buffer, int(n));
    ::close(master);
    const QStringList lines =
        QString::fromUtf8(shown).remove(QLatin1Char('\r')).split('\n', Qt::SkipEmptyParts);
    if (survey.ports.empty()) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines.value(0), QStringLiteral("устройство\tпостоянное имя\tадаптер\t"
                                                "таймер задержки\tдоступ"));
        QCOMPARE(lines.mid(1), expected);
    }
}

void TestK40Port::read_and_program_through_an_adapter_data()
{
    QTest::addColumn<int>("adapter");  // the adapter's latency timer, ms
    QTest::addColumn<int>("start");    // the radio's start delay, ms
    QTest::newRow("16 ms, radio 9 ms") << 16 << 9;
    QTest::newRow("32 ms, radio 8 ms") << 32 << 8;
    QTest::newRow("Bluetooth 64 ms, radio 10 ms") << 64 << 10;
}

// The cables technicians use hold short answers back. run(), not run_radio(): a retry on no
// answer would hide exactly this failure.
void TestK40Port::read_and_program_through_an_adapter()
{
    QFETCH(int, adapter);
    QFETCH(int, start);
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample(), SimFaults(), adapter, start));
    const K40Result r = f.run(
        {QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("radio.eep")});
    QVERIFY2(r.status == K40_OK, qPrintable(r.err));
    QCOMPARE(file_bytes(f.path(QStringLiteral("radio.eep"))), shipped_sample());

    const QByteArray known = known_image(station_of(f));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), known));
    const K40Result p = f.run({QStringLiteral("program"), QStringLiteral("known.eep")});
    QVERIFY2(p.status == K40_OK && p.err.contains(OK), qPrintable(p.err));
    QCOMPARE(f.radio_image(), with_byte(known, ADDR_N_RAB_KANALA, uint8_t(shipped_sample()[60])));
    QCOMPARE(int(f.radio->state().nk), 7);
}

void TestK40Port::stable_device_name_data()
{
    QTest::addColumn<bool>("option");  // named by --port, torvel.txt naming another port
    QTest::newRow("in torvel.txt") << false;
    QTest::newRow("--port") << true;
}

// A technician names the cable by its link under /dev/serial/by-id/, far longer than the
// 31 characters the port name once had.
void TestK40Port::stable_device_name()
{
    QFETCH(bool, option);
    K40Fixture f;
    const QString link = f.path(QStringLiteral(
        "serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0"));
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFileInfo(link).fileName().size() > 60);
    QVERIFY(f.start_radio(shipped_sample(), SimFaults(), 0, 0, link));
    QStringList arguments{QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("r.eep")};
    if (option) {
        QVERIFY(put_file(f.path(QStringLiteral("torvel.txt")),
                         "[Com_Port_Name]= [/dev/ttyK40none]\n[Com_Port_BaudRate]= [9600]\n"));
        arguments << QStringLiteral("--port") << link;
    }
    const K40Result r = f.run_radio(arguments);
    QVERIFY2(r.status == K40_OK, qPrintable(r.err));
    QCOMPARE(file_bytes(f.path(QStringLiteral("r.eep"))), shipped_sample());
}

void TestK40Port::port_failures_say_why_data()
{
    QTest::addColumn<PortTrouble>("trouble");
    QTest::addColumn<QString>("reason");
    // The machine's own ports follow, or the word that there are none.
    QTest::newRow("no such device") << NoDevice << QStringLiteral("нет такого устройства; ");
    // This test holds the port.
    QTest::newRow("in use") << HeldByAnother
                            << QStringLiteral("порт занят другой программой: cli_k40_port (PID %1)")
                                   .arg(QCoreApplication::applicationPid());
    QTest::newRow("no permission") << NoPermission << QStringLiteral("нет прав доступа");
    QTest::newRow("plain file") << PlainFile
                                << QStringLiteral("это обычный файл, а не последовательный порт");
    QTest::newRow("folder") << Folder << QStringLiteral("это папка, а не последовательный порт");
    QTest::newRow("/dev/null") << NotATerminal
                               << QStringLiteral("устройство не является последовательным портом");
    QTest::newRow("root's device") << OwnerOnly
                                   << QStringLiteral("нет прав доступа; устройство открыто только "
                                                     "для его владельца (группа root)");
    QTest::newRow("group's device")
        << GroupMayUse << QStringLiteral("нет прав доступа; устройство принадлежит группе");
}

void TestK40Port::port_failures_say_why()
{
    QFETCH(PortTrouble, trouble);
    QFETCH(QString, reason);
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), shipped_sample()));
    QString port = f.radio->device_name();
    switch (trouble) {
    case NoDevice: port = QStringLiteral("/dev/ttyK40none"); break;
    case PlainFile: port = f.path(QStringLiteral("known.eep")); break;
    case Folder: port = f.dir.path(); break;
    case NotATerminal: port = QStringLiteral("/dev/null"); break;
    default: break;
    }
    QSerialPort holder;
    if (trouble == HeldByAnother) {
        holder.setPortName(port);
        QVERIFY(holder.open(QIODevice::ReadWrite));
    }
    QStringList wrapper;
    if (trouble == OwnerOnly || trouble == GroupMayUse) {
        // Only root gives a device away; the programmer then runs as an ordinary user.
        if (::geteuid() != 0)
            QSKIP("needs root to give the device to another owner");
        const QByteArray device = QFile::encodeName(port);
        QVERIFY(::chown(device.constData(), 0, trouble == OwnerOnly ? 0 : 20) == 0);
        QVERIFY(::chmod(device.constData(), trouble == OwnerOnly ? 0600 : 0660) == 0);
    }
    if (trouble == NoPermission || trouble == OwnerOnly || trouble == GroupMayUse) {
        // Root opens any device, so root runs the programmer as an unprivileged user; anyone
        // else takes the permissions off their own device.
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("no setpriv to run as another user");
            wrapper = QStringList{setpriv, QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")};
            QVERIFY(QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::WriteOwner
                                                            | QFile::ExeOwner | QFile::ReadOther
                                                            | QFile::ExeOther));
        } else {
            QVERIFY(::chmod(QFile::encodeName(port).constData(), 0) == 0);
        }
    }
    const K40Result r = f.run(
        {QStringLiteral("verify"), QStringLiteral("known.eep"), QStringLiteral("--port"), port},
        wrapper);
    QCOMPARE(r.status, int(K40_RADIO));
    QVERIFY2(r.err.contains(QStringLiteral("Не удалось открыть порт %1: %2").arg(port, reason)),
             qPrintable(r.err));
    // Joining root's group would not help.
    QVERIFY2(!r.err.contains(QStringLiteral("usermod -aG root")), qPrintable(r.err));
    // The port came from --port: torvel.txt is not where to name another.
    QVERIFY2(!r.err.contains(QStringLiteral("torvel.txt")), qPrintable(r.err));
    if (trouble == GroupMayUse)
        QVERIFY2(r.err.contains(QStringLiteral("usermod -aG dialout")), qPrintable(r.err));
}

void TestK40Port::trace_records_frames_and_line_events()
{
    K40Fixture f;
    SimFaults faults;
    QString error;
    // The first state query goes unanswered: the read ends on its time-out.
    QVERIFY2(parse_fault(QStringLiteral("silent/state=2"), faults, &error), qPrintable(error));
    QVERIFY(f.start_radio(shipped_sample(), faults));
    // A trace of an earlier run: traces are appended one after another.
    const QByteArray earlier = "2026-12-10 09:00:00.000 -- earlier run\n";
    QVERIFY(put_file(f.path(QStringLiteral("bug.trace")), earlier));

    const K40Result ok = f.run_radio({QStringLiteral("read"), QStringLiteral("-o"),
                                      QStringLiteral("r.eep"), QStringLiteral("--trace"),
                                      QStringLiteral("bug.trace")});
    QCOMPARE(ok.status, int(K40_OK));
    const K40Result failed = f.run({QStringLiteral("read"), QStringLiteral("-o"),
                                    QStringLiteral("r.eep"), QStringLiteral("--trace=bug.trace")});
    QCOMPARE(failed.status, int(K40_RADIO));

    const QString trace = QString::fromUtf8(file_bytes(f.path(QStringLiteral("bug.trace"))));
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    QVERIFY(trace.startsWith(QString::fromUtf8(earlier)));  // appended
    for (const QString &pattern :
         {stamp
              + QStringLiteral("-- открытие \\S+: 9600 бит/с, 8N1, без управления потоком: открыт"),
          stamp + QStringLiteral("-- DTR 0"), stamp + QStringLiteral("-- RTS 1"),
          stamp + QStringLiteral("-- очистка приема"),
          stamp + QStringLiteral("-> 24 50 53 53 0d \\|\\$PSS\\.\\|"),
          stamp + QStringLiteral("<- 24 53 53 [0-9a-f ]+\\|\\$SS"),
          stamp + QStringLiteral("<- 24 53 45 00 [0-9a-f ]+\\|\\$SE"),
          stamp + QStringLiteral("-- чтение: время ожидания \\d+ мс истекло, получено 0 из 7 байт"),
          stamp + QStringLiteral("-- закрытие порта")})
        QVERIFY2(QRegularExpression(pattern).match(trace).hasMatch(), qPrintable(pattern));
    // Two dumps of 153 records in each run, four records to a line.
    QCOMPARE(trace.count(QStringLiteral("|$SE")), 2 * 39);

    // "-" is standard error, among the messages; no file of that name.
    f.radio->set_faults(SimFaults());
    const K40Result to_err = f.run_radio({QStringLiteral("read"), QStringLiteral("-o"),
                                          QStringLiteral("r.eep"), QStringLiteral("--trace"),
                                          QStringLiteral("-")});
    QCOMPARE(to_err.status, int(K40_OK));
    QVERIFY2(QRegularExpression(stamp + QStringLiteral("-> 24 50 53 53 0d"))
                 .match(to_err.err)
                 .hasMatch(),
             qPrintable(to_err.err));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("-"))));
}

QTEST_MAIN(TestK40Port)
#include "tst_k40_port.moc"
