#include "commands.h"

#include "conf_view.h"
#include "k40.h"
#include "run_context.h"
#include "text_form.h"

int cmd_show(RunContext &run)
{
    TextForm form(run.ctx);
    if (const int status = run.load_file_form(run.args.positional[0], form); status != K40_OK)
        return status;
    const std::vector<ConfField> fields = conf_fields(run.station, form.diapazon_code, form.texts);
    if (run.args.has("--json"))
        run.print_json(show_json(fields));
    else
        run.print(show_text(fields));
    return K40_OK;
}
