/*
 * Loads the settings file given as the first argument, renders its texts as an HTML settings
 * report, and writes the report to the -o path.
 */
#include "commands.h"

#include "k40.h"
#include "run_context.h"
#include "settings_report.h"
#include "text_form.h"

int cmd_report(RunContext &run)
{
    TextForm form(run.ctx);
    if (const int status = run.load_file_form(run.args.positional[0], form); status != K40_OK)
        return status;
    const QString out = run.args.value("-o");
    const QByteArray html = settings_report(form.texts);
    return run.write_output(out, html, QStringLiteral("не удалось записать отчет %1: %2"));
}
