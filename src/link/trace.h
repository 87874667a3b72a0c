#pragma once
// The protocol trace: every call on the serial device, time-stamped to the millisecond, with
// frames in hex and as printable text.

#include <QString>

#include <cstdint>
#include <memory>

// Where the serial device reports what it did. The lines are handed to a writer thread, so
// the file never delays an exchange with the radio.
class TraceLog {
public:
    explicit TraceLog(int fd);
    ~TraceLog();
    TraceLog(const TraceLog &) = delete;
    TraceLog &operator=(const TraceLog &) = delete;

    void opened(const char *name, int speed, bool ok, const QString &error, const QString &note);
    void closed();
    void received(const uint8_t *buffer, int wanted, int got, int timeout_ms);
    void sent(const uint8_t *data, int length, int result, int timeout_ms);
    void purged_rx(bool ok);
    void purged_tx();
    void modem_line(const char *line, bool level);
    void waiting(int count);

    // Writes out what is pending and closes the file; the system's reason of the first
    // write that failed, empty when every line went out.
    QString finish();

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
    void add(const char *direction, const QString &text);
};

// Appends to `path` ("-": standard error; a file is created when missing, an existing one
// appended to only when it is a trace) and makes every port opened from now on a traced one.
// False with `error` set when the file cannot be opened or is not a trace. Call while no
// port is open.
bool com_start_trace(const QString &path, QString *error = nullptr);
// Restores the plain device and writes out what is pending. Call after the ports closed.
// False with `error` set when the trace could not be written whole.
bool com_stop_trace(QString *error = nullptr);

// One line of a trace: time stamp, direction ("->" sent, "<-" received, "--" event), text.
QString trace_line(const QString &stamp, const char *direction, const QString &text);
// A frame as hex bytes and its printable characters (others as ".").
QString trace_frame(const uint8_t *data, int length);
