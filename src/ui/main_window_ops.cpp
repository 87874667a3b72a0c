// The five long operations run by the queue, and the mapping between the form's widgets
// and a parameter set that they share.

#include "main_window.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableWidget>
#include <cstring>

#include "dialog_seam.h"
#include "editor_numbers.h"
#include "form_mapping.h"
#include "image_file.h"
#include "image_codec.h"
#include "line_edit_int.h"
#include "param_editors.h"
#include "prn.h"
#include "radio_operations.h"
#include "settings_report.h"
#include "tfm_message.h"
#include "utils.h"
#include "validation.h"
#include "programming_run.h"

namespace {

// Filter for the open and save dialogs; a save name typed without a suffix is given .eep, so the
// saved file shows under this filter when it is read back.
const char *const FILE_FILTER = "Файл конфигурации (*.eep)";

}  // namespace

// --- The form as texts ------------------------------------------------------------------

FormTexts PROGRAMMATOR_K40::form_texts()
{
    // Only the raw widget texts are gathered here, with no parsing; ravno is set before the loop
    // that reads f.columns() columns.
    FormTexts f;
    f.ravno = flag_f_prd_ravno_f_prm != 0;
    for (int r = 0; r < FORM_ROWS; ++r)
        for (int c = 0; c < f.columns(); ++c)
            f.cells[r][c] = cell_item(r, c)->text();
    f.ctcss_prm = ed_ctcss_prm->text();
    f.ctcss_prd = ed_ctcss_prd->text();
    f.vt_prd = ed_vt_prd->text();
    f.vt_prm = ed_vt_prm->text();
    f.ur_gromk = ed_ur_gromk->text();
    f.microphone = ed_microphone->text();
    f.n_rab_kanala = ed_n_rab_kanala->text();
    f.zapret = cb_zapret->isChecked();
    return f;
}

// Always returns true: the texts, flag_zapret and the member diapazon_code go to the free
// ::read_form, so diapazon_code must already match the form.
bool PROGRAMMATOR_K40::read_form(RS_CONF &conf)
{
    conf = ::read_form(form_texts(), flag_zapret, diapazon_code);
    return true;
}

void PROGRAMMATOR_K40::fill_form(const RS_CONF &conf)
{
    // The form is cleared first, so any field the texts below do not set is left empty instead of
    // keeping an older value.
    clear_form();
    const FormTexts f = form_texts_from_conf(conf, flag_f_prd_ravno_f_prm != 0);
    for (int r = 0; r < FORM_ROWS; ++r)
        for (int c = 0; c < f.columns(); ++c)
            cell_item(r, c)->setText(f.cells[r][c]);
    ed_ctcss_prm->setText(f.ctcss_prm);
    ed_ctcss_prd->setText(f.ctcss_prd);
    ed_vt_prd->setText(f.vt_prd);
    ed_vt_prm->setText(f.vt_prm);
    ed_ur_gromk->setText(f.ur_gromk);
    ed_microphone->setText(f.microphone);
    ed_n_rab_kanala->setText(f.n_rab_kanala);
    cb_zapret->setChecked(f.zapret);
    // check_tun_points and the title take conf.diapazon_code; callers copy the same code to the
    // member diapazon_code beforehand, which the next read_form relies on.
    check_tun_points(model_context(), conf.diapazon_code);
    setWindowTitle(window_title(station, conf.diapazon_code));
}

bool PROGRAMMATOR_K40::form_round_trip()
{
    // Form to image and back: encode over the current image with flag_conf_read, decode, then
    // validate, stopping at the first step that fails.
    const ModelContext ctx = model_context();
    RS_CONF conf{};
    RS_EEPROM_IMAGE encoded{};
    read_form(conf);
    const bool ok = encode_image(ctx, conf, image, encoded, flag_conf_read)
                    && decode_image(ctx, encoded, conf) && validate_conf(ctx, conf);
    // Whatever conf holds when the chain stops goes back to the member and the form, whether ok is
    // true or not.
    diapazon_code = conf.diapazon_code;
    fill_form(conf);
    return ok;
}

bool PROGRAMMATOR_K40::check_form_filled() { return ::check_form_filled(form_texts()); }

// --- Configuration image files -----------------------------------------------------------

void PROGRAMMATOR_K40::post_after_blank(const QString &message)
{
    repaint();
    reporter().post_after_blank(message);
}

