/*
 * Records every call on a serial device into a trace file. TraceDevice forwards each call to the
 * device it wraps, then hands a formatted, time-stamped line to a shared TraceLog. TraceLog queues
 * those lines under a mutex, and its own thread writes them out in batches, so a caller pays only
 * for formatting and one queue push. com_start_trace opens the target, keeps the log in
 * current_log and installs a factory that wraps every new Qt serial device. com_stop_trace removes
 * that factory, takes the log and calls finish, which drains the queue, joins the thread, closes
 * the file and returns the first failure.
 */
#include "trace_device.h"

#include "messages.h"
#include "utils.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include <mutex>
#include <thread>

class TraceLog {
public:
    // writer_ is declared last, so every member that run() touches is already constructed when the
    // thread starts; declaring it earlier would let run() see unconstructed members.
    explicit TraceLog(int fd) : fd_(fd), writer_([this] { run(); }) {}
    // The destructor runs finish again after com_stop_trace already did. The second time the
    // thread is no longer joinable and fd_ is -1, so it only returns the stored error.
    ~TraceLog() { finish(); }

    // Writes out what is pending and closes the file; the system's reason of the first
    // write that failed, empty when every line went out.
    QString finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // stopping_ is set under the mutex so the writer's wait predicate cannot miss it
            // between its check and its sleep.
            stopping_ = true;
        }
        ready_.notify_one();
        if (writer_.joinable())
            writer_.join();
        // A failing close is recorded only when no write failed before, so the first cause is the
        // one reported.
        if (fd_ >= 0 && ::close(fd_) != 0 && error_.isEmpty())
            error_ = system_error_text(errno);
        fd_ = -1;
        return error_;
    }

    void add(const char *direction, const QString &text)
    {
        // The stamp is taken when the event happens, not when the writer reaches it, so queueing
        // delay does not shift the times.
        const QString line = trace_line(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
            direction, text);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Lines are converted to UTF-8 before queueing, so the writer thread only copies bytes
            // and never touches a QString.
            lines_.push_back(line.toUtf8());
        }
        ready_.notify_one();
    }

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QByteArray> lines_;
    bool stopping_ = false;
    QString error_;
    std::thread writer_;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The predicate guards against spurious wake-ups and also returns at once when lines
            // or a stop arrived while the last batch was being written.
            ready_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
            // A log built on a negative descriptor returns at the first wake-up and writes
            // nothing.
            if (fd_ < 0)
                return;
            std::deque<QByteArray> batch;
            // Taking the whole queue lets add keep appending while this batch is written without
            // the lock.
            batch.swap(lines_);
            const bool last = stopping_;
            // Once error_ is set, later batches are still taken off the queue, so it stays short,
            // but none of their lines are written.
            const bool failed_before = !error_.isEmpty();
            lock.unlock();
            int failure = 0;
            // After a failure the rest is dropped: a trace with a hole misleads.
            for (const QByteArray &line : batch) {
                if (failed_before)
                    break;
                failure = file_write_all(fd_, line.constData(), size_t(line.size()));
                if (failure)
                    break;
            }
            lock.lock();
            if (failure && error_.isEmpty())
                error_ = system_error_text(failure);
            // The thread ends only when a stop was seen with this batch and nothing arrived during
            // the write; otherwise it loops to write the newcomers.
            if (last && lines_.empty())
                return;
        }
    }
};

namespace {

constexpr int BYTES_PER_LINE = 24;  // four 6-byte records

QString event(const char *text) { return QString::fromUtf8(text); }

std::mutex trace_mutex;
// Each TraceDevice holds its own reference, so the TraceLog lives until the last device made while
// tracing is destroyed.
std::shared_ptr<TraceLog> current_log;

}  // namespace

QString trace_line(const QString &stamp, const char *direction, const QString &text)
{
    const QString lead = stamp + QLatin1Char(' ') + QLatin1String(direction) + QLatin1Char(' ');
    QString out;
    const QStringList parts = text.split(QLatin1Char('\n'));
    // Continuation lines are indented by the lead's width so text stays aligned. A 23-character
    // stamp plus " -- " makes a 27-character lead, so a second line starts with 27 spaces. Empty
    // text still yields one line, the lead and a newline.
    for (int i = 0; i < parts.size(); ++i)
        out += (i == 0 ? lead : QString(lead.size(), QLatin1Char(' '))) + parts[i]
               + QLatin1Char('\n');
    return out;
}

QString trace_frame(const uint8_t *data, int length)
{
    QStringList lines;
    // Example: 30 bytes give two lines. The second holds 6 bytes and 18 blanks of three spaces, so
    // its "|" lines up with the first line's. A frame of at most 24 bytes is not padded, and an
    // empty one becomes a single "|".
    for (int from = 0; from < length; from += BYTES_PER_LINE) {
        QString hex, printable;
        for (int i = from; i < from + BYTES_PER_LINE; ++i) {
            if (i < length) {
                // Hex is lower case with two digits: 0x0A gives "0a ", and since it is not in
                // 0x20..0x7E it prints as ".".
                hex += QString::number(data[i], 16).rightJustified(2, QLatin1Char('0'))
                       + QLatin1Char(' ');
                printable += data[i] >= 0x20 && data[i] < 0x7F ? QLatin1Char(char(data[i]))
                                                               : QLatin1Char('.');
            } else if (length > BYTES_PER_LINE) {
                hex += QStringLiteral("   ");
            }
        }
        lines << hex + QLatin1Char('|') + printable + QLatin1Char('|');
    }
    if (lines.isEmpty())
        lines << QStringLiteral("|");
    return lines.join(QLatin1Char('\n'));
}

