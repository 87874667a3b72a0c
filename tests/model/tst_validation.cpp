// The frequency check, the check before encoding, the validation of a decoded set and the
// tuning-point check: verdicts, messages, their order and what gets cleared.

#include "model_fixture.h"
#include "sample_image.h"
#include "image_codec.h"
#include "validation.h"

#include <QtTest>

#include <functional>

namespace {

using Mutation = std::function<void(RS_CONF &)>;

// The message texts are compared verbatim with what the sink collected, so any wording change in
// the validation code has to be made here as well.
const QString OUT_OF_BAND = QStringLiteral(
    "Ошибка: Значение частоты находиться за границами допустимого интервала");
const QString OFF_GRID_25 = QStringLiteral("Ошибка: Частота не кратна 25 кГц");
const QString FORBIDDEN = QStringLiteral("Ошибка: Запрещенная частота");
const QString CTCSS_PRD_BAD = QStringLiteral(
    "Частота вызывного CTCSS тона (передача) не в допустимом интервале - Ошибка");
const QString CTCSS_PRM_BAD = QStringLiteral(
    "Частота вызывного CTCSS тона (прием) не в допустимом интервале - Ошибка");
const QString VT_BAD = QStringLiteral("Частота вызывного тона не в допустимом интервале - Ошибка");
// Unlike the others, this text is only looked for among the messages by was_reported, not compared
// as the whole list.
const QString TUN_BAD = QStringLiteral("Ошибка: Проверте TUN точки 1 диапазона в конф. файле.");

// Shipped bands plus a band 3 on a 20 kHz grid (where forbidden frequencies fall off the grid)
// and two overlapping rows of band 4.
STATION_CONFIG check_station()
{
    STATION_CONFIG st = shipped_station();
    // The last argument is the grid step in kHz: band 3 rejects 148625 with "multiple of 20 kHz",
    // while its other limits are 140000 and 180000.
    add_band(st, 3, 140000, 180000, 0, 0, 0, 0, 20);
    // The two band 4 rows overlap between 150000 and 200000. For 150010 the first row matches and
    // its 25 kHz grid refuses it; 200010 lies only in the second row, whose 10 kHz grid takes it.
    add_band(st, 4, 100000, 200000, 0, 0, 0, 0, 25);
    add_band(st, 4, 150000, 250000, 0, 0, 0, 0, 10);
    return st;
}

}  // namespace

// Lets std::function values be stored in QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Mutation)

class TestValidation : public QObject {
    Q_OBJECT
private slots:
    void isAllowedFrequency_data();
    void isAllowedFrequency();
    void checkFrequency_data();
    void checkFrequency();
    void checkBeforeEncode_data();
    void checkBeforeEncode();
    void validateConf_data();
    void validateConf();
    void checkTunPoints_data();
    void checkTunPoints();
    void refusedValues_data();
    void refusedValues();
};

void TestValidation::isAllowedFrequency_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("f");
    QTest::addColumn<bool>("allowed");
    // Only bit 0x80 of flags turns the forbidden list on: 0x7F leaves 148600 allowed, and 0xFF
    // blocks 171225.
    QTest::newRow("flag off, forbidden frequency") << 0x00 << 148600 << true;
    QTest::newRow("flag on, first forbidden") << 0x80 << 148600 << false;
    QTest::newRow("flag on, last forbidden") << 0x80 << 171275 << false;
    QTest::newRow("flag on, neighbour") << 0x80 << 148725 << true;
    QTest::newRow("other bits are not the flag") << 0x7F << 148600 << true;
    QTest::newRow("flag among other bits") << 0xFF << 171225 << false;
}

void TestValidation::isAllowedFrequency()
{
    QFETCH(int, flags);
    QFETCH(int, f);
    QFETCH(bool, allowed);
    QCOMPARE(is_allowed_frequency(uint8_t(flags), f), allowed);
}

