// The command-line programmer end to end: offline commands over hand-made images, and the
// radio commands against the simulated radio, healthy and faulty.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "image_codec.h"
#include "image_map.h"
#include "journal.h"
#include "k40.h"
#include "k40_fixture.h"
#include "station_loader.h"

namespace {

// Parses standard output as one JSON object. Invalid or non-object output gives an empty object,
// so any lookup in it yields an undefined value and the comparison fails.
QJsonObject json_of(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Texts of standard error in order, each present.
bool in_order(const QString &err, const QStringList &texts)
{
    // Each search starts where the previous match ended, so the texts must appear in the given
    // order without overlapping. For example, {"a", "b"} fails on "b a". An empty list always
    // passes.
    int at = 0;
    for (const QString &t : texts) {
        at = err.indexOf(t, at);
        if (at < 0)
            return false;
        at += t.size();
    }
    return true;
}

// The success line. Tests that expect nothing to be written check that it is absent from standard
// error.
const QString OK = QStringLiteral("Запрограммировали - OK!");

// One set of names wherever a field or a byte changes, in diff and in a dry run.
const QStringList FIELD_KEYS{QStringLiteral("field"), QStringLiteral("from"),
                             QStringLiteral("label"), QStringLiteral("to")};
// QJsonObject::keys() returns keys in sorted order, so both lists are kept alphabetical. An entry
// with any extra or missing key fails the comparison.
const QStringList ADDRESS_KEYS{QStringLiteral("address"), QStringLiteral("from"),
                               QStringLiteral("to")};

}  // namespace

// Offline commands run on image files in the fixture's folder; radio commands run against the
// fixture's SimulatedRadio, through run_radio so that a stalled first state reply is retried.
class TestK40 : public QObject {
    Q_OBJECT
private slots:
    void show_known_fields();
    void diff_data();
    void diff();

    void read_saves_the_radio_image();
    void program_then_verify_with_backup();
    void radio_holding_the_file_is_left_alone();
    void another_radios_file_is_held_by_none();
    void dry_run_writes_nothing();
    void failing_backup_folder_writes_nothing();
    void failed_program_prints_restore_that_restores_data();
    void failed_program_prints_restore_that_restores();
    void file_for_another_band_is_refused_data();
    void file_for_another_band_is_refused();
};

// Encodes known_image and checks that show, in both JSON and text form, reads back each value
// known_image set.
void TestK40::show_known_fields()
{
    K40Fixture f;
    const QByteArray image = known_image(station_of(f));
    QVERIFY(!image.isEmpty());
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), image));

    const K40Result r = f.run(
        {QStringLiteral("show"), QStringLiteral("known.eep"), QStringLiteral("--json")});
    QCOMPARE(r.status, int(K40_OK));
    const QJsonObject o = json_of(r.out);
    QCOMPARE(o[QStringLiteral("band")].toInt(), 1);
    const QJsonArray ch = o[QStringLiteral("channels")].toArray();
    // Entry 0 carries the f_prm[0] and f_prd[0] frequencies, and entry 8 is the R channel holding
    // koder and ph.
    QCOMPARE(ch.size(), 9);
    QCOMPARE(ch[0].toObject()[QStringLiteral("rx_khz")].toInt(), 151000);
    QCOMPARE(ch[0].toObject()[QStringLiteral("tx_khz")].toInt(), 155500);
    QCOMPARE(ch[8].toObject()[QStringLiteral("channel")].toString(), QStringLiteral("R"));
    QCOMPARE(ch[8].toObject()[QStringLiteral("scrambler")].toInt(), 5);
    QCOMPARE(ch[8].toObject()[QStringLiteral("squelch_text")].toString(),
             QStringLiteral("Высокий с CTCSS"));
    QCOMPARE(o[QStringLiteral("ctcss_tx_hz")].toDouble(), 103.5);
    QCOMPARE(o[QStringLiteral("call_tone_rx_hz")].toDouble(), 2100.0);
    QCOMPARE(o[QStringLiteral("volume")].toInt(), 25);
    QCOMPARE(o[QStringLiteral("microphone")].toInt(), 31);
    QCOMPARE(o[QStringLiteral("working_channel")].toInt(), 7);
    QCOMPARE(o[QStringLiteral("forbidden")].toBool(), false);

    const K40Result text = f.run({QStringLiteral("show"), QStringLiteral("known.eep")});
    QCOMPARE(text.status, int(K40_OK));
    QVERIFY2(text.out.contains(QStringLiteral("Уровень громкости: 25")), qPrintable(text.out));
    QVERIFY(text.out.contains(QStringLiteral("151.000")));
    QVERIFY(text.out.contains(QStringLiteral("Прием, МГц")));
    QVERIFY(text.out.contains(QStringLiteral("Передача, МГц")));
    QVERIFY(text.out.contains(QStringLiteral("103.5")));
    QVERIFY(text.out.contains(QStringLiteral("Ключ 5")));

    // A desktop with a decimal comma changes no number.
    const QStringList russian{QStringLiteral("env"), QStringLiteral("LC_ALL=ru_RU.UTF-8"),
                              QStringLiteral("LANG=ru_RU.UTF-8")};
    // The env wrapper runs k40 under a Russian locale. Output must be byte-for-byte the same, so
    // numbers such as 151.000 and 103.5 keep their point.
    QCOMPARE(f.run({QStringLiteral("show"), QStringLiteral("known.eep")}, russian).out, text.out);
    QCOMPARE(f.run({QStringLiteral("show"), QStringLiteral("known.eep"), QStringLiteral("--json")},
                   russian)
                 .out,
             r.out);
}

