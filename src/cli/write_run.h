#pragma once
// One programming run with its backup and journal: from a file's configuration, or a
// byte-for-byte restore.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "radio_operations.h"
#include "rs_conf.h"
#include "station_config.h"

class RadioRunInterrupts;
class RunContext;
class TextForm;

struct WriteOutcome {
    bool ok = false;
    bool cancelled = false;
    int written = 0;       // addresses sent
    QList<int> addresses;  // the distinct addresses sent, in order
    QString backup;
    QString run_id;               // the journal's tag of the run
    bool state_changed = false;   // taken off transmission or out of a tone call
    bool state_restored = false;  // and given them back
    RS_EEPROM_IMAGE before{};     // the radio before the run
    RS_EEPROM_IMAGE read_back{};  // after it, as read back (`before` when not read back)
};

// The programmable bytes the run changed, as read back, each {address, from, to, fields}.
QJsonArray outcome_bytes_json(const WriteOutcome &outcome);
// The outcome for scripts: ok, cancelled, backup, journal run, addresses sent and their
// count, the bytes changed, state put back.
QJsonObject outcome_json(const WriteOutcome &outcome);

// True, with the refusal said (for --json also as the outcome of a run that wrote nothing),
// while a run on this port never ended.
bool refused_for_unfinished_run(RunContext &run);

// Programming from a file's configuration (`file` set) or a byte-for-byte restore
// (`form.exact` set). A series passes its own interrupts and takes the outcome.
// `radio_image`, when given, is the radio's image just read on this connection; the run
// does not read it again.
int write_run(RunContext &run, const ProgramForm &form, const TextForm *file, const QString &path,
              const RadioRunInterrupts *series = nullptr, WriteOutcome *outcome = nullptr,
              const RS_EEPROM_IMAGE *radio_image = nullptr);
