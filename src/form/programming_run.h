#pragma once
// The one journalled programming run of the window and of k40: the radio's state journalled
// before anything changes it, the target image, the caller's checks, the backup, the writes
// with their read-back, and the journal's closing line.

#include <QString>

#include <atomic>
#include <functional>

#include "model_context.h"
#include "radio_operations.h"
#include "rs_conf.h"

struct ProgrammingJob {
    QString dir = QStringLiteral(".");  // where the backup and the journal go
    QString program;                    // the writer in the journal: "окно", "k40"
    QString port;
    QString file;  // what is written, in the journal's words
    ProgramForm form;
    const std::atomic<bool> *cancel = nullptr;
    const RS_EEPROM_IMAGE *radio_image = nullptr;  // just read on this connection, if so
    // The caller's own checks once the radio's image and the target are known, called once;
    // false refuses the run with nothing written (the caller says why). With radio_image
    // given it runs before anything changes the radio's state.
    std::function<bool(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &target)> check;
    // Told once the radio's state is journalled, just before it is changed.
    std::function<void()> state_journalled;
    // Told the backup's name as soon as it is saved.
    std::function<void(const QString &backup)> backup_saved;
};

struct ProgrammingOutcome {
    bool ok = false;
    ProgramRun run;               // what happened on the line
    QString backup;               // empty when none was saved
    QString run_id;               // the run's tag in the journal
    bool journal_failed = false;  // the backup or a journal line before writing failed
    // An earlier run on this port never ended: its recorded state is still to be put back,
    // so this run changed nothing. What that run left, in words.
    QString unfinished;
    QString journal_end_error;    // the closing line could not be written
    // Distinct addresses written, in order.
    QList<int> written() const;
};

// Runs `job` on the station's port; a failure or a cancel after the radio's transmission or
// tone call was switched off puts them back. A run left unfinished on the port in the journal
// stops it before the radio's state is changed: this run would record the state that run
// left as the one to put back, and the radio's own would be lost.
ProgrammingOutcome run_programming(const ModelContext &ctx, int &port_id,
                                   const ProgrammingJob &job);

extern const char *const JOURNAL_RESULT_OK;         // "успешно"
extern const char *const JOURNAL_RESULT_FAILED;     // "ошибка"
extern const char *const JOURNAL_RESULT_CANCELLED;  // "прервано"