// The address column selects b. At -1, b is the known image. When value is -1, b is the sample
// itself. Otherwise b is the sample with that one byte changed.
void TestK40::diff_data()
{
    QTest::addColumn<int>("address");  // -1: the known image against the sample
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("json_fields");
    QTest::addColumn<QList<int>>("json_addresses");

    // Address 0 with value -1 compares the sample with itself, which gives K40_OK and empty text
    // output.
    QTest::newRow("same") << 0 << -1 << int(K40_OK) << QStringList() << QStringList()
                          << QList<int>();
    // The field names are compared as a list, so diff --json must give them in exactly this order.
    QTest::newRow("fields") << -1 << 0 << int(K40_DIFFERENT)
                            << QStringList{QStringLiteral(
                                               "Канал 1, частота приема: 150.025 -> 151.000"),
                                           QStringLiteral("Уровень громкости: 22 -> 25")}
                            << QStringList{QStringLiteral("channel_1.rx_khz"),
                                           QStringLiteral("channel_1.tx_khz"),
                                           QStringLiteral("channel_R.scrambler"),
                                           QStringLiteral("channel_R.squelch"),
                                           QStringLiteral("ctcss_tx_hz"),
                                           QStringLiteral("call_tone_rx_hz"),
                                           QStringLiteral("volume"),
                                           QStringLiteral("microphone"),
                                           QStringLiteral("working_channel")}
                            << QList<int>();
    // A factory byte no field shows.
    QTest::newRow("kept byte") << 61 << 0xA5 << int(K40_DIFFERENT)
                               << QStringList{QStringLiteral("Прочие отличающиеся адреса:"),
                                              QStringLiteral("адрес  61:")}
                               << QStringList() << QList<int>{61};
}

