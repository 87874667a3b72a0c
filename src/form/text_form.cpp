/*
 * Replays the window's load and read steps on a widgetless form. An image is decoded and
 * validated, and diapazon_code is taken from the decoded set before the texts are filled.
 * round_trip then encodes the form over the stored image, decodes and validates it, and refills
 * the form with the result. flag_conf_read must be set before a round trip so the encoding builds
 * on the stored image.
 */
#include "text_form.h"

#include "editor_numbers.h"
#include "image_codec.h"
#include "validation.h"

RS_CONF TextForm::read() const { return read_form(texts, flag_zapret, diapazon_code); }

void TextForm::fill(const RS_CONF &conf)
{
    // Comparing with the old state clears forbidden frequencies only when the box switches on, not
    // on every fill while it stays on.
    const bool was_checked = texts.zapret;
    texts = form_texts_from_conf(conf, texts.ravno);
    if (texts.zapret != was_checked) {
        flag_zapret = texts.zapret ? 1 : 0;
        if (texts.zapret)
            clear_forbidden_frequencies(texts);
    }
    check_tun_points(ctx_, conf.diapazon_code);
}

bool TextForm::round_trip()
{
    RS_CONF conf = read();
    RS_EEPROM_IMAGE encoded{};
    // Short-circuits, so a failed encode skips decoding. The form is still refilled from conf and
    // diapazon_code taken from it.
    const bool ok = encode_image(ctx_, conf, image, encoded, flag_conf_read)
                    && decode_image(ctx_, encoded, conf) && validate_conf(ctx_, conf);
    diapazon_code = conf.diapazon_code;
    fill(conf);
    return ok;
}

bool TextForm::load_image(const RS_EEPROM_IMAGE &loaded)
{
    RS_CONF conf{};
    if (!decode_image(ctx_, loaded, conf) || !validate_conf(ctx_, conf))
        return false;
    diapazon_code = conf.diapazon_code;
    fill(conf);
    image = loaded;
    // Set before round_trip so the encoding uses the loaded image. It is cleared again if the
    // round trip fails, though the form keeps what was filled.
    flag_conf_read = true;
    if (!round_trip()) {
        flag_conf_read = false;
        return false;
    }
    return true;
}

bool TextForm::take_radio_image(const RS_EEPROM_IMAGE &radio)
{
    image = radio;
    RS_CONF conf{};
    if (!decode_image(ctx_, image, conf))
        return false;
    flag_conf_read = true;
    // Its result is ignored: an image that decodes but fails validation still fills the form, and
    // the round trip's outcome picks the posted message.
    validate_conf(ctx_, conf);
    diapazon_code = conf.diapazon_code;
    fill(conf);
    ctx_.reporter.post(round_trip()
                           ? QStringLiteral("Параметры считаны.")
                           : QStringLiteral("Параметры считаны, но имеются ошибки в данных."));
    return true;
}

ProgramForm TextForm::program_form() const
{
    return ::program_form(texts, flag_zapret, diapazon_code, flag_conf_read);
}
