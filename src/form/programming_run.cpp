/*
 * Runs one journalled programming pass. It can first check an image already read from the radio.
 * It then drives program_radio through three callbacks bound to a WriteSession and writes the
 * journal's closing line. Three callbacks can fire: before_state_change, before_writing and
 * before_round. The first two return false to refuse the run. Everything learned on the way is
 * gathered into the returned ProgrammingOutcome.
 */
#include "programming_run.h"

#include "journal.h"
#include "write_session.h"

const char *const JOURNAL_RESULT_OK = "успешно";
const char *const JOURNAL_RESULT_FAILED = "ошибка";
const char *const JOURNAL_RESULT_CANCELLED = "прервано";

// Keeps the first occurrence of each address: sent_addresses 5, 7, 5, 9 gives 5, 7, 9.
QList<int> ProgrammingOutcome::written() const
{
    QList<int> out;
    for (int a : run.sent_addresses)
        if (!out.contains(a))
            out << a;
    return out;
}

ProgrammingOutcome run_programming(const ModelContext &ctx, int &port_id, const ProgrammingJob &job)
{
    ProgrammingOutcome out;
    // A radio read already is judged before anything changes its state: a run the caller
    // refuses never takes it off the air.
    bool checked = false;
    if (job.radio_image && job.check) {
        // A default Reporter goes here, so building the target for this early check posts nothing
        // to the caller's reporter.
        const ModelContext quiet{ctx.station, Reporter()};
        RS_EEPROM_IMAGE target{};
        // An exact form counts as built. Otherwise, if build_program_image fails, no check is made
        // here and it is left to before_writing.
        if (job.form.exact)
            build_exact_image(*job.radio_image, *job.form.exact, target);
        if (job.form.exact || build_program_image(quiet, job.form, *job.radio_image, target)) {
            if (!job.check(*job.radio_image, target)) {
                // On refusal only radio_before is filled and ok stays false. No session was
                // started, so no journal line exists for this run.
                out.run.radio_before = *job.radio_image;
                return out;
            }
            // Stops before_writing from calling check a second time, so the caller's check runs
            // only once.
            checked = true;
        }
    }
    WriteSession session(job.dir, job.program, job.port, job.file);
    ProgramRun &run = out.run;
    run.cancel = job.cancel;
    run.restore_state_on_abort = true;
    run.radio_image = job.radio_image;
    // All three lambdas capture session, out, job and checked by reference, so they are valid only
    // while this frame lives.
    run.before_state_change = [&](const uint8_t *state) {
        JournalRun left;
        // An unfinished run refuses before session.start. Otherwise this run's start line would
        // record the state that run left as the one to restore.
        if (journal_unfinished_run(job.dir, job.port, left)) {
            out.unfinished = unfinished_run_text(left);
            return false;
        }
        if (!session.start(ctx.reporter, state))
            return false;
        if (job.state_journalled)
            job.state_journalled();
        return true;
    };
    run.before_writing = [&](const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &target) {
        if (job.check && !checked && !job.check(radio, target))
            return false;
        if (!session.begin(ctx.reporter, radio, target))
            return false;
        out.backup = session.backup();
        if (job.backup_saved)
            job.backup_saved(out.backup);
        return true;
    };
    run.before_round = [&](int round, int addresses) {
        session.round(ctx.reporter, round, addresses);
    };
    out.ok = program_radio(ctx, port_id, job.form, &run);
    // Set when the start line, the backup file or the backup line failed.
    out.journal_failed = session.backup_failed();
    out.run_id = session.run_id();
    // ok takes precedence over cancelled, so a cancel seen after a successful run is still
    // journalled as success.
    const char *result = out.ok          ? JOURNAL_RESULT_OK
                         : run.cancelled ? JOURNAL_RESULT_CANCELLED
                                         : JOURNAL_RESULT_FAILED;
    // Writes nothing when start never succeeded. A failed append leaves its reason in
    // journal_end_error.
    session.end(run, QString::fromUtf8(result), &out.journal_end_error);
    // The callbacks refer to this frame's session.
    run.before_state_change = nullptr;
    run.before_writing = nullptr;
    run.before_round = nullptr;
    return out;
}
