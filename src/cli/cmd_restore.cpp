#include "commands.h"

#include "k40.h"
#include "run_context.h"
#include "write_run.h"

int cmd_restore(RunContext &run)
{
    const QString path = run.args.positional[0];
    RS_EEPROM_IMAGE backup{};
    if (const int status = run.load_image_file(path, backup); status != K40_OK)
        return status;
    ProgramForm form;
    form.exact = &backup;
    form.wc = 0;  // the radio stays on the channel it works on
    return write_run(run, form, nullptr, path);
}
