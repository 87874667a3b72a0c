/*
 * Carries out the two long operations over the command protocol: fetching a radio's image, and
 * programming one. program_radio opens the station port and queries the radio's state. It hands
 * that state to the caller's before_state_change hook, then takes the radio off transmission and
 * out of its tone call. It builds the old and new images, then runs rounds of sending the
 * differing programmable bytes and reading the image back, until the two match or three rounds are
 * spent. Last, it switches the working channel and restores the cleared states, confirmed by a
 * further query. A ProgramRun, when given, gets hook calls and out flags along the way, and every
 * abort after the state is touched goes through one fail path.
 */
#include "radio_operations.h"

#include "com_port.h"
#include "frequency.h"
#include "image_codec.h"
#include "image_map.h"
#include "radio_protocol.h"
#include "validation.h"

#include <cstring>

// The build fails if a station's configured port name could be longer than the port layer accepts.
static_assert(STATION_PORT_NAME_MAX <= COM_NAME_MAX, "every station port name can be opened");

// Returns com_open's index, negative on failure. On failure the port's name and
// com_last_open_error are noted through the reporter, and the caller decides what the negative
// index means.
int open_station_port(const ModelContext &ctx)
{
    const STATION_CONFIG &st = ctx.config();
    const int index = com_open(st.Com_Port_Name, st.Com_Port_BaudRate);
    if (index < 0)
        ctx.reporter.note(
            QStringLiteral("Не удалось открыть порт %1: %2")
                .arg(QString::fromLocal8Bit(st.Com_Port_Name), com_last_open_error()));
    return index;
}