void TestValidation::checkFrequency_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("f");
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("message");  // empty = accepted
    QTest::newRow("on grid in band") << 0 << 150025 << 1 << QString();
    // 174000 is accepted, so the upper band edge is inclusive.
    QTest::newRow("band edges") << 0 << 174000 << 1 << QString();
    QTest::newRow("forbidden, flag off") << 0 << 148600 << 1 << QString();
    QTest::newRow("forbidden, flag on") << 0x80 << 148600 << 1 << FORBIDDEN;
    QTest::newRow("off grid") << 0 << 150010 << 1 << OFF_GRID_25;
    QTest::newRow("grid is tested before the forbidden list")
        << 0x80 << 148625 << 3 << QStringLiteral("Ошибка: Частота не кратна 20 кГц");
    // A frequency of 0 counts as not set and gets the same out-of-band message as a value outside
    // the band.
    QTest::newRow("not set") << 0 << 0 << 1 << OUT_OF_BAND;
    QTest::newRow("below band") << 0 << 145975 << 1 << OUT_OF_BAND;
    QTest::newRow("gap between rows") << 0 << 159990 << 1 << OUT_OF_BAND;
    // 150025 is good in band 1 but lies in no row of band 2.
    QTest::newRow("other band") << 0 << 150025 << 2 << OUT_OF_BAND;
    QTest::newRow("overlap: first row decides the grid") << 0 << 150010 << 4 << OFF_GRID_25;
    QTest::newRow("overlap: second row beyond the first") << 0 << 200010 << 4 << QString();
}

void TestValidation::checkFrequency()
{
    QFETCH(int, flags);
    QFETCH(int, f);
    QFETCH(int, band);
    QFETCH(QString, message);
    ModelFixture fx(check_station());
    // check_frequency returns true when it accepts and leaves exactly one message when it refuses;
    // it never pauses.
    QCOMPARE(check_frequency(fx.ctx(), uint8_t(flags), f, uint8_t(band)), message.isEmpty());
    QCOMPARE(fx.sink.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(fx.sleeper.pauses.isEmpty());
}

void TestValidation::checkBeforeEncode_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("message");  // empty = may be encoded
    QTest::newRow("sample set") << 0 << Mutation([](RS_CONF &) {}) << QString();
    // The checks stop at the first fault. Receive R at 146110 is off the grid and is reported, not
    // transmit 1 at 0, so receive frequencies, R included, come before transmit ones.
    QTest::newRow("receive R before transmit 1") << 0 << Mutation([](RS_CONF &c) {
        c.f_prm[RS_CHANNEL_R] = 146110;
        c.f_prd[0] = 0;
    }) << OFF_GRID_25;
    // Receive 1 at 0 is reported before receive R's grid fault, so channel 1 comes before R.
    QTest::newRow("receive 1 before receive R") << 0 << Mutation([](RS_CONF &c) {
        c.f_prm[0] = 0;
        c.f_prm[RS_CHANNEL_R] = 146110;
    }) << OUT_OF_BAND;
    QTest::newRow("transmit R") << 0 << Mutation([](RS_CONF &c) { c.f_prd[RS_CHANNEL_R] = 0; })
                                << OUT_OF_BAND;
    // The flags argument, not the set's zapret field, turns on the forbidden list here; the next
    // row sets zapret with flags 0 and passes.
    QTest::newRow("forbidden with flag")
        << 0x80 << Mutation([](RS_CONF &c) { c.f_prd[3] = 171250; }) << FORBIDDEN;
    QTest::newRow("forbidden, flag in set but not in flags") << 0 << Mutation([](RS_CONF &c) {
        c.f_prd[3] = 171250;
        c.zapret = 1;
    }) << QString();
    // The out-of-band transmit 8 is reported and the bad tone is not: frequencies are checked
    // before tones.
    QTest::newRow("frequency before tones") << 0 << Mutation([](RS_CONF &c) {
        c.f_prd[8] = 1;
        c.ctcss_prd = 0;
    }) << OUT_OF_BAND;
    // The CTCSS range is 65.0 to 260.0 inclusive; 0 is outside it, as the later rows show.
    QTest::newRow("ctcss tx 65.0 and 260.0") << 0 << Mutation([](RS_CONF &c) {
        c.ctcss_prd = 65.0;
        c.ctcss_prm = 260.0;
    }) << QString();
    QTest::newRow("ctcss tx 64.9")
        << 0 << Mutation([](RS_CONF &c) { c.ctcss_prd = 64.9; }) << CTCSS_PRD_BAD;
    QTest::newRow("ctcss tx 260.1")
        << 0 << Mutation([](RS_CONF &c) { c.ctcss_prd = 260.1; }) << CTCSS_PRD_BAD;
    QTest::newRow("ctcss rx 64.9")
        << 0 << Mutation([](RS_CONF &c) { c.ctcss_prm = 64.9; }) << CTCSS_PRM_BAD;
    // With both CTCSS tones bad, the transmit tone is the one reported.
    QTest::newRow("tx tone before rx tone") << 0 << Mutation([](RS_CONF &c) {
        c.ctcss_prm = 0;
        c.ctcss_prd = 300;
    }) << CTCSS_PRD_BAD;
    // The call-tone range is 350 to 2150 inclusive.
    QTest::newRow("call tones at their limits") << 0 << Mutation([](RS_CONF &c) {
        c.vt_prd = 350;
        c.vt_prm = 2150;
    }) << QString();
    QTest::newRow("call tone tx 340")
        << 0 << Mutation([](RS_CONF &c) { c.vt_prd = 340; }) << VT_BAD;
    QTest::newRow("call tone rx 2160")
        << 0 << Mutation([](RS_CONF &c) { c.vt_prm = 2160; }) << VT_BAD;
    // A bad CTCSS tone is reported before a bad call tone.
    QTest::newRow("ctcss before call tone") << 0 << Mutation([](RS_CONF &c) {
        c.vt_prd = 0;
        c.ctcss_prm = 0;
    }) << CTCSS_PRM_BAD;
    // The check before encoding ignores these fields; validate_conf resets such values.
    QTest::newRow("channel, keys, squelch, levels are left to validation")
        << 0 << Mutation([](RS_CONF &c) {
               c.n_rab_kanala = 0;
               c.koder[0] = 200;
               c.ph[0] = 200;
               c.microphone = 25;
               c.ur_gromk = 0;
           })
        << QString();
}

