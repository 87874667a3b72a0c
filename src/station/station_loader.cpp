/*
 * Reads the station's band table, tuning points and serial port settings from key/value files
 * whose band and tuning values are markup texts, and fills a STATION_CONFIG from them. Both entry
 * paths first compare a CRC-16/ARC over the two texts with the seal, then hand the texts to
 * station_conf_from_texts. That function parses elements into parallel attribute lists and copies
 * them into the fixed arrays. The start-up path writes templates into empty files, while the
 * checking path never writes and reports why loading failed.
 */
#include "station_loader.h"

#include "crc16.h"
#include "key_value_file.h"
#include "markup.h"
#include "utils.h"

#include <cmath>
#include <cstring>
#include <vector>

// Three points without id or Adress attributes, written as the TUN value when the station file
// holds no pair.
const char *const STATION_DEFAULT_TUN_TEXT = "\n"
                                             "<POINT Freq=\"148000\" U=\"1.75\" />\n"
                                             "<POINT Freq=\"161000\" U=\"2.4\" />\n"
                                             "<POINT Freq=\"173000\" U=\"2.8\" />\n";

namespace {

using Values = std::vector<std::string>;

// Attribute lists of every top-level element of one name, one list per attribute.
std::vector<Values> select_lists(const std::string &text, const char *element,
                                 const std::vector<const char *> &attributes)
{
    MARKUP_DOC doc;
    doc.set_text(text);
    doc.parse();
    // One list per attribute in element order, so index i of each list is taken as element i.
    std::vector<Values> lists(attributes.size());
    const std::string path = std::string("/") + element;
    for (size_t i = 0; i < attributes.size(); ++i)
        doc.select_attribute_values(path, attributes[i], lists[i]);
    return lists;
}

// i-th value of a list; a value past its end reads as missing.
const std::string &at(const Values &list, size_t i)
{
    // A shared empty string, so the returned reference stays valid after the call.
    static const std::string missing;
    return i < list.size() ? list[i] : missing;
}

int32_t int_at(const Values &list, size_t i) { return str_to_int(at(list, i)); }

uint8_t low_byte_at(const Values &list, size_t i)
{
    // Keeps only the low byte: 257 reads as 1 and -1 as 255.
    return uint8_t(uint32_t(str_to_int(at(list, i))) & 0xFFu);
}

// Loads a key/value file, writing the template pairs first when it holds none.
KEY_VALUE_FILE open_or_template(const std::string &path,
                                const std::vector<std::pair<const char *, std::string>> &tmpl)
{
    KEY_VALUE_FILE file(path);
    // Templates go only into a file holding no pair; the file is reloaded after saving so the
    // returned pairs are those read back.
    if (file.pair_count() == 0) {
        for (const auto &p : tmpl)
            file.kv_set(p.first, p.second);
        file.kv_save();
        file.kv_load();
    }
    return file;
}

}  // namespace

uint16_t station_conf_checksum(const std::string &band_text, const std::string &tun_text)
{
    // The band text's CRC seeds the tuning text's, so the seal covers both in that order and
    // swapping them changes the result.
    return crc16_arc(crc16_arc(0, band_text), tun_text);
}

StationLoadResult read_station_conf_from_file(STATION_CONFIG *conf, const std::string &dir)
{
    if (!conf)
        return StationLoadResult::Loaded;
    const std::string base = dir.empty() ? std::string(".") : dir;

    KEY_VALUE_FILE station = open_or_template(
        base + "/" + STATION_CONF_FILE_NAME,
        {{"DIAPAZON_FREQ", std::string()}, {"TUN", STATION_DEFAULT_TUN_TEXT}});
    std::string band_text, tun_text;
    station.kv_get("DIAPAZON_FREQ", band_text);
    station.kv_get("TUN", tun_text);
    // The seal is checked before the port file is opened, so an unsealed station file never causes
    // the port template to be written.
    if (station_conf_checksum(band_text, tun_text) != STATION_CONF_SEAL)
        return StationLoadResult::ExitSilently;

    KEY_VALUE_FILE port = open_or_template(
        base + "/" + STATION_PORT_FILE_NAME,
        {{"Com_Port_Name", "COM1"}, {"Com_Port_BaudRate", "9600"}});
    std::string port_name, baud_text;
    port.kv_get("Com_Port_Name", port_name);
    port.kv_get("Com_Port_BaudRate", baud_text);

    return station_conf_from_texts(conf, band_text, tun_text, port_name, baud_text);
}

