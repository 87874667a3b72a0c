/*
 * Checks radio settings against the station's band table and fixed limits before they reach an
 * image: each frequency must lie in a row of its band, sit on that row's grid and avoid the
 * forbidden list when its flag is set. check_conf_before_encode stops at the first fault and
 * reports it. validate_conf instead zeroes every refused member. refused_values runs validate_conf
 * silently on a decoded copy of an image and compares it with the original to list what the check
 * would drop.
 */
#include "validation.h"

#include "conf_texts.h"
#include "frequency.h"
#include "image_codec.h"
#include "image_map.h"

#include <QString>

namespace {

// Written so that NaN is outside every range.
bool in_range(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

bool is_allowed_frequency(uint8_t flags, int32_t f)
{
    // With the flag bit clear every frequency passes, including the listed ones.
    if (!(flags & ZAPRET_BIT))
        return true;
    for (int32_t bad : FORBIDDEN_FREQUENCIES)
        if (f == bad)
            return false;
    return true;
}

bool check_frequency(const ModelContext &ctx, uint8_t flags, int32_t f, uint8_t band)
{
    // A null row means f lies in no row of this band code, so the grid test below never sees a
    // null pointer.
    const STATION_BAND *row = band_row_for(ctx.config(), band, f);
    if (!row) {
        ctx.reporter.post(QStringLiteral(
            "Ошибка: Значение частоты находиться за границами допустимого интервала"));
        return false;
    }
    // A row without a usable grid step admits no frequency at all.
    if (row->shag_setki <= 0 || f % row->shag_setki != 0) {
        // With a 25 kHz step, 148610 leaves 10 and is refused, while 148625 passes this test and
        // can still fall to the forbidden list.
        ctx.reporter.post(QStringLiteral("Ошибка: Частота не кратна ")
                          + QString::number(row->shag_setki) + QStringLiteral(" кГц"));
        return false;
    }
    if (!is_allowed_frequency(flags, f)) {
        ctx.reporter.post(QStringLiteral("Ошибка: Запрещенная частота"));
        return false;
    }
    return true;
}

bool check_conf_before_encode(const ModelContext &ctx, const RS_CONF &conf, uint8_t flags)
{
    // Receive frequencies of all channels are checked before transmit ones, and the first failure
    // ends the check with its message already posted, so at most one message appears.
    for (int32_t f : conf.f_prm)
        if (!check_frequency(ctx, flags, f, conf.diapazon_code))
            return true;
    for (int32_t f : conf.f_prd)
        if (!check_frequency(ctx, flags, f, conf.diapazon_code))
            return true;
    if (!in_range(conf.ctcss_prd, CTCSS_MIN, CTCSS_MAX)) {
        ctx.reporter.post(QStringLiteral(
            "Частота вызывного CTCSS тона (передача) не в допустимом интервале - Ошибка"));
        return true;
    }
    if (!in_range(conf.ctcss_prm, CTCSS_MIN, CTCSS_MAX)) {
        ctx.reporter.post(QStringLiteral(
            "Частота вызывного CTCSS тона (прием) не в допустимом интервале - Ошибка"));
        return true;
    }
    if (!in_range(conf.vt_prd, VT_MIN, VT_MAX) || !in_range(conf.vt_prm, VT_MIN, VT_MAX)) {
        ctx.reporter.post(
            QStringLiteral("Частота вызывного тона не в допустимом интервале - Ошибка"));
        return true;
    }
    return false;
}

bool validate_conf(const ModelContext &ctx, RS_CONF &conf)
{
    // Only the zapret member decides whether forbidden frequencies are refused here; any nonzero
    // value sets the bit.
    const uint8_t flags = conf.zapret ? ZAPRET_BIT : 0;
    bool ok = true;
    // Unlike the encode check, every member is examined and each refused one is zeroed, so several
    // messages can be posted.
    for (int32_t &f : conf.f_prm) {
        if (!check_frequency(ctx, flags, f, conf.diapazon_code)) {
            f = 0;
            ok = false;
        }
    }
    for (int32_t &f : conf.f_prd) {
        if (!check_frequency(ctx, flags, f, conf.diapazon_code)) {
            f = 0;
            ok = false;
        }
    }
    // Zeroes one refused member and clears ok; refusals passed through it post no message.
    auto reject_if = [&ok](bool bad, auto &member) {
        if (bad) {
            member = 0;
            ok = false;
        }
    };
    for (int i = 0; i < RS_CHANNELS; ++i) {
        // Coder and squelch accept 0 to 8 per channel.
        reject_if(conf.koder[i] >= 9, conf.koder[i]);
        reject_if(conf.ph[i] >= 9, conf.ph[i]);
    }
    reject_if(!in_range(conf.ctcss_prd, CTCSS_MIN, CTCSS_MAX), conf.ctcss_prd);
    reject_if(!in_range(conf.ctcss_prm, CTCSS_MIN, CTCSS_MAX), conf.ctcss_prm);
    reject_if(!in_range(conf.vt_prd, VT_MIN, VT_MAX), conf.vt_prd);
    reject_if(!in_range(conf.vt_prm, VT_MIN, VT_MAX), conf.vt_prm);
    reject_if(conf.n_rab_kanala == 0 || conf.n_rab_kanala > 8, conf.n_rab_kanala);
    // Only the low five bits are judged, so 0xF8 (low bits 24) passes unchanged while 0x19 is
    // zeroed.
    const uint8_t mic = conf.microphone & 0x1F;
    reject_if(mic != 24 && mic != 31, conf.microphone);
    // Volume must be 18 to 26 inclusive; 17 or 27 is zeroed.
    reject_if(conf.ur_gromk < 18 || conf.ur_gromk > 26, conf.ur_gromk);
    return ok;
}

bool check_tun_points(const ModelContext &ctx, uint8_t band)
{
    // Codes other than 1 and 2 return without a report.
    if (band != 1 && band != 2)
        return false;
    TUN_POINT points[STATION_MAX_TUN];
    // At least two tuning points of the band are needed; fewer posts one report.
    if (select_tun_points(ctx.config(), band, points) >= 2)
        return true;
    ctx.reporter.report(QStringLiteral("Ошибка: Проверте TUN точки 1 диапазона в конф. файле."));
    return false;
}

std::vector<RefusedValue> refused_values(const ModelContext &ctx, const RS_EEPROM_IMAGE &image)
{
    // A default Reporter keeps decoding and checking from posting anything.
    const ModelContext quiet{ctx.station, Reporter()};
    RS_CONF held{};
    if (!decode_image(quiet, image, held))
        return {};
    // The decoded original stays in held so each member can be compared with its checked copy.
    RS_CONF checked = held;
    validate_conf(quiet, checked);
    std::vector<RefusedValue> out;
    // The check zeroes what it refuses; only the coder and squelch take 0 as a value.
    const auto note = [&](const QString &key, double was, double now, bool zero_valid,
                          const char *unit) {
        // A changed value was refused; an unchanged zero is also listed unless zero is valid, so a
        // held frequency of 0 counts as refused while a coder of 0 does not.
        if (was != now || (!zero_valid && now == 0))
            out.push_back({key, was, unit});
    };
    for (int row = 0; row < RS_CHANNELS; ++row) {
        note(channel_key(row, "rx_khz"), held.f_prm[row], checked.f_prm[row], false, " кГц");
        note(channel_key(row, "tx_khz"), held.f_prd[row], checked.f_prd[row], false, " кГц");
        note(channel_key(row, "scrambler"), held.koder[row], checked.koder[row], true, "");
        note(channel_key(row, "squelch"), held.ph[row], checked.ph[row], true, "");
    }
    note(QStringLiteral("ctcss_tx_hz"), held.ctcss_prd, checked.ctcss_prd, false, " Гц");
    note(QStringLiteral("ctcss_rx_hz"), held.ctcss_prm, checked.ctcss_prm, false, " Гц");
    note(QStringLiteral("call_tone_tx_hz"), held.vt_prd, checked.vt_prd, false, " Гц");
    note(QStringLiteral("call_tone_rx_hz"), held.vt_prm, checked.vt_prm, false, " Гц");
    note(QStringLiteral("volume"), held.ur_gromk, checked.ur_gromk, false, "");
    note(QStringLiteral("microphone"), held.microphone, checked.microphone, false, "");
    note(QStringLiteral("working_channel"), held.n_rab_kanala, checked.n_rab_kanala, false, "");
    return out;
}
