#include "commands.h"

#include "image_compare.h"
#include "k40.h"
#include "radio_operations.h"
#include "run_context.h"

int cmd_verify(RunContext &run)
{
    const QString path = run.args.positional[0];
    RS_EEPROM_IMAGE image{};
    if (const int status = run.load_image_file(path, image); status != K40_OK)
        return status;
    if (const int status = run.start_link(); status != K40_OK)
        return status;
    RS_EEPROM_IMAGE radio{};
    bool undecodable = false;
    if (!fetch_radio_image(run.ctx, run.port, radio, &undecodable) && !undecodable)
        return K40_RADIO;
    const ImageComparison c = compare_radio_with_file(run.station, radio, image, path);
    if (!c.same_band) {
        run.error(c.text);
        return K40_DATA;
    }
    if (run.args.has("--json"))
        run.print_json(c.json);
    else
        run.print(c.text);
    return c.holds() ? K40_OK : K40_DIFFERENT;
}
