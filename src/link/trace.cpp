/*
 * Records serial traffic as timestamped text lines, written by a background thread so the
 * channel's thread never waits on the disk. com_start_trace opens and checks the target (a file,
 * or a copy of standard error for "-"). It then installs a device factory, so every port opened
 * afterwards is a QtSerialDevice that reports each open, read, write, purge and modem-line change
 * to the shared TraceLog. Each event is formatted by trace_line and trace_frame and queued in the
 * Writer under its mutex; the writer thread takes the whole queue and writes it outside the lock.
 * com_stop_trace restores the default factory, detaches the log and finishes it, returning the
 * first write failure.
 */
#include "trace.h"

#include "qt_serial_device.h"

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

struct TraceLog::Writer {
    // The thread starts inside the constructor, and writer_ is declared after every field run()
    // touches, so the mutex, queue and flags already exist when run() begins.
    explicit Writer(int fd) : fd_(fd), writer_([this] { run(); }) {}
    ~Writer() { finish(); }

    // Writes out what is pending and closes the file; the system's reason of the first
    // write that failed, empty when every line went out.
    QString finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock so that run()'s wait predicate cannot miss it between its check
            // and its sleep.
            stopping_ = true;
        }
        ready_.notify_one();
        // finish() runs twice when TraceLog::finish is followed by the destructor; the second time
        // the thread is already joined, fd_ is -1, and the stored reason is returned again.
        if (writer_.joinable())
            writer_.join();
        // A failure to close is reported only when no write failed before it.
        if (fd_ >= 0 && ::close(fd_) != 0 && error_.isEmpty())
            error_ = system_error_text(errno);
        fd_ = -1;
        return error_;
    }

    void add(const QString &line)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line.toUtf8());
        }
        ready_.notify_one();
    }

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
            ready_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
            // A Writer given a negative descriptor has no file, so its thread returns at once.
            if (fd_ < 0)
                return;
            std::deque<QByteArray> batch;
            batch.swap(lines_);
            // Read together with the batch: lines queued while this batch is written still get
            // another pass before the thread exits.
            const bool last = stopping_;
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
            // The thread exits only when stopping was seen and nothing new arrived during the last
            // write, so every line added before finish() is written or dropped after a failure.
            if (last && lines_.empty())
                return;
        }
    }
};

namespace {

// Twenty-four bytes per line keeps each 6-byte radio record on a single line.
constexpr int BYTES_PER_LINE = 24;  // four 6-byte records

QString event(const char *text) { return QString::fromUtf8(text); }

std::mutex trace_mutex;
std::shared_ptr<TraceLog> current_log;

}  // namespace

// With stamp "T", direction "->" and text "a\nb", the lead "T -> " is five characters, giving "T
// -> a\n" followed by five spaces, "b" and a newline, so continuation lines align under the first.
QString trace_line(const QString &stamp, const char *direction, const QString &text)
{
    const QString lead = stamp + QLatin1Char(' ') + QLatin1String(direction) + QLatin1Char(' ');
    QString out;
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i)
        out += (i == 0 ? lead : QString(lead.size(), QLatin1Char(' '))) + parts[i]
               + QLatin1Char('\n');
    return out;
}

