#pragma once
// What every run that writes to a radio does around the run itself, in the window and in
// k40 alike: the radio's state journalled before anything changes it, the backup before the
// first byte, each round of writes, and the journal's last line when the run ends.

#include "journal.h"
#include "messages.h"
#include "radio_operations.h"

#include <QString>

class WriteSession {
public:
    // `program` names the writer in the journal ("окно", "k40"); `file` what is written.
    WriteSession(QString dir, QString program, QString port, QString file);

    // For ProgramRun::before_state_change: journals the run's start with the radio's state.
    // False, with the failure shown through `reporter`, when it cannot be written.
    bool start(const Reporter &reporter, const uint8_t *state);
    // For ProgramRun::before_writing: saves the backup and journals it. False, with the
    // failure shown through `reporter`, when either cannot be written.
    bool begin(const Reporter &reporter, const RS_EEPROM_IMAGE &radio,
               const RS_EEPROM_IMAGE &target);
    // For ProgramRun::before_round. A line that cannot be written is noted; the run goes
    // on, its start already tells that it may write.
    void round(const Reporter &reporter, int round, int addresses);
    // The journal's closing line for a run that began; `result` in words. False with
    // `error` set when it could not be written (the run's outcome stands).
    bool end(const ProgramRun &run, const QString &result, QString *error);

    bool begun() const { return started_; }
    QString backup() const { return backup_; }
    QString run_id() const { return run_id_; }
    bool backup_failed() const { return backup_failed_; }

private:
    QString dir_, program_, port_, file_;
    QString run_id_, backup_;
    bool started_ = false;
    bool backup_failed_ = false;
    JournalEntry entry() const;
    bool append(const Reporter &reporter, const JournalEntry &e);
};
