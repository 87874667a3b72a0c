/*
 * Reads the radio's memory into a text form and saves its raw image bytes to the path given by -o.
 * The output path is checked before the radio is touched.
 */
#include "commands.h"

#include "cli_sink.h"
#include "k40.h"
#include "run_context.h"
#include "text_form.h"

int cmd_read(RunContext &run)
{
    const QString path = run.args.value("-o");
    // The same failure text serves both the early check of the path and the final write.
    const QString failure = QStringLiteral("не удалось сохранить образ в %1: %2");
    if (const int status = run.check_output(path, failure); status != K40_OK)
        return status;
    TextForm form(run.ctx);
    if (const int status = run.read_radio_form(form); status != K40_OK)
        return status;
    // When the path is "-", the status is returned without printing the confirmation line.
    if (const int status = run.write_output(
            path, QByteArray(reinterpret_cast<const char *>(form.image.bytes), RS_IMAGE_SIZE),
            failure);
        status != K40_OK || path == QLatin1String("-"))
        return status;
    run.sink.line(QStringLiteral("Образ радиостанции сохранен в %1").arg(path));
    return K40_OK;
}