void TestK40::diff()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, json_fields);
    QFETCH(QList<int>, json_addresses);

    K40Fixture f;
    const QByteArray a = shipped_sample();
    // The choice of b follows the address and value columns described for the data.
    const QByteArray b = address < 0 ? known_image(station_of(f))
                         : value < 0 ? a
                                     : with_byte(a, address, uint8_t(value));
    QVERIFY(put_file(f.path(QStringLiteral("a.eep")), a));
    QVERIFY(put_file(f.path(QStringLiteral("b.eep")), b));

    const K40Result r = f.run(
        {QStringLiteral("diff"), QStringLiteral("a.eep"), QStringLiteral("b.eep")});
    QCOMPARE(r.status, status);
    for (const QString &line : lines)
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
    // With no difference, the text form prints nothing at all.
    if (status == K40_OK)
        QVERIFY(r.out.isEmpty());

    const K40Result j = f.run({QStringLiteral("diff"), QStringLiteral("a.eep"),
                               QStringLiteral("b.eep"), QStringLiteral("--json")});
    QCOMPARE(j.status, status);
    const QJsonObject o = json_of(j.out);
    QStringList fields;
    for (const QJsonValue &v : o[QStringLiteral("fields")].toArray()) {
        QCOMPARE(v.toObject().keys(), FIELD_KEYS);
        fields << v.toObject()[QStringLiteral("field")].toString();
    }
    QCOMPARE(fields, json_fields);
    // Every differing byte, as verify and program list them.
    QList<int> differing;
    // The expected byte list is computed here independently, in ascending address order. So
    // "bytes" must list every differing address, including those that a field already explains.
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            differing << i;
    QList<int> bytes;
    for (const QJsonValue &v : o[QStringLiteral("bytes")].toArray()) {
        bytes << v.toObject()[QStringLiteral("address")].toInt();
        // Bytes are compared as unsigned values from 0 to 255, because QByteArray elements are
        // char and may be signed.
        QCOMPARE(v.toObject()[QStringLiteral("from")].toInt(), int(uint8_t(a[bytes.last()])));
        QCOMPARE(v.toObject()[QStringLiteral("to")].toInt(), int(uint8_t(b[bytes.last()])));
    }
    QCOMPARE(bytes, differing);
    // Those no field explains.
    QList<int> addresses;
    // "unexplained_bytes" holds only the differing addresses that no field covers: none in the
    // "fields" row, and 61 in the "kept byte" row.
    for (const QJsonValue &v : o[QStringLiteral("unexplained_bytes")].toArray()) {
        QCOMPARE(v.toObject().keys(), ADDRESS_KEYS);
        addresses << v.toObject()[QStringLiteral("address")].toInt();
        QCOMPARE(v.toObject()[QStringLiteral("from")].toInt(), int(uint8_t(a[addresses.last()])));
        QCOMPARE(v.toObject()[QStringLiteral("to")].toInt(), int(uint8_t(b[addresses.last()])));
    }
    QCOMPARE(addresses, json_addresses);
    // The older name of that list stays for a release.
    QCOMPARE(o[QStringLiteral("addresses")], o[QStringLiteral("unexplained_bytes")]);
}

// Reads the radio into a file and to standard output. Each must match the sample exactly, and the
// radio must receive no write packet.
void TestK40::read_saves_the_radio_image()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const K40Result r = f.run_radio(
        {QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("radio.eep")});
    QVERIFY2(r.status == K40_OK, qPrintable(r.err));
    QCOMPARE(file_bytes(f.path(QStringLiteral("radio.eep"))), shipped_sample());
    QVERIFY2(
        in_order(r.err, {QStringLiteral("Пожалуйта подождите: получение настроек из радиостанции"),
                         QStringLiteral("Параметры считаны."), QStringLiteral("radio.eep")}),
        qPrintable(r.err));
    // Reading sends no write packet to the radio.
    QVERIFY(f.radio->write_packets().empty());
    // "-" is standard output, not a file of that name.
    const K40Result piped = f.run_radio({}, {QStringLiteral("bash"), QStringLiteral("-c"),
                                             QStringLiteral("exec \"$0\" read -o - > piped.eep")});
    // run() appends the k40 path after the wrapper's arguments, so bash receives it as $0, and
    // exec runs it with standard output redirected to piped.eep.
    QVERIFY2(piped.status == K40_OK, qPrintable(piped.err));
    QCOMPARE(file_bytes(f.path(QStringLiteral("piped.eep"))), shipped_sample());
    // No file named "-" may appear in the folder.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("-"))));
}