void TestValidation::checkBeforeEncode()
{
    QFETCH(int, flags);
    QFETCH(Mutation, mutate);
    QFETCH(QString, message);
    ModelFixture fx;
    RS_CONF conf = sample_conf_band1();
    mutate(conf);
    const RS_CONF before = conf;
    // The result is true when there is a fault, the reverse of check_frequency, and the set must
    // come out unchanged.
    QCOMPARE(check_conf_before_encode(fx.ctx(), conf, uint8_t(flags)), !message.isEmpty());
    QCOMPARE(fx.sink.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(fx.sleeper.pauses.isEmpty());
    QCOMPARE(conf_diff(conf, before), QString());
}

void TestValidation::validateConf_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<Mutation>("expect");  // applied to the mutated set: what must come out
    QTest::addColumn<QStringList>("messages");
    // A row's expectation of same means validation must leave the mutated set as it is.
    const Mutation same = [](RS_CONF &) {};
    QTest::newRow("sample set") << same << same << QStringList();
    // validate_conf does not stop at the first fault: it zeroes each bad frequency and reports it.
    // Receive 2 (0) and receive R (180000, above band 1) are out of band, then transmit R (148610)
    // is off the grid, so receive comes first.
    QTest::newRow("frequencies cleared, all checked, in order") << Mutation([](RS_CONF &c) {
        c.f_prd[RS_CHANNEL_R] = 148610;
        c.f_prm[2] = 0;
        c.f_prm[RS_CHANNEL_R] = 180000;
    }) << Mutation([](RS_CONF &c) {
        c.f_prd[RS_CHANNEL_R] = 0;
        c.f_prm[2] = 0;
        c.f_prm[RS_CHANNEL_R] = 0;
    }) << QStringList{OUT_OF_BAND, OUT_OF_BAND, OFF_GRID_25};
    // Inside validate_conf the set's own zapret turns on the forbidden list; with it clear, the
    // next row keeps 148600.
    QTest::newRow("forbidden while zapret is set") << Mutation([](RS_CONF &c) {
        c.zapret = 1;
        c.f_prm[0] = 148600;
    }) << Mutation([](RS_CONF &c) { c.f_prm[0] = 0; })
                                                   << QStringList{FORBIDDEN};
    QTest::newRow("forbidden allowed without zapret")
        << Mutation([](RS_CONF &c) { c.f_prm[0] = 148600; }) << same << QStringList();
    // A refused microphone value is reset to 0 without a message, while 31 is kept.
    QTest::newRow("microphone 25 refused")
        << Mutation([](RS_CONF &c) { c.microphone = 25; })
        << Mutation([](RS_CONF &c) { c.microphone = 0; }) << QStringList();
    QTest::newRow("microphone 31 kept")
        << Mutation([](RS_CONF &c) { c.microphone = 31; }) << same << QStringList();
    // 0x38 has low five bits 24, which is kept, so the upper bits take no part in the check.
    QTest::newRow("microphone judged by its low five bits")
        << Mutation([](RS_CONF &c) { c.microphone = 0x38; }) << same << QStringList();
    // Volumes 18 to 26 are kept; 17 and 27 are reset to 0 silently.
    QTest::newRow("volume limits kept")
        << Mutation([](RS_CONF &c) { c.ur_gromk = 18; }) << same << QStringList();
    QTest::newRow("volume 17 refused")
        << Mutation([](RS_CONF &c) { c.ur_gromk = 17; })
        << Mutation([](RS_CONF &c) { c.ur_gromk = 0; }) << QStringList();
    QTest::newRow("volume 27 refused")
        << Mutation([](RS_CONF &c) { c.ur_gromk = 27; })
        << Mutation([](RS_CONF &c) { c.ur_gromk = 0; }) << QStringList();
    QTest::newRow("volume 26 kept")
        << Mutation([](RS_CONF &c) { c.ur_gromk = 26; }) << same << QStringList();
    // Working channel 9 is reset to 0, while 8 is kept.
    QTest::newRow("working channel 0 and 9")
        << Mutation([](RS_CONF &c) { c.n_rab_kanala = 9; })
        << Mutation([](RS_CONF &c) { c.n_rab_kanala = 0; }) << QStringList();
    QTest::newRow("working channel 8 kept")
        << Mutation([](RS_CONF &c) { c.n_rab_kanala = 8; }) << same << QStringList();
    // Squelch and key values up to 8 are kept; 9 is reset to 0 in either array, silently.
    QTest::newRow("squelch 6..8 pass, 9 does not") << Mutation([](RS_CONF &c) {
        c.ph[0] = 6;
        c.ph[4] = 8;
        c.ph[8] = 9;
        c.koder[8] = 8;
        c.koder[0] = 9;
    }) << Mutation([](RS_CONF &c) {
        c.ph[8] = 0;
        c.koder[0] = 0;
    }) << QStringList();
    QTest::newRow("tones at their limits") << Mutation([](RS_CONF &c) {
        c.ctcss_prd = 65.0;
        c.ctcss_prm = 260.0;
        c.vt_prd = 350;
        c.vt_prm = 2150;
    }) << same << QStringList();
    // Tones out of range are zeroed silently, unlike frequencies, which are reported.
    QTest::newRow("tones just outside") << Mutation([](RS_CONF &c) {
        c.ctcss_prd = 64.9;
        c.ctcss_prm = 260.1;
        c.vt_prd = 340;
        c.vt_prm = 2160;
    }) << Mutation([](RS_CONF &c) {
        c.ctcss_prd = 0;
        c.ctcss_prm = 0;
        c.vt_prd = 0;
        c.vt_prm = 0;
    }) << QStringList();
}