TraceDevice::TraceDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<TraceLog> log)
    : inner_(std::move(inner)), log_(std::move(log))
{
}

TraceDevice::~TraceDevice() { close(); }

bool TraceDevice::open(const char *name, int speed)
{
    const bool ok = inner_->open(name, speed);
    // open_ lets close log a closing event only for a port whose open succeeded.
    open_ = ok;
    log_->add("--", QStringLiteral("открытие %1: %2 бит/с, 8N1, без управления потоком: %3")
                        .arg(QString::fromLocal8Bit(name))
                        .arg(speed)
                        .arg(ok ? event("открыт") : event("ошибка: ") + inner_->last_error()));
    if (ok && !inner_->open_note().isEmpty())
        log_->add("--", inner_->open_note());
    return ok;
}

void TraceDevice::close()
{
    inner_->close();
    if (open_)
        log_->add("--", event("закрытие порта"));
    open_ = false;
}

int TraceDevice::read(uint8_t *buffer, int length, int timeout_ms)
{
    const int got = inner_->read(buffer, length, timeout_ms);
    // A read of zero bytes logs no frame. Any short count other than SERIAL_LOST is logged as a
    // timeout, for example "3 of 8".
    if (got > 0)
        log_->add("<-", trace_frame(buffer, got));
    if (got == SERIAL_LOST)
        log_->add("--", event("чтение: устройство пропало"));
    else if (got < length)
        log_->add("--", QStringLiteral("чтение: время ожидания %1 мс истекло, получено %2 из %3 "
                                       "байт")
                            .arg(timeout_ms)
                            .arg(got)
                            .arg(length));
    return got;
}

int TraceDevice::write(const uint8_t *data, int length, int timeout_ms)
{
    const int sent = inner_->write(data, length, timeout_ms);
    // The frame logged is the one requested, even when the device took fewer bytes or none.
    log_->add("->", trace_frame(data, length));
    if (sent == SERIAL_LOST)
        log_->add("--", event("запись: устройство пропало"));
    else if (sent != length)
        log_->add(
            "--",
            QStringLiteral("запись не удалась или время ожидания %1 мс истекло").arg(timeout_ms));
    return sent;
}

bool TraceDevice::purge_rx()
{
    const bool ok = inner_->purge_rx();
    log_->add("--", ok ? event("очистка приема") : event("очистка приема: устройство пропало"));
    return ok;
}

void TraceDevice::purge_tx()
{
    inner_->purge_tx();
    log_->add("--", event("очистка передачи"));
}

void TraceDevice::set_dtr(bool level)
{
    inner_->set_dtr(level);
    log_->add("--", QStringLiteral("DTR %1").arg(level ? 1 : 0));
}

void TraceDevice::set_rts(bool level)
{
    inner_->set_rts(level);
    log_->add("--", QStringLiteral("RTS %1").arg(level ? 1 : 0));
}

int TraceDevice::bytes_waiting()
{
    const int n = inner_->bytes_waiting();
    // Only loss is logged; an ordinary count leaves no line.
    if (n == SERIAL_LOST)
        log_->add("--", event("устройство пропало"));
    return n;
}

namespace {

// Every port opened from now on records into `log`.
void install_trace(const std::shared_ptr<TraceLog> &log)
{
    {
        std::lock_guard<std::mutex> lock(trace_mutex);
        current_log = log;
    }
    // The factory captures log by value, so every device it builds shares the same TraceLog.
    com_set_device_factory([log] {
        return std::unique_ptr<SerialDevice>(new TraceDevice(make_qt_serial_device(), log));
    });
}

}  // namespace

bool com_start_trace(const QString &path, QString *error)
{
    // "-" is standard error, where diagnostics go; a copy, so that closing the trace leaves
    // standard error open.
    if (path == QLatin1String("-")) {
        // The duplicate is close-on-exec and gets the lowest free descriptor. finish closes this
        // duplicate, not descriptor 2.
        const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            if (error)
                *error = system_error_text(errno);
            return false;
        }
        install_trace(std::make_shared<TraceLog>(fd));
        return true;
    }
    // Opened by hand for the system's reason of a failure; Qt's text of it is English. A FIFO
    // nobody reads is refused rather than waited on.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    // O_NONBLOCK is cleared right after a successful open, so the writer's writes wait rather than
    // fail with EAGAIN. O_APPEND puts each write at the file's current end.
    if (fd < 0) {
        if (error)
            *error = system_error_text(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Traces are appended one after another; any other file is never appended to.
    struct stat st {};
    // Only a non-empty regular file is checked; new or empty files, devices and FIFOs pass.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        QFile existing(path);
        const QByteArray head = existing.open(QIODevice::ReadOnly) ? existing.read(24)
                                                                   : QByteArray();
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "));
        // The regex covers "yyyy-MM-dd HH:mm:ss.zzz " (23 characters plus a space), exactly the 24
        // bytes read. A file that cannot be reopened gives an empty head and is refused.
        if (!stamp.match(QString::fromLatin1(head)).hasMatch()) {
            ::close(fd);
            if (error)
                *error = QStringLiteral("файл не является трассировкой, дописывать в него нельзя; "
                                        "укажите новый файл");
            return false;
        }
    }
    install_trace(std::make_shared<TraceLog>(fd));
    return true;
}

bool com_stop_trace(QString *error)
{
    // The factory is cleared first, so no new traced device is made while the log is being closed.
    com_set_device_factory({});
    std::shared_ptr<TraceLog> log;
    {
        std::lock_guard<std::mutex> lock(trace_mutex);
        // Swapping leaves current_log null, so a second stop returns true without finishing
        // anything.
        log.swap(current_log);
    }
    if (!log)
        return true;
    const QString why = log->finish();
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}