// The radio starts with the sample, so verify first reports a difference, program writes and backs
// up the old image, and verify then agrees. A second program run must then change nothing.
void TestK40::program_then_verify_with_backup()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray known = known_image(station_of(f));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), known));

    const K40Result before = f.run_radio({QStringLiteral("verify"), QStringLiteral("known.eep")});
    QCOMPARE(before.status, int(K40_DIFFERENT));
    QVERIFY(before.out.contains(QStringLiteral("НЕ содержит")));

    const K40Result r = f.run_radio({QStringLiteral("program"), QStringLiteral("known.eep")});
    QCOMPARE(r.status, int(K40_OK));
    // Standard error must name the save, then the backup path, then success, in that order.
    QVERIFY2(in_order(r.err, {QStringLiteral("сохранение настроек в радиостанцию"),
                              QStringLiteral("Резервная копия радиостанции: ./backups/K40-"), OK}),
             qPrintable(r.err));
    // What it wrote, field by field as the dry run says it, then byte by byte.
    QVERIFY2(in_order(r.out, {QStringLiteral(" -> "), QStringLiteral("Записано байт: "),
                              QStringLiteral("адрес "), QStringLiteral("Резервная копия: ")}),
             qPrintable(r.out));
    // Programming keeps the radio's stored working channel and switches the running radio.
    QCOMPARE(f.radio_image(), with_byte(known, ADDR_N_RAB_KANALA, uint8_t(shipped_sample()[60])));
    // The running radio switches to channel 7, the n_rab_kanala set in known_image, while its
    // stored byte stays as it was.
    QCOMPARE(int(f.radio->state().nk), 7);

    const QStringList backups = f.backups();
    QCOMPARE(backups.size(), 1);
    // Backup names are K40-, eight digits, a dash, six digits and .eep.
    QVERIFY(QRegularExpression(QStringLiteral("^K40-\\d{8}-\\d{6}\\.eep$"))
                .match(backups[0])
                .hasMatch());
    // The one backup holds the radio's image from before programming.
    QCOMPARE(file_bytes(f.path(QStringLiteral("backups/") + backups[0])), shipped_sample());

    // verify counts the radio as holding the file even though its stored working-channel byte
    // differs.
    const K40Result after = f.run_radio({QStringLiteral("verify"), QStringLiteral("known.eep")});
    QCOMPARE(after.status, int(K40_OK));
    QVERIFY(
        after.out.contains(QStringLiteral("Радиостанция содержит конфигурацию файла known.eep")));

    // The radio against the file: only the working channel the radio keeps differs.
    const K40Result d = f.run_radio({QStringLiteral("diff"), QStringLiteral("radio"),
                                     QStringLiteral("known.eep"), QStringLiteral("--json")});
    // The operand "radio" makes diff read the radio itself, and only working_channel may differ.
    QCOMPARE(d.status, int(K40_DIFFERENT));
    const QJsonArray changed = json_of(d.out)[QStringLiteral("fields")].toArray();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].toObject()[QStringLiteral("field")].toString(),
             QStringLiteral("working_channel"));

    // A radio that holds the file is left alone: no mode command, no backup, no journal.
    const size_t packets = f.radio->write_packets().size();
    // Counts the mode-command frames in the simulated radio's journal. The lambda recounts on
    // every call, so it is called before and after the second run.
    const auto mode_commands = [&f] {
        const std::vector<SimFrame> frames = f.radio->journal();
        return std::count_if(frames.begin(), frames.end(), [](const SimFrame &frame) {
            return frame.kind == SimFrameKind::ModeCommand;
        });
    };
    const auto modes = mode_commands();
    // The journal file is saved byte for byte. file_bytes gives an empty array when the file is
    // missing, so the comparison holds either way.
    const QByteArray journal = file_bytes(f.path(QLatin1String(JOURNAL_FILE_NAME)));
    const K40Result again = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("known.eep"), QStringLiteral("--json")});
    QCOMPARE(again.status, int(K40_OK));
    const QJsonObject held = json_of(again.out);
    // The JSON still has every key a writing run has, with values that show nothing was done.
    QCOMPARE(held[QStringLiteral("holds")].toBool(), true);
    // The shape of a run that wrote, with nothing to say it wrote.
    QCOMPARE(held[QStringLiteral("ok")], QJsonValue(true));
    QCOMPARE(held[QStringLiteral("backup")], QJsonValue(QJsonValue::Null));
    QCOMPARE(held[QStringLiteral("written")], QJsonValue(0));
    QCOMPARE(held[QStringLiteral("bytes")], QJsonValue(QJsonArray()));
    QCOMPARE(held[QStringLiteral("state_changed")], QJsonValue(false));
    QCOMPARE(f.backups().size(), 1);
    // The second run adds no write packet, mode command, backup or journal entry.
    QCOMPARE(f.radio->write_packets().size(), packets);
    QCOMPARE(mode_commands(), modes);
    QCOMPARE(file_bytes(f.path(QLatin1String(JOURNAL_FILE_NAME))), journal);
    QVERIFY2(!again.err.contains(OK), qPrintable(again.err));

}

