#pragma once
// Runs the k40 executable in a scratch working directory holding the shipped station file,
// optionally against a simulated radio on a pseudo-terminal.

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include "image_codec.h"
#include "model_context.h"
#include "simulated_radio.h"
#include "station_loader.h"

struct K40Result {
    int status = -1;
    QString out;  // standard output
    QString err;  // standard error
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

inline QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool put_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray shipped_sample()
{
    return file_bytes(QStringLiteral(K40_SOURCE_DIR "/data/sample.eep"));
}

inline QByteArray with_byte(QByteArray image, int address, uint8_t value)
{
    image[address] = static_cast<char>(value);
    return image;
}

inline RS_EEPROM_IMAGE image_of(const QByteArray &bytes)
{
    RS_EEPROM_IMAGE image{};
    std::memcpy(image.bytes, bytes.constData(), RS_IMAGE_SIZE);
    return image;
}

// A radio holding `image` in state `sost` (0x30: transmitting, tone call running).
inline SimRadioConfig radio_in_state(const QByteArray &image, uint8_t sost)
{
    SimRadioConfig config;
    config.image = image;
    config.sost = sost;
    return config;
}

struct K40Fixture {
    QTemporaryDir dir;
    std::unique_ptr<SimulatedRadio> radio;
    static constexpr int BAUD = 9600;  // the slowest line leaves the most slack for a busy machine

    K40Fixture()
    {
        QFile::copy(QStringLiteral(K40_SOURCE_DIR "/data/torvel.configuration.K40"),
                    path(QStringLiteral("torvel.configuration.K40")));
    }
    ~K40Fixture()
    {
        if (radio)
            radio->stop();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A radio holding `image`; torvel.txt names its device, or `link` to it when given.
    // `adapter_ms` puts a USB serial adapter with that latency timer on the line, `start_ms`
    // is the radio's start delay.
    bool start_radio(const QByteArray &image, const SimFaults &faults = SimFaults(),
                     int adapter_ms = 0, int start_ms = 0, const QString &link = QString())
    {
        SimRadioConfig config;
        config.image = image;
        config.faults = faults;
        config.adapter_latency_ms = adapter_ms;
        config.reply_latency_ms = start_ms;
        config.link_path = link;
        return start_radio(config);
    }
    // Any radio; the line speed is the fixture's. torvel.txt names its link, if it has one.
    bool start_radio(SimRadioConfig config)
    {
        config.baud = BAUD;
        radio = std::make_unique<SimulatedRadio>(config);
        if (!radio->start())
            return false;
        return put_file(path(QStringLiteral("torvel.txt")),
                        QStringLiteral("[Com_Port_Name]= [%1]\n[Com_Port_BaudRate]= [%2]\n")
                            .arg(radio->port_name())
                            .arg(BAUD)
                            .toUtf8());
    }

    // `wrapper` runs k40 through another program (as another user, say).
    K40Result run(const QStringList &arguments, const QStringList &wrapper = {}) const
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        if (wrapper.isEmpty())
            p.start(QStringLiteral(K40_CLI), arguments);
        else
            p.start(wrapper.first(),
                    wrapper.mid(1) + QStringList{QStringLiteral(K40_CLI)} + arguments);
        p.waitForFinished(120000);
        K40Result r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A radio command that should succeed. The first state reply has to arrive within its
    // line time plus the adapter margin; a machine stalled by other work for longer still
    // misses that, which the programmer reports as no answer (a read) or as a failed state
    // read before anything was written (programming). Only that is retried.
    K40Result run_radio(const QStringList &arguments, const QStringList &wrapper = {}) const
    {
        K40Result r;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t written = radio ? radio->write_packets().size() : 0;
            r = run(arguments, wrapper);
            const bool unanswered = r.err.contains(QStringLiteral("Ответ не получен."));
            const bool first_state_missed =
                r.err.contains(QStringLiteral("Получение состояния РС - чтени из COM порта."))
                && radio && radio->write_packets().size() == written
                && !r.err.contains(QStringLiteral("Память радиостанции"));
            if (!unanswered && !first_state_missed)
                break;
        }
        return r;
    }

    QByteArray radio_image() const { return radio->image(); }

    QStringList backups() const
    {
        return QDir(path(QStringLiteral("backups")))
            .entryList({QStringLiteral("*.eep")}, QDir::Files, QDir::Name);
    }
};

// A k40 command that prints one JSON object per line as it goes (`series --json`), running
// in the fixture's folder, and the lines it has printed so far.
struct K40Lines {
    QProcess process;
    QList<QJsonObject> lines;

    bool start(const K40Fixture &f, const QStringList &arguments)
    {
        process.setWorkingDirectory(f.dir.path());
        process.start(QStringLiteral(K40_CLI), arguments);
        return process.waitForStarted();
    }
    // Waits up to a minute for the next line.
    bool next_line()
    {
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < 60000)
            process.waitForReadyRead(200);
        if (!process.canReadLine()) {
            qWarning().noquote() << process.readAllStandardError();
            return false;
        }
        lines << QJsonDocument::fromJson(process.readLine()).object();
        return true;
    }
    // The "result" of the next line; empty when none comes.
    QString next_result()
    {
        return next_line() ? lines.last()[QStringLiteral("result")].toString() : QString();
    }
    QStringList results() const
    {
        QStringList out;
        for (const QJsonObject &o : lines)
            out << o[QStringLiteral("result")].toString();
        return out;
    }
};

// The fixture's station, read as k40 reads it.
inline STATION_CONFIG station_of(const K40Fixture &f)
{
    STATION_CONFIG st{};
    read_station_files(&st, f.path(QStringLiteral("torvel.configuration.K40")).toStdString(),
                       f.path(QStringLiteral("none.txt")).toStdString());
    return st;
}

// The sample radio with some fields set to known values, encoded by the codec.
inline QByteArray known_image(const STATION_CONFIG &st)
{
    ModelContext ctx;
    ctx.station = &st;
    const QByteArray sample = shipped_sample();
    RS_EEPROM_IMAGE base{}, out{};
    std::memcpy(base.bytes, sample.constData(), RS_IMAGE_SIZE);
    RS_CONF conf{};
    if (!decode_image(ctx, base, conf))
        return {};
    conf.f_prm[0] = 151000;
    conf.f_prd[0] = 155500;
    conf.koder[RS_CHANNEL_R] = 5;
    conf.ph[RS_PH_CHANNEL_R] = 4;
    conf.ctcss_prd = 103.5;
    conf.vt_prm = 2100;
    conf.ur_gromk = 25;
    conf.microphone = 31;
    conf.n_rab_kanala = 7;
    if (!encode_image(ctx, conf, base, out, true))
        return {};
    return QByteArray(reinterpret_cast<const char *>(out.bytes), RS_IMAGE_SIZE);
}
