#include "commands.h"

#include "cli_sink.h"
#include "k40.h"
#include "run_context.h"
#include "text_form.h"

int cmd_read(RunContext &run)
{
    TextForm form(run.ctx);
    if (const int status = run.read_radio_form(form); status != K40_OK)
        return status;
    const QString path = run.args.value("-o");
    if (const int status = run.write_output(
            path, QByteArray(reinterpret_cast<const char *>(form.image.bytes), RS_IMAGE_SIZE),
            QStringLiteral("не удалось сохранить образ в %1: %2"));
        status != K40_OK || path == QLatin1String("-"))
        return status;
    run.sink.line(QStringLiteral("Образ радиостанции сохранен в %1").arg(path));
    return K40_OK;
}
