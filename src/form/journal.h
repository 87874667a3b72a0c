#pragma once
// The journal of every run that writes to a radio: journal.csv in the working folder. A run
// writes a line with the radio's state before it changes anything, one with the backup before
// the first byte, one per round of writes and one when it ends, so a run cut short by a crash
// or a power loss still shows, with what it left and how to put it back. Semicolons and a UTF-8 byte order mark, so that a
// spreadsheet under a Russian locale opens it as it is.

#include <QDateTime>
#include <QList>
#include <QString>

#include "rs_conf.h"

constexpr const char *JOURNAL_FILE_NAME = "journal.csv";

struct JournalEntry {
    QDateTime time;
    QString run;      // ties a run's two lines together
    QString program;  // "окно" or "k40"
    QString event;    // JOURNAL_START, JOURNAL_BACKUP, JOURNAL_ROUND or JOURNAL_END
    QString port;
    QString file;      // what was written: the configuration or the backup restored
    QString backup;    // the radio's image saved before writing
    QString before;    // checksums of the radio's image before, of the intended image and of
    QString intended;  // the image read back (empty when none was read)
    QString read_back;
    QString result;
    QString state;  // the radio's state before the run changed it (journal_state_text)
};

extern const char *const JOURNAL_START;   // "начало"
extern const char *const JOURNAL_END;     // "конец"
extern const char *const JOURNAL_BACKUP;  // "копия"
extern const char *const JOURNAL_ROUND;   // "запись"

// The radio's state reply as the journal keeps it: "G=0x00 NK=3 Sost=0x20".
QString journal_state_text(const uint8_t *state);
struct RadioState {
    uint8_t nk = 0;
    bool transmitting = false;
    bool calling = false;
};
bool journal_parse_state(const QString &text, RadioState &state);

// One run's lines taken together. A run without its closing line was cut short.
struct JournalRun {
    JournalEntry first;  // the earliest line: time, program, port, file
    JournalEntry last;   // the latest line
    QString backup, before, intended, state;
    int rounds = 0;  // rounds of writes that went out
    bool finished = false;
    JournalEntry end;  // valid when finished
};
QList<JournalRun> journal_runs(const QList<JournalEntry> &entries);

// The latest run on `port` in <dir>/journal.csv when it did not end. False when there is
// none or the journal cannot be read.
bool journal_unfinished_run(const QString &dir, const QString &port, JournalRun &run);

// Closes an unfinished run with its end line: `program` put its state back, `result` in words.
bool journal_close_run(const QString &dir, const JournalRun &run, const QString &program,
                       const QString &result, QString *error);

// What an unfinished run may have left, in words, for a warning.
QString unfinished_run_text(const JournalRun &run);

// A new run's tag: time and process, unique on one machine.
QString journal_run_id(const QDateTime &when);

// CRC-16/ARC of the 153 image bytes, four hex digits.
QString image_checksum(const RS_EEPROM_IMAGE &image);

// Appends one line to <dir>/journal.csv, creating it with its header. The line is on disk
// when this returns true.
bool journal_append(const QString &dir, const JournalEntry &entry, QString *error);

// The lines of a journal in file order. False with `error` when it cannot be read.
bool journal_read(const QString &path, QList<JournalEntry> &entries, QString *error);

// Field splitting and quoting of one line (exposed for tests).
QString journal_line(const JournalEntry &entry);
bool journal_parse_line(const QString &line, JournalEntry &entry);
