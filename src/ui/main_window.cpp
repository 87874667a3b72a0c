/*
 * Builds the programmer's main window: a channel table, parameter editors, file and radio buttons,
 * menus and a log strip, with a serial port opened at start and closed on destruction. The table's
 * cell items are owned by the window. When the layout changes (equal transmit and receive
 * frequency, the ban flag, a clear), their texts are parked in saved_cell_texts, the columns and
 * cell delegate are rebuilt, and the items and texts are put back. A delegate receives band data
 * and flags only when it is created, so any change to them needs a new delegate. The two checkbox
 * handlers hold the form lock while they rebuild.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <initializer_list>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <cstring>

#include "com_port.h"
#include "dbug_form.h"
#include "dialog_seam.h"
#include "editor_numbers.h"
#include "form_help.h"
#include "freq_edit.h"
#include "frequency.h"
#include "image_map.h"
#include "line_edit_int.h"
#include "messages.h"
#include "param_editors.h"
#include "plan_menu.h"
#include "model_context.h"
#include "startup_hook.h"
#include "station_loader.h"
#include "table_delegates.h"
#include "text_fit.h"
#include "tfm_message.h"
#include "validation.h"

// Scratch texts indexed by row and by column of the layout being taken down. take_items_out fills
// it, and the rebuild code reads it back, possibly into other columns.
QString saved_cell_texts[FORM_ROWS][FORM_MAX_COLUMNS];

namespace {

// Reapplied after every rebuild of the table.
const QRect kanals_geometry(20, 60, 460, 312);

// Sets the object name and geometry and returns the same pointer with its own type, so creating,
// naming and placing a widget fit in one expression.
template <class W>
W *named(W *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel *make_label(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    QLabel *label = named(new QLabel(parent), name, geometry);
    label->setText(text);
    return label;
}

QGroupBox *make_group(QWidget *parent, const char *name, const QRect &geometry,
                      const QString &title)
{
    QGroupBox *box = named(new QGroupBox(parent), name, geometry);
    box->setTitle(title);
    return box;
}

}  // namespace

// A null dialogs falls back to default_dialogs(). A null sleeper is kept as it is, and sleeper()
// supplies the default on each use.
PROGRAMMATOR_K40::PROGRAMMATOR_K40(QWidget *parent, const STATION_CONFIG *station_in,
                                   DialogSeam *dialogs, Sleeper *sleeper)
    : QMainWindow(parent), dialogs_(dialogs ? dialogs : &default_dialogs()), sleeper_(sleeper)
{
    setWindowIcon(QIcon(QStringLiteral(":/icon/icon.png")));
    // The layout is in fixed pixels, made for a compact dialog font of 11 pixels.
    QFont form_font = font();
    form_font.setPixelSize(11);
    setFont(form_font);

    // Both windows have no parent, so they stay separate top-level windows, and the destructor
    // deletes them itself.
    help_window = new FORM_HELP;
    log_dialog = new DBUG_FORM;
    log_dialog->setWindowTitle(QStringLiteral("Лог Торвел-K40"));
    // Closing the main window ends the program even while these are open.
    help_window->setAttribute(Qt::WA_QuitOnClose, false);
    log_dialog->setAttribute(Qt::WA_QuitOnClose, false);

    // The whole configuration is zeroed first. Without an input, only the port name and baud rate
    // are set, and every other field reads as zero.
    std::memset(&station, 0, sizeof station);
    if (station_in) {
        station = *station_in;
    } else {
        std::strcpy(station.Com_Port_Name, "COM1");
        station.Com_Port_BaudRate = 9600;
    }

    // These must be set before build_table. It passes diapazon_code to the first delegate, and
    // set_header_labels picks four columns while flag_f_prd_ravno_f_prm is 0.
    flag_conf_read = 0;
    flag_f_prd_ravno_f_prm = 0;
    setWindowTitle(QStringLiteral("Программатор Торвел-K40"));
    diapazon_code = 1;

    build_table();
    build_form();
    setGeometry(10, 10, 760, 465);
    std::memset(&image, 0, sizeof image);

    // The port service starts before the port opens, and stops after the port closes in the
    // destructor. The one-second pause goes through sleeper(), so an injected Sleeper is used when
    // given.
    com_service_start();
    this->sleeper().sleep_ms(1000);
    // A port that does not open is only reported on standard output; the radio
    // operations open it again themselves.
    com_port_id = com_open(station.Com_Port_Name, station.Com_Port_BaudRate);

    build_menus();

    // The strip fills the last 30 pixels of the 465-pixel window and gets log_dialog as its log
    // target, so the destructor deletes the strip before the dialog.
    log_strip = new TfmMessage2(this);
    log_strip->setObjectName(QStringLiteral("log_strip"));
    log_strip->set_log_target(log_dialog);
    log_strip->setGeometry(0, 435, 760, 30);
    log_strip->show();
    build_reason_and_changes();
    set_keyboard_path();
    set_accessible_names();
    update_marks();
    // Start-up problems are gathered and shown together in one show_reason call, one per line.
    // Refused band rows come first, then either the port's failure or, when the port opened, the
    // check for an unfinished run.
    QStringList start_up;
    // Said above all else: without bands no image is recognised.
    if (station.band_rows_refused > 0) {
        QString text = station_band_rows_text(QStringLiteral("./")
                                                  + QLatin1String(STATION_CONF_FILE_NAME),
                                              station.band_rows_refused);
        // Starts the line with a capital letter.
        text[0] = text[0].toUpper();
        start_up << text;
    }
    if (com_port_id < 0)
        start_up << port_reason();
    else
        warn_of_unfinished_run();
    if (!start_up.isEmpty())
        show_reason(start_up.join(QLatin1Char('\n')));

    check_tun_points(model_context(), 1);

    op_queue = new OCHERED_PRG_K40(50, this);

    // The final position. fit_texts then runs on the finished window, after every widget and menu
    // exists.
    setGeometry(0, 0, 760, 465);
    fit_texts(this);
    close_startup_splash();
}

PROGRAMMATOR_K40::~PROGRAMMATOR_K40()
{
    marking_ = true;  // cells emptied on the way out are no edits
    delete help_window;
    help_window = nullptr;

    delete menuBar_;  // its menus and their actions are its children
    menuBar_ = nullptr;
    menu = menu_2 = menu_6 = nullptr;
    // build_menus parents its actions to the window, not to the menus, so deleting the bar leaves
    // them alive. These are deleted by hand, and the unlisted ones go with the window's children.
    for (QAction *action :
         {act_load_conf, act_save_conf, act_prn_conf, act_load_conf_rs, act_send_program_to_rs,
          act_exit_from_program, act_debug_form_show, act_help, act_changes})
        delete action;

    // The cells are members of this window: the table must never delete them.
    take_items_out(kanals->columnCount());
    // The delegate is detached from the table before it is deleted, so the table never points at a
    // freed delegate.
    retired_delegate_ = current_delegate_;
    current_delegate_ = nullptr;
    kanals->setItemDelegate(nullptr);
    delete retired_delegate_;
    retired_delegate_ = nullptr;
    delete kanals;
    kanals = nullptr;
    // Deleting a group box also deletes the editors and labels inside it.
    for (QWidget *w : std::initializer_list<QWidget *>{
             gb_ctcss_prm_prd, gb_vt_prm_prd, gb_ur_gromk, gb_microphone, gb_n_rab_kanala,
             cb_f_prd_ravno_f_prm, cb_zapret, b_load_conf, b_save_conf, b_prn_conf})
        delete w;

    // The queue goes before the strip and the port, so no operation can start meanwhile.
    delete op_queue;
    op_queue = nullptr;
    // Holds the two radio buttons, which are deleted with it.
    delete gb_radiost_conf;
    delete log_strip;
    log_strip = nullptr;

    // The reverse of the constructor's order: the port closes before its service stops.
    com_close(com_port_id);
    com_service_stop();

    // Deleted last, after the log strip that targets it.
    delete log_dialog;
    log_dialog = nullptr;
}

void PROGRAMMATOR_K40::build_table()
{
    kanals = new QTableWidget(FORM_ROWS, FORM_MAX_COLUMNS, this);
    kanals->setObjectName(QStringLiteral("kanals"));
    // CurrentChanged opens a cell's editor as soon as the cell becomes current, so moving between
    // cells starts editing at once.
    kanals->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::SelectedClicked);
    // The delegate receives flag_zapret at construction, so the flag is set before it.
    flag_zapret = 0;
    current_delegate_ = new ComboBoxDelegate(this, station_band_count(station), station.bands,
                                             diapazon_code, flag_zapret);
    kanals->setItemDelegate(current_delegate_);
    // qOverload picks the show_commit_note that takes one QString.
    connect(current_delegate_, &ChannelDelegateBase::commit_note, this,
            qOverload<const QString &>(&PROGRAMMATOR_K40::show_commit_note));
    set_header_labels();
    // The first layout uses every column, since flag_f_prd_ravno_f_prm is still 0 and the headers
    // name separate receive and transmit frequencies.
    put_items_in(FORM_MAX_COLUMNS);
    kanals->setGeometry(kanals_geometry);
}

void PROGRAMMATOR_K40::build_form()
{
    // «Прием» above «Передача», each label beside its field.
    struct Pair {
        // These are references to the window's label pointers, so fill_pair stores each label it
        // makes straight into those members.
        QLabel *&prm_label, *&prd_label;
        const char *names[4];  // receive label and field, transmit label and field
    };
    // Only the receive label's y and the field width vary per group. The fields sit at x 80, y 20
    // and 45, and the transmit label at y 47.
    auto fill_pair = [](QGroupBox *box, const Pair &pair, QWidget *prm, QWidget *prd,
                        int field_width, int prm_label_y) {
        pair.prm_label = make_label(box, pair.names[0], QRect(10, prm_label_y, 61, 16),
                                    QStringLiteral("Прием"));
        named(prm, pair.names[1], QRect(80, 20, field_width, 20));
        pair.prd_label = make_label(box, pair.names[2], QRect(10, 47, 61, 16),
                                    QStringLiteral("Передача"));
        named(prd, pair.names[3], QRect(80, 45, field_width, 20));
    };
    gb_ctcss_prm_prd = make_group(this, "gb_ctcss_prm_prd", QRect(490, 150, 201, 71),
                                  QStringLiteral("Частота вызывного CTCSS тона, Гц"));
    ed_ctcss_prm = new LineEdit_ctcss_prm(gb_ctcss_prm_prd);
    ed_ctcss_prd = new LineEdit_ctcss_prd(gb_ctcss_prm_prd);
    fill_pair(
        gb_ctcss_prm_prd,
        {l_ctcss_prm, l_ctcss_prd, {"l_ctcss_prm", "ed_ctcss_prm", "l_ctcss_prd", "ed_ctcss_prd"}},
        ed_ctcss_prm, ed_ctcss_prd, 61, 22);
    gb_vt_prm_prd = make_group(this, "gb_vt_prm_prd", QRect(490, 230, 201, 71),
                               QStringLiteral("Частота вызывного тона, Гц"));
    ed_vt_prm = new LineEdit_vt_prm(gb_vt_prm_prd);
    ed_vt_prd = new LineEdit_vt_prm(gb_vt_prm_prd);
    fill_pair(gb_vt_prm_prd,
              {l_vt_prm, l_vt_prd, {"l_vt_prm", "ed_vt_prm", "l_vt_prd", "ed_vt_prd"}}, ed_vt_prm,
              ed_vt_prd, 92, 21);

    gb_ur_gromk = make_group(this, "gb_ur_gromk", QRect(490, 310, 121, 51),
                             QStringLiteral("Уровень громкости"));
    ed_ur_gromk = named(new LineEdit_ur_gromk(gb_ur_gromk), "ed_ur_gromk", QRect(10, 20, 51, 20));

    gb_microphone = make_group(this, "gb_microphone", QRect(620, 310, 121, 51),
                               QStringLiteral("Чувст. микр. входа "));
    ed_microphone = new LINE_EDIT_INT(gb_microphone);
    // Both steps are 0, which puts this field in two-value mode with 24 and 31. check_value_end
    // then turns the constructor's 0 into 24. Any note it emits reaches nobody, because nothing is
    // connected to commit_note yet.
    ed_microphone->setup(24, 31, 0, 0, 24, 31, 1);
    ed_microphone->check_value_end();
    named(ed_microphone, "ed_microphone", QRect(10, 20, 61, 20));

    gb_n_rab_kanala = make_group(this, "gb_n_rab_kanala", QRect(490, 90, 141, 51),
                                 QStringLiteral("Номер рабочего канала"));
    ed_n_rab_kanala = named(new LineEdit_n_rab_kanala(gb_n_rab_kanala), "ed_n_rab_kanala",
                            QRect(10, 20, 51, 20));

    cb_f_prd_ravno_f_prm = named(new QCheckBox(this), "cb_f_prd_ravno_f_prm",
                                 QRect(490, 60, 241, 21));
    cb_f_prd_ravno_f_prm->setText(QStringLiteral("&Частота передачи равна частоте приема"));
    cb_f_prd_ravno_f_prm->setChecked(false);
    connect(cb_f_prd_ravno_f_prm, &QCheckBox::stateChanged, this,
            &PROGRAMMATOR_K40::on_cb_f_prd_ravno_f_prm_stateChanged);

    // Out of sight above the window and disabled: only the program sets it.
    cb_zapret = new QCheckBox(this);
    cb_zapret->setObjectName(QStringLiteral("cb_zapret"));
    cb_zapret->setText(QStringLiteral("Запрет частот"));
    cb_zapret->setChecked(false);
    cb_zapret->setEnabled(false);
    cb_zapret->setGeometry(640, -105, 241, 21);
    cb_zapret->hide();  // nor may a screen reader list it
    connect(cb_zapret, &QCheckBox::stateChanged, this, &PROGRAMMATOR_K40::on_zapret_stateChanged);

    gb_radiost_conf = make_group(this, "gb_radiost_conf", QRect(20, 380, 255, 51),
                                 QStringLiteral("Радиостанция  (Конфигурация)"));
    // These are references to the button members, so the loop stores each button it creates. The
    // first three sit on the window, and the radio ones sit inside gb_radiost_conf.
    struct Button {
        QPushButton *&button;
        QWidget *parent;
        const char *name;
        QRect geometry;
        const char *text;
        void (PROGRAMMATOR_K40::*slot)();
    };
    const Button buttons[] = {
        {b_load_conf, this, "b_load_conf", QRect(20, 30, 131, 24), "&Считать из файла",
         &PROGRAMMATOR_K40::on_b_load_conf_clicked},
        {b_save_conf, this, "b_save_conf", QRect(170, 30, 131, 24), "Со&хранить в файл",
         &PROGRAMMATOR_K40::on_b_save_conf_clicked},
        {b_prn_conf, this, "b_prn_conf", QRect(320, 30, 141, 24), "&Вывести на печать",
         &PROGRAMMATOR_K40::on_b_prn_conf_clicked},
        {b_load_conf_rs, gb_radiost_conf, "b_load_conf_rs", QRect(5, 20, 120, 24),
         "Считать &параметры", &PROGRAMMATOR_K40::on_b_load_conf_rs_clicked},
        {b_send_program_to_rs, gb_radiost_conf, "b_send_program_to_rs", QRect(130, 20, 120, 24),
         "Про&граммирование", &PROGRAMMATOR_K40::on_b_send_program_to_rs_clicked},
    };
    for (const Button &b : buttons) {
        b.button = named(new QPushButton(b.parent), b.name, b.geometry);
        // The texts are UTF-8 literals with Cyrillic letters and an & mnemonic, hence fromUtf8.
        b.button->setText(QString::fromUtf8(b.text));
        connect(b.button, &QPushButton::clicked, this, b.slot);
    }
}

void PROGRAMMATOR_K40::build_menus()
{
    // Each action is a child of the window, not of a menu, and triggers the given slot.
    auto action = [this](const char *name, const QString &text, void (PROGRAMMATOR_K40::*slot)()) {
        QAction *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setText(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    act_load_conf = action("act_load_conf", QStringLiteral("&Считать из файла"),
                           &PROGRAMMATOR_K40::on_act_load_conf_triggered);
    act_save_conf = action("act_save_conf", QStringLiteral("Со&хранить в файл"),
                           &PROGRAMMATOR_K40::on_act_save_conf_triggered);
    act_prn_conf = action("act_prn_conf", QStringLiteral("&Вывести на печать"),
                          &PROGRAMMATOR_K40::on_act_prn_conf_triggered);
    act_load_conf_rs = action("act_load_conf_rs", QStringLiteral("Считать &параметры"),
                              &PROGRAMMATOR_K40::on_act_load_conf_rs_triggered);
    act_send_program_to_rs = action("act_send_program_to_rs", QStringLiteral("Про&граммирование"),
                                    &PROGRAMMATOR_K40::on_act_send_program_to_rs_triggered);
    act_exit_from_program = action("act_exit_from_program", QStringLiteral("В&ыход"),
                                   &PROGRAMMATOR_K40::on_act_exit_from_program_triggered);

    menuBar_ = named(new QMenuBar(this), "menuBar", QRect(0, 0, 751, 19));
    // The menus are children of the menu bar, so deleting the bar in the destructor deletes them
    // too.
    menu = new QMenu(menuBar_);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setTitle(QStringLiteral("&Файл"));
    menu_2 = new QMenu(menuBar_);
    menu_2->setObjectName(QStringLiteral("menu_2"));
    menu_2->setTitle(QStringLiteral("&Радиостанция"));
    setMenuBar(menuBar_);
    menuBar_->addAction(menu->menuAction());
    menuBar_->addAction(menu_2->menuAction());
    menu->addAction(act_load_conf);
    menu->addAction(act_save_conf);
    menu->addAction(act_prn_conf);
    // The plan actions join the file menu after printing, before the separator and exit.
    add_plan_actions(*this, menu);
    menu->addSeparator();
    menu->addAction(act_exit_from_program);
    menu_2->addAction(act_load_conf_rs);
    menu_2->addAction(act_send_program_to_rs);
    act_changes = action("act_changes", QStringLiteral("&Изменения…"),
                         &PROGRAMMATOR_K40::on_act_changes_triggered);
    menu_2->addSeparator();
    menu_2->addAction(act_changes);
    act_restore_backup = action("act_restore_backup",
                                QStringLiteral("&Восстановить из резервной копии…"),
                                &PROGRAMMATOR_K40::on_act_restore_backup_triggered);
    act_compare_file = action("act_compare_file",
                              QStringLiteral("&Сравнить радиостанцию с файлом…"),
                              &PROGRAMMATOR_K40::on_act_compare_file_triggered);
    act_recover = action("act_recover", QStringLiteral("Вернуть с&остояние после сбоя…"),
                         &PROGRAMMATOR_K40::on_act_recover_triggered);
    menu_2->addAction(act_restore_backup);
    menu_2->addAction(act_compare_file);
    menu_2->addAction(act_recover);
    setWindowTitle(QStringLiteral("Программатор Торвел-K40"));

    act_debug_form_show = action("act_debug_form_show", QStringLiteral("&Лог"),
                                 &PROGRAMMATOR_K40::on_act_debug_form_show);
    // The log action sits on the menu bar itself, not in a menu.
    menuBar_->addAction(act_debug_form_show);

    act_help = action("act_help", QStringLiteral("&Справка"),
                      &PROGRAMMATOR_K40::on_act_help_triggered);
    menu_6 = new QMenu(menuBar_);
    menu_6->setObjectName(QStringLiteral("menu_6"));
    menu_6->setTitle(QStringLiteral("&О программе"));
    menu_6->addAction(act_help);
    menuBar_->addAction(menu_6->menuAction());
    // Called only after every action has been made.
    set_shortcuts();
}

// --- Form lock -------------------------------------------------------------------------------

void PROGRAMMATOR_K40::lock_form() { form_lock_.lock(FormLock::WAIT_MS); }

void PROGRAMMATOR_K40::unlock_form() { form_lock_.unlock(); }

// A null sleeper_ is passed on as it is here, not replaced by the default.
Reporter PROGRAMMATOR_K40::reporter() const { return Reporter(&relay_, sleeper_); }

// The context points at station inside this window, so it must not be used after the window is
// gone.
ModelContext PROGRAMMATOR_K40::model_context() const
{
    ModelContext ctx;
    ctx.station = &station;
    ctx.reporter = reporter();
    return ctx;
}

Sleeper &PROGRAMMATOR_K40::sleeper() const { return sleeper_ ? *sleeper_ : default_sleeper(); }

// --- Channel table ---------------------------------------------------------------------------

void PROGRAMMATOR_K40::set_header_labels()
{
    // With equal frequencies, a single frequency column replaces the receive and transmit pair,
    // giving three headers instead of four.
    if (flag_f_prd_ravno_f_prm) {
        kanals->setHorizontalHeaderLabels({QStringLiteral("Частота \nП/П"),
                                           QStringLiteral("Устройство \n кодирующее"),
                                           QStringLiteral("Уровень ПШ")});
    } else {
        kanals->setHorizontalHeaderLabels(
            {QStringLiteral("Частота \n приема"), QStringLiteral("Частота \n передачи"),
             QStringLiteral("Устройство \n кодирующее"), QStringLiteral("Уровень ПШ")});
    }
    QStringList rows;
    // Eight numbered channels, then a ninth labelled R.
    for (int r = 1; r <= 8; ++r)
        rows << QStringLiteral("Канал %1").arg(r);
    rows << QStringLiteral("Канал R");
    kanals->setVerticalHeaderLabels(rows);
    fit_header_texts(kanals->horizontalHeader());
}

// Saves each cell's text, empties it and takes its item out of the table.
void PROGRAMMATOR_K40::take_items_out(int columns)
{
    // The text is stored before the item is emptied and taken out. takeItem leaves the item alive,
    // so the window's own cell items can be put back later. columns must be the count of the
    // layout being removed.
    for (int r = 0; r < FORM_ROWS; ++r) {
        for (int c = 0; c < columns; ++c) {
            QTableWidgetItem *item = kanals->item(r, c);
            if (!item)
                continue;
            saved_cell_texts[r][c] = item->text();
            item->setText(QString());
            kanals->takeItem(r, c);
        }
    }
}

void PROGRAMMATOR_K40::put_items_in(int columns)
{
    // The coder and squelch columns hold choices ("Высокий с CTCSS") wider than the column
    // in some fonts: their cells get a font in which every choice shows whole.
    const int margin = 2 * (kanals->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // Only the last two columns, coder then squelch, get a fitted font. Each font_fitting call
    // starts from the previous result, so the font is fitted against every choice in turn. The
    // margin allows for the focus frame plus one pixel on each side.
    for (int c = 0; c < columns; ++c) {
        QFont font = kanals->font();
        if (c >= columns - 2) {
            const QStringList choices = c == columns - 2 ? ComboBoxKoder::item_texts()
                                                         : ComboBoxPH::item_texts();
            for (const QString &choice : choices)
                font = font_fitting(font, choice, kanals->columnWidth(c) - margin);
        }
        for (int r = 0; r < FORM_ROWS; ++r) {
            cell_item(r, c)->setFont(font);
            kanals->setItem(r, c, cell_item(r, c));
        }
    }
}

void PROGRAMMATOR_K40::replace_delegate()
{
    // The old delegate waits in retired_delegate_ until the table has let go of it and the new one
    // is installed; only then is it deleted. The class follows flag_f_prd_ravno_f_prm, and each
    // new delegate receives the current band data, diapazon_code and flag_zapret.
    retired_delegate_ = current_delegate_;
    const int32_t bands = station_band_count(station);
    if (flag_f_prd_ravno_f_prm)
        current_delegate_ = new ComboBoxDelegate_ravno(this, bands, station.bands, diapazon_code,
                                                       flag_zapret);
    else
        current_delegate_ = new ComboBoxDelegate(this, bands, station.bands, diapazon_code,
                                                 flag_zapret);
    kanals->setItemDelegate(nullptr);
    kanals->setItemDelegate(current_delegate_);
    connect(current_delegate_, &ChannelDelegateBase::commit_note, this,
            qOverload<const QString &>(&PROGRAMMATOR_K40::show_commit_note));
    delete retired_delegate_;
    retired_delegate_ = nullptr;
}

void PROGRAMMATOR_K40::on_cb_f_prd_ravno_f_prm_stateChanged(int state)
{
    // Items are taken out with the old column count. The flag is switched before the column count,
    // delegate and headers are rebuilt, since the delegate and the headers read it.
    const bool checked = state != 0;
    lock_form();
    kanals->setCurrentCell(-1, -1);  // closes an open cell editor, keeping its text
    take_items_out(columns_for(!checked));

    flag_f_prd_ravno_f_prm = checked ? 1 : 0;
    kanals->setColumnCount(columns_for(checked));
    kanals->setRowCount(FORM_ROWS);
    replace_delegate();
    set_header_labels();
    put_items_in(columns_for(checked));

    // The old columns are receive, transmit, coder, squelch. Checking keeps column 0 and moves 2
    // and 3 to 1 and 2. Unchecking goes from frequency, coder, squelch to four columns and copies
    // the one frequency into both receive and transmit, so a channel at f shows f twice.
    for (int r = 0; r < FORM_ROWS; ++r) {
        const QString *saved = saved_cell_texts[r];
        if (checked) {
            // The transmit frequency is dropped: it follows the receive one from now on.
            cell_item(r, 0)->setText(saved[0]);
            cell_item(r, 1)->setText(saved[2]);
            cell_item(r, 2)->setText(saved[3]);
        } else {
            cell_item(r, 0)->setText(saved[0]);
            cell_item(r, 1)->setText(saved[0]);
            cell_item(r, 2)->setText(saved[1]);
            cell_item(r, 3)->setText(saved[2]);
        }
    }
    kanals->setGeometry(kanals_geometry);
    update_marks();
    unlock_form();
}

void PROGRAMMATOR_K40::rebuild_table()
{
    // Keeps the current layout but gives the table a new delegate, so a changed flag or band
    // setting reaches the editors. Every cell gets its saved text back in the same place.
    const int n = table_columns();
    // An editor left open would outlive the delegate that made it.
    kanals->setCurrentCell(-1, -1);
    take_items_out(n);
    kanals->setColumnCount(n);
    kanals->setRowCount(FORM_ROWS);
    replace_delegate();
    set_header_labels();
    put_items_in(n);
    for (int r = 0; r < FORM_ROWS; ++r)
        for (int c = 0; c < n; ++c)
            cell_item(r, c)->setText(saved_cell_texts[r][c]);
    kanals->setGeometry(kanals_geometry);
    update_marks();
    repaint();
}

void PROGRAMMATOR_K40::clear_form()
{
    rebuild_table();
    // Empties the cells after the rebuild has put the old texts back, then the seven parameter
    // fields.
    const int n = table_columns();
    for (int r = 0; r < FORM_ROWS; ++r)
        for (int c = 0; c < n; ++c)
            cell_item(r, c)->setText(QString());
    for (QLineEdit *ed :
         std::initializer_list<QLineEdit *>{ed_ctcss_prm, ed_ctcss_prd, ed_vt_prd, ed_vt_prm,
                                            ed_ur_gromk, ed_microphone, ed_n_rab_kanala})
        ed->setText(QString());
}

void PROGRAMMATOR_K40::on_zapret_stateChanged(int state)
{
    lock_form();
    kanals->setCurrentCell(-1, -1);  // a frequency being typed is checked too
    // Turning the ban off only changes the flag; existing frequencies stay as they are.
    if (state == 0) {
        flag_zapret = 0;
    } else {
        flag_zapret = 1;
        // Turning the ban on takes a snapshot of the form and lets clear_forbidden_frequencies
        // change it. Only the frequency columns are written back: one when the frequencies are
        // equal, two otherwise. The rebuild below then saves and restores these texts.
        FormTexts form = form_texts();
        clear_forbidden_frequencies(form);
        for (int r = 0; r < FORM_ROWS; ++r)
            for (int c = 0; c < (form.ravno ? 1 : 2); ++c)
                cell_item(r, c)->setText(form.cells[r][c]);
    }
    rebuild_table();  // the new delegate carries the new flag_zapret
    unlock_form();
}
