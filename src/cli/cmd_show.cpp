/*
 * Prints a configuration file or plan as readable text, as JSON, or as a channel table in CSV,
 * after checking that the output options agree with each other. A plan is laid over the --base
 * image by load_config before conf_fields builds the fields that each of the three printers reads.
 */
#include "commands.h"

#include "conf_view.h"
#include "k40.h"
#include "plan.h"
#include "run_context.h"
#include "text_form.h"

int cmd_show(RunContext &run)
{
    // Only one machine format can be chosen, and asking for both is a usage error rather than one
    // of them silently winning.
    if (run.args.has("--json") && run.args.has("--csv")) {
        run.error(QStringLiteral("--json и --csv вместе не выводятся"));
        return K40_USAGE;
    }
    const QString separator = run.args.has("--separator") ? run.args.value("--separator")
                                                          : QStringLiteral(";");
    // Only ";" and "," pass this check, so separator[0] below is one of those two characters and
    // never the first character of an empty string.
    if (separator != QLatin1String(";") && separator != QLatin1String(",")) {
        run.error(
            QStringLiteral("разделитель %1 не поддерживается: допустимы ; и ,").arg(separator));
        return K40_USAGE;
    }
    TextForm form(run.ctx);
    if (const int status = run.load_config(run.args.positional[0], form); status != K40_OK)
        return status;
    const std::vector<ConfField> fields = conf_fields(run.station, form.diapazon_code, form.texts);
    if (run.args.has("--csv"))
        run.print_bytes(plan_csv(fields, separator[0]));
    else if (run.args.has("--json"))
        run.print_json(show_json(fields));
    else
        run.print(show_text(fields));
    return K40_OK;
}
