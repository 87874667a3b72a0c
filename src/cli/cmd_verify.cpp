/*
 * Reads the radio and compares it byte by byte with an image file, or with what a plan would make
 * of the radio's own image. It explains the differences and returns a distinct status when they do
 * not hold.
 */
#include "commands.h"

#include "image_compare.h"
#include "image_map.h"
#include "k40.h"
#include "plan.h"
#include "run_context.h"
#include "text_form.h"

int cmd_verify(RunContext &run)
{
    const QString path = run.args.positional[0];
    RS_EEPROM_IMAGE image{};
    // The kind of file decides which loader runs, so only one of plan and image is filled.
    const bool plan_file = run.is_plan(path);
    Plan plan;
    if (const int status = plan_file ? run.load_plan(path, plan) : run.load_image_file(path, image);
        status != K40_OK)
        return status;
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    if (const int status = run.read_radio_image(radio, undecodable); status != K40_OK)
        return status;
    if (plan_file) {
        // What the radio would hold had the plan been programmed into it.
        TextForm planned(run.ctx);
        // A plan is laid over the radio's own bytes, so a radio image that the station tables
        // cannot decode leaves nothing to lay it on.
        if (undecodable) {
            run.error(QStringLiteral("образ радиостанции не декодируется с таблицами станции"));
            return K40_DATA;
        }
        if (const int status = run.plan_over(path, plan, radio, planned); status != K40_OK)
            return status;
        image = planned.image;
        // The stored working channel is the radio's own, as programming leaves it.
        image.bytes[ADDR_N_RAB_KANALA] = radio.bytes[ADDR_N_RAB_KANALA];
    }
    const ImageComparison c = compare_radio_with_file(run.station, radio, image,
                                                       RunContext::shown_name(path));
    // A file of another band is refused as a data error instead of being reported as a list of
    // differences.
    if (!c.same_band) {
        run.error(c.text);
        return K40_DATA;
    }
    if (run.args.has("--json"))
        run.print_json(c.json);
    else
        run.print(c.text);
    // When the comparison does not hold, the command reports K40_DIFFERENT rather than a failure,
    // so scripts can tell a mismatch from an error.
    return c.holds() ? K40_OK : K40_DIFFERENT;
}
