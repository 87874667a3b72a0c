// Beside the specified operations: a backup written back byte for byte, the radio compared
// with a file, and the state an unfinished run left put back. They go through the same
// programming run, checks and journal as k40 restore, verify and recover.

#include "main_window.h"

#include "dialog_seam.h"
#include "image_compare.h"
#include "image_codec.h"
#include "image_file.h"
#include "journal.h"
#include "programming_run.h"
#include "radio_operations.h"
#include "tfm_message.h"
#include "utils.h"
#include "validation.h"

namespace {

const char *const FILE_FILTER = "Файл конфигурации (*.eep)";

// The port as the journal knows it: the station's port name in the local 8-bit encoding, as
// send_program_to_rs also converts it.
QString port_of(const STATION_CONFIG &station)
{
    return QString::fromLocal8Bit(station.Com_Port_Name);
}

}  // namespace

bool PROGRAMMATOR_K40::warn_of_unfinished_run()
{
    JournalRun left;
    // Looks in the journal under the current directory for a run on this port that was never
    // closed; returns false when there is none.
    if (!journal_unfinished_run(QStringLiteral("."), port_of(station), left))
        return false;
    // The warning goes into standing_ and show_reason gets an empty reason; run_operation ignores
    // the result and carries on with the command.
    standing_ = unfinished_run_text(left)
                + QStringLiteral(" Вернуть состояние: «Радиостанция» → «Вернуть состояние "
                                 "после сбоя…».");
    show_reason(QString());
    return true;
}

void PROGRAMMATOR_K40::refuse_for_unfinished_run()
{
    // Fixed text for an outcome whose unfinished field is set: both programming paths show it in
    // place of any other reason.
    show_reason(QStringLiteral("Ничего не записано: радиостанция еще ждет состояния, которое "
                               "записал незавершенный запуск; сначала верните его."));
}

void PROGRAMMATOR_K40::show_radio_image(const RS_EEPROM_IMAGE &held)
{
    RS_CONF conf{};
    const ModelContext ctx = model_context();
    // image is replaced before decoding, so an image that fails to decode still becomes the member
    // image while the form, flags and baseline stay as they were.
    image = held;
    if (!decode_image(ctx, image, conf))
        return;
    flag_conf_read = 1;
    // Neither validate_conf's nor form_round_trip's result is used; the baseline is the held image
    // either way.
    validate_conf(ctx, conf);
    diapazon_code = conf.diapazon_code;
    fill_form(conf);
    form_round_trip();
    take_baseline(image);
}

bool PROGRAMMATOR_K40::pick_image_file(const QString &title, const QString &folder,
                                       const QString &failure, QString &path,
                                       RS_EEPROM_IMAGE &image)
{
    // Writes the caller's buffer: the parameter image hides the member of the same name.
    path = dialogs().open_file_name(this, title, folder, QString::fromUtf8(FILE_FILTER));
    if (path.isEmpty())
        return false;
    // The radio work that follows blocks the event loop: the dialog's place is drawn anew now.
    repaint();
    QString why;
    if (read_image_file(path, image, &why))
        return true;
    reporter().post(failure);
    show_reason(why);
    return false;
}

void PROGRAMMATOR_K40::restore_from_backup(const QString &file)
{
    const FormHold hold(*this);
    // With a path given, as recover_unfinished_run passes, the file is read at once; with none,
    // the technician picks one from the backup folder.
    QString path = file;
    RS_EEPROM_IMAGE backup{};
    const QString failure = QStringLiteral("Ошибка восстановления из резервной копии");
    if (path.isEmpty()) {
        if (!pick_image_file(QStringLiteral("Восстановление радиостанции из резервной копии"),
                             QStringLiteral("./") + QLatin1String(BACKUP_FOLDER), failure, path,
                             backup))
            return;
    } else if (QString why; !read_image_file(path, backup, &why)) {
        reporter().post(failure);
        show_reason(why);
        return;
    }
    // Read first: a backup this radio refuses leaves it on the air, and the run's own
    // backup of the radio is this same read.
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    // Only a failed read that leaves undecodable false stops here; one that sets it goes on to the
    // run with radio as fetched.
    if (!fetch_radio_image(model_context(), com_port_id, radio, &undecodable) && !undecodable) {
        reporter().post(failure);
        give_failure_reason();
        return;
    }
    reporter().post(
        QStringLiteral("Пожалуйта подождите: восстановление радиостанции из файла %1").arg(path));
    ProgrammingJob job;
    job.program = QStringLiteral("окно");
    job.port = port_of(station);
    job.file = path;
    // exact points at the local backup, which outlives the job because run_programming returns
    // before this method does.
    job.form.exact = &backup;
    job.form.wc = 0;  // the radio stays on the channel it works on
    job.radio_image = &radio;
    QString refusal;
    QStringList named, left_behind;
    // Called by the run with the radio's held image; the second image is ignored. The band refusal
    // is asked first and restore_refusal only when it is empty, while leftovers are always
    // collected; true lets the run write.
    job.check = [&](const RS_EEPROM_IMAGE &held, const RS_EEPROM_IMAGE &) {
        refusal = restore_band_refusal(held, backup, path);
        if (refusal.isEmpty())
            refusal = restore_refusal(station, held, backup, named);
        left_behind = restore_leftovers(station, held, backup);
        return refusal.isEmpty();
    };
    const ProgrammingOutcome done = run_programming(model_context(), com_port_id, job);
    if (!done.journal_end_error.isEmpty())
        reporter().note(QStringLiteral("Журнал не дописан: %1").arg(done.journal_end_error));
    if (done.ok) {
        reporter().post(QStringLiteral("Радиостанция восстановлена из резервной копии."));
        // The form shows the read-back when it is valid, else the target image, through
        // show_radio_image.
        show_radio_image(done.run.read_back_valid ? done.run.read_back : done.run.target);
        if (!left_behind.isEmpty())
            show_reason(QStringLiteral("Не восстановлены (не программируются): ")
                        + left_behind.join(QStringLiteral("; ")));
        return;
    }
    reporter().post(failure);
    // Tried in order: unfinished run, refusal, partial write; give_failure_reason runs after
    // whichever applied. A refusal X with named a and b reads ...: X: a; b.
    if (!done.unfinished.isEmpty()) {
        refuse_for_unfinished_run();
    } else if (!refusal.isEmpty()) {
        show_reason(QStringLiteral("Файл не восстанавливается, ничего не записано: ") + refusal
                    + (named.isEmpty() ? QString()
                                       : QStringLiteral(": ") + named.join(QStringLiteral("; "))));
    } else if (done.run.writes_begun && !done.run.memory_verified) {
        show_reason(failure_messages()
                    + QStringLiteral("; радиостанция могла быть записана частично: повторите "
                                     "восстановление из %1")
                          .arg(done.backup));
    }
    give_failure_reason();
}