namespace {

StationFileCheck check_station(STATION_CONFIG *conf, const KEY_VALUE_FILE &station,
                               const std::string &port_path)
{
    if (!conf)
        return StationFileCheck::Loaded;
    // An absent file and a file with no pair are not told apart here.
    if (station.pair_count() == 0)
        return StationFileCheck::Missing;
    std::string band_text, tun_text;
    station.kv_get("DIAPAZON_FREQ", band_text);
    station.kv_get("TUN", tun_text);
    if (station_conf_checksum(band_text, tun_text) != STATION_CONF_SEAL)
        return StationFileCheck::Unsealed;
    // Opened without any template being written.
    KEY_VALUE_FILE port(port_path);
    std::string port_name, baud_text;
    port.kv_get("Com_Port_Name", port_name);
    port.kv_get("Com_Port_BaudRate", baud_text);
    const StationFileCheck result = station_conf_from_texts(conf, band_text, tun_text, port_name,
                                                            baud_text)
                                            == StationLoadResult::Loaded
                                        ? StationFileCheck::Loaded
                                        : StationFileCheck::Unusable;
    // "9600abc" is no speed: 0, which no line takes, where the window reads its leading digits.
    const auto digits = baud_text.find_first_not_of(" \t");
    const auto last = baud_text.find_last_not_of(" \t\r");
    // Leading spaces and tabs and trailing spaces, tabs and carriage returns are ignored, so "
    // 9600\r" keeps its speed; a blank text is left to str_to_int. This overrides the speed
    // station_conf_from_texts stored, whatever the result.
    if (digits != std::string::npos
        && baud_text.substr(digits, last - digits + 1).find_first_not_of("0123456789")
               != std::string::npos)
        conf->Com_Port_BaudRate = 0;
    return result;
}

}  // namespace

StationFileCheck read_station_files(STATION_CONFIG *conf, const std::string &conf_path,
                                    const std::string &port_path)
{
    return check_station(conf, KEY_VALUE_FILE(conf_path), port_path);
}

StationFileCheck read_station_text(STATION_CONFIG *conf, const std::string &conf_text,
                                   const std::string &port_path)
{
    KEY_VALUE_FILE station;
    // Line endings are turned into LF before parsing.
    station.kv_parse(text_crlf_to_lf(conf_text));
    return check_station(conf, station, port_path);
}

StationLoadResult station_conf_from_texts(STATION_CONFIG *conf, const std::string &band_text,
                                          const std::string &tun_text, const std::string &port_name,
                                          const std::string &baud_text)
{
    if (!conf)
        return StationLoadResult::Loaded;

    const std::vector<Values> tun = select_lists(tun_text, "POINT", {"Freq", "U", "id", "Adress"});

    // The speed is stored before any check, so it is set even when the result is ExitSilently.
    conf->Com_Port_BaudRate = str_to_int(baud_text);
    std::memset(conf->Com_Port_Name, 0, sizeof conf->Com_Port_Name);
    // Only a name shorter than the buffer is copied, leaving at least one zero after it; a longer
    // one leaves the field all zeros.
    if (port_name.size() < sizeof conf->Com_Port_Name)
        std::memcpy(conf->Com_Port_Name, port_name.data(), port_name.size());

    const Values &adress = tun[3];
    // The number of Adress values fixes the point count and the other lists are read at the same
    // positions; no point or more than 128 ends loading before the band table is touched.
    if (adress.empty() || adress.size() > size_t(STATION_MAX_TUN))
        return StationLoadResult::ExitSilently;
    conf->tun_count = int32_t(adress.size());
    for (size_t i = 0; i < adress.size(); ++i) {
        TUN_POINT &p = conf->tun[i];
        p.Freq = int_at(tun[0], i);
        p.U = str_to_float(at(tun[1], i));
        if (!std::isfinite(p.U))
            p.U = 0.0;  // "nan" or "inf" is no voltage; later arithmetic must not see it
        p.id = low_byte_at(tun[2], i);
        p.Adress = low_byte_at(adress, i);
        // Addresses above 152 become 255, the no-address marker.
        if (p.Adress > 152)
            p.Adress = 255;
    }

    // The band table is cleared here, so an empty or refused band text leaves no old rows behind.
    std::memset(conf->bands, 0, sizeof conf->bands);
    conf->band_count = 0;
    conf->band_rows_refused = 0;
    const std::vector<Values> bands = select_lists(
        band_text, "DIAPAZON",
        {"id", "freq_start", "freq_end", "delta_freq_enc_prm", "delta_freq_dec_prm",
         "delta_freq_enc_prd", "delta_freq_dec_prd", "shag_setki"});
    // shag_setki fixes the row count, as Adress does for points.
    const Values &shag = bands[7];
    if (shag.empty())
        return StationLoadResult::ExitSilently;
    // A table over 100 rows loads none and records its size in band_rows_refused, yet returns
    // Loaded, so band_count stays 0 and a program can say why.
    if (shag.size() > size_t(STATION_MAX_BANDS)) {
        conf->band_rows_refused = int32_t(shag.size());
        return StationLoadResult::Loaded;
    }
    for (size_t i = 0; i < shag.size(); ++i) {
        STATION_BAND b{};
        b.id = low_byte_at(bands[0], i);
        b.freq_start = int_at(bands[1], i);
        b.freq_end = int_at(bands[2], i);
        b.delta_freq_enc_prm = int_at(bands[3], i);
        b.delta_freq_dec_prm = int_at(bands[4], i);
        b.delta_freq_enc_prd = int_at(bands[5], i);
        b.delta_freq_dec_prd = int_at(bands[6], i);
        b.shag_setki = int_at(shag, i);
        if (b.shag_setki <= 0)
            continue;  // the grid step divides every frequency
        // band_count counts only kept rows, so they are packed from index 0 in file order.
        conf->bands[conf->band_count++] = b;
    }
    return StationLoadResult::Loaded;
}
