// A backup written back byte for byte only into the radio it came from: what it cannot
// write is named, another radio's backup or values the station cannot hold are refused
// before writing, and the dry run says the same in text and JSON.

#include <QtTest>

#include <algorithm>

#include <QJsonArray>
#include <QJsonObject>

#include "conf_view.h"
#include "image_map.h"
#include "journal.h"
#include "k40.h"
#include "k40_fixture.h"
#include "radio_protocol.h"

class TestK40Restore : public QObject {
    Q_OBJECT
private slots:
    void restore_names_what_it_cannot_write();
    void restore_refuses_what_this_radio_never_held_data();
    void restore_refuses_what_this_radio_never_held();
};

void TestK40Restore::restore_names_what_it_cannot_write()
{
    K40Fixture f;
    QVERIFY(f.start_radio(shipped_sample()));
    const QByteArray sample = shipped_sample();
    QByteArray backup = with_byte(sample, ADDR_ZAPRET, uint8_t(sample[ADDR_ZAPRET]) ^ ZAPRET_BIT);
    backup = with_byte(backup, ADDR_UR_GROMK, (uint8_t(sample[ADDR_UR_GROMK]) & 0xE0) | 25);
    QVERIFY(put_file(f.path(QStringLiteral("old.eep")), backup));

    // Refused before writing: a byte no run writes differs, as in another radio's backup.
    const K40Result refused = f.run_radio({QStringLiteral("restore"), QStringLiteral("old.eep")});
    QCOMPARE(refused.status, int(K40_DATA));
    QVERIFY2(refused.err.contains(QStringLiteral("другой радиостанции"))
                 && refused.err.contains(QStringLiteral("адрес 28")),
             qPrintable(refused.err));
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio_image(), sample);

    // The dry run for scripts: what would be written, what not, and why it is forced.
    const K40Result dry = f.run_radio({QStringLiteral("restore"), QStringLiteral("old.eep"),
                                       QStringLiteral("--force"), QStringLiteral("--dry-run"),
                                       QStringLiteral("--json")});
    QCOMPARE(dry.status, int(K40_OK));
    const QJsonObject plan = dry.json();
    const QJsonObject volume{
        {QStringLiteral("address"), ADDR_UR_GROMK},
        {QStringLiteral("from"), uint8_t(sample[ADDR_UR_GROMK])},
        {QStringLiteral("to"), uint8_t(backup[ADDR_UR_GROMK])},
        {QStringLiteral("fields"), QJsonArray::fromStringList(fields_of_address(ADDR_UR_GROMK))}};
    QCOMPARE(plan[QStringLiteral("bytes")], QJsonValue(QJsonArray{volume}));
    QCOMPARE(plan[QStringLiteral("not_programmable")].toArray().size(), 1);
    QCOMPARE(plan[QStringLiteral("not_programmable")][0][QStringLiteral("address")],
             QJsonValue(ADDR_ZAPRET));
    QCOMPARE(plan[QStringLiteral("fields")][0][QStringLiteral("field")],
             QJsonValue(QStringLiteral("volume")));
    QCOMPARE(plan[QStringLiteral("refused")], QJsonValue(false));
    QVERIFY(plan[QStringLiteral("refusal")].isString());
    QVERIFY(f.radio->write_packets().empty());

    const K40Result r = f.run_radio({QStringLiteral("restore"), QStringLiteral("old.eep"),
                                     QStringLiteral("--force"), QStringLiteral("--json")});
    QCOMPARE(r.status, int(K40_DIFFERENT));
    const QJsonObject done = r.json();
    QCOMPARE(done[QStringLiteral("ok")], QJsonValue(true));
    QCOMPARE(done[QStringLiteral("bytes")], QJsonValue(QJsonArray{volume}));
    QCOMPARE(done[QStringLiteral("written")], QJsonValue(1));
    QCOMPARE(done[QStringLiteral("addresses_sent")], QJsonValue(QJsonArray{ADDR_UR_GROMK}));
    QCOMPARE(done[QStringLiteral("state_changed")], QJsonValue(false));
    QVERIFY(done[QStringLiteral("backup")].toString().startsWith(QStringLiteral("./backups/")));
    QVERIFY2(r.err.contains(QStringLiteral("не полностью"))
                 && r.err.contains(QStringLiteral("адрес 28")),
             qPrintable(r.err));
    QCOMPARE(f.radio_image(), with_byte(backup, ADDR_ZAPRET, uint8_t(sample[ADDR_ZAPRET])));

    // Once the radio holds every byte a run can write, another restore leaves it alone: no
    // mode command, no backup, no journal line; the byte no run writes is named again.
    const auto untouched = [&f, frames = f.radio->journal().size(), backups = f.backups(),
                            journal = file_bytes(f.path(QLatin1String(JOURNAL_FILE_NAME)))] {
        const std::vector<SimFrame> now = f.radio->journal();
        return std::none_of(now.begin() + long(frames), now.end(),
                            [](const SimFrame &frame) {
                                return frame.kind == SimFrameKind::ModeCommand
                                       || frame.kind == SimFrameKind::WritePacket;
                            })
               && f.backups() == backups
               && file_bytes(f.path(QLatin1String(JOURNAL_FILE_NAME))) == journal;
    };
    const K40Result again = f.run_radio(
        {QStringLiteral("restore"), QStringLiteral("old.eep"), QStringLiteral("--force")});
    QCOMPARE(again.status, int(K40_DIFFERENT));
    QVERIFY2(again.out.contains(QStringLiteral("ничего не записано"))
                 && again.err.contains(QStringLiteral("адрес 28")),
             qPrintable(again.out + again.err));
    QVERIFY(untouched());
    QVERIFY(put_file(f.path(QStringLiteral("same.eep")), f.radio_image()));
    const K40Result same = f.run_radio({QStringLiteral("restore"), QStringLiteral("same.eep")});
    QCOMPARE(same.status, int(K40_OK));
    QVERIFY2(same.out.contains(QStringLiteral("байт в байт: ничего не записано")),
             qPrintable(same.out));
    QVERIFY(untouched());
}

