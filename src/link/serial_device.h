#pragma once
// The one place that touches a serial device. The channel's worker thread creates, uses and
// destroys every device, so an implementation needs no locking of its own.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Result of an operation whose device went away (far end closed, cable pulled).
constexpr int SERIAL_LOST = -2;

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Opens `name` at `speed` bit/s, 8 data bits, no parity, one stop bit, no flow control,
    // receive queue empty. The channel drives DTR and RTS low right after.
    virtual bool open(const char *name, int speed) = 0;
    // Idempotent; the destructor closes too.
    virtual void close() = 0;
    // Reads up to `length` bytes within `timeout_ms`; the unfilled rest of `buffer` is zero.
    // Returns the count, or SERIAL_LOST.
    virtual int read(uint8_t *buffer, int length, int timeout_ms) = 0;
    // Writes the block and waits until it has left the computer, all within `timeout_ms`.
    // Returns `length`, -1 on failure or time-out (nothing of the block stays queued), or
    // SERIAL_LOST.
    virtual int write(const uint8_t *data, int length, int timeout_ms) = 0;
    // Drops what has been received and not yet read. Returns false if the device is gone.
    virtual bool purge_rx() = 0;
    // Drops what is queued for sending and not yet handed to the device.
    virtual void purge_tx() = 0;
    // Modem lines: a device without them (a pseudo-terminal) is not an error.
    virtual void set_dtr(bool level) = 0;
    virtual void set_rts(bool level) = 0;
    // Bytes received and not yet read, or SERIAL_LOST.
    virtual int bytes_waiting() = 0;
    // Why the last open failed, for diagnostics.
    virtual QString last_error() const { return {}; }
    // What the last successful open arranged beyond the line settings (the driver's
    // low-latency mode), for the trace; empty when there is nothing to say.
    virtual QString open_note() const { return {}; }
};

// A USB adapter holds short answers until its latency timer runs out (16 ms by default);
// the serial driver's low-latency flag makes the commonest adapter driver use 1 ms. The
// flag as a driver offers it (a test double in tests): `get` fails where the driver has no
// such request (a pseudo-terminal).
struct LowLatencyFlag {
    std::function<bool(bool &on)> get;
    std::function<bool(bool on)> set;
};
// Switches the flag on unless it is; `switched_on` says whether this call did. Returns the
// note for the trace.
QString request_low_latency(const LowLatencyFlag &flag, bool &switched_on);
// Switches it off again; for the close of a port whose open switched it on, so the adapter
// is left as it was found (another program may depend on its latency timer).
void release_low_latency(const LowLatencyFlag &flag);

// The device on Qt Serial Port.
std::unique_ptr<SerialDevice> make_qt_serial_device();

// While one lives, a port that does not open is not reported on standard output: a wait for
// a radio opens the port again and again and names the reason once itself.
class QuietOpenFailures {
public:
    QuietOpenFailures();
    ~QuietOpenFailures();
    QuietOpenFailures(const QuietOpenFailures &) = delete;
    QuietOpenFailures &operator=(const QuietOpenFailures &) = delete;
};

// Creates the device for every com_open. An empty factory restores the Qt Serial Port one.
// Set it while no port is open.
using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
void com_set_device_factory(SerialDeviceFactory factory);