void TestValidation::validateConf()
{
    QFETCH(Mutation, mutate);
    QFETCH(Mutation, expect);
    QFETCH(QStringList, messages);
    ModelFixture fx;
    RS_CONF conf = sample_conf_band1();
    mutate(conf);
    RS_CONF expected = conf;
    expect(expected);
    // validate_conf returns true only when it had nothing to change; the row's expect mutation
    // tells whether it should. For "microphone 25 refused" the sets differ, so false is expected.
    const bool unchanged = conf_diff(conf, expected).isEmpty();
    QCOMPARE(validate_conf(fx.ctx(), conf), unchanged);
    QCOMPARE(conf_diff(conf, expected), QString());
    QCOMPARE(fx.sink.texts(), messages);
    QVERIFY(fx.sleeper.pauses.isEmpty());
}

void TestValidation::checkTunPoints_data()
{
    // The station keeps its first tunCount points: three of band 1, then three of band 2.
    QTest::addColumn<int>("tunCount");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("reported");
    // Two points are enough for band 1 and one is not, so a band needs at least two of the kept
    // points.
    QTest::newRow("band 1, shipped") << 6 << 1 << true << false;
    QTest::newRow("band 2, shipped") << 6 << 2 << true << false;
    QTest::newRow("band 1, two points") << 2 << 1 << true << false;
    QTest::newRow("band 1, one point") << 1 << 1 << false << true;
    // With three points kept, all of them are band 1, so band 2 fails with the same band 1 text.
    QTest::newRow("band 2 without points, same text") << 3 << 2 << false << true;
    // Bands 3 and 0 fail without any message or pause.
    QTest::newRow("band 3 is never tuned, silently") << 6 << 3 << false << false;
    QTest::newRow("band 0 silently") << 6 << 0 << false << false;
}

