/*
 * Writes the image that a plan gives when laid over a base image, taken from --base or read from
 * the radio. The output is checked before the base is loaded or the radio is read, so a bad output
 * path fails first.
 */
#include "commands.h"

#include "cli_sink.h"
#include "k40.h"
#include "plan.h"
#include "run_context.h"
#include "text_form.h"

int cmd_encode(RunContext &run)
{
    const QString path = run.args.positional[0];
    Plan plan;
    if (const int status = run.load_plan(path, plan, !run.args.has("--base")); status != K40_OK)
        return status;
    const QString out = run.args.value("-o");
    const QString failure = QStringLiteral("не удалось сохранить образ в %1: %2");
    if (const int status = run.check_output(out, failure); status != K40_OK)
        return status;
    // Without --base the plan goes over the radio's own image.
    TextForm base(run.ctx);
    if (run.args.has("--base")) {
        if (const int status = run.load_image_file(run.args.value("--base"), base.image);
            status != K40_OK)
            return status;
    } else if (const int status = run.read_radio_form(base); status != K40_OK) {
        return status;
    }
    TextForm planned(run.ctx);
    if (const int status = run.plan_over(path, plan, base.image, planned); status != K40_OK)
        return status;
    // With "-", the image has gone to standard output, so no confirmation line follows and the
    // status is returned as it is.
    if (const int status = run.write_output(
            out, QByteArray(reinterpret_cast<const char *>(planned.image.bytes), RS_IMAGE_SIZE),
            failure);
        status != K40_OK || out == QLatin1String("-"))
        return status;
    run.sink.line(QStringLiteral("Образ с планом сохранен в %1").arg(out));
    return K40_OK;
}