// Renders a frame as hex bytes, a bar, then printable ASCII with every other byte shown as a dot.
// Short rows are padded only when the frame spans several lines: for 30 bytes, the second row
// holds 6 bytes plus 18 blanks of three spaces, so its bar lines up with the first row. An empty
// frame becomes a lone bar.
QString trace_frame(const uint8_t *data, int length)
{
    QStringList lines;
    for (int from = 0; from < length; from += BYTES_PER_LINE) {
        QString hex, printable;
        for (int i = from; i < from + BYTES_PER_LINE; ++i) {
            if (i < length) {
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

TraceLog::TraceLog(int fd) : writer_(std::make_unique<Writer>(fd)) {}

TraceLog::~TraceLog() = default;

QString TraceLog::finish() { return writer_->finish(); }

void TraceLog::add(const char *direction, const QString &text)
{
    // This timestamp format is what com_start_trace's pattern requires at the head of a file
    // before it appends to it.
    writer_->add(
        trace_line(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                   direction, text));
}

void TraceLog::opened(const char *name, int speed, bool ok, const QString &error,
                      const QString &note)
{
    add("--", QStringLiteral("открытие %1: %2 бит/с, 8N1, без управления потоком: %3")
                  .arg(QString::fromLocal8Bit(name))
                  .arg(speed)
                  .arg(ok ? event("открыт") : event("ошибка: ") + error));
    if (ok && !note.isEmpty())
        add("--", note);
}

void TraceLog::closed() { add("--", event("закрытие порта")); }

void TraceLog::received(const uint8_t *buffer, int wanted, int got, int timeout_ms)
{
    // Only the bytes actually received are shown; a loss is reported before any shortfall, since
    // SERIAL_LOST is also less than wanted.
    if (got > 0)
        add("<-", trace_frame(buffer, got));
    if (got == SERIAL_LOST)
        add("--", event("чтение: устройство пропало"));
    else if (got < wanted)
        add("--", QStringLiteral("чтение: время ожидания %1 мс истекло, получено %2 из %3 байт")
                      .arg(timeout_ms)
                      .arg(got)
                      .arg(wanted));
}

void TraceLog::sent(const uint8_t *data, int length, int result, int timeout_ms)
{
    // The whole frame is logged even when the write failed, so the trace shows what was attempted.
    add("->", trace_frame(data, length));
    if (result == SERIAL_LOST)
        add("--", event("запись: устройство пропало"));
    else if (result != length)
        add("--",
            QStringLiteral("запись не удалась или время ожидания %1 мс истекло").arg(timeout_ms));
}

void TraceLog::purged_rx(bool ok)
{
    add("--", ok ? event("очистка приема") : event("очистка приема: устройство пропало"));
}

void TraceLog::purged_tx() { add("--", event("очистка передачи")); }

void TraceLog::modem_line(const char *line, bool level)
{
    add("--", QStringLiteral("%1 %2").arg(QLatin1String(line)).arg(level ? 1 : 0));
}

void TraceLog::waiting(int count)
{
    // Only a lost device is logged; ordinary counts add no line.
    if (count == SERIAL_LOST)
        add("--", event("устройство пропало"));
}

namespace {

// Every port opened from now on records into `log`.
void install_trace(const std::shared_ptr<TraceLog> &log)
{
    {
        std::lock_guard<std::mutex> lock(trace_mutex);
        current_log = log;
    }
    // The factory's lambda holds its own reference to the log, so each device it creates keeps the
    // log alive even after current_log changes.
    com_set_device_factory(
        [log] { return std::unique_ptr<SerialDevice>(std::make_unique<QtSerialDevice>(log)); });
}

}  // namespace

bool com_start_trace(const QString &path, QString *error)
{
    // "-" is standard error, where diagnostics go; a copy, so that closing the trace leaves
    // standard error open.
    if (path == QLatin1String("-")) {
        // A close-on-exec duplicate, so finishing the trace closes only the copy.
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
    if (fd < 0) {
        if (error)
            *error = system_error_text(errno);
        return false;
    }
    // A terminal or serial line other than the one messages go to is no place for a trace:
    // the radio's own port among them, where the trace's lines would reach the radio.
    struct stat named {}, err {};
    // A terminal is accepted only when it is the same character device as standard error, compared
    // by device number.
    if (::isatty(fd) == 1
        && !(::fstat(fd, &named) == 0 && ::fstat(STDERR_FILENO, &err) == 0
             && S_ISCHR(err.st_mode) && named.st_rdev == err.st_rdev)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("это терминал или последовательный порт; трассировка пишется "
                                    "в файл или (-) в стандартный поток ошибок");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Traces are appended one after another; any other file is never appended to.
    struct stat st {};
    // The 24 bytes read are exactly "yyyy-MM-dd HH:mm:ss.zzz " plus its trailing space; an empty
    // or non-regular file skips this check.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        QFile existing(path);
        const QByteArray head = existing.open(QIODevice::ReadOnly) ? existing.read(24)
                                                                   : QByteArray();
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "));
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
    // The default factory is restored first, so no port opened from here on records into the log
    // being finished.
    com_set_device_factory({});
    std::shared_ptr<TraceLog> log;
    {
        std::lock_guard<std::mutex> lock(trace_mutex);
        log.swap(current_log);
    }
    if (!log)
        return true;
    // finish() joins the writer thread, so every line queued so far has been handled before the
    // result is returned.
    const QString why = log->finish();
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}
