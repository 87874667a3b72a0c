#pragma once
// The real window over the radio model in memory, through the device seam: a read or a
// programming run takes no real time. Without a radio, the configured port is one that
// does not exist.

#include <memory>

#include "../link/model_device.h"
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
