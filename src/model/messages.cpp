/*
 * Carries the model's messages to a sink and sends every wait through one replaceable sleeper.
 * Reporter's methods build on post and pause: report is post_after_blank plus a reading pause, and
 * reading pauses are skipped only for a terminal sink. ProgressPlace follows the steps so
 * progress_text can word a dump as a read, a backup or a check. system_error_text turns errno
 * values into Russian reasons.
 */
#include "messages.h"

#include <QThread>

#include <cerrno>
#include <cstdio>

void RealSleeper::sleep_ms(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

namespace {
RealSleeper real_sleeper;
// Never null: set_default_sleeper puts back the real sleeper for nullptr, so default_sleeper can
// dereference it unchecked.
Sleeper *current_sleeper = &real_sleeper;
}  // namespace

Sleeper &default_sleeper() { return *current_sleeper; }

void set_default_sleeper(Sleeper *sleeper) { current_sleeper = sleeper ? sleeper : &real_sleeper; }

void Reporter::post(const QString &text) const
{
    if (sink_)
        sink_->show_text(text);
}

void Reporter::post_after_blank(const QString &text) const
{
    // The blank line comes first so the message replaces an empty line; the 50 ms then applies
    // only where reading pauses do.
    post(QString());
    reading_pause(50);
    post(text);
}

void Reporter::report(const QString &text) const
{
    post_after_blank(text);
    reading_pause(2000);
}

void Reporter::hint(const QString &text) const
{
    // A null sink does not count as a terminal, so the hint's post is dropped but the 2000 ms
    // still pass.
    if (sink_ && !sink_->is_window())
        return;
    post(text);
    pause(2000);
}

void Reporter::reading_pause(int ms) const
{
    // A null sink is treated like a window, which keeps the pauses when the texts are dropped.
    if (!sink_ || sink_->is_window())
        pause(ms);
}

void Reporter::pause(int ms) const { sleeper().sleep_ms(ms); }

void Reporter::progress(ProgressStep step, int n, int total) const
{
    if (sink_)
        sink_->show_progress(step, n, total);
}

void Reporter::note(const QString &text) const
{
    if (sink_)
        sink_->show_note(text);
}

void write_diagnostic(const char *text)
{
    std::fputs(text, stdout);
    // Flushed so the line shows at once even when stdout is buffered.
    std::fflush(stdout);
}

// Converted to the locale's encoding, which is what the console shows.
void write_diagnostic(const QString &text) { write_diagnostic(text.toLocal8Bit().constData()); }

QString system_error_text(int error_number)
{
    switch (error_number) {
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOSPC: return QStringLiteral("нет места на диске");
    case EDQUOT: return QStringLiteral("превышена квота диска");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case EISDIR: return QStringLiteral("это папка");
    case EEXIST: return QStringLiteral("файл уже существует");
    case EBUSY: return QStringLiteral("устройство занято");
    case ENODEV:
    case ENXIO: return QStringLiteral("нет такого устройства");
    case ENOTTY: return QStringLiteral("устройство не является терминалом");
    case EPIPE: return QStringLiteral("канал закрыт читающей стороной");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    // Unlisted errors keep their number, so the reason can still be looked up.
    default: return QStringLiteral("системная ошибка %1").arg(error_number);
    }
}

void ProgressPlace::follow(ProgressStep step, int n)
{
    // WakeUp starts a run: round goes back to 0 so the dumps before the first WriteRound read as a
    // read or a backup, and a nonzero n marks a writing run.
    if (step == ProgressStep::WakeUp) {
        round = 0;
        write = n != 0;
    } else if (step == ProgressStep::WriteRound) {
        round = n;
    }
}

QString progress_text(ProgressStep step, int n, int total, const ProgressPlace &place)
{
    switch (step) {
    case ProgressStep::WakeUp: return QStringLiteral("… открытие порта и пробуждение радиостанции");
    case ProgressStep::State: return QStringLiteral("… запрос состояния радиостанции");
    case ProgressStep::Dump:
        // Once a round has begun, a dump is a check: round 2, n 1, total 2 gives "проход 2: копия
        // 1 из 2".
        if (place.round > 0)
            return QStringLiteral("… проверка записи, проход %1: копия %2 из %3")
                .arg(place.round)
                .arg(n)
                .arg(total);
        return (place.write ? QStringLiteral("… резервная копия: чтение памяти радиостанции, "
                                             "копия %1 из %2")
                            : QStringLiteral("… чтение памяти радиостанции, копия %1 из %2"))
            .arg(n)
            .arg(total);
    case ProgressStep::WriteRound:
        return QStringLiteral("… запись, проход %1: 0 из %2 байт").arg(n).arg(total);
    case ProgressStep::WriteBatch:
        return QStringLiteral("… запись, проход %1: %2 из %3 байт")
            .arg(place.round)
            .arg(n)
            .arg(total);
    case ProgressStep::ReadBack: return QStringLiteral("… проверка записи, проход %1").arg(n);
    case ProgressStep::FinalState:
        return QStringLiteral("… возврат рабочего канала и состояния радиостанции");
    }
    // Reached only for a value outside the enum.
    return QString();
}