void PROGRAMMATOR_K40::compare_radio_with_file()
{
    const FormHold hold(*this);
    QString path;
    RS_EEPROM_IMAGE file{};
    if (!pick_image_file(QStringLiteral("Сравнение радиостанции с файлом"), QStringLiteral("./"),
                         QStringLiteral("Ошибка сравнения с файлом"), path, file))
        return;
    // radio is read after the file is picked, with the same undecodable rule as
    // restore_from_backup.
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    if (!fetch_radio_image(model_context(), com_port_id, radio, &undecodable) && !undecodable) {
        reporter().post(QStringLiteral("Ошибка сравнения с файлом"));
        give_failure_reason();
        return;
    }
    const ImageComparison c = ::compare_radio_with_file(station, radio, file, path);
    reporter().post(c.holds() ? QStringLiteral("Радиостанция содержит конфигурацию файла.")
                              : QStringLiteral("Радиостанция не содержит конфигурацию файла."));
    // Reading it is no radio work: the window stays usable meanwhile.
    release_radio_work();
    show_text_window("compare", QStringLiteral("Сравнение с файлом"), c.text);
}

void PROGRAMMATOR_K40::recover_unfinished_run()
{
    const FormHold hold(*this);
    JournalRun left;
    // Recover runs without warn_of_unfinished_run; it reads the same journal entry itself.
    if (!journal_unfinished_run(QStringLiteral("."), port_of(station), left)) {
        reporter().post(QStringLiteral("Незавершенных запусков на этом порту нет."));
        return;
    }
    RadioState state;
    // The advice exists only when the unfinished run recorded a backup; otherwise it is empty and
    // adds nothing to the messages below.
    const QString backup_advice =
        left.backup.isEmpty()
            ? QString()
            : QStringLiteral(" Память могла быть записана частично: «Восстановить из резервной "
                             "копии…» %1.")
                  .arg(left.backup);
    // Without a parsable state nothing is sent to the radio; the run's text and any advice are
    // shown.
    if (!journal_parse_state(left.state, state)) {
        reporter().post(QStringLiteral("Ошибка: журнал не хранит состояния радиостанции."));
        show_reason(unfinished_run_text(left) + backup_advice);
        return;
    }
    reporter().post(QStringLiteral("Пожалуйта подождите: возврат состояния радиостанции"));
    const ModelContext ctx = model_context();
    reporter().progress(ProgressStep::WakeUp);
    // The port opened here replaces com_port_id; a negative id means it did not open, and
    // put_radio_state is then never called.
    com_port_id = open_station_port(ctx);
    if (com_port_id < 0
        || !put_radio_state(ctx, com_port_id, state.nk, state.transmitting, state.calling)) {
        reporter().post(QStringLiteral("Ошибка: радиостанция не подтвердила прежнее состояние"));
        give_failure_reason();
        return;
    }
    QString why;
    // The run is closed in the journal only after the radio confirmed the state; a failed close is
    // noted, not reported as a failure.
    if (!journal_close_run(QStringLiteral("."), left, QStringLiteral("окно"),
                           QStringLiteral("состояние возвращено"), &why))
        reporter().note(QStringLiteral("Журнал не дописан: %1").arg(why));
    reporter().post(QStringLiteral("Состояние радиостанции возвращено."));
    if (left.backup.isEmpty())
        return;
    // The memory may hold half of that run's writes: its backup is offered at once.
    if (dialogs().question(this, QStringLiteral("Вернуть состояние после сбоя"),
                           QStringLiteral("Память радиостанции могла быть записана частично. "
                                          "Восстановить ее из резервной копии %1 байт в байт?")
                               .arg(left.backup)))
        restore_from_backup(left.backup);
    else
        show_reason(backup_advice.trimmed());
}

// Each menu entry only posts its code; the queue later runs it through run_operation, which holds
// the commands for these radio operations.
void PROGRAMMATOR_K40::on_act_restore_backup_triggered() { post_operation(OP_RESTORE_BACKUP); }
void PROGRAMMATOR_K40::on_act_compare_file_triggered() { post_operation(OP_COMPARE_FILE); }
void PROGRAMMATOR_K40::on_act_recover_triggered() { post_operation(OP_RECOVER); }