void PROGRAMMATOR_K40::read_rs_conf_from_file()
{
    const FormHold hold(*this);
    post_after_blank(utf8_text("Чтение конфигурации из файла."));
    write_diagnostic("load conf start\n");

    const ModelContext ctx = model_context();
    // Posts the generic failure line first, then the specific reason; it returns void, so each
    // check can end the method with return fail(...).
    const auto fail = [this](const QString &why) {
        post_after_blank(utf8_text("Ошибка чтения конфигурации из файла."));
        show_reason(why);
    };
    // What the checks said before the verdict.
    const auto checks_said = [this](const QString &name) {
        // Joins the entries from index max(1, size-2) on: with 5 entries that is indexes 3 and 4,
        // with 2 only index 1, with 0 or 1 nothing, which gives the fallback text.
        const QString said =
            op_texts_.mid(qMax<qsizetype>(1, op_texts_.size() - 2)).join(QStringLiteral("; "));
        return QStringLiteral("Файл %1: %2")
            .arg(name, said.isEmpty() ? QStringLiteral("данные не проходят проверку") : said);
    };

    const QString name = dialogs().open_file_name(
        this, utf8_text("Загрузка файла конфигурации радиостанции Торвел-K40"),
        QStringLiteral("./"), utf8_text(FILE_FILTER));
    if (name.isEmpty())
        return fail(QStringLiteral("Файл не выбран"));
    QFile file(name);
    const QString shown_name = QFileInfo(name).fileName();
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Файл %1 не открылся: %2").arg(shown_name, file.errorString()));
    RS_EEPROM_IMAGE loaded{};
    // Size is checked before any read, so a file of any other length is refused, and the message
    // names both its length and the required one.
    if (file.size() != RS_IMAGE_SIZE)
        return fail(QStringLiteral("Файл %1: %2 байт, а файл конфигурации занимает ровно %3")
                        .arg(shown_name)
                        .arg(file.size())
                        .arg(RS_IMAGE_SIZE));
    if (file.read(reinterpret_cast<char *>(loaded.bytes), RS_IMAGE_SIZE) != RS_IMAGE_SIZE)
        return fail(QStringLiteral("Файл %1 не читается: %2").arg(shown_name, file.errorString()));
    write_diagnostic("data conf read full\n");

    RS_CONF conf{};
    // Decoding and validating come before the form, image or flags change, so a refused file
    // leaves the window as it was.
    if (!decode_image(ctx, loaded, conf) || !validate_conf(ctx, conf))
        return fail(checks_said(shown_name));
    diapazon_code = conf.diapazon_code;
    fill_form(conf);
    // The loaded bytes and flag_conf_read = 1 are set before the round trip, because encode_image
    // encodes over image using that flag.
    image = loaded;
    flag_conf_read = 1;
    if (!form_round_trip()) {
        // On a failed round trip only flag_conf_read goes back to 0; image, diapazon_code and the
        // form keep what was loaded.
        flag_conf_read = 0;
        return fail(checks_said(shown_name));
    }
    // The baseline, with the file name, is taken only after every check passed.
    take_baseline(image, name);
    post_after_blank(utf8_text("Конфигурация успешно считана из файла."));
}

bool PROGRAMMATOR_K40::encode_form(RS_EEPROM_IMAGE &out)
{
    RS_CONF conf{};
    read_form(conf);
    out = RS_EEPROM_IMAGE{};
    return encode_image(model_context(), conf, image, out, flag_conf_read);
}