// A radio that holds the file and works on its channel: the dry run and the run in words say
// nothing would be, or was, written; a file that changes it is written and said in JSON.
void TestK40::radio_holding_the_file_is_left_alone()
{
    // The radio starts as programming would leave it, so three runs write nothing: the dry run,
    // the text run, and a run fed from standard input. A file with a louder volume is then
    // written.
    K40Fixture f;
    const QByteArray known = known_image(station_of(f));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), known));
    SimRadioConfig config;
    // As programming leaves it: the radio's stored working channel kept, the file's in use.
    config.image = with_byte(known, ADDR_N_RAB_KANALA, uint8_t(shipped_sample()[60]));
    // The running channel is the file's, so the dry run has nothing to switch and must not say
    // "переключена".
    config.nk = uint8_t(known[ADDR_N_RAB_KANALA]);
    QVERIFY(f.start_radio(config));

    const K40Result dry = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("known.eep"), QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, int(K40_OK));
    QVERIFY2(dry.out.contains(QStringLiteral("ничего не было бы записано"))
                 && !dry.out.contains(QStringLiteral("переключена")),
             qPrintable(dry.out));
    const K40Result plain = f.run_radio({QStringLiteral("program"), QStringLiteral("known.eep")});
    QCOMPARE(plain.status, int(K40_OK));
    QVERIFY2(plain.out.contains(QStringLiteral("ничего не записано")), qPrintable(plain.out));
    // Read from standard input, the file is named as such.
    const K40Result piped =
        f.run_radio({QStringLiteral("program"), QStringLiteral("-")},
                    {QStringLiteral("bash"), QStringLiteral("-c"),
                     QStringLiteral("exec \"$0\" \"$@\" < known.eep")});
    QCOMPARE(piped.status, int(K40_OK));
    // A file read from standard input is named "- (стандартный ввод)".
    QVERIFY2(piped.out.contains(QStringLiteral("файла - (стандартный ввод)")), qPrintable(piped.out));
    // None of the three runs sent a write packet or made a backup.
    QVERIFY(f.radio->write_packets().empty());
    QVERIFY(f.backups().isEmpty());

    // A run that writes says in JSON what it wrote, its backup, its journal run and the state.
    QVERIFY(put_file(f.path(QStringLiteral("louder.eep")),
                     with_byte(known, ADDR_UR_GROMK,
                               uint8_t((uint8_t(known[ADDR_UR_GROMK]) & ~LEVEL_BITS) | 20))));
    // louder.eep differs only in the level bits of ADDR_UR_GROMK, set to 20 with the other bits
    // kept. So its JSON names exactly one field, volume.
    const K40Result louder = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("louder.eep"), QStringLiteral("--json")});
    QCOMPARE(louder.status, int(K40_OK));
    const QJsonObject wrote = json_of(louder.out);
    QCOMPARE(wrote[QStringLiteral("ok")], QJsonValue(true));
    QCOMPARE(wrote[QStringLiteral("holds")], QJsonValue(false));
    QVERIFY2(wrote[QStringLiteral("written")].toInt() > 0, qPrintable(louder.out));
    QVERIFY(!wrote[QStringLiteral("bytes")].toArray().isEmpty());
    QVERIFY(wrote[QStringLiteral("backup")].toString().startsWith(QStringLiteral("./backups/K40-")));
    QVERIFY(!wrote[QStringLiteral("journal_run")].toString().isEmpty());
    QCOMPARE(wrote[QStringLiteral("fields")].toArray().size(), 1);
    QCOMPARE(wrote[QStringLiteral("fields")][0][QStringLiteral("field")].toString(),
             QStringLiteral("volume"));
    // The one writing run made the only backup.
    QCOMPARE(f.backups().size(), 1);
}

