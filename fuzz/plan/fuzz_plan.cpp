// The plan readers on arbitrary text, applied over a sample radio's image. The harness
// demands:
// - reading and applying never crash, and a refusal always says why;
// - an accepted plan touches no factory bit of the base;
// - the image it gives, written out as CSV and as JSON and read back, gives the same bytes;
// - CSV rows written by our writer read back as the same fields.

#include "conf_view.h"
#include "csv.h"
#include "image_codec.h"
#include "image_map.h"
#include "plan.h"
#include "sample_image.h"
#include "shipped_station.h"
#include "text_form.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class NoSleep final : public Sleeper {
public:
    void sleep_ms(int) override {}
};

bool same_image(const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const STATION_CONFIG station = shipped_station();
    static NoSleep no_sleep;
    const ModelContext quiet{&station, Reporter(nullptr, &no_sleep)};
    static RS_EEPROM_IMAGE base = [&] {
        RS_EEPROM_IMAGE image = sample_base_image(1);
        RS_CONF conf = sample_conf_band1();
        RS_EEPROM_IMAGE out{};
        encode_image(quiet, conf, image, out, true);
        return out;
    }();

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    // Our writer's rows read back as written.
    const QString text = csv_decode(bytes);
    std::vector<CsvRow> rows;
    if (csv_parse(text, QLatin1Char(';'), rows, nullptr) && !rows.empty()) {
        QString written;
        for (const CsvRow &r : rows)
            written += csv_line(r.fields, QLatin1Char(';'));
        std::vector<CsvRow> again;
        require(csv_parse(written, QLatin1Char(';'), again, nullptr));
        require(again.size() == rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            require(again[i].fields == rows[i].fields);
    }

    // Both readers on every input; the checks after reading (decoding and encoding images)
    // cost the most, so once per input, with one writer chosen by the input.
    read_plan(bytes, QStringLiteral("plan.csv"));
    read_plan(bytes, QStringLiteral("plan.json"));
    const Plan plan = read_plan(bytes);
    RS_EEPROM_IMAGE out{};
    QStringList errors;
    const bool ok = apply_plan(station, plan, base, out, errors);
    require(ok == errors.isEmpty());
    if (!ok)
        return 0;
    for (int a = 0; a < RS_IMAGE_SIZE; ++a)
        require(((out.bytes[a] ^ base.bytes[a]) & image_kept_mask(a)) == 0);
    TextForm form(quiet);
    require(form.load_image(out));
    const std::vector<ConfField> fields = conf_fields(station, form.diapazon_code, form.texts);
    const QByteArray again = size % 3 == 0   ? plan_csv(fields, QLatin1Char(';'))
                             : size % 3 == 1 ? plan_csv(fields, QLatin1Char(','))
                                             : plan_json(fields);
    RS_EEPROM_IMAGE twice{};
    QStringList none;
    require(apply_plan(station, read_plan(again), out, twice, none));
    require(same_image(twice, out));
    return 0;
}
