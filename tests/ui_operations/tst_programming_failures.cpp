// Every failure of programming reports its own messages, in order, right before
// "Ошибка программирования". The window talks to the radio model in memory through the
// device seam, so no run waits for a real line.

#include <QtTest>

#include "line_edit_int.h"
#include "memory_window.h"
#include "param_editors.h"
#include "radio_protocol.h"

namespace {

// Expected messages are Cyrillic UTF-8 literals, so they are decoded explicitly rather than taken
// as Latin-1.
QString u(const char *s) { return QString::fromUtf8(s); }

// Each value picks one fault. The switches below turn it into a SimFaults rule, a starting state
// byte, an edit of the form or a packet kind the radio refuses.
enum Failure {
    EchoNeverMatches,
    StaysOnTheAir,
    ToneCallGoesOn,
    FormRejected,
    OtherBand,
    BatchWriteFails,
    EchoRequestWriteFails,
    CommitWriteFails,
};

}  // namespace

Q_DECLARE_METATYPE(Failure)

class TestProgrammingFailures : public QObject {
    Q_OBJECT
private slots:
    // Each row lists, in order, the messages that must come right before the verdict. A refused
    // batch or echo request appears three times, and only the first two end in the retry phrase,
    // so a failed port write is tried three times before the run gives up. The partial flag is
    // true only for rows whose failure comes after writes have begun.
    void messages_before_the_verdict_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("partial");  // writes had begun: the radio may be half written
        const QString sending = u("Error: Отправка 8 пакетов в р/ст");
        const QString checking = u(
            "Error: Проверка параметров в форме редактирования при программировании");
        const QString batch = u("Error: Запись в порт 8 пакетов при программировании");
        const QString request = u(
            "Error: Запись в порт запроса на считывание 8 пакетов при программировании");
        const QString again = u(". Повторяем операцию.");
        QTest::newRow("echo never matches")
            << EchoNeverMatches
            << QStringList{u("Error: Не совпали записанные и считанные в порт 8 пакетов при программировании"),
                           sending}
            << true;
        QTest::newRow("stays on the air")
            << StaysOnTheAir << QStringList{u("Error: Уход с передачи при программировании")}
            << false;
        QTest::newRow("tone call goes on")
            << ToneCallGoesOn << QStringList{u("Error: Отмена тонвызова при программировании")}
            << false;
        QTest::newRow("form data rejected")
            << FormRejected
            << QStringList{u("Ошибка в веденных данных конфигурации радиостанции."), checking}
            << false;
        QTest::newRow("radio of another band")
            << OtherBand
            << QStringList{u("Ошибка: Программируемая радиостанция имеет другой диапазон."),
                           u("Нажмите \"Считать параметры\" или \"Считать из файла\"."), checking}
            << false;
        QTest::newRow("batch not written")
            << BatchWriteFails << QStringList{batch + again, batch + again, batch, sending} << true;
        QTest::newRow("echo request not written")
            << EchoRequestWriteFails
            << QStringList{request + again, request + again, request, sending} << true;
        QTest::newRow("commit not written")
            << CommitWriteFails
            << QStringList{u("Error: Разрешение на запись EEPROM при программировании"), sending}
            << true;
    }
    void messages_before_the_verdict()
    {
        QFETCH(Failure, failure);
        QFETCH(QStringList, messages);
        QFETCH(bool, partial);
        SimFaults faults;
        // The radio's starting state byte. It stays zero except for the two rows that start it on
        // the air or in a tone call.
        uint8_t sost = 0;
        switch (failure) {
        case EchoNeverMatches: faults.wrong_echo = FaultRule::always(); break;
        case StaysOnTheAir: sost = RADIO_SOST_TRANSMITTING; break;
        case ToneCallGoesOn: sost = RADIO_SOST_TONE_CALL; break;
        default: break;
        }
        // With mode commands ignored, the radio stays transmitting or calling, so programming
        // cannot take it off and must report that instead.
        if (failure == StaysOnTheAir || failure == ToneCallGoesOn)
            faults.ignore_mode = FaultRule::always();
        MemoryWindow f(sost, faults);
        // The read has to succeed first, because programming works only from a form that was read.
        f.w().run_operation(2004);
        QCOMPARE(strip_messages(f.w()).last(), u("Параметры считаны."));

        // Volume is toggled between 20 and 21 so the form always differs from the radio and the
        // run has something to write, whatever the image held.
        f.w().ed_ur_gromk->setText(f.w().ed_ur_gromk->text() == QLatin1String("20")
                                       ? QStringLiteral("21")
                                       : QStringLiteral("20"));
        switch (failure) {
        // A channel 1 frequency of 180.000 is one the form's checks reject, which produces the
        // "form data rejected" messages.
        case FormRejected: f.w().cell_item(0, 0)->setText(QStringLiteral("180.000")); break;
        case OtherBand: f.w().diapazon_code = 2; break;
        // Each refused kind matches one row: the batch of writes, the request to read them back,
        // or the commit.
        case BatchWriteFails: f.radio->refused << "$PD"; break;
        case EchoRequestWriteFails: f.radio->refused << "$PSD"; break;
        case CommitWriteFails: f.radio->refused << "$PC"; break;
        default: break;
        }
        // Every row must leave the model's memory unchanged, including those where writes had
        // begun, so packets sent before the failure are never committed.
        const QByteArray before = f.radio->model.image();
        f.w().run_operation(2003);

        const QStringList shown = strip_messages(f.w());
        QVERIFY(shown.size() > messages.size());
        // mid takes the last n+1 messages. With 4 expected messages it takes the final 5, which
        // must be those 4 followed by the verdict. The size check above keeps the start index from
        // going negative.
        QCOMPARE(shown.mid(shown.size() - messages.size() - 1),
                 messages + QStringList{u("Ошибка программирования")});
        QCOMPARE(f.radio->model.image(), before);

        // A run stopped half way names the way back: the backup and the entry that writes it.
        const QString reason = f.w().reason();
        const QString entry = u("«Восстановить из резервной копии…»");
        // Rows that fail before any write must not name the restore entry.
        QCOMPARE(reason.contains(entry), partial);
        const QStringList backups =
            QDir(f.dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files);
        if (partial) {
            // A partial run leaves exactly one backup file, and the reason names that file and
            // says the radio was written only in part.
            QCOMPARE(backups.size(), 1);
            QVERIFY2(reason.contains(backups.first()), qPrintable(reason));
            QVERIFY2(reason.contains(u("записана частично")), qPrintable(reason));
        }
    }
};

QTEST_MAIN(TestProgrammingFailures)
#include "tst_programming_failures.moc"
