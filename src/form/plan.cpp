// Applying a plan over a base image with the form's checks, and writing the form as a plan.

#include "plan.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "conf_texts.h"
#include "csv.h"
#include "frequency.h"
#include "image_codec.h"
#include "image_map.h"
#include "plan_fields.h"
#include "text_form.h"
#include "validation.h"

using namespace plan_fields;

namespace {

// The tone the radio holds, and the form shows, after the value is written.
double realised_tone(Kind kind, double hz)
{
    // Going through float first matches `set`, which stores a tone as a float, so the round trip
    // starts from the value the form will actually hold. Each case then turns the tone into the
    // radio's code and back; a tone that comes back unchanged is one the radio stores exactly.
    const double v = double(float(hz));  // the form keeps single precision
    switch (kind) {
    case Kind::ctcss_tx: return round_one_decimal(ctcss_prd_tone(ctcss_prd_code(v)));
    case Kind::ctcss_rx:
        // The receive CTCSS path quantizes the value and divides out CTCSS_PRM_CORRECTION before
        // coding, so its round trip is not the transmit one; the two tones can be held
        // differently.
        return ctcss_prm_value(ctcss_prm_code(ctcss_prm_quantize(v) / CTCSS_PRM_CORRECTION));
    // Call tones are rounded to tens of hertz before coding, which matches the 10 Hz grid that
    // tone_rule gives them.
    case Kind::call_tx: return vt_prd_tone(vt_prd_code(round_to_tens(v)));
    case Kind::call_rx: return vt_prm_tone(vt_prm_timer(round_to_tens(v)));
    // Kinds other than tones have no code to round-trip, so the float-rounded value comes back as
    // it is.
    default: return v;
    }
}

// The interval, grid step and shown decimal places of one tone kind. nearest_tones walks the step,
// and refusal prints the bounds with these decimals.
struct ToneRule {
    double low, high, step;
    int decimals;
};

// Both CTCSS tones use a 0.1 Hz grid shown with one decimal. Both call tones use a 10 Hz grid
// shown as whole numbers.
ToneRule tone_rule(Kind kind)
{
    if (kind == Kind::ctcss_tx || kind == Kind::ctcss_rx)
        return {CTCSS_MIN, CTCSS_MAX, 0.1, 1};
    return {VT_MIN, VT_MAX, 10, 0};
}

bool tone_held(Kind kind, double hz)
{
    const ToneRule r = tone_rule(kind);
    // A tone is held when it lies inside the interval and its round trip lands within 0.001 Hz of
    // it. The tolerance absorbs float and decimal rounding without letting a different stored tone
    // pass.
    return hz >= r.low && hz <= r.high && std::fabs(realised_tone(kind, hz) - hz) < 0.001;
}

// The held tones next to `hz`, below and above.
QString nearest_tones(Kind kind, double hz)
{
    const ToneRule r = tone_rule(kind);
    // The search starts from hz clamped into the interval and snapped to the grid. For example, a
    // CTCSS value of 88.53 starts at 88.5, and a call tone of 1755 starts at 1760 with a 10 Hz
    // step.
    const double start = std::round(std::clamp(hz, r.low, r.high) / r.step) * r.step;
    QStringList out;
    for (int dir : {-1, 1})
        for (int k = 0; k < 200; ++k) {
            // Each candidate is rebuilt by rounding to the grid instead of adding steps
            // cumulatively, which keeps floating error from drifting it off the grid.
            const double c = std::round((start + dir * k * r.step) / r.step) * r.step;
            if (c < r.low - 1e-9 || c > r.high + 1e-9)
                break;
            // The downward walk accepts only tones at or below hz, and the upward walk only tones
            // at or above it. A snapped start that rounded up past hz is therefore skipped going
            // down. The contains check stops a tone that qualifies on both sides from being listed
            // twice.
            if (tone_held(kind, c) && (dir < 0 ? c <= hz + 1e-9 : c >= hz - 1e-9)) {
                const QString t = QString::number(c, 'f', r.decimals);
                if (!out.contains(t))
                    out << t;
                break;
            }
        }
    return out.join(QStringLiteral(", "));
}

QString ranges_text(const STATION_CONFIG &st, uint8_t band)
{
    QStringList out;
    // A band id can own several rows in the station file, and each matching row adds its own range
    // and grid step to the text.
    for (int i = 0; i < station_band_count(st); ++i) {
        const STATION_BAND &b = st.bands[i];
        if (b.id == band)
            out << QStringLiteral("%1–%2 с шагом %3 кГц")
                       .arg(freq_shown(b.freq_start), freq_shown(b.freq_end))
                       .arg(b.shag_setki);
    }
    return out.isEmpty() ? QStringLiteral("диапазон %1 не описан в файле станции").arg(band)
                         : out.join(QStringLiteral(", "));
}

// The accepted frequencies next to f on its row's grid, below and above.
QString nearest_frequencies(const STATION_BAND &row, uint8_t flags, int32_t f)
{
    const int32_t step = row.shag_setki;
    QStringList out;
    // Rounds f down to the grid, with the grid counted from zero just as refusal's f % shag_setki
    // check counts it. The double modulo keeps the remainder non-negative. With step 25 and f
    // 148610, the remainder is 10 and below is 148600.
    const int32_t below = f - ((f % step) + step) % step;
    // The walk goes down from below, skipping f itself and any forbidden frequency, and stops at
    // the row's start. When f is on the grid, below equals f and is skipped.
    for (int32_t c = below; c >= row.freq_start; c -= step)
        if (c != f && is_allowed_frequency(flags, c)) {
            out << freq_shown(c);
            break;
        }
    // The walk goes up from the next grid point to the row's end. Only the first permitted
    // frequency on each side is listed.
    for (int32_t c = below + step; c <= row.freq_end; c += step)
        if (c != f && is_allowed_frequency(flags, c)) {
            out << freq_shown(c);
            break;
        }
    return out.join(QStringLiteral(", "));
}

// Why the value cannot stand, with what could; empty when it can.
QString refusal(const STATION_CONFIG &st, uint8_t band, uint8_t flags, Kind kind, double value,
                QString &allowed)
{
    // `allowed` is written only when the value is refused; both callers pass it in empty.
    switch (kind) {
    case Kind::band:
        // A plan cannot change the band. Its band must equal the base image's band code.
        if (value == band)
            return QString();
        allowed = QString::number(band);
        return QStringLiteral("план для другого диапазона: у базового образа диапазон %1")
            .arg(band);
    case Kind::freq: {
        // Converting an out-of-range double to int32_t is undefined, so negative or oversized
        // values become -1 before the row lookup.
        const int32_t f = value >= 0 && value <= INT32_MAX ? int32_t(value) : -1;
        const STATION_BAND *row = band_row_for(st, band, f);
        // With no row, or a row whose step is not positive, the value counts as outside the band.
        // The step test also keeps the modulo below from dividing by zero. A zero frequency gets
        // its own "not set" message.
        if (!row || row->shag_setki <= 0) {
            allowed = ranges_text(st, band);
            return f == 0 ? QStringLiteral("частота не задана")
                          : QStringLiteral("частота вне диапазона радиостанции");
        }
        // A frequency off the grid is refused with its neighbours on the grid. With step 25,
        // 148610 leaves remainder 10 and the neighbours offered are 148600 and 148625, if they are
        // permitted.
        if (f % row->shag_setki != 0) {
            allowed = nearest_frequencies(*row, flags, f);
            return QStringLiteral("частота не кратна шагу сетки %1 кГц").arg(row->shag_setki);
        }
        // The forbidden check uses the flags the caller derived: from the plan before any base is
        // read, or from the configuration with the plan applied.
        if (!is_allowed_frequency(flags, f)) {
            allowed = nearest_frequencies(*row, flags, f);
            return QStringLiteral("запрещенная частота (запрет частот включен)");
        }
        return QString();
    }
    case Kind::scrambler:
        if (value >= 0 && value <= KODER_MAX)
            return QString();
        allowed = scrambler_allowed();
        return QStringLiteral("нет такого ключа");
    case Kind::squelch:
        if (value >= 0 && value <= PH_MAX)
            return QString();
        allowed = squelch_allowed();
        return QStringLiteral("нет такого уровня");
    case Kind::ctcss_tx:
    case Kind::ctcss_rx:
    case Kind::call_tx:
    case Kind::call_rx: {
        const ToneRule r = tone_rule(kind);
        // Order matters here. A held tone passes, a tone out of the interval gets the bounds (with
        // zero reported as not set), and an in-range tone the radio would round gets its nearest
        // held neighbours and the value it would store instead.
        if (tone_held(kind, value))
            return QString();
        if (value < r.low || value > r.high) {
            allowed = QStringLiteral("%1..%2 Гц")
                          .arg(QString::number(r.low, 'f', r.decimals),
                               QString::number(r.high, 'f', r.decimals));
            return value == 0 ? QStringLiteral("тон не задан")
                              : QStringLiteral("тон вне допустимого интервала");
        }
        allowed = nearest_tones(kind, value);
        return QStringLiteral("радиостанция не может хранить этот тон точно (хранила бы %1)")
            .arg(QString::number(realised_tone(kind, value), 'f', r.decimals));
    }
    case Kind::volume:
        if (value >= 18 && value <= 26)
            return QString();
        allowed = QStringLiteral("18..26");
        return QStringLiteral("уровень громкости вне интервала");
    case Kind::microphone:
        if (value == 24 || value == 31)
            return QString();
        allowed = QStringLiteral("24, 31");
        return QStringLiteral("нет такой чувствительности");
    case Kind::working_channel:
        if (value >= 1 && value <= 8)
            return QString();
        allowed = QStringLiteral("1..8");
        return QStringLiteral("нет такого рабочего канала");
    // The forbidden flag is a plain on/off and is never refused.
    case Kind::forbidden: return QString();
    }
    return QString();
}

// The ph array puts channel R at RS_PH_CHANNEL_R and shifts the numbered channels up by one, so
// row 0 (channel 1) uses ph[1].
int ph_index(int row) { return row == RS_CHANNEL_R ? RS_PH_CHANNEL_R : row + 1; }

// The set member a field key names.
struct Member {
    int32_t *freq = nullptr;
    uint8_t *byte = nullptr;
    double *tone = nullptr;
};

// Keys come from the catalogue or from the plan readers, which build only catalogue keys. A
// channel key whose field is none of rx, tx or scrambler goes to squelch, and a station-wide key
// not listed here goes to the forbidden flag.
Member member_of(RS_CONF &conf, const QString &key)
{
    if (key.startsWith(QLatin1String("channel_"))) {
        // The channel name is the part between "channel_" (8 characters) and the dot, for example
        // "R" in "channel_R.rx_khz".
        const int row = channel_row(key.section(QLatin1Char('.'), 0, 0).mid(8));
        const QString field = key.section(QLatin1Char('.'), 1);
        if (field == QLatin1String("rx_khz"))
            return {&conf.f_prm[row]};
        if (field == QLatin1String("tx_khz"))
            return {&conf.f_prd[row]};
        if (field == QLatin1String("scrambler"))
            return {nullptr, &conf.koder[row]};
        return {nullptr, &conf.ph[ph_index(row)]};
    }
    if (key == QLatin1String("band"))
        return {nullptr, &conf.diapazon_code};
    if (key == QLatin1String("ctcss_tx_hz"))
        return {nullptr, nullptr, &conf.ctcss_prd};
    if (key == QLatin1String("ctcss_rx_hz"))
        return {nullptr, nullptr, &conf.ctcss_prm};
    if (key == QLatin1String("call_tone_tx_hz"))
        return {nullptr, nullptr, &conf.vt_prd};
    if (key == QLatin1String("call_tone_rx_hz"))
        return {nullptr, nullptr, &conf.vt_prm};
    if (key == QLatin1String("volume"))
        return {nullptr, &conf.ur_gromk};
    if (key == QLatin1String("microphone"))
        return {nullptr, &conf.microphone};
    if (key == QLatin1String("working_channel"))
        return {nullptr, &conf.n_rab_kanala};
    return {nullptr, &conf.zapret};
}

double get(const Member &m)
{
    // The first non-null pointer decides the member type. A tone is read as it is stored; the
    // others are widened to double.
    return m.freq ? double(*m.freq) : m.byte ? double(*m.byte) : *m.tone;
}

void set(const Member &m, double v)
{
    // Values out of a member's reach are refused by the checks; they must not wrap meanwhile.
    if (m.freq)
        *m.freq = v >= 0 && v <= INT32_MAX ? int32_t(v) : 0;
    else if (m.byte)
        *m.byte = v >= 0 && v <= UINT8_MAX ? uint8_t(v) : 0;
    else
        *m.tone = double(float(v));  // as the form reads a tone
}

// Frequencies are shown as MHz text, tones with their kind's decimals, and everything else as a
// plain number. This is used for the values the form read back or the base holds.
QString value_text(Kind kind, double v)
{
    if (kind == Kind::freq)
        return freq_shown(int32_t(v));
    if (is_tone(kind))
        return QString::number(v, 'f', tone_rule(kind).decimals);
    return QString::number(v);
}

// In the order of the file's lines, whichever check found them.
void in_line_order(QStringList &errors)
{
    // Errors that start with "строка N:" are sorted by N. Any other error, such as a JSON path or
    // the base image, counts as 0 and comes first. The stable sort keeps each check's order among
    // equal lines: "строка 3" and "строка 7" sort in that order whichever check added them.
    static const QRegularExpression line(QStringLiteral("^строка (\\d+):"));
    const auto line_of = [](const QString &e) {
        const QRegularExpressionMatch m = line.match(e);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    std::stable_sort(errors.begin(), errors.end(),
                     [&](const QString &a, const QString &b) { return line_of(a) < line_of(b); });
}

}  // namespace

QStringList plan_errors_before_base(const STATION_CONFIG &station, const Plan &plan)
{
    QStringList errors = plan.errors;
    std::optional<uint8_t> band;
    uint8_t flags = 0;
    for (const PlanEntry &e : plan.entries) {
        // A band outside the byte range is not taken. The band is then inferred, and that entry is
        // refused later by refusal like any other mismatch.
        if (e.key == QLatin1String("band") && e.value >= 0 && e.value <= UINT8_MAX)
            band = uint8_t(e.value);
        // Forbidden stays off unless the plan turns it on, because no base is there to supply it.
        if (e.key == QLatin1String("forbidden"))
            flags = e.value != 0 ? ZAPRET_BIT : 0;
    }
    if (!band) {
        // The band most of its frequencies lie in: a frequency outside it is wrong for any
        // one radio, whichever band the radio turns out to have.
        std::map<uint8_t, int> lying_in;
        // Every band id in the station file starts at zero, so a plan with no frequencies still
        // gets a band.
        for (int i = 0; i < station_band_count(station); ++i)
            lying_in.emplace(station.bands[i].id, 0);
        // Each frequency counts once for every band whose rows contain it.
        for (const PlanEntry &e : plan.entries)
            if (kind_of(e.key) == Kind::freq && e.value >= 0 && e.value <= INT32_MAX)
                for (auto &[id, count] : lying_in)
                    if (band_row_for(station, id, int32_t(e.value)))
                        ++count;
        // A station file with no bands leaves nothing to check against, so only the reading errors
        // are returned.
        if (lying_in.empty())
            return errors;
        // max_element returns the first maximum, and the map is ordered by id, so a tie goes to
        // the lowest id. Three frequencies in band 1 and three in band 2 choose band 1.
        band = std::max_element(lying_in.begin(), lying_in.end(), [](const auto &a,
                                                                     const auto &b) {
                   return a.second < b.second;
               })->first;
    }
    // Only the values the plan names are judged here. apply_plan also judges the base's own
    // values, which are not known yet.
    for (const PlanEntry &e : plan.entries) {
        QString allowed;
        const QString why = refusal(station, *band, flags, kind_of(e.key), e.value, allowed);
        if (!why.isEmpty())
            errors << error_text(e.where, e.key, e.shown, why, allowed);
    }
    in_line_order(errors);
    return errors;
}

bool apply_plan(const STATION_CONFIG &station, const Plan &plan, const RS_EEPROM_IMAGE &base,
                RS_EEPROM_IMAGE &out, QStringList &errors)
{
    // Reading errors first, then the values that were read: every error in one list.
    errors = plan.errors;
    // One context serves the base's form, the encoder and the form that checks the result.
    const ModelContext quiet{&station, Reporter()};
    // The band comes from the base's raw byte, because the plan cannot change it.
    const uint8_t band = base.bytes[ADDR_BAND_CODE];
    // The base as the window shows it after reading it: refused values shown as 0.
    TextForm form(quiet);
    if (!form.take_radio_image(base)) {
        errors << QStringLiteral("базовый образ не декодируется: диапазон %1 не описан в файле "
                                 "станции или у него нет точек настройки")
                      .arg(band);
        return false;
    }
    // The form's reading replaces refused base values with 0. The band and forbidden flag are then
    // taken from the raw byte and the form texts instead of that reading.
    RS_CONF conf = form.read();
    conf.diapazon_code = band;
    conf.zapret = form.texts.zapret ? 1 : 0;
    // Points into plan.entries, which outlives this call. add_entry has already kept one entry per
    // key.
    std::map<QString, const PlanEntry *> named;
    for (const PlanEntry &e : plan.entries) {
        named[e.key] = &e;
        // The band is not written, so a plan naming another band is refused below against the
        // base's band instead.
        if (e.key != QLatin1String("band"))
            set(member_of(conf, e.key), e.value);
    }
    // The flags are derived after the plan is applied, so a plan's own forbidden entry governs the
    // check of its frequencies.
    const uint8_t flags = conf.zapret ? ZAPRET_BIT : 0;
    // Every field in the catalogue is checked, not only the named ones, so a base value the form
    // refused is reported and the user is asked to set it in the plan.
    for (const ConfField &f : catalogue()) {
        const Kind kind = kind_of(f.key);
        const auto it = named.find(f.key);
        // A named field is judged by the plan's own number, because set turns out-of-reach values
        // into 0 and the error would then quote the wrong value.
        const double value = it != named.end() ? it->second->value : get(member_of(conf, f.key));
        QString allowed;
        const QString why = refusal(station, band, flags, kind, value, allowed);
        if (why.isEmpty())
            continue;
        if (it != named.end())
            errors << error_text(it->second->where, f.key, it->second->shown, why, allowed);
        else
            errors << error_text(QStringLiteral("базовый образ"), f.key, value_text(kind, value),
                                 why + QStringLiteral("; задайте значение в плане"), allowed);
    }
    // Base-image errors carry no line number and so sort before the plan's lines.
    if (!errors.isEmpty()) {
        in_line_order(errors);
        return false;
    }
    RS_CONF encoded = conf;
    // Zero-filled, as the header promises for out.
    RS_EEPROM_IMAGE result{};
    if (!encode_image(quiet, encoded, base, result, true)) {
        errors << QStringLiteral("конфигурацию нельзя закодировать: для диапазона %1 нет точек "
                                 "настройки в файле станции")
                      .arg(band);
        return false;
    }
    // The last word is the form's: what the image shows once loaded must be what the plan says.
    TextForm after(quiet);
    // The result goes through the form's loading check, not the take_radio_image path used for the
    // base.
    if (!after.load_image(result)) {
        errors << QStringLiteral("образ с планом не проходит проверку формы");
        return false;
    }
    RS_CONF held = after.read();
    for (const PlanEntry &e : plan.entries) {
        const Kind kind = kind_of(e.key);
        if (kind == Kind::band)
            continue;
        const double now = get(member_of(held, e.key));
        // Tones must read back within 0.001 Hz and other values exactly. The reported allowed
        // value is the one the radio would hold.
        if (std::fabs(now - e.value) > (is_tone(kind) ? 0.001 : 0))
            errors << error_text(
                e.where, e.key, e.shown,
                QStringLiteral("радиостанция хранила бы %1").arg(value_text(kind, now)),
                value_text(kind, now));
    }
    if (!errors.isEmpty())
        return false;
    // out is written only when every check has passed.
    out = result;
    return true;
}

QByteArray plan_csv(const std::vector<ConfField> &fields, QChar separator)
{
    // A semicolon separator implies a decimal comma, so number() turns "148.600" into "148,600". A
    // comma separator keeps the point.
    const bool comma = separator == QLatin1Char(';');
    const auto number = [comma](QString t) {
        t = no_blanks(t);
        return comma ? t.replace(QLatin1Char('.'), QLatin1Char(',')) : t;
    };
    QString s = csv_line({QStringLiteral("Канал"), QStringLiteral("Прием, МГц"),
                          QStringLiteral("Передача, МГц"), QStringLiteral("Маскиратор"),
                          QStringLiteral("Уровень ПШ")},
                         separator);
    // Field order: band, four per channel (1..8, R), then the station-wide ones.
    for (int row = 0; row < RS_CHANNELS; ++row) {
        // The fields must follow catalogue order: band, then rx, tx, scrambler and squelch for
        // each channel. f points at the channel's four consecutive fields.
        const ConfField *f = &fields[size_t(1 + 4 * row)];
        s += csv_line({f[0].key.section(QLatin1Char('.'), 0, 0).mid(8), number(f[0].text),
                       number(f[1].text), f[2].text, f[3].text},
                      separator);
    }
    // The blank line ends the channel table; read_plan_csv treats the first blank row after the
    // table the same way.
    s += QStringLiteral("\r\n");
    // The band is written as its bare code from the JSON value; text_value also accepts the code
    // followed by ranges in brackets.
    s += csv_line({fields[0].label, QString::number(fields[0].json.toInt())}, separator);
    // Only tones go through number(), so their decimal point follows the separator. Volume and the
    // other whole values keep their text.
    for (size_t i = 1 + 4 * RS_CHANNELS; i < fields.size(); ++i)
        s += csv_line({fields[i].label,
                       is_tone(kind_of(fields[i].key)) ? number(fields[i].text) : fields[i].text},
                      separator);
    // The byte order mark tells a spreadsheet opening the file by a double click its UTF-8.
    return QByteArray("\xEF\xBB\xBF") + s.toUtf8();
}

QByteArray plan_json(const std::vector<ConfField> &fields)
{
    // The same indented JSON that show writes, so read_plan_json can read it back.
    return QJsonDocument(show_json(fields)).toJson(QJsonDocument::Indented);
}
