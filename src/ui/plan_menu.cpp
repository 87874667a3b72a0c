/*
 * Adds the two plan entries to a menu and carries out plan import and export for the window. Each
 * entry calls the window's run_operation with its code directly from the action's triggered
 * signal. Import needs a configuration already read. It lays the plan over the window's image into
 * a separate image, then decodes and validates that image. The form is filled only if every step
 * passes. Export checks that the form is filled and picks CSV or JSON from the file suffix. It
 * builds the fields from the form texts and writes the file atomically.
 */
#include "plan_menu.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "conf_view.h"
#include "dialog_seam.h"
#include "image_codec.h"
#include "image_file.h"
#include "main_window.h"
#include "ochered.h"
#include "plan.h"
#include "validation.h"

namespace {

const char *const PLAN_FILTER = "План (*.csv *.json);;Все файлы (*)";
const char *const EXPORT_FILTER = "Таблица CSV (*.csv);;JSON (*.json)";

}  // namespace

void add_plan_actions(PROGRAMMATOR_K40 &window, QMenu *menu)
{
    // The window is captured by reference and the code by value, so each action's lambda holds its
    // own operation code after `add` returns.
    const auto add = [&](const char *name, const char *text, int code) {
        auto *a = new QAction(&window);
        a->setObjectName(QString::fromLatin1(name));
        a->setText(QString::fromUtf8(text));
        QObject::connect(a, &QAction::triggered, &window,
                         [&window, code] { window.run_operation(code); });
        menu->addAction(a);
    };
    add("act_import_plan", "&Импорт плана (CSV, JSON)…", OP_IMPORT_PLAN);
    add("act_export_plan", "&Экспорт плана…", OP_EXPORT_PLAN);
}

void import_plan(PROGRAMMATOR_K40 &w)
{
    // The hold lives to the end of the function, so it is released on every early return as well
    // as at the end.
    const PROGRAMMATOR_K40::FormHold hold(w);
    const Reporter reporter = w.reporter();
    // The plan names only what it changes: the rest comes from an image read or loaded.
    if (!w.flag_conf_read) {
        reporter.post_after_blank(utf8_text("Сначала необходимо считать параметры"));
        w.show_reason(utf8_text("План накладывается на считанную конфигурацию: сначала "
                                "считайте параметры или файл"));
        return;
    }
    const QString name = w.dialogs().open_file_name(&w,
                                                    utf8_text("Импорт плана каналов (CSV, JSON)"),
                                                    QStringLiteral("./"), utf8_text(PLAN_FILTER));
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        reporter.post_after_blank(utf8_text("Ошибка: план %1 не открывается.").arg(name));
        w.show_reason(utf8_text("План %1 не открылся: %2").arg(name, file.errorString()));
        return;
    }
    // The plan's result goes into this zero-initialised image, not into w.image, so a rejected
    // plan leaves nothing half applied in the form.
    RS_EEPROM_IMAGE planned{};
    QStringList errors;
    // The whole file is read at once. All of the plan's errors are gathered in `errors` so they
    // can be reported together: in the log line by line, in the reason line joined by "; ", and in
    // a message box one per line.
    if (!apply_plan(w.station, read_plan(file.readAll(), name), w.image, planned, errors)) {
        const QString head =
            utf8_text("Ошибка: план %1 не принят, ошибок: %2").arg(name).arg(errors.size());
        reporter.post_after_blank(head);
        for (const QString &e : errors)
            reporter.note(e);
        w.show_reason(head + QStringLiteral(": ") + errors.join(QStringLiteral("; ")));
        w.dialogs().message_box(&w, utf8_text("Импорт плана"),
                                head + QStringLiteral(".\n\n") + errors.join(QLatin1Char('\n')));
        return;
    }
    const ModelContext ctx = w.model_context();
    RS_CONF conf{};
    // A plan can apply cleanly and still produce an image that does not decode or that fails
    // validation. The form is touched only after both checks pass.
    if (!decode_image(ctx, planned, conf) || !validate_conf(ctx, conf)) {
        reporter.post(utf8_text("Ошибка: план %1 не принят.").arg(name));
        w.show_reason(utf8_text("План %1: конфигурация не проходит проверку").arg(name));
        return;
    }
    w.diapazon_code = conf.diapazon_code;
    w.fill_form(conf);
    w.form_round_trip();
    reporter.post_after_blank(utf8_text("План %1 загружен в форму.").arg(name));
}

void export_plan(PROGRAMMATOR_K40 &w)
{
    const PROGRAMMATOR_K40::FormHold hold(w);
    const Reporter reporter = w.reporter();
    if (!w.check_form_filled()) {
        reporter.post_after_blank(utf8_text("Ошибка: Поля редактирования не заполнены."));
        w.show_reason(utf8_text("План не сохранен: поля редактирования не заполнены"));
        return;
    }
    QString name = w.dialogs().save_file_name(&w, utf8_text("Экспорт плана каналов"),
                                              QStringLiteral("./"), utf8_text(EXPORT_FILTER));
    if (name.isEmpty())
        return;
    // A name with no suffix gets ".csv": "plan" becomes "plan.csv". A name ending in a dot has an
    // empty suffix too, so "plan." becomes "plan.csv" rather than "plan..csv".
    if (QFileInfo(name).suffix().isEmpty())
        name += name.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");
    const std::vector<ConfField> fields = conf_fields(w.station, w.diapazon_code, w.form_texts());
    // Only a suffix that reads "json" in any letter case gives JSON. Any other suffix, such as
    // "plan.txt", is written as CSV.
    const bool json = QFileInfo(name).suffix().toLower() == QLatin1String("json");
    QString why;
    // On failure `why` carries the reason, which is shown both in the log and in the reason line.
    if (!write_file_atomically(name, json ? plan_json(fields) : plan_csv(fields), &why)) {
        reporter.post_after_blank(utf8_text("Ошибка: план не сохранен: %1").arg(why));
        w.show_reason(utf8_text("План %1 не сохранен: %2").arg(name, why));
        return;
    }
    reporter.post_after_blank(utf8_text("План сохранен в %1.").arg(name));
}
