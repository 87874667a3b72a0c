// What the window shows beside the strip: the values that differ from the radio or the file
// last read, marked, counted and listed in «Изменения…»; the reason of the last failure;
// the ranges of the fields and what a commit did to a typed value.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest>

#include "line_edit_int.h"
#include "memory_window.h"
#include "param_editors.h"
#include "tfm_message.h"

namespace {

// Filled by record_announcement and emptied in cleanup, so each test sees only its own
// announcements; reason_line compares its last entry with the reason line's final accessible name.
QStringList announced;  // the reason line's names as their changes went out

// Keeps only name changes of the object called "l_reason" and ignores every other event;
// reason_line installs it through set_accessible_event_sink before running the operation.
void record_announcement(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::NameChanged
        && event->object()->objectName() == QLatin1String("l_reason"))
        announced << static_cast<QWidget *>(event->object())->accessibleName();
}

// Loads `bytes` through «Считать из файла», as a file named `name`.
void load_file(MemoryWindow &f, const QByteArray &bytes, const QString &name = "radio.eep")
{
    // The path put_file returns is queued in f.dialogs.file_names before the operation runs, so
    // the file the operation asks for is this one.
    f.dialogs.file_names << put_file(f, name, bytes);
    f.w().run_operation(OP_READ_RS_CONF_FROM_FILE);
}

// Looks the child up by object name and returns nullptr when none has it, which the callers check
// with QVERIFY before using it.
QWidget *field(PROGRAMMATOR_K40 &w, const QString &name) { return w.findChild<QWidget *>(name); }

// Another valid value for the field: the edit a technician makes.
QString edited(const QString &name, const QString &now)
{
    // Each branch swaps between two values, so the result always differs from `now`: volume "20"
    // gives "21" and anything else gives "20"; the working channel uses 2 and 3; every other name
    // uses 88.5 and 94.8.
    if (name == QLatin1String("ed_ur_gromk"))
        return now == QLatin1String("20") ? QStringLiteral("21") : QStringLiteral("20");
    if (name == QLatin1String("ed_n_rab_kanala"))
        return now == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2");
    return now == QLatin1String("88.5") ? QStringLiteral("94.8") : QStringLiteral("88.5");
}

// A cell counts as marked only when all three hold at once: bold font, a background brush and a
// non-empty tooltip. A half-applied mark therefore reads as unmarked, and a half-cleared one reads
// as still marked.
bool marked(const QTableWidgetItem *item)
{
    return item->font().bold() && item->background().style() != Qt::NoBrush
           && !item->toolTip().isEmpty();
}

}  // namespace