// Each row runs one radio command on a file whose band code is 2.
void TestK40::file_for_another_band_is_refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString file = QStringLiteral("band2.eep");
    QTest::newRow("verify") << QStringList{QStringLiteral("verify"), file};
    QTest::newRow("program") << QStringList{QStringLiteral("program"), file};
    QTest::newRow("dry run") << QStringList{QStringLiteral("program"), file,
                                            QStringLiteral("--dry-run")};
}

// A configuration the radio cannot take is a data error, not a line failure, and nothing
// is written or backed up.
void TestK40::file_for_another_band_is_refused()
{
    QFETCH(QStringList, arguments);
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray band2 = file_bytes(QStringLiteral(K40_SOURCE_DIR "/data/sample-band2.eep"));
    // The band2 sample's band byte must be 2, unlike the band 1 that show reports for the known
    // image.
    QCOMPARE(int(band2[ADDR_BAND_CODE]), 2);
    QVERIFY(put_file(f.path(QStringLiteral("band2.eep")), band2));

    const K40Result r = f.run_radio(arguments);
    // A refused file gives K40_DATA rather than a radio failure.
    QCOMPARE(r.status, int(K40_DATA));
    QVERIFY2(!r.err.contains(OK), qPrintable(r.err));
    // The window's buttons are not here.
    QVERIFY2(!r.err.contains(QStringLiteral("Нажмите")), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("содержит конфигурацию")));
    // The radio keeps the sample, and no backup was made.
    QCOMPARE(f.radio_image(), shipped_sample());
    QVERIFY(f.backups().isEmpty());
}

// A file of another radio (a factory byte differs) that has all programming writes: no
// command says the radio holds it, and programming starts no run for nothing.
void TestK40::another_radios_file_is_held_by_none()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray sample = shipped_sample();
    // Flips the lowest bit of byte 2, a byte the radio keeps, so the file belongs to another
    // radio.
    QVERIFY(put_file(f.path(QStringLiteral("other.eep")), with_byte(sample, 2, uint8_t(sample[2]) ^ 1)));
    const QString other = QStringLiteral("other.eep");

    const K40Result v = f.run_radio({QStringLiteral("verify"), other, QStringLiteral("--json")});
    QCOMPARE(v.status, int(K40_DIFFERENT));
    // toBool(true) makes a missing "holds" key fail the comparison.
    QCOMPARE(json_of(v.out)[QStringLiteral("holds")].toBool(true), false);

    const K40Result dry = f.run_radio({QStringLiteral("program"), other, QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, int(K40_OK));
    // The dry run must not claim the radio holds the file. It must name address 2 as the radio's
    // own byte and the file as another radio's.
    QVERIFY2(!dry.out.contains(QStringLiteral("уже содержит конфигурацию файла"))
                 && dry.out.contains(QStringLiteral("адрес 2: радиостанция"))
                 && dry.out.contains(QStringLiteral("собственный байт радиостанции"))
                 && dry.out.contains(QStringLiteral("(файл другой радиостанции)")),
             qPrintable(dry.out));

    const K40Result r = f.run_radio({QStringLiteral("program"), other});
    QCOMPARE(r.status, int(K40_OK));
    QVERIFY2(r.out.contains(QStringLiteral("Ничего не записано"))
                 && r.err.contains(QStringLiteral("адрес 2: радиостанция")),
             qPrintable(r.out + r.err));
    const K40Result j = f.run_radio({QStringLiteral("program"), other, QStringLiteral("--json")});
    QCOMPARE(j.status, int(K40_OK));
    const QJsonObject o = json_of(j.out);
    QCOMPARE(o[QStringLiteral("holds")].toBool(true), false);
    // toInt(-1) makes a missing "written" key fail, and "differs_from_file" lists the one flipped
    // byte.
    QCOMPARE(o[QStringLiteral("written")].toInt(-1), 0);
    QCOMPARE(o[QStringLiteral("differs_from_file")].toArray().size(), 1);
    // No run was started: no backup, no journal, no write, no word of success.
    QVERIFY(f.backups().isEmpty());
    // No journal file may be created, because no run was started.
    QVERIFY(!QFile::exists(f.path(QLatin1String(JOURNAL_FILE_NAME))));
    QVERIFY(f.radio->write_packets().empty());
    QVERIFY2(!r.err.contains(OK) && !j.err.contains(OK), qPrintable(r.err));
    QCOMPARE(f.radio_image(), sample);
}

