// Runs `k40 series` against the simulated radio on a cable whose adapter stays in the
// computer, swapping radios at its far end a second apart, and prints each radio's time
// from being put on the cable to its line in the series' output, beside two references:
// the radio work of the same programming alone (`k40 program` of the same file less its
// port's wake-up sequence: the protocol's pauses count, the process start too), and the
// floor of what the series exchanged with that radio (every byte both ways at ten bits a
// byte, and its EEPROM commits). The first radio of the series waits for the port's wake-up
// too and is shown apart.
// Usage:
//   cli_series_bench [radios [baud]]

#include "simulated_radio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int WAKE_UP_MS = 300 + 300 + 1000 + 500 + 1500;
constexpr int VOLUME_ADDRESS = 130;

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_all(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Each radio of the fleet: the sample with its own factory byte and another volume, so
// that the series writes one byte into each.
QByteArray radio_image(const QByteArray &sample, int n)
{
    QByteArray image = sample;
    image[2] = static_cast<char>(image[2] ^ (n + 1));
    image[VOLUME_ADDRESS] = static_cast<char>((image[VOLUME_ADDRESS] & 0xE0) | 25);
    return image;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int radios = argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;
    const int baud = argc > 2 ? std::atoi(argv[2]) : 9600;

    QTemporaryDir dir;
    QFile::copy(QStringLiteral(K40_SOURCE_DIR "/data/torvel.configuration.K40"),
                dir.filePath(QStringLiteral("torvel.configuration.K40")));
    const QByteArray sample = read_all(QStringLiteral(K40_SOURCE_DIR "/data/sample.eep"));
    if (sample.size() != 153 || !write_all(dir.filePath(QStringLiteral("fleet.eep")), sample))
        return 1;
    SimRadioConfig config;
    config.image = radio_image(sample, 0);
    config.baud = baud;
    config.link_path = dir.filePath(QStringLiteral("cable"));
    SimulatedRadio radio(config);
    QString error;
    if (!radio.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!write_all(dir.filePath(QStringLiteral("torvel.txt")),
                   QStringLiteral("[Com_Port_Name]= [%1]\n[Com_Port_BaudRate]= [%2]\n")
                       .arg(config.link_path)
                       .arg(baud)
                       .toUtf8()))
        return 1;
    std::printf("k40 series at %d bit/s over a pseudo-terminal, radios swapped a second apart "
                "on a cable that stays\n",
                baud);

    // The line work of one radio: the same programming alone, less the wake-up.
    QProcess program;
    program.setWorkingDirectory(dir.path());
    QElapsedTimer t;
    t.start();
    program.start(QStringLiteral(K40_CLI), {QStringLiteral("program"), QStringLiteral("fleet.eep")});
    program.waitForFinished(300000);
    const double line_ms = t.nsecsElapsed() / 1e6 - WAKE_UP_MS;
    std::printf("  k40 program, one byte: %s, %.0f ms without its %d ms wake-up\n",
                program.exitCode() == 0 ? "ok" : "FAILED", line_ms, WAKE_UP_MS);

    radio.detach();
    SimRadioConfig next;
    next.image = radio_image(sample, 1);
    radio.attach(next);
    QProcess series;
    series.setWorkingDirectory(dir.path());
    series.start(QStringLiteral(K40_CLI), {QStringLiteral("series"), QStringLiteral("fleet.eep"),
                                           QStringLiteral("--json"), QStringLiteral("--count"),
                                           QString::number(radios)});
    t.restart();
    double total_ms = 0, total_floor_ms = 0;
    for (int n = 1; n <= radios; ++n) {
        while (!series.canReadLine() && t.elapsed() < 120000)
            series.waitForReadyRead(20);
        const double ms = t.nsecsElapsed() / 1e6;
        const QByteArray line = series.readLine().trimmed();
        const bool programmed = line.contains("\"programmed\"");
        // This radio's exchange: the model starts afresh with each radio put on the cable.
        int bytes = 0, commits = 0;
        for (const SimFrame &f : radio.journal()) {
            bytes += int(f.bytes.size()) + sim_reply_size(f.kind);
            commits += f.kind == SimFrameKind::Commit;
        }
        const double floor_ms = bytes * 10 * 1000.0 / baud + commits * next.commit_delay_ms;
        if (n == 1)
            std::printf("  radio 1: %s, %.0f ms after it was on the cable, with the port's "
                        "wake-up\n",
                        programmed ? "programmed" : "FAILED", ms);
        else
            std::printf("  radio %d: %s, %.0f ms after it was on the cable, %.2f times the radio "
                        "work alone, %.2f times the floor of its exchange (%d bytes, %d "
                        "commits: %.0f ms)\n",
                        n, programmed ? "programmed" : "FAILED", ms, ms / line_ms, ms / floor_ms,
                        bytes, commits, floor_ms);
        if (n > 1) {
            total_ms += ms;
            total_floor_ms += floor_ms;
        }
        if (n == radios)
            break;
        radio.detach();
        QThread::msleep(1000);
        next.image = radio_image(sample, n + 1);
        radio.attach(next);
        t.restart();
    }
    series.waitForFinished(30000);
    std::printf("  mean of radios 2 to %d: %.0f ms, %.2f times the radio work alone (aim: at "
                "most 1.1), %.2f times the floor of the exchange\n",
                radios, total_ms / (radios - 1), total_ms / (radios - 1) / line_ms,
                total_ms / total_floor_ms);
    return series.exitCode();
}