namespace {

const char *const NO_CONTACT = "Не удалось войти в связь";

bool images_equal(const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b)
{
    // Compares every byte of the image, not just the programmable addresses.
    return std::memcmp(a.bytes, b.bytes, RS_IMAGE_SIZE) == 0;
}

// Turns a state reply into a mode command by replacing only its first three bytes. G, NK, Sost and
// the CR stay as the radio reported them, so a command built from a fresh query changes only the
// fields the caller edits afterwards.
void put_mode_command(uint8_t *state)
{
    state[0] = '$';
    state[1] = 'M';
    state[2] = 'C';
}

// Scrambler keys by channel index: 1..8 are channels 1..8, 9 is channel R, 0 has none.
constexpr int KEY_SLOTS = 10;
// Fills all KEY_SLOTS entries. For example, working channel 3 is later compared through keys[3],
// and channel R through keys[9], which is read from addr_koder(0).
void scrambler_keys(const RS_EEPROM_IMAGE &image, uint8_t *keys)
{
    keys[0] = 255;
    for (int i = 1; i <= 8; ++i)
        keys[i] = koder_from_byte(image.bytes[addr_koder(i)]);
    keys[9] = koder_from_byte(image.bytes[addr_koder(0)]);
}

// Both images are zeroed first, so a failed read leaves no earlier bytes in them. The old image
// comes from `known` when the caller already read it on this connection, otherwise from a fresh
// double dump. form_refused is set only on the form path, so the caller can tell a lost contact
// from a configuration this radio cannot take.
bool prepare_images(const ModelContext &ctx, int port, const ProgramForm &form,
                    const RS_EEPROM_IMAGE *known, RS_EEPROM_IMAGE &old_image,
                    RS_EEPROM_IMAGE &new_image, bool &form_refused)
{
    std::memset(&old_image, 0, sizeof old_image);
    std::memset(&new_image, 0, sizeof new_image);
    if (known)
        old_image = *known;
    else if (!read_image(port, &old_image, ctx)) {
        ctx.reporter.post(utf8_text(NO_CONTACT));
        return false;
    }
    if (form.exact) {
        build_exact_image(old_image, *form.exact, new_image);
        return true;
    }
    form_refused = !build_program_image(ctx, form, old_image, new_image);
    return !form_refused;
}

// The number of write packets a round sends, and the total that before_round and the progress
// steps are given. For example, 13 differences make one full batch of 8 and a second of 5 padded
// with 3 filler packets.
int count_differences(const RS_EEPROM_IMAGE &old_image, const RS_EEPROM_IMAGE &new_image)
{
    int total = 0;
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        total += old_image.bytes[address] != new_image.bytes[address]
                 && is_programmable_address(address);
    return total;
}

// Sends every differing programmable address, eight packets a batch; a short last batch
// is padded with copies of its first packet aimed at the ignored filler address.
bool cancelled(const ProgramRun *run) { return run && run->cancel && run->cancel->load(); }

// Walks the addresses in ascending order and fills a batch with up to RADIO_BATCH_PACKETS packets,
// sending each full batch through the lambda. With 13 differences, progress shows 8 of 13 and then
// 13 of 13.
bool send_differences(const ModelContext &ctx, int port, const RS_EEPROM_IMAGE &old_image,
                      const RS_EEPROM_IMAGE &new_image, int round, ProgramRun *run)
{
    const int total = count_differences(old_image, new_image);
    ctx.reporter.progress(ProgressStep::WriteRound, round, total);
    uint8_t batch[RADIO_BATCH_SIZE];
    int packets = 0;
    int sent = 0;
    // Cancellation is checked only here, between batches, so a batch already on the line is never
    // cut.
    const auto send = [&]() {
        if (cancelled(run)) {
            run->cancelled = true;
            return false;
        }
        // The count and sent_addresses are updated before the write. A batch that then fails on
        // the line is still listed, and padding packets are never listed because `packets` counts
        // only real ones.
        sent += packets;
        ctx.reporter.progress(ProgressStep::WriteBatch, sent, total);
        if (run)
            for (int i = 0; i < packets; ++i)
                run->sent_addresses.push_back(batch[i * RADIO_RECORD_SIZE + RADIO_RECORD_ADDRESS]);
        if (write_batch(port, batch, ctx.reporter))
            return true;
        ctx.reporter.post(utf8_text("Error: Отправка 8 пакетов в р/ст"));
        return false;
    };
    for (int address = 0; address < RS_IMAGE_SIZE; ++address) {
        if (old_image.bytes[address] == new_image.bytes[address]
            || !is_programmable_address(address))
            continue;
        make_write_packet(batch + packets * RADIO_RECORD_SIZE, static_cast<uint8_t>(address),
                          new_image.bytes[address]);
        if (++packets == RADIO_BATCH_PACKETS) {
            if (!send())
                return false;
            packets = 0;
        }
    }
    // Nothing left over; with exactly 16 differences both batches already went out inside the
    // loop.
    if (packets == 0)
        return true;
    // Padding copies packet 0 and re-aims it at the filler address, so the batch always holds
    // RADIO_BATCH_PACKETS framed records. write_batch's echo check compares every one of them.
    for (int i = packets; i < RADIO_BATCH_PACKETS; ++i) {
        uint8_t *packet = batch + i * RADIO_RECORD_SIZE;
        std::memcpy(packet, batch, RADIO_RECORD_SIZE);
        packet[RADIO_RECORD_ADDRESS] = RADIO_FILLER_ADDRESS;
    }
    return send();
}

// Switches the radio to the working channel and gives back transmission and the tone call,
// then asks the radio whether it did: neither mode command's outcome says so, and a run
// must not report success with the radio left on another channel or off the air. A lost
// or garbled reply is made good by repeating the steps.
bool restore_radio(const ModelContext &ctx, int port, const ProgramForm &form, uint8_t nk0,
                   const uint8_t *keys_old, const uint8_t *keys_new, bool was_transmitting,
                   bool was_calling)
{
    const Reporter &r = ctx.reporter;
    // A form channel of 0 means the channel the radio was on when the run began.
    const int wc = form.wc ? form.wc : nk0;
    const uint8_t wanted = (was_transmitting ? RADIO_SOST_TRANSMITTING : 0)
                           | (was_calling ? RADIO_SOST_TONE_CALL : 0);
    // BIT3 is watched too, so the final check needs it clear, and transmission and the tone call
    // exactly as they were; other Sost bits are ignored.
    constexpr uint8_t WATCHED = RADIO_SOST_BIT3 | RADIO_SOST_TRANSMITTING | RADIO_SOST_TONE_CALL;
    constexpr int ATTEMPTS = 3;
    // Each attempt repeats all three steps. A failed query only skips its own step, and the
    // attempt goes on to the next.
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        uint8_t state[RADIO_STATE_SIZE];
        if (query_state(port, state, r)) {
            put_mode_command(state);
            state[RADIO_STATE_NK] = static_cast<uint8_t>(wc);
            // A key counts as changed only when the channel indexes the key table and the new key
            // is non-zero and differs from the old one.
            const bool key_changed = wc < KEY_SLOTS && keys_old[wc] != keys_new[wc]
                                     && keys_new[wc] != 0;
            // A scrambler switched on with a new key needs the radio's long
            // re-initialisation.
            const int delay = (wc != nk0 && key_changed) ? 11000 : 300;
            // The command's own result is not used here; only the final query decides.
            execute_command(port, state, delay, r);
        }
        if (query_state(port, state, r)) {
            put_mode_command(state);
            // BIT3 is cleared before the two states are set again.
            state[RADIO_STATE_SOST] &= static_cast<uint8_t>(~RADIO_SOST_BIT3);
            if (was_transmitting)
                state[RADIO_STATE_SOST] |= RADIO_SOST_TRANSMITTING;
            if (was_calling)
                state[RADIO_STATE_SOST] |= RADIO_SOST_TONE_CALL;
            execute_command(port, state, RADIO_COMMAND_DELAY_MS, r);
        }
        // Needs a framed reply. For example, with only transmission to restore, a reply showing
        // the right channel but BIT3 set fails the mask test and starts another attempt.
        if (query_state(port, state, r) && state_reply_framed(state) && state[RADIO_STATE_NK] == wc
            && (state[RADIO_STATE_SOST] & WATCHED) == wanted)
            return true;
    }
    // Posted once, only after all three attempts failed.
    r.post(utf8_text("Ошибка: память радиостанции записана и проверена, но радиостанция не "
                     "подтвердила рабочий канал и прежнее состояние (передача, тональный "
                     "вызов)"));
    return false;
}