void TestK40Restore::restore_refuses_what_this_radio_never_held_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");
    const QByteArray sample = shipped_sample();
    // Three programmable bytes set to 0xFF where that gives values the station's tables do
    // not hold: show and program refuse such a file.
    K40Fixture station_only;
    const STATION_CONFIG station = station_of(station_only);
    QByteArray corrupt = sample;
    for (int a = 0, set = 0; a < RS_IMAGE_SIZE && set < 3; ++a) {
        if (!is_programmable_address(a) || a == ADDR_BAND_CODE || a == ADDR_N_RAB_KANALA)
            continue;
        const QByteArray tried = with_byte(corrupt, a, 0xFF);
        if (tried != corrupt && !refused_value_lines(station, image_of(tried)).isEmpty()) {
            corrupt = tried;
            ++set;
        }
    }
    QTest::newRow("values the station cannot hold")
        << corrupt << QStringLiteral("нет в таблицах станции");
    int factory = 0;
    while (is_programmable_address(factory) || factory == ADDR_BAND_CODE
           || factory == ADDR_N_RAB_KANALA || factory == ADDR_ZAPRET)
        ++factory;
    QTest::newRow("another radio's factory byte")
        << with_byte(sample, factory, uint8_t(sample[factory]) ^ 0x01)
        << QStringLiteral("адрес %1").arg(factory);
}

// Restore writes bytes straight from a file, so it first makes sure they are this radio's:
// a file that does not decode, or another radio's backup, is refused, and the dry run says
// so before anything is written.
void TestK40Restore::restore_refuses_what_this_radio_never_held()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    K40Fixture f;
    // On the air: a refusal must leave it there.
    QVERIFY(f.start_radio(radio_in_state(shipped_sample(), 0x30)));
    QVERIFY(put_file(f.path(QStringLiteral("other.eep")), file));

    const K40Result dry = f.run_radio(
        {QStringLiteral("restore"), QStringLiteral("other.eep"), QStringLiteral("--dry-run")});
    QCOMPARE(dry.status, int(K40_DATA));
    QVERIFY2(dry.out.contains(QStringLiteral("Восстановление откажется")) && dry.out.contains(says),
             qPrintable(dry.out));
    const K40Result r = f.run_radio({QStringLiteral("restore"), QStringLiteral("other.eep")});
    QCOMPARE(r.status, int(K40_DATA));
    QVERIFY2(r.err.contains(QStringLiteral("ничего не записано")) && r.err.contains(says),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Запрограммировали - OK!")));
    QVERIFY(f.radio->write_packets().empty());
    QCOMPARE(f.radio_image(), shipped_sample());
    // Refused before anything changed the radio's state: no mode command went out.
    for (const SimFrame &frame : f.radio->journal())
        QVERIFY(frame.kind != SimFrameKind::ModeCommand);
}

QTEST_GUILESS_MAIN(TestK40Restore)
#include "tst_k40_restore.moc"
