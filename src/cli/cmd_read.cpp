#include "commands.h"

#include "cli_sink.h"
#include "image_file.h"
#include "k40.h"
#include "run_context.h"
#include "text_form.h"

int cmd_read(RunContext &run)
{
    TextForm form(run.ctx);
    if (const int status = run.read_radio_form(form); status != K40_OK)
        return status;
    const QString path = run.args.value("-o");
    if (path == QLatin1String("-")) {
        run.print_bytes(
            QByteArray(reinterpret_cast<const char *>(form.image.bytes), RS_IMAGE_SIZE));
        return K40_OK;
    }
    QString why;
    if (!write_image_file(path, form.image, &why)) {
        run.error(QStringLiteral("не удалось сохранить образ в %1: %2").arg(path, why));
        return K40_DATA;
    }
    run.sink.line(QStringLiteral("Образ радиостанции сохранен в %1").arg(path));
    return K40_OK;
}
