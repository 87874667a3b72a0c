// The window through a screen reader: the names and descriptions it reads, the labels of
// the fields, what it leaves out, and the strip's announcements.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "line_edit_int.h"
#include "param_editors.h"
#include "shell_fixture.h"
#include "tfm_message.h"

namespace {

// One accessibility event as the test saw it; the name is captured when the event fires because
// later posts to the strip change the object's name again.
struct Announcement {
    QAccessible::Event type;
    QObject *object;
    QString name;  // the object's accessible name when the event went out
};
// Filled only while record_announcement is the installed sink; cleanup empties it so no test or
// data row sees another's events.
QList<Announcement> announcements;

// Sink callback: records the event's type, its object and that object's accessible name at that
// moment, or an empty name when the event carries no interface.
void record_announcement(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    announcements << Announcement{event->type(), event->object(),
                                  iface ? iface->text(QAccessible::Name) : QString()};
}

}  // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    // The sleeper is installed before the window is built and removed only after cleanup destroys
    // the window, so it is in place for the window's whole lifetime.
    void init()
    {
        set_default_sleeper(&sleeper_);
        station_ = test_station();
        w_ = std::make_unique<RecordingWindow>(&station_);
    }
    // Teardown runs in reverse order of setup: the window goes first, then the sleeper and the
    // event sink are unset, and the recorded events are dropped.
    void cleanup()
    {
        w_.reset();
        set_default_sleeper(nullptr);
        set_accessible_event_sink(nullptr);
        announcements.clear();
    }

    void accessible_names_data();
    void accessible_names();
    void cell_editors_named_by_their_headers_data();
    void cell_editors_named_by_their_headers();
    void labels_are_buddies_of_their_fields();
    void hidden_check_box_not_in_accessibility_tree();
    void strip_announces_each_new_text();

private:
    // QVERIFY inside a void helper only returns from the helper on failure; the failure is still
    // recorded, but the calling test keeps running.
    void show_active() { QVERIFY(shown_active(w_.get())); }

    RecordingSleeper sleeper_;
    STATION_CONFIG station_;
    std::unique_ptr<RecordingWindow> w_;
};

// Each row gives an object name, its exact expected accessible name and a piece of its
// description; QString::contains with an empty string is true, so an empty description passes for
// any widget.
void TestScreenReader::accessible_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible_name");
    QTest::addColumn<QString>("description");  // a part of it; empty: none asked for
    const char *rows[][3] = {
        {"ed_n_rab_kanala", "Номер рабочего канала", "от 1 до 8"},
        {"kanals", "Каналы", "Стрелки"},
        {"cb_f_prd_ravno_f_prm", "Частота передачи равна частоте приема", ""},
        {"ed_ctcss_prm", "Вызывной CTCSS тон, прием, Гц", "От 65.0 до 259.9 Гц"},
        {"ed_ctcss_prd", "Вызывной CTCSS тон, передача, Гц", "От 65.0 до 260.0 Гц"},
        {"ed_vt_prm", "Вызывной тон, прием, Гц", "От 350 до 2150 Гц"},
        {"ed_vt_prd", "Вызывной тон, передача, Гц", "От 350 до 2150 Гц"},
        {"ed_ur_gromk", "Уровень громкости", "от 18 до 26"},
        {"ed_microphone", "Чувствительность микрофонного входа", "24 или 31"},
        // The field's own buttons say what they change.
        {"b_plus_int_val", "Увеличить: чувствительность микрофонного входа", ""},
        {"b_minus_int_val", "Уменьшить: чувствительность микрофонного входа", ""},
        {"b_load_conf", "Считать из файла", ""},
        {"b_send_program_to_rs", "Программирование", ""},
        {"gb_ctcss_prm_prd", "Частота вызывного CTCSS тона, Гц", ""},
        {"gb_vt_prm_prd", "Частота вызывного тона, Гц", ""},
        {"gb_ur_gromk", "Уровень громкости", ""},
        {"gb_microphone", "Чувствительность микрофонного входа", ""},
        {"gb_n_rab_kanala", "Номер рабочего канала", ""},
        {"gb_radiost_conf", "Радиостанция, конфигурация", ""},
        // The test's port is absent; the name carries the reason.
        {"l_reason", "Причина ошибки: {reason}", "не открылся"},
        {"l_changes", "Изменения", ""},
    };
    // Object names are ASCII and read as Latin-1; the readable texts are UTF-8 literals.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1])
                            << QString::fromUtf8(r[2]);
}

// The widget is found by object name; its name must match exactly once {reason} is replaced by the
// window's reason text, while its description only has to contain the given piece.
void TestScreenReader::accessible_names()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible_name);
    QFETCH(QString, description);
    QWidget *w = w_->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(accessible(w, QAccessible::Name),
             QString(accessible_name).replace(QStringLiteral("{reason}"), w_->reason()));
    // On failure the message shows the actual description.
    QVERIFY2(accessible(w, QAccessible::Description).contains(description),
             qPrintable(accessible(w, QAccessible::Description)));
}