// A dry run with a louder volume file must list one byte write and one field, and verify must use
// the same entries. Nothing reaches the radio.
void TestK40::dry_run_writes_nothing()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    // Sets the level bits of ADDR_UR_GROMK to 25 and keeps the other bits.
    QVERIFY(put_file(f.path(QStringLiteral("b.eep")),
                     with_byte(shipped_sample(), ADDR_UR_GROMK,
                               uint8_t((shipped_sample()[ADDR_UR_GROMK] & ~LEVEL_BITS) | 25))));
    const K40Result r = f.run_radio({QStringLiteral("program"), QStringLiteral("b.eep"),
                                     QStringLiteral("--dry-run"), QStringLiteral("--json")});
    QCOMPARE(r.status, int(K40_OK));
    const QJsonObject o = json_of(r.out);
    const QJsonArray writes = o[QStringLiteral("writes")].toArray();
    // In a dry run, "bytes" and "writes" hold the same list.
    QCOMPARE(o[QStringLiteral("bytes")].toArray(), writes);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].toObject()[QStringLiteral("address")].toInt(), ADDR_UR_GROMK);
    const QJsonObject volume = o[QStringLiteral("fields")].toArray()[0].toObject();
    QCOMPARE(volume.keys(), FIELD_KEYS);
    QCOMPARE(volume[QStringLiteral("field")].toString(), QStringLiteral("volume"));
    // The sample's volume is 22, matching "22 -> 25" in diff_data.
    QCOMPARE(volume[QStringLiteral("from")].toInt(), 22);
    QCOMPARE(volume[QStringLiteral("to")].toInt(), 25);
    QCOMPARE(writes[0].toObject()[QStringLiteral("to")].toInt(),
             int(uint8_t(shipped_sample()[ADDR_UR_GROMK] & ~LEVEL_BITS) | 25));
    // verify speaks of the same change in the same names.
    const K40Result v = f.run_radio(
        {QStringLiteral("verify"), QStringLiteral("b.eep"), QStringLiteral("--json")});
    QCOMPARE(v.status, int(K40_DIFFERENT));
    const QJsonObject held = json_of(v.out);
    QCOMPARE(held[QStringLiteral("holds")].toBool(true), false);
    // verify's field and byte entries must equal the dry run's exactly.
    QCOMPARE(held[QStringLiteral("fields")].toArray()[0].toObject(), volume);
    QCOMPARE(held[QStringLiteral("bytes")].toArray()[0].toObject(), writes[0].toObject());
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio_image(), shipped_sample());
    QVERIFY(f.backups().isEmpty());
    QVERIFY(!r.err.contains(OK));
}