class TestWindowChanges : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a sink left by reason_line cannot record events from the
    // next test.
    void cleanup()
    {
        set_accessible_event_sink(nullptr);
        announced.clear();
    }

    void a_loaded_file_shows_no_changes()
    {
        MemoryWindow f;
        // Before anything is read, the count label is hidden explicitly, not merely off screen
        // because the window is not shown.
        QVERIFY(!f.w().l_changes->isVisible() && f.w().l_changes->isHidden());
        load_file(f, sample_image());
        QCOMPARE(f.w().changed_count(), 0);
        QCOMPARE(f.w().l_changes->text(), QStringLiteral("Изменений нет"));
        QVERIFY(!f.w().l_changes->isHidden());
        QVERIFY(!f.w().l_changes->accessibleName().isEmpty());
        // Walks all FORM_ROWS rows and the four columns: a freshly loaded file leaves no cell
        // marked.
        for (int r = 0; r < FORM_ROWS; ++r)
            for (int c = 0; c < 4; ++c)
                QVERIFY(!marked(f.w().cell_item(r, c)));
    }

    // Each row gives the cell, the text typed into it (leading space included, as the table shows
    // it) and the label the list uses for that cell.
    void a_cell_edit_is_marked_counted_and_listed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("receive frequency")
            << 0 << 0 << QStringLiteral(" 150.000") << QStringLiteral("Канал 1, частота приема");
        QTest::newRow("transmit frequency, channel R")
            << 8 << 1 << QStringLiteral(" 150.025") << QStringLiteral("Канал R, частота передачи");
        QTest::newRow("squelch") << 3 << 3 << QStringLiteral("CTCSS")
                                 << QStringLiteral("Канал 4, уровень ПШ");
    }
    void a_cell_edit_is_marked_counted_and_listed()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, label);
        MemoryWindow f;
        load_file(f, sample_image(), QStringLiteral("station7.eep"));
        QTableWidgetItem *item = f.w().cell_item(row, column);
        // Trimmed because the table keeps a leading space in frequencies; the row's text is
        // trimmed the same way, so only the value itself is compared.
        const QString before = item->text().trimmed();
        QVERIFY(before != text.trimmed());

        item->setText(text);
        QVERIFY(marked(item));
        // The tooltip names the file last read and the value it held there, e.g. "в файле
        // station7.eep: " followed by the old text.
        QVERIFY2(item->toolTip().contains(QStringLiteral("в файле station7.eep: ") + before),
                 qPrintable(item->toolTip()));
        QCOMPARE(f.w().changed_count(), 1);
        QCOMPARE(f.w().l_changes->text(), QStringLiteral("Изменено значений: 1"));
        // The other cell in the same row stays unmarked: column 0 is checked against column 1,
        // every other column against column 0.
        QVERIFY(!marked(f.w().cell_item(row, column == 0 ? 1 : 0)));

        // The editor that opens over the cell as it becomes current keeps the mark in view
        // and for a screen reader.
        f.w().kanals->setCurrentItem(item);
        // The editor opened over the cell is fetched as the index widget of the current index, so
        // the checks below read the editor itself, not the item.
        f.w().kanals->editItem(item);
        QWidget *editor = f.w().kanals->indexWidget(f.w().kanals->currentIndex());
        QVERIFY(editor);
        QVERIFY(editor->font().bold());
        QVERIFY2(editor->accessibleDescription().startsWith(QStringLiteral("Изменено. ")),
                 qPrintable(editor->accessibleDescription()));
        QVERIFY(editor->toolTip().contains(before));
        // Moving the current cell to another row closes the editor; the mark must still be on the
        // item afterwards.
        f.w().kanals->setCurrentCell(row == 0 ? 1 : 0, column);
        QVERIFY(marked(item));

        // The list says it field by field, as the dry run does.
        QString listed;
        // Captures the text of the read-only view named "changes_text" when «Изменения…» opens its
        // dialog, and returns 0 as the dialog's result so exec ends at once.
        f.dialogs.on_exec = [&listed](QDialog &d) {
            auto *text_view = d.findChild<QPlainTextEdit *>(QStringLiteral("changes_text"));
            if (text_view && text_view->isReadOnly())
                listed = text_view->toPlainText();
            return 0;
        };
        f.w().act_changes->trigger();
        // The last recorded dialog call must be a modal exec captioned «Изменения».
        QCOMPARE(f.dialogs.calls.last().kind, QStringLiteral("exec"));
        QCOMPARE(f.dialogs.calls.last().caption, QStringLiteral("Изменения"));
        // Each change is one line of the form "label: before -> after", e.g. "Канал 1, частота
        // приема: <old> -> 150.000" followed by a newline.
        QVERIFY2(
            listed.contains(QStringLiteral("%1: %2 -> %3\n").arg(label, before, text.trimmed())),
            qPrintable(listed));
        QVERIFY(listed.contains(QStringLiteral("из файла station7.eep")));

        // Typed back, the mark goes.
        item->setText(before);
        QVERIFY(!marked(item));
        QCOMPARE(f.w().changed_count(), 0);
    }

    void bytes_the_form_computes_otherwise()
    {
        // Channel 1's tuning voltage as the form would never compute it.
        QByteArray file = sample_image();
        // XOR with 0x10 flips one bit, so byte 106 always differs from the sample; no field
        // displays that byte.
        file[106] = char(quint8(file[106]) ^ 0x10);
        MemoryWindow f;
        load_file(f, file);
        // changed_count counts fields only, so a byte that differs without any field showing it
        // adds nothing here, while it still appears in the list.
        QCOMPARE(f.w().changed_count(), 0);  // no field shows it
        // The file's byte is written as two lowercase hex digits padded with zero, so a value of
        // 10 reads "0x0a".
        const QString note = QStringLiteral("адрес 106: в файле radio.eep 0x%1, форма вычисляет ")
                                 .arg(quint8(file[106]), 2, 16, QLatin1Char('0'));
        QString listed = f.w().changes_text();
        QVERIFY2(listed.contains(note), qPrintable(listed));
        QVERIFY(listed.contains(QStringLiteral("(Канал 1, частота приема)")));

        // Once the field itself changes, its bytes are told as the field.
        f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.000"));
        listed = f.w().changes_text();
        // Once the field covering byte 106 is edited, the address-level note gives way to the
        // field's own line.
        QVERIFY(!listed.contains(QStringLiteral("адрес 106:")));
        QVERIFY(listed.contains(QStringLiteral("Канал 1, частота приема: ")));
    }

    void a_field_edit_is_marked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("volume") << "ed_ur_gromk"
                                << "Уровень громкости";
        QTest::newRow("working channel") << "ed_n_rab_kanala"
                                         << "Номер рабочего канала";
        QTest::newRow("CTCSS transmit") << "ed_ctcss_prd"
                                        << "Вызывной CTCSS тон ПРД, Гц";
    }
    void a_field_edit_is_marked()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        MemoryWindow f;
        load_file(f, sample_image());
        auto *ed = qobject_cast<QLineEdit *>(field(f.w(), name));
        QVERIFY(ed);
        const QString before = ed->text();
        // The tooltip before the edit holds only the range; the mark must append to it, not
        // replace it, and reverting must restore it exactly.
        const QString range = ed->toolTip();
        ed->setText(edited(name, before));

        QVERIFY(ed->font().bold());
        QVERIFY(ed->property("changed").toBool());
        // The changed field's Base colour must differ from the window's, so the mark shows as a
        // background as well as in bold.
        QVERIFY(ed->palette().color(QPalette::Base) != f.w().palette().color(QPalette::Base));
        QVERIFY(ed->toolTip().startsWith(range));
        QVERIFY(ed->toolTip().contains(QStringLiteral("в файле radio.eep: ") + before));
        QVERIFY(ed->accessibleDescription().contains(QStringLiteral("Изменено")));
        QCOMPARE(f.w().changed_count(), 1);
        QVERIFY(f.w().changes_text().contains(
            QStringLiteral("%1: %2 -> %3\n").arg(label, before, edited(name, before))));

        ed->setText(before);
        QVERIFY(!ed->font().bold());
        QCOMPARE(ed->toolTip(), range);
        QCOMPARE(f.w().changed_count(), 0);
    }

    void marks_survive_switching_the_table_mode()
    {
        MemoryWindow f;
        load_file(f, sample_image());
        f.w().cell_item(2, 2)->setText(QStringLiteral("Ключ 5"));  // coder, channel 3
        QVERIFY(marked(f.w().cell_item(2, 2)));
        // Checking «передача равна приему» moves the coder to column 1; the mark follows the value
        // to its new column and leaves column 2.
        f.w().cb_f_prd_ravno_f_prm->setChecked(true);
        QVERIFY(marked(f.w().cell_item(2, 1)));  // the coder's column in tx = rx mode
        QVERIFY(!marked(f.w().cell_item(2, 2)));
        // Only a lower bound is asserted on the count after the mode switch.
        QVERIFY(f.w().changed_count() >= 1);
    }

    void marks_clear_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("read") << int(OP_LOAD_CONF_FROM_RS);
        QTest::newRow("file load") << int(OP_READ_RS_CONF_FROM_FILE);
        QTest::newRow("programming") << int(OP_SEND_PROGRAM_TO_RS);
    }
    void marks_clear()
    {
        QFETCH(int, operation);
        MemoryWindow f;
        // The radio is read first, so the baseline for the marks is the radio's image; one field
        // and one cell are then changed, giving a count of 2.
        f.w().run_operation(OP_LOAD_CONF_FROM_RS);
        QCOMPARE(f.w().changed_count(), 0);
        f.w().ed_ur_gromk->setText(
            edited(QStringLiteral("ed_ur_gromk"), f.w().ed_ur_gromk->text()));
        f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.000"));
        QCOMPARE(f.w().changed_count(), 2);

        // The file load goes through load_file so that a file name is queued for its dialog; the
        // other operations need none.
        if (operation == OP_READ_RS_CONF_FROM_FILE) {
            load_file(f, sample_image());
        } else {
            f.w().run_operation(operation);
        }
        // Programming must have succeeded; a success also resets the baseline, so nothing is left
        // marked.
        if (operation == OP_SEND_PROGRAM_TO_RS)
            QCOMPARE(strip_messages(f.w()).last(), QStringLiteral("Запрограммировали - OK!"));
        QCOMPARE(f.w().changed_count(), 0);
        QCOMPARE(f.w().l_changes->text(), QStringLiteral("Изменений нет"));
        QVERIFY(!marked(f.w().cell_item(0, 0)));
        QVERIFY(!f.w().ed_ur_gromk->font().bold());
        // With nothing differing, the list starts with «Форма не отличается».
        QVERIFY(f.w().changes_text().startsWith(QStringLiteral("Форма не отличается")));
    }

    void failed_programming_keeps_the_marks()
    {
        MemoryWindow f;
        f.w().run_operation(OP_LOAD_CONF_FROM_RS);
        f.w().cell_item(0, 0)->setText(QStringLiteral(" 150.000"));
        // The simulated radio refuses the "$PD" command, so programming fails partway through.
        f.radio->refused << "$PD";
        f.w().run_operation(OP_SEND_PROGRAM_TO_RS);
        QCOMPARE(strip_messages(f.w()).last(), QStringLiteral("Ошибка программирования"));
        // A failed programming run leaves the form's edits unwritten, so the count and the mark
        // stay.
        QCOMPARE(f.w().changed_count(), 1);
        QVERIFY(marked(f.w().cell_item(0, 0)));
        // Its reason is in view.
        QVERIFY2(f.w().reason().contains(QStringLiteral("Error: Отправка 8 пакетов в р/ст")),
                 qPrintable(f.w().reason()));
    }

    void reason_line_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("radio");  // the radio's image; empty: the port is absent
        QTest::addColumn<bool>("silent");       // the radio answers nothing
        QTest::addColumn<QByteArray>("file");   // the file picked, when the operation picks one
        QTest::addColumn<QString>("strip");     // the strip keeps its own verdict
        QTest::addColumn<QStringList>("reason");
        const QByteArray good = sample_image();
        QByteArray other_band = good;
        // other_band differs from the sample only at byte 29; it serves as the radio's image in
        // one row and as the picked file in another.
        other_band[29] = char(0x63);
        const QString no_contact = QStringLiteral("Не удалось войти в связь");
        const QString file_failed = QStringLiteral("Ошибка чтения конфигурации из файла.");
        const QString unknown_band = QStringLiteral("Данный тип радиостанций не поддерживается");
        // A missing port is recognised by two parts together: the port's name and «не открылся».
        const QStringList port{QString::fromLatin1(MISSING_PORT), QStringLiteral("не открылся")};
        const QStringList no_state{QStringLiteral("Получение состояния РС")};
        QTest::newRow("wrong port, read") << int(OP_LOAD_CONF_FROM_RS) << QByteArray() << false
                                          << QByteArray() << no_contact << port;
        QTest::newRow("radio of an unknown band, read")
            << int(OP_LOAD_CONF_FROM_RS) << other_band << false << QByteArray() << no_contact
            << QStringList{unknown_band};
        // The reason must contain every listed part: here the file name with its size in bytes,
        // and the other listed figure.
        QTest::newRow("57-byte file")
            << int(OP_READ_RS_CONF_FROM_FILE) << good << false << good.left(57) << file_failed
            << QStringList{QStringLiteral("radio.eep: 57 байт"), QStringLiteral("153")};
        QTest::newRow("file of an unknown band")
            << int(OP_READ_RS_CONF_FROM_FILE) << good << false << other_band << file_failed
            << QStringList{unknown_band};
        const QString compare_failed = QStringLiteral("Ошибка сравнения с файлом");
        QTest::newRow("wrong port, compare")
            << int(OP_COMPARE_FILE) << QByteArray() << false << good << compare_failed << port;
        QTest::newRow("silent radio, compare")
            << int(OP_COMPARE_FILE) << good << true << good << compare_failed
            << QStringList{QStringLiteral("Ответ не получен")};
        const QString restore_failed = QStringLiteral("Ошибка восстановления из резервной копии");
        QTest::newRow("wrong port, restore")
            << int(OP_RESTORE_BACKUP) << QByteArray() << false << good << restore_failed << port;
        // Restore reads the radio first, as compare does.
        QTest::newRow("silent radio, restore")
            << int(OP_RESTORE_BACKUP) << good << true << good << restore_failed
            << QStringList{QStringLiteral("Ответ не получен")};
        const QString recover_failed = QStringLiteral(
            "Ошибка: радиостанция не подтвердила прежнее состояние");
        QTest::newRow("wrong port, recover")
            << int(OP_RECOVER) << QByteArray() << false << QByteArray() << recover_failed << port;
        QTest::newRow("silent radio, recover")
            << int(OP_RECOVER) << good << true << QByteArray() << recover_failed << no_state;
    }
    void reason_line()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, radio);
        QFETCH(bool, silent);
        QFETCH(QByteArray, file);
        QFETCH(QString, strip);
        QFETCH(QStringList, reason);
        // An empty radio column makes the third argument false, so the window starts without its
        // port, and the sample image is passed in the radio's place.
        MemoryWindow f(0, silent_radio(silent), !radio.isEmpty(),
                       radio.isEmpty() ? sample_image() : radio);
        // Installed before the operation so that the reason line's name change during it is
        // recorded.
        set_accessible_event_sink(record_announcement);
        if (operation == OP_READ_RS_CONF_FROM_FILE) {
            load_file(f, file);
        } else {
            // Operations other than the file load take their file from the queued names, under the
            // name kept.eep.
            if (!file.isEmpty())
                f.dialogs.file_names << put_file(f, QStringLiteral("kept.eep"), file);
            // Recovery needs an unfinished run to exist first; leave_unfinished_run reports
            // whether one was left.
            if (operation == OP_RECOVER)
                QVERIFY(leave_unfinished_run(f));
            f.w().run_operation(operation);
        }
        QCOMPARE(strip_messages(f.w()).last(), strip);
        QLabel *line = f.w().findChild<QLabel *>(QStringLiteral("l_reason"));
        QVERIFY(line && !line->isHidden());
        for (const QString &part : reason)
            QVERIFY2(line->text().contains(part), qPrintable(line->text()));
        // The accessible name prefixes the text with «Причина ошибки: », while the description
        // repeats the text alone.
        QCOMPARE(line->accessibleName(), QStringLiteral("Причина ошибки: ") + line->text());
        QCOMPARE(line->accessibleDescription(), line->text());
        // QList::value returns an empty string when the list is empty, so a missing announcement
        // fails the comparison instead of indexing out of range.
        QCOMPARE(announced.value(announced.size() - 1), line->accessibleName());

        // It stays until the next operation starts.
        f.w().run_operation(OP_PRN_CONF_FROM_FORM);
        QVERIFY(line->isHidden());
        QCOMPARE(f.w().reason(), QString());
        // With no reason, the accessible name falls back to the bare prefix, without the colon.
        QCOMPARE(line->accessibleName(), QStringLiteral("Причина ошибки"));
    }

    void wrong_port_is_told_at_start_up()
    {
        // The third argument false makes the port absent from construction, so the reason is shown
        // before any operation runs.
        MemoryWindow f(0, SimFaults(), false);
        QVERIFY(!f.w().l_reason->isHidden());
        QVERIFY2(
            f.w().reason().startsWith(
                QStringLiteral("Порт %1 не открылся: ").arg(QString::fromLatin1(MISSING_PORT))),
            qPrintable(f.w().reason()));
        QVERIFY(f.w().reason().contains(QStringLiteral("нет такого устройства")));
        // Programming tries the port again and says the same.
        const QString at_start = f.w().reason();
        // Programming tries the port again; the strip gives its own verdict and the reason text
        // stays exactly as it was at start-up.
        f.w().run_operation(OP_SEND_PROGRAM_TO_RS);
        QCOMPARE(strip_messages(f.w()).last(), QStringLiteral("Ошибка программирования"));
        QCOMPARE(f.w().reason(), at_start);

        // A window built with defaults has its port, so the reason line stays hidden.
        MemoryWindow good;
        QVERIFY(good.w().l_reason->isHidden());
    }

    // Loaded as if it had no band, the station would make every image "not supported".
    void too_long_band_table_is_told_at_start_up()
    {
        MemoryWindow f;
        // The window is destroyed before the station is altered and rebuilt afterwards, so the new
        // window reads the altered station when it is constructed.
        f.window.reset();
        f.station.band_count = 0;
        // One band row more than STATION_MAX_BANDS is refused, with no bands kept, so the reason
        // must report the row count.
        f.station.band_rows_refused = STATION_MAX_BANDS + 1;
        f.window = std::make_unique<PROGRAMMATOR_K40>(nullptr, &f.station, &f.dialogs, &f.sleeper);
        QVERIFY(!f.w().l_reason->isHidden());
        QVERIFY2(f.w().reason().startsWith(
                     QStringLiteral("Файл станции ./torvel.configuration.K40 содержит %1 строк "
                                    "диапазонов")
                         .arg(STATION_MAX_BANDS + 1)),
                 qPrintable(f.w().reason()));
    }

    void ranges_in_tooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("range");
        QTest::newRow("volume") << "ed_ur_gromk"
                                << "от 18 до 26";
        QTest::newRow("working channel") << "ed_n_rab_kanala"
                                         << "от 1 до 8";
        QTest::newRow("microphone") << "ed_microphone"
                                    << "24 или 31";
        QTest::newRow("CTCSS receive") << "ed_ctcss_prm"
                                       << "От 65.0 до 259.9 Гц";
        QTest::newRow("CTCSS transmit") << "ed_ctcss_prd"
                                        << "От 65.0 до 260.0 Гц";
        QTest::newRow("call tone receive") << "ed_vt_prm"
                                           << "От 350 до 2150 Гц";
        QTest::newRow("call tone transmit") << "ed_vt_prd"
                                            << "От 350 до 2150 Гц";
    }
    // No file is loaded: the ranges must already be in each field's tooltip and accessible
    // description from construction.
    void ranges_in_tooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, range);
        MemoryWindow f;
        QWidget *ed = field(f.w(), name);
        QVERIFY(ed);
        QVERIFY2(ed->toolTip().contains(range), qPrintable(ed->toolTip()));
        QVERIFY(ed->accessibleDescription().contains(range));
    }

    void cell_editors_show_their_ranges_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("range");
        QTest::newRow("frequency") << 0 << "Диапазон ";
        QTest::newRow("coder") << 2 << "Выключено, Ключ 1 … Ключ 8";
        QTest::newRow("squelch") << 3 << "Выключен, Низкий";
    }
    void cell_editors_show_their_ranges()
    {
        QFETCH(int, column);
        QFETCH(QString, range);
        MemoryWindow f;
        // The window is shown and exposed before a cell is made current, and the editor is then
        // taken as the current index's widget.
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        f.w().kanals->setCurrentCell(1, column);
        QWidget *editor = f.w().kanals->indexWidget(f.w().kanals->currentIndex());
        QVERIFY(editor);
        // The editor's tooltip must begin with the range, e.g. «Выключено, Ключ 1 … Ключ 8» for
        // the coder column.
        QVERIFY2(editor->toolTip().startsWith(range), qPrintable(editor->toolTip()));
    }

    void commit_notes_data()
    {
        QTest::addColumn<QString>("name");  // a field, or "cell" for channel 1's receive frequency
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");  // empty: the commit keeps what was typed
        // The rows show the rules a commit applies: a value outside its limits is replaced by the
        // field's lowest value (volume 30 becomes 18, channel 9 becomes 1, microphone 3 becomes
        // 24), an off-step tone is rounded (67 to 66.9, 1453 to 1450), and a value already valid
        // leaves no note.
        QTest::newRow("volume above its limit") << "ed_ur_gromk"
                                                << "30"
                                                << "Громкость: 30 вне пределов, записано 18";
        QTest::newRow("working channel 9") << "ed_n_rab_kanala"
                                           << "9"
                                           << "Рабочий канал: 9 вне пределов, записано 1";
        QTest::newRow("CTCSS receive off its steps")
            << "ed_ctcss_prm"
            << "67"
            << "CTCSS тон приема: 67 округлено, записано 66.9";
        QTest::newRow("call tone off the tens")
            << "ed_vt_prd"
            << "1453"
            << "Вызывной тон передачи: 1453 округлено, записано 1450";
        QTest::newRow("CTCSS transmit kept") << "ed_ctcss_prd"
                                             << "88.5"
                                             << "";
        QTest::newRow("microphone, neither of its two values")
            << "ed_microphone"
            << "3"
            << "Микрофон: 3 вне пределов, записано 24";
        QTest::newRow("microphone kept") << "ed_microphone"
                                         << "31"
                                         << "";
        QTest::newRow("volume kept") << "ed_ur_gromk"
                                     << "22"
                                     << "";
        // A frequency is typed without a decimal point and reported with three decimals: 150010 is
        // shown as 150.010 and replaced by 150.000; an out-of-band one is reported without a
        // replacement value.
        QTest::newRow("frequency off the grid")
            << "cell"
            << "150010"
            << "Частота приема, Канал 1: 150.010 не на сетке частот, записано 150.000";
        QTest::newRow("frequency out of band") << "cell"
                                               << "180000"
                                               << "Частота приема, Канал 1: 180.000 вне диапазона";
        QTest::newRow("frequency kept") << "cell"
                                        << "150025"
                                        << "";
    }
    void commit_notes()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        MemoryWindow f;
        load_file(f, sample_image());
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        QWidget *ed = nullptr;
        if (name == QLatin1String("cell")) {
            // The table gets focus and channel 1's receive cell becomes current, so its editor
            // exists as the index widget before text is typed into it.
            f.w().kanals->setFocus();
            f.w().kanals->setCurrentCell(0, 0);
            ed = f.w().kanals->indexWidget(f.w().kanals->currentIndex());
        } else {
            ed = field(f.w(), name);
        }
        auto *line = qobject_cast<QLineEdit *>(ed);
        QVERIFY(line);
        line->setText(typed);
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();  // the table commits its editor from the queue
        // An empty reason in the row means the commit kept the typed value and must leave no
        // reason at all.
        if (reason.isEmpty()) {
            QCOMPARE(f.w().reason(), QString());
        } else {
            QVERIFY2(f.w().reason().startsWith(reason), qPrintable(f.w().reason()));
            QVERIFY(!f.w().l_reason->isHidden());
        }
    }

    void a_note_made_by_starting_an_operation_stays_through_it()
    {
        MemoryWindow f;
        load_file(f, sample_image());
        // Clicking «Вывести на печать» takes the focus from the field: its commit comes first.
        f.w().ed_ur_gromk->setText(QStringLiteral("30"));
        // Calls the commit directly, as the loss of focus would when the print button is clicked,
        // so the note exists before the operation starts.
        f.w().ed_ur_gromk->s_editingFinished();
        const QString note = QStringLiteral("Громкость: 30 вне пределов, записано 18");
        // The first print keeps the note that was made before it started; the second one starts
        // afresh and clears it.
        f.w().run_operation(OP_PRN_CONF_FROM_FORM);
        QCOMPARE(f.w().reason(), note);
        f.w().run_operation(OP_PRN_CONF_FROM_FORM);
        QCOMPARE(f.w().reason(), QString());

        // A read replaces the form: the note is gone with it.
        f.w().ed_ur_gromk->setText(QStringLiteral("30"));
        f.w().ed_ur_gromk->s_editingFinished();
        QCOMPARE(f.w().reason(), note);
        // Reading from the radio replaces the form, and the note about the old volume goes with
        // it.
        f.w().run_operation(OP_LOAD_CONF_FROM_RS);
        QCOMPARE(f.w().reason(), QString());
    }

    // A field typed again and committed as typed makes its earlier note untrue: the note
    // goes, and the next operation does not bring it back.
    void a_note_goes_when_its_field_is_typed_again()
    {
        MemoryWindow f;
        load_file(f, sample_image());
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        QLineEdit *volume = f.w().ed_ur_gromk;
        volume->setText(QStringLiteral("30"));
        QTest::keyClick(volume, Qt::Key_Return);
        QCOMPARE(f.w().reason(), QStringLiteral("Громкость: 30 вне пределов, записано 18"));
        // Another field's typing leaves the note alone.
        QTest::keyClick(f.w().ed_n_rab_kanala, Qt::Key_Delete);
        QVERIFY(!f.w().reason().isEmpty());
        // The volume is retyped as 20, which is within its limits, so the commit keeps it as typed
        // and the earlier note becomes untrue and is cleared.
        QTest::keyClick(volume, Qt::Key_Delete);
        QTest::keyClicks(volume, QStringLiteral("20"));
        QTest::keyClick(volume, Qt::Key_Return);
        QCOMPARE(volume->text(), QStringLiteral("20"));
        QCOMPARE(f.w().reason(), QString());
        // The following operation must not bring the cleared note back.
        f.w().run_operation(OP_PRN_CONF_FROM_FORM);
        QCOMPARE(f.w().reason(), QString());
    }
};

// Builds the application object and runs every private slot as a test; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWindowChanges)
#include "tst_window_changes.moc"