// Rows and columns are zero-based while the names count channels from one: row 4 is "Канал 5", and
// row 8, the ninth, is "Канал R".
void TestScreenReader::cell_editors_named_by_their_headers_data()
{
    QTest::addColumn<bool>("ravno");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("accessible_name");
    QTest::addColumn<QString>("description");
    const QString band = QStringLiteral("Диапазон 146.000 - 174.000 кГц");
    QTest::newRow("receive") << false << 4 << 0 << "Частота приема, Канал 5" << band;
    QTest::newRow("transmit") << false << 8 << 1 << "Частота передачи, Канал R" << band;
    // A list's description names its cell (Qt on Unix names a combo box by its choice)
    // and the choices it offers.
    QTest::newRow("coder") << false << 0 << 2 << "Устройство кодирующее, Канал 1"
                           << "Устройство кодирующее, Канал 1: Выключено, Ключ 1 … Ключ 8";
    // With ravno set, the header of column 0 changes, and the editor's name follows it.
    QTest::newRow("common") << true << 1 << 0 << "Частота П/П, Канал 2" << band;
    QTest::newRow("squelch, tx = rx")
        << true << 7 << 2 << "Уровень ПШ, Канал 8"
        << "Уровень ПШ, Канал 8: Выключен, Низкий, Высокий, Низкий с CTCSS, Высокий с CTCSS, "
           "CTCSS";
}

// The check box state is set before the window is shown and the cell is chosen, so the editor is
// named under that mode.
void TestScreenReader::cell_editors_named_by_their_headers()
{
    QFETCH(bool, ravno);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, accessible_name);
    QFETCH(QString, description);
    w_->cb_f_prd_ravno_f_prm->setChecked(ravno);
    show_active();
    // The test needs the table to have an editor widget on the current cell once it has focus;
    // QVERIFY fails if indexWidget returns none.
    w_->kanals->setFocus();
    w_->kanals->setCurrentCell(row, column);
    QWidget *editor = w_->kanals->indexWidget(w_->kanals->currentIndex());
    QVERIFY(editor);
    QCOMPARE(editor->accessibleName(), accessible_name);
    // Qt on Unix gives a combo box its current choice as its name; a line editor its own.
    if (!qobject_cast<QComboBox *>(editor))
        QCOMPARE(accessible(editor, QAccessible::Name), accessible_name);
    // Unlike the name, the description must match exactly, whichever kind of editor it is.
    QCOMPARE(accessible(editor, QAccessible::Description), description);
}

void TestScreenReader::labels_are_buddies_of_their_fields()
{
    const std::pair<QLabel *, QWidget *> pairs[] = {
        {w_->l_ctcss_prm, w_->ed_ctcss_prm},
        {w_->l_ctcss_prd, w_->ed_ctcss_prd},
        {w_->l_vt_prm, w_->ed_vt_prm},
        {w_->l_vt_prd, w_->ed_vt_prd},
    };
    for (const auto &[label, field] : pairs) {
        QCOMPARE(label->buddy(), field);
        // The reader finds the label from the field too.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        bool labelled = false;
        for (const auto &rel : iface->relations(QAccessible::Label))
            labelled = labelled || rel.first->object() == label;
        QVERIFY2(labelled, qPrintable(field->objectName()));
    }
}

// Walks the whole accessibility tree from the window and fails if the hidden check box appears
// anywhere in it.
void TestScreenReader::hidden_check_box_not_in_accessibility_tree()
{
    show_active();
    QVERIFY(w_->cb_zapret->isHidden());
    QSet<QObject *> seen;
    // Used as a queue: takeFirst and appending to the end make the walk breadth-first.
    QList<QAccessibleInterface *> open{QAccessible::queryAccessibleInterface(w_.get())};
    while (!open.isEmpty()) {
        QAccessibleInterface *iface = open.takeFirst();
        seen.insert(iface->object());
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface *c = iface->child(i))
                open << c;
    }
    // The positive checks show the walk reaches widgets nested deep in the window, so the missing
    // check box counts as left out, not merely unreached.
    QVERIFY(seen.contains(w_->ed_ctcss_prd));
    QVERIFY(seen.contains(w_->b_send_program_to_rs));
    QVERIFY(seen.contains(w_->log_strip->edit()));
    QVERIFY(!seen.contains(w_->cb_zapret));
    // The program still sets it.
    w_->cb_zapret->setChecked(true);
    QCOMPARE(w_->flag_zapret, uint8_t(1));
}

void TestScreenReader::strip_announces_each_new_text()
{
    // Events are recorded from here on; cleanup removes the sink.
    set_accessible_event_sink(record_announcement);
    QLineEdit *field = w_->log_strip->edit();
    QCOMPARE(accessible(field, QAccessible::Name), QStringLiteral("Сообщение"));

    const QString waiting = QStringLiteral("Пожалуйта подождите: получение настроек из "
                                           "радиостанции");
    const QString done = QStringLiteral("Параметры считаны.");
    // A repeated text is said again.
    for (const QString &text : {waiting, QString(), done, done})
        w_->reporter().post(text);
    // A blanked strip says nothing. The bridge passes a name change on for any widget.
    const QStringList said{waiting, done, done};
    QCOMPARE(announcements.size(), said.size());
    for (int i = 0; i < said.size(); ++i) {
        QCOMPARE(announcements.at(i).type, QAccessible::NameChanged);
        QCOMPARE(announcements.at(i).object, field);
        // Each recorded name is the fixed prefix plus the posted text, as it stood when that event
        // went out.
        QCOMPARE(announcements.at(i).name, QStringLiteral("Сообщение: ") + said.at(i));
    }
    QCOMPARE(accessible(field, QAccessible::Name), QStringLiteral("Сообщение: ") + done);
    QCOMPARE(accessible(field, QAccessible::Value), done);
    // Blanking the strip restores the bare name and adds no event, so the count stays at three.
    w_->reporter().post(QString());
    QCOMPARE(accessible(field, QAccessible::Name), QStringLiteral("Сообщение"));
    QCOMPARE(announcements.size(), said.size());
}

QTEST_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
