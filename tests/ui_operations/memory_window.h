#pragma once
// The real window over the radio model in memory, through the device seam: a read or a
// programming run takes no real time. Without a radio, the configured port is one that
// does not exist.

#include <QDateTime>
#include <memory>

#include "../link/model_device.h"
#include "journal.h"
#include "operations_fixture.h"

class NoWait final : public Sleeper {
public:
    void sleep_ms(int) override {}
};

inline const char *const MISSING_PORT = "/dev/k40-test-no-such-port";

struct MemoryWindow {
    QTemporaryDir dir;
    NoWait sleeper;
    ScriptedDialogs dialogs;
    std::shared_ptr<ModelRadio> radio;
    STATION_CONFIG station;
    std::unique_ptr<PROGRAMMATOR_K40> window;
    QString old_cwd = QDir::currentPath();

    explicit MemoryWindow(uint8_t sost = 0, const SimFaults &faults = SimFaults(),
                          bool with_radio = true, const QByteArray &image = sample_image())
    {
        set_default_sleeper(&sleeper);
        QDir::setCurrent(dir.path());
        station = shipped_station(dir.path());
        if (with_radio) {
            radio = std::make_shared<ModelRadio>(image, SimState{0, 1, sost}, faults);
            com_set_device_factory([r = radio] { return std::make_unique<ModelDevice>(r); });
            std::strncpy(station.Com_Port_Name, "/dev/k40-in-memory",
                         sizeof station.Com_Port_Name - 1);
        } else {
            std::strncpy(station.Com_Port_Name, MISSING_PORT, sizeof station.Com_Port_Name - 1);
        }
        station.Com_Port_BaudRate = 9600;
        window = std::make_unique<PROGRAMMATOR_K40>(nullptr, &station, &dialogs, &sleeper);
    }
    ~MemoryWindow()
    {
        window.reset();
        com_set_device_factory(nullptr);
        QDir::setCurrent(old_cwd);
        set_default_sleeper(nullptr);
    }
    PROGRAMMATOR_K40 &w() { return *window; }
};

// A radio that answers nothing at all, or one without faults.
inline SimFaults silent_radio(bool silent)
{
    SimFaults faults;
    if (silent)
        faults.silent = FaultRule::always();
    return faults;
}

// A file of `bytes` in the window's folder; its path.
inline QString put_file(MemoryWindow &f, const QString &name, const QByteArray &bytes)
{
    const QString path = f.dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A run on the window's port that took the radio off the air (channel 3, transmitting,
// calling) and never ended.
inline bool leave_unfinished_run(MemoryWindow &f, const QString &backup = QString())
{
    const uint8_t state[7] = {'$', 'S', 'S', 0, 3, 0x30, 0x0D};
    JournalEntry line;
    line.time = QDateTime::currentDateTime();
    line.run = QStringLiteral("crashed");
    line.program = QStringLiteral("k40");
    line.event = QString::fromUtf8(JOURNAL_START);
    line.port = QString::fromLocal8Bit(f.station.Com_Port_Name);
    line.file = QStringLiteral("new.eep");
    line.state = journal_state_text(state);
    if (!journal_append(f.dir.path(), line, nullptr))
        return false;
    if (backup.isEmpty())
        return true;
    // Killed after its backup was kept.
    line.event = QString::fromUtf8(JOURNAL_BACKUP);
    line.backup = backup;
    line.state.clear();
    return journal_append(f.dir.path(), line, nullptr);
}