// After an abort: transmission and the tone call back as they were, the channel left.
bool put_state_back(const ModelContext &ctx, int port, bool was_transmitting, bool was_calling)
{
    // A single try. The channel is left as it is, and the two bits are ORed back onto the state
    // just read.
    const Reporter &r = ctx.reporter;
    uint8_t state[RADIO_STATE_SIZE];
    if (!query_state(port, state, r))
        return false;
    put_mode_command(state);
    if (was_transmitting)
        state[RADIO_STATE_SOST] |= RADIO_SOST_TRANSMITTING;
    if (was_calling)
        state[RADIO_STATE_SOST] |= RADIO_SOST_TONE_CALL;
    // True only when the re-queried G, NK and Sost equal what was sent (see execute_command).
    return execute_command(port, state, RADIO_COMMAND_DELAY_MS, r);
}

}  // namespace

void build_exact_image(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &exact,
                       RS_EEPROM_IMAGE &target)
{
    // Starting from a copy keeps the radio's own bytes at non-programmable addresses and at the
    // stored working channel. For example, if `exact` stores channel 5 and the radio stores 2, the
    // target keeps 2.
    target = radio;
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (is_programmable_address(address) && address != ADDR_N_RAB_KANALA)
            target.bytes[address] = exact.bytes[address];
}

bool build_program_image(const ModelContext &ctx, const ProgramForm &form,
                         const RS_EEPROM_IMAGE &old_image, RS_EEPROM_IMAGE &new_image)
{
    const Reporter &r = ctx.reporter;
    std::memset(&new_image, 0, sizeof new_image);
    // The band is taken from the radio's image, checked against the station's known bands, then
    // against the form's band.
    const uint8_t radio_band = old_image.bytes[ADDR_BAND_CODE];
    if (!band_known(ctx.config(), radio_band)) {
        r.report(utf8_text("Данный тип радиостанций не поддерживается"));
        return false;
    }
    RS_CONF conf = form.conf;
    if (conf.diapazon_code != radio_band) {
        r.report(utf8_text("Ошибка: Программируемая радиостанция имеет другой диапазон."));
        r.hint(utf8_text("Нажмите \"Считать параметры\" или \"Считать из файла\"."));
        return false;
    }
    // Short-circuits in order: validate the form's set, encode it over the radio's image, decode
    // the result back into conf, and validate that decoded set. An image whose round trip does not
    // yield a valid set is refused.
    const bool ok = validate_conf(ctx, conf)
                    && encode_image(ctx, conf, old_image, new_image, form.flag_conf_read)
                    && decode_image(ctx, new_image, conf) && validate_conf(ctx, conf);
    if (!ok) {
        r.report(utf8_text("Ошибка в веденных данных конфигурации радиостанции."));
        return false;
    }
    // The working channel is switched on the running radio, never stored.
    new_image.bytes[ADDR_N_RAB_KANALA] = old_image.bytes[ADDR_N_RAB_KANALA];
    return true;
}

