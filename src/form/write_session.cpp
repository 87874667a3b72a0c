/*
 * Writes the journal lines of one run: a start line with the radio's state, a backup line with
 * checksums, one line per round and a closing line. entry() gives each line the same run id,
 * program, port, file and current backup name. start must come first, since it sets run_id_ and
 * started_, and end writes nothing without it. backup_failed_ records a failed start line, backup
 * file or backup line.
 */
#include "write_session.h"

#include "image_file.h"

#include <QDir>

WriteSession::WriteSession(QString dir, QString program, QString port, QString file)
    : dir_(std::move(dir)), program_(std::move(program)), port_(std::move(port)),
      file_(std::move(file))
{
}

JournalEntry WriteSession::entry() const
{
    JournalEntry e;
    e.time = QDateTime::currentDateTime();
    e.run = run_id_;
    e.program = program_;
    e.port = port_;
    e.file = file_;
    e.backup = backup_;
    return e;
}

bool WriteSession::append(const Reporter &reporter, const JournalEntry &e)
{
    QString why;
    if (journal_append(dir_, e, &why))
        return true;
    // Names the journal's full path in the message. Callers return false on this, so nothing
    // reaches the radio.
    reporter.post(QStringLiteral("Ошибка: не удалось дописать журнал %1: %2. "
                                 "В радиостанцию ничего не записано.")
                      .arg(QDir(dir_).filePath(QLatin1String(JOURNAL_FILE_NAME)), why));
    return false;
}

bool WriteSession::start(const Reporter &reporter, const uint8_t *state)
{
    // The run id comes from the current time, and every later line reuses it.
    run_id_ = journal_run_id(QDateTime::currentDateTime());
    JournalEntry e = entry();
    e.event = QString::fromUtf8(JOURNAL_START);
    e.state = journal_state_text(state);
    if (!append(reporter, e)) {
        backup_failed_ = true;
        return false;
    }
    started_ = true;
    return true;
}

bool WriteSession::begin(const Reporter &reporter, const RS_EEPROM_IMAGE &radio,
                         const RS_EEPROM_IMAGE &target)
{
    QString why;
    if (!write_backup(dir_, radio, QDateTime::currentDateTime(), &backup_, &why)) {
        backup_failed_ = true;
        reporter.post(QStringLiteral("Ошибка: не удалось сохранить резервную копию %1: %2. "
                                     "В радиостанцию ничего не записано.")
                          .arg(backup_, why));
        // backup_ may hold the attempted name, which the message above uses, so it is cleared only
        // after posting.
        backup_.clear();  // never written: the journal's end must not name it
        return false;
    }
    reporter.note(QStringLiteral("Резервная копия радиостанции: %1").arg(backup_));
    JournalEntry e = entry();
    e.event = QString::fromUtf8(JOURNAL_BACKUP);
    e.before = image_checksum(radio);
    e.intended = image_checksum(target);
    if (!append(reporter, e)) {
        backup_failed_ = true;
        return false;
    }
    return true;
}

void WriteSession::round(const Reporter &reporter, int round, int addresses)
{
    JournalEntry e = entry();
    e.event = QString::fromUtf8(JOURNAL_ROUND);
    e.result = QStringLiteral("круг %1: адресов %2").arg(round).arg(addresses);
    QString why;
    if (!journal_append(dir_, e, &why))
        reporter.note(QStringLiteral("Журнал не дописан: %1").arg(why));
}

bool WriteSession::end(const ProgramRun &run, const QString &result, QString *error)
{
    // Returns true with no line when the start line was never written.
    if (!started_)
        return true;
    JournalEntry e = entry();
    e.event = QString::fromUtf8(JOURNAL_END);
    if (run.images_ready) {
        e.before = image_checksum(run.radio_before);
        e.intended = image_checksum(run.target);
    }
    if (run.read_back_valid)
        e.read_back = image_checksum(run.read_back);
    else if (!run.writes_begun && run.images_ready)
        e.read_back = e.before;  // nothing was written: the radio is as read
    e.result = result;
    return journal_append(dir_, e, error);
}