void PROGRAMMATOR_K40::write_rs_conf_to_file()
{
    const FormHold hold(*this);
    post_after_blank(utf8_text("Сохранение конфигурации в файл."));
    const auto fail = [this](const QString &why = QString()) {
        post_after_blank(utf8_text("Ошибка: Сохранение конфигурации в файле."));
        show_reason(why);
    };

    // An unfilled form is answered with its own line and reporter().pause(1000), not through fail,
    // so no reason is shown and no dialog opens.
    if (!check_form_filled()) {
        reporter().post(utf8_text("Ошибка: Поля редактирования не заполнены."));
        repaint();
        reporter().pause(1000);
        return;
    }
    const ModelContext ctx = model_context();
    RS_EEPROM_IMAGE checked{};
    RS_CONF conf{};
    // The form must encode, decode and validate before the save dialog opens; fail() then shows an
    // empty reason.
    if (!encode_form(checked) || !decode_image(ctx, checked, conf) || !validate_conf(ctx, conf))
        return fail();
    write_diagnostic("save conf start");

    QString name = dialogs().save_file_name(
        this, utf8_text("Сохранение конфигурации радиостанции Торвел-K40 в файл"),
        QStringLiteral("./"), utf8_text(FILE_FILTER));
    if (name.isEmpty())
        return fail(QStringLiteral("Файл не выбран"));
    // A name typed without a suffix gets the one «Считать из файла» lists. The dialog asked
    // about replacing the name as typed, so a file under the longer name is asked about here.
    if (QFileInfo(name).suffix().isEmpty()) {
        // conf becomes conf.eep and conf. becomes conf.eep; a name with any suffix, such as
        // conf.bin, is kept as typed.
        name += name.endsWith(QLatin1Char('.')) ? QStringLiteral("eep") : QStringLiteral(".eep");
        if (QFileInfo::exists(name)
            && !dialogs().question(this, QStringLiteral("Сохранение в файл"),
                                   QStringLiteral("Файл %1 уже существует. Заменить его?")
                                       .arg(QFileInfo(name).fileName())))
            return fail(QStringLiteral("Файл %1 оставлен как был").arg(QFileInfo(name).fileName()));
    }
    // Written beside the target and renamed over it only when complete: a failed save
    // never destroys the file the technician chose. Unbuffered, because a buffered
    // QSaveFile commits a short write as if it were whole. A replaced file keeps its
    // permissions; a new one gets the usual ones under the umask.
    QSaveFile file(name);
    const QString shown_name = QFileInfo(name).fileName();
    const auto not_written = [&] {
        return QStringLiteral("Файл %1 не записан: %2").arg(shown_name, file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(not_written());
    RS_EEPROM_IMAGE encoded{};
    // The form is encoded again instead of reusing checked, so what is written is the form as it
    // stands after the dialog.
    if (!encode_form(encoded))
        return fail();
    // A short write or a failed commit both end in fail; an uncommitted QSaveFile discards its
    // temporary file when destroyed, leaving the target untouched.
    if (file.write(reinterpret_cast<const char *>(encoded.bytes), RS_IMAGE_SIZE) != RS_IMAGE_SIZE
        || !file.commit())
        return fail(not_written());
    write_diagnostic("data conf write full\n");
    post_after_blank(utf8_text("Конфигурация успешно сохранена в файле."));
}

// --- Settings report ---------------------------------------------------------------------

void PROGRAMMATOR_K40::prn_conf_from_form()
{
    // lock_form and unlock_form are paired by hand here instead of through FormHold, and nothing
    // between them returns early.
    lock_form();
    write_diagnostic("prn conf start\n");
    const QByteArray report = settings_report(form_texts());
    // A report file that cannot be written is skipped; printing and showing still happen.
    write_string_to_file(report.toStdString(), "./rs_info.html", 0664);
    {
        PRN prn(report, dialogs(), this);
        dialogs().exec_dialog(prn);
        unlock_form();  // given back while the print window still exists
    }
}

// --- The radio ---------------------------------------------------------------------------

void PROGRAMMATOR_K40::send_program_to_rs()
{
    const FormHold hold(*this);
    reporter().post(utf8_text("Пожалуйта подождите: сохранение настроек в радиостанцию"));

    const ProgramForm form = program_form(form_texts(), flag_zapret, diapazon_code,
                                          flag_conf_read != 0);

    // The radio's state and image are journalled and kept before anything changes them;
    // a failed run puts transmission and the tone call back.
    ProgrammingJob job;
    job.program = utf8_text("окно");
    job.port = QString::fromLocal8Bit(station.Com_Port_Name);
    job.file = utf8_text("форма окна");
    job.form = form;
    // The whole run happens inside run_programming; done carries ok, the journal error, any
    // unfinished run and the run's details.
    const ProgrammingOutcome done = run_programming(model_context(), com_port_id, job);
    const bool ok = done.ok;
    // A journal that could not be finished is only noted; it does not turn a good run into a
    // failure.
    if (!done.journal_end_error.isEmpty())
        reporter().note(utf8_text("Журнал не дописан: %1").arg(done.journal_end_error));
    if (ok) {
        log_strip->clear();
        reporter().post(utf8_text("Запрограммировали - OK!"));
        // The radio now holds the form: the marks start from what it holds.
        take_baseline(done.run.read_back_valid ? done.run.read_back : done.run.target);
    } else {
        reporter().post(utf8_text("Ошибка программирования"));
        // Explanations are tried in order: an unfinished run first, then a possibly partial write,
        // only when writes began, memory was not verified and a backup name exists; otherwise only
        // the error line.
        if (!done.unfinished.isEmpty())
            refuse_for_unfinished_run();
        else if (done.run.writes_begun && !done.run.memory_verified && !done.backup.isEmpty())
            show_reason(failure_messages()
                        + utf8_text("; радиостанция могла быть записана частично: «Радиостанция» "
                                    "→ «Восстановить из резервной копии…» %1")
                              .arg(done.backup));
    }
    log_strip->repaint();
}

void PROGRAMMATOR_K40::load_conf_from_rs()
{
    const ModelContext ctx = model_context();
    // The radio is read straight into the member image, so it holds the new bytes even when
    // decoding below fails.
    if (!fetch_radio_image(ctx, com_port_id, image)) {
        give_failure_reason();
        return;
    }
    write_diagnostic("data conf read full\n");
    RS_CONF conf{};
    if (!decode_image(ctx, image, conf)) {
        show_reason(op_texts_.isEmpty() ? QString() : op_texts_.last());
        return;
    }
    flag_conf_read = 1;
    // validate_conf's result is not read; the message below depends only on form_round_trip.
    validate_conf(ctx, conf);
    diapazon_code = conf.diapazon_code;
    fill_form(conf);
    const bool checked = form_round_trip();
    take_baseline(image);
    reporter().post(checked ? utf8_text("Параметры считаны.")
                            : utf8_text("Параметры считаны, но имеются ошибки в данных."));
    if (!checked)
        show_reason(failure_messages());
}