// Sends one state query by hand and reads once. An empty reply, a short reply and an unframed
// reply each post their own text before any dump is asked for.
bool fetch_radio_image(const ModelContext &ctx, int &com_port_id, RS_EEPROM_IMAGE &image,
                       bool *undecodable, uint8_t *state)
{
    const Reporter &r = ctx.reporter;
    r.post(utf8_text("Пожалуйта подождите: получение настроек из радиостанции"));
    r.progress(ProgressStep::WakeUp);
    com_port_id = open_station_port(ctx);

    r.progress(ProgressStep::State);
    static const uint8_t query[] = {'$', 'P', 'S', 'S', 0x0D};
    com_purge_rx(com_port_id);
    if (com_write(com_port_id, query, sizeof query) != static_cast<int>(sizeof query)) {
        r.post(utf8_text(NO_CONTACT));
        return false;
    }
    uint8_t reply[RADIO_STATE_SIZE] = {};
    // com_read may return fewer bytes than asked; only a full, framed reply goes on.
    const int got = com_read(com_port_id, reply, RADIO_STATE_SIZE);
    if (got == 0) {
        r.post(utf8_text("Ответ не получен. Проверьте установки COM-порта в файле"));
        return false;
    }
    if (got != RADIO_STATE_SIZE) {
        r.post(utf8_text(NO_CONTACT));
        return false;
    }
    if (!state_reply_framed(reply)) {
        r.post(utf8_text("Считаны неверные данные"));
        return false;
    }
    if (state)
        std::memcpy(state, reply, RADIO_STATE_SIZE);
    if (undecodable) {
        *undecodable = false;
        // An empty ImageCheck makes read_image accept any agreeing, well-framed dump, so an
        // undecodable image still reaches `image` and the flag is set separately.
        if (!read_image(com_port_id, &image, ImageCheck(), r)) {
            r.post(utf8_text(NO_CONTACT));
            return false;
        }
        RS_CONF conf;
        *undecodable = !decode_image(ctx, image, conf);
        return !*undecodable;
    }
    // With ctx, read_image rejects an undecodable dump and leaves `image` as it was.
    if (!read_image(com_port_id, &image, ctx)) {
        r.post(utf8_text(NO_CONTACT));
        return false;
    }
    return true;
}

// Each attempt queries, replaces NK and the two watched bits, executes, then re-queries. BIT3 is
// not watched here, so it stays as the radio reports it. Nothing is posted when all three attempts
// fail; the caller reports.
bool put_radio_state(const ModelContext &ctx, int port, uint8_t nk, bool transmitting, bool calling)
{
    const Reporter &r = ctx.reporter;
    const uint8_t wanted = (transmitting ? RADIO_SOST_TRANSMITTING : 0)
                           | (calling ? RADIO_SOST_TONE_CALL : 0);
    constexpr uint8_t WATCHED = RADIO_SOST_TRANSMITTING | RADIO_SOST_TONE_CALL;
    constexpr int ATTEMPTS = 3;
    r.progress(ProgressStep::FinalState);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        uint8_t state[RADIO_STATE_SIZE];
        // A failed query skips the command for this attempt.
        if (!query_state(port, state, r))
            continue;
        put_mode_command(state);
        state[RADIO_STATE_NK] = nk;
        // Sost bits outside WATCHED are kept as read.
        state[RADIO_STATE_SOST] = static_cast<uint8_t>((state[RADIO_STATE_SOST] & ~WATCHED)
                                                       | wanted);
        execute_command(port, state, RADIO_COMMAND_DELAY_MS, r);
        if (query_state(port, state, r) && state_reply_framed(state) && state[RADIO_STATE_NK] == nk
            && (state[RADIO_STATE_SOST] & WATCHED) == wanted)
            return true;
    }
    return false;
}