void TestValidation::checkTunPoints()
{
    QFETCH(int, tunCount);
    QFETCH(int, band);
    QFETCH(bool, ok);
    QFETCH(bool, reported);
    STATION_CONFIG st = check_station();
    // tun_count is set before the fixture is built from st.
    st.tun_count = tunCount;
    ModelFixture fx(st);
    QCOMPARE(check_tun_points(fx.ctx(), uint8_t(band)), ok);
    // On failure every collected text is printed, joined by '|'.
    if (reported)
        QVERIFY2(was_reported(fx, TUN_BAD), qPrintable(fx.sink.texts().join('|')));
    else
        QVERIFY(fx.sink.texts().isEmpty() && fx.sleeper.pauses.isEmpty());
}

QTEST_GUILESS_MAIN(TestValidation)
void TestValidation::refusedValues_data()
{
    // An offset into the encoded image; -1 leaves the good image untouched.
    QTest::addColumn<int>("address");  // the byte changed in a good image; -1: none
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("good image") << -1 << 0 << QStringList() << QList<double>();
    // The byte also carries 0x40, yet the refused value is 30, so the volume is read from the low
    // bits only.
    QTest::newRow("volume above its limit")
        << ADDR_UR_GROMK << (0x40 | 30) << QStringList{QStringLiteral("volume")}
        << QList<double>{30};
    // Likewise 0xA0 | 25 is read as microphone 25.
    QTest::newRow("microphone 25")
        << ADDR_MICROPHONE << (0xA0 | 25) << QStringList{QStringLiteral("microphone")}
        << QList<double>{25};
    // Nothing can be said of an image the tables cannot read.
    QTest::newRow("unknown band") << ADDR_BAND_CODE << 99 << QStringList() << QList<double>();
}

// An image's values the checks refuse, each by its field and the value it had, and in
// silence: the messages of the checks are for the form.
void TestValidation::refusedValues()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QStringList, keys);
    QFETCH(QList<double>, values);
    ModelFixture fx;
    RS_CONF conf = sample_conf_band1();
    RS_EEPROM_IMAGE image{};
    QVERIFY(encode_image(fx.ctx(), conf, sample_base_image(1), image, true));
    // Drops whatever encoding reported, so the final check covers refused_values alone.
    fx.clear();
    if (address >= 0)
        image.bytes[address] = static_cast<uint8_t>(value);
    QStringList got_keys;
    QList<double> got_values;
    // Keys and values are gathered in the order given and compared as lists, so that order counts.
    for (const RefusedValue &v : refused_values(fx.ctx(), image)) {
        got_keys << v.key;
        got_values << v.value;
    }
    QCOMPARE(got_keys, keys);
    QCOMPARE(got_values, values);
    // refused_values reports nothing to the sink; its findings come only through the returned
    // list.
    QVERIFY(fx.sink.texts().isEmpty());
}

#include "tst_validation.moc"