// A regular file named "backups" prevents the backup folder from being made. The backup then fails
// before any write.
void TestK40::failing_backup_folder_writes_nothing()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), known_image(station_of(f))));
    QVERIFY(put_file(f.path(QStringLiteral("backups")), "not a folder"));

    const K40Result r = f.run_radio({QStringLiteral("program"), QStringLiteral("known.eep")});
    // The run fails as a data error, and the radio gets no packet and keeps the sample.
    QCOMPARE(r.status, int(K40_DATA));
    QVERIFY2(r.err.contains(QStringLiteral("не удалось сохранить резервную копию ./backups/K40-")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("В радиостанцию ничего не записано")));
    QVERIFY(!r.err.contains(OK));
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio_image(), shipped_sample());
}

// In the first row, the radio's EEPROM changes before the failure. In the second, no batch is
// committed and the image stays the same.
void TestK40::failed_program_prints_restore_that_restores_data()
{
    QTest::addColumn<QString>("fault");  // the simulated radio's fault option
    QTest::addColumn<bool>("changed");   // the radio's EEPROM was written before the failure
    // The run's own read (two dumps) succeeds; every read-back after the writes is silent.
    QTest::newRow("read-back silent") << QStringLiteral("silent/dump=3-") << true;
    // No batch is ever echoed right, so none is committed.
    QTest::newRow("echo always wrong") << QStringLiteral("wrong-echo") << false;
}

void TestK40::failed_program_prints_restore_that_restores()
{
    QFETCH(QString, fault);
    QFETCH(bool, changed);
    K40Fixture f;
    SimFaults faults;
    QString error;
    // parse_fault turns the fault option text into SimFaults and fills error when it cannot.
    QVERIFY2(parse_fault(fault, faults, &error), qPrintable(error));
    QVERIFY(f.start_radio(shipped_sample(), faults));
    QVERIFY(put_file(f.path(QStringLiteral("known.eep")), known_image(station_of(f))));

    const K40Result r = f.run_radio(
        {QStringLiteral("program"), QStringLiteral("known.eep"), QStringLiteral("--json")});
    // A failed write gives K40_RADIO. The JSON still names the addresses sent, the backup and the
    // journal run.
    QCOMPARE(r.status, int(K40_RADIO));
    QVERIFY(!r.err.contains(OK));
    // A script gets the same story: what was sent, and the backup to go back to.
    const QJsonObject result = json_of(r.out);
    QCOMPARE(result[QStringLiteral("ok")].toBool(true), false);
    QVERIFY(!result[QStringLiteral("addresses_sent")].toArray().isEmpty());
    QVERIFY(
        result[QStringLiteral("backup")].toString().startsWith(QStringLiteral("./backups/K40-")));
    QVERIFY(!result[QStringLiteral("journal_run")].toString().isEmpty());
    QVERIFY2(in_order(r.err, {QStringLiteral("Ошибка программирования"),
                              QStringLiteral("могла быть записана частично"),
                              QStringLiteral("k40 restore ./backups/K40-")}),
             qPrintable(r.err));
    // Whether the image changed depends on the row.
    QCOMPARE(f.radio_image() != shipped_sample(), changed);

    // Takes the restore command from standard error, from "k40 restore ./backups/" up to the end
    // of that line.
    const QString restore = r.err.mid(r.err.indexOf(QStringLiteral("k40 restore ./backups/")))
                                .section(QLatin1Char('\n'), 0, 0);
    // Faults are cleared first, so the restore runs on a healthy line.
    f.radio->set_faults(SimFaults());
    // The backup name has no spaces, so splitting on spaces and dropping "k40" gives the command's
    // arguments.
    const K40Result back = f.run_radio(restore.split(QLatin1Char(' ')).mid(1));
    QCOMPARE(back.status, int(K40_OK));
    // The restore puts the sample back on the radio byte for byte.
    QCOMPARE(f.radio_image(), shipped_sample());
}

QTEST_MAIN(TestK40)
#include "tst_k40.moc"