bool program_radio(const ModelContext &ctx, int &com_port_id, const ProgramForm &form,
                   ProgramRun *run)
{
    const Reporter &r = ctx.reporter;
    r.progress(ProgressStep::WakeUp, 1);
    com_port_id = open_station_port(ctx);
    // The open failure has already been noted by open_station_port.
    if (com_port_id < 0)
        return false;
    const int port = com_port_id;
    // Checked after the port opens, so com_port_id holds the open port even on this refusal.
    if (!form.flag_conf_read && !form.exact) {
        r.post(utf8_text("Сначала необходимо считать параметры"));
        return false;
    }
    // A cancel before the first command leaves the radio untouched.
    if (cancelled(run)) {
        run->cancelled = true;
        return false;
    }

    uint8_t command[RADIO_STATE_SIZE];
    r.progress(ProgressStep::State);
    if (!query_state(port, command, r))
        return false;
    // The channel the radio was on, kept for restore_radio.
    const uint8_t nk0 = command[RADIO_STATE_NK];
    // The hook sees the untouched state reply. Its refusal returns directly rather than through
    // fail(), since nothing has changed yet.
    if (run && run->before_state_change && !run->before_state_change(command))
        return false;

    bool was_transmitting = false;
    bool was_calling = false;
    // Every way out from here on; the caller may want the radio's state back.
    const auto fail = [&]() {
        if (run && run->restore_state_on_abort && (was_transmitting || was_calling)) {
            r.progress(ProgressStep::FinalState);
            run->state_restore_failed = !put_state_back(ctx, port, was_transmitting, was_calling);
            if (run->state_restore_failed)
                r.post(utf8_text("Ошибка: не удалось вернуть радиостанции прежнее состояние "
                                 "(передача, тональный вызов)"));
        }
        return false;
    };
    const auto stop_requested = [&]() {
        if (!cancelled(run))
            return false;
        run->cancelled = true;
        return true;
    };

    if (command[RADIO_STATE_SOST] & RADIO_SOST_TRANSMITTING) {
        was_transmitting = true;
        if (run)
            run->state_changed = true;
        command[RADIO_STATE_SOST] &= static_cast<uint8_t>(~RADIO_SOST_TRANSMITTING);
        put_mode_command(command);
        // execute_command overwrites `command` with the state it re-queries, so the tone-call step
        // below is built on the radio's state as read after leaving transmission.
        if (!execute_command(port, command, RADIO_COMMAND_DELAY_MS, r)) {
            r.post(utf8_text("Error: Уход с передачи при программировании"));
            return fail();
        }
    }
    if (command[RADIO_STATE_SOST] & RADIO_SOST_TONE_CALL) {
        was_calling = true;
        if (run)
            run->state_changed = true;
        command[RADIO_STATE_SOST] &= static_cast<uint8_t>(~RADIO_SOST_TONE_CALL);
        put_mode_command(command);
        if (!execute_command(port, command, RADIO_COMMAND_DELAY_MS, r)) {
            r.post(utf8_text("Error: Отмена тонвызова при программировании"));
            return fail();
        }
    }

    // Checked after the states were cleared, so this refusal still passes through fail().
    if (!form.form_filled && !form.exact) {
        r.post(utf8_text("Ошибка: Поля редактирования не заполнены."));
        r.reading_pause(1000);
        return fail();
    }
    if (stop_requested())
        return fail();

    RS_EEPROM_IMAGE old_image, new_image;
    bool form_refused = false;
    if (!prepare_images(ctx, port, form, run ? run->radio_image : nullptr, old_image, new_image,
                        form_refused)) {
        if (run)
            run->form_refused = form_refused;
        r.post(utf8_text("Error: Проверка параметров в форме редактирования при программировании"));
        return fail();
    }
    // Taken before any write, so restore_radio compares the keys of the radio as it was with those
    // of the target.
    uint8_t keys_old[KEY_SLOTS], keys_new[KEY_SLOTS];
    scrambler_keys(old_image, keys_old);
    scrambler_keys(new_image, keys_new);
    if (run) {
        run->radio_before = old_image;
        run->target = new_image;
        run->images_ready = true;
    }
    if (stop_requested())
        return fail();
    // A refusal here ends the run before any write packet is sent.
    if (run && run->before_writing && !run->before_writing(old_image, new_image))
        return fail();

    constexpr int ROUNDS = 3;
    // If the target already equals the radio's image, no round runs and the run goes straight to
    // restoring the state. Each round sends only what still differs from the latest read-back. For
    // example, round 1 sends 13 addresses, the read-back shows 2 unchanged, and round 2 sends
    // those 2.
    for (int round = 1; !images_equal(old_image, new_image); ++round) {
        if (stop_requested())
            return fail();
        if (run)
            run->writes_begun = true;
        if (run && run->before_round)
            run->before_round(round, count_differences(old_image, new_image));
        if (!send_differences(ctx, port, old_image, new_image, round, run))
            return fail();
        if (stop_requested())
            return fail();
        r.progress(ProgressStep::ReadBack, round);
        // old_image is replaced only by an agreeing, decodable dump.
        if (!read_image(port, &old_image, ctx)) {
            r.post(utf8_text(NO_CONTACT));
            return fail();
        }
        if (run) {
            run->read_back = old_image;
            run->read_back_valid = true;
        }
        // After the third round a remaining difference ends the run.
        if (round == ROUNDS && !images_equal(old_image, new_image)) {
            r.post(utf8_text("Error: Не совпадает EEPROM "));
            return fail();
        }
    }

    // Set before the final state step, so a caller can tell a verified memory from a failed
    // restore.
    if (run)
        run->memory_verified = true;
    r.progress(ProgressStep::FinalState);
    const bool restored = restore_radio(ctx, port, form, nk0, keys_old, keys_new, was_transmitting,
                                        was_calling);
    // Nothing tries again after this: a caller must not tell the state is back.
    if (run && !restored && (was_transmitting || was_calling))
        run->state_restore_failed = true;
    return restored;
}
