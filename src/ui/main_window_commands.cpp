// The window's commands: the buttons and menu entries post operation codes, and the queue
// hands each back here to run, with the commands held while the radio works.

#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <initializer_list>

#include "dbug_form.h"
#include "form_help.h"
#include "ochered.h"
#include "plan_menu.h"
#include "tfm_message.h"

// --- Commands --------------------------------------------------------------------------------

void PROGRAMMATOR_K40::post_operation(int code)
{
    // A full queue drops the request, as a button pressed a thousand times ahead would.
    if (op_queue)
        op_queue->post(code);
}

namespace {

// Swallows the input events it sees: installed only while the events queued during a radio
// operation are flushed.
class InputDrop : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: return true;
        default: return false;
        }
    }
};

bool radio_operation(int code)
{
    return code == OP_SEND_PROGRAM_TO_RS || code == OP_LOAD_CONF_FROM_RS
           || code == OP_RESTORE_BACKUP || code == OP_COMPARE_FILE || code == OP_RECOVER;
}

// The menu bar's entries and the entries of its menus, at any depth.
void collect_actions(const QList<QAction *> &actions, QList<QAction *> &out)
{
    for (QAction *a : actions) {
        out << a;
        if (a->menu())
            collect_actions(a->menu()->actions(), out);
    }
}

}  // namespace

void PROGRAMMATOR_K40::hold_commands(bool held)
{
    // A disabled menu bar still lets its entries' shortcuts fire.
    if (held && menuBar_) {
        QList<QAction *> actions;
        collect_actions(menuBar_->actions(), actions);
        for (QAction *a : std::as_const(actions))
            if (a->isEnabled()) {
                a->setEnabled(false);
                held_actions_ << a;
            }
    } else if (!held) {
        // Only what this hold disabled: an entry disabled for its own reason stays so.
        for (const QPointer<QAction> &a : std::as_const(held_actions_))
            if (a)
                a->setEnabled(true);
        held_actions_.clear();
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{b_load_conf, b_save_conf, b_prn_conf, b_load_conf_rs,
                                          b_send_program_to_rs, menuBar_}) {
        if (!w)
            continue;
        w->setEnabled(!held);
        // The event loop waits for the radio: show the change now.
        w->repaint();
    }
}

void PROGRAMMATOR_K40::drop_pending_input()
{
    InputDrop drop;
    qApp->installEventFilter(&drop);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&drop);
}

void PROGRAMMATOR_K40::release_radio_work(bool held)
{
    if (log_strip)
        log_strip->end_progress();
    if (held) {
        // A double click on «Программирование» programs once.
        drop_pending_input();
        hold_commands(false);
    }
}

void PROGRAMMATOR_K40::run_operation(int code)
{
    Q_ASSERT_X(kanals, "main_window.cpp", "kanals");
    const bool radio = radio_operation(code);
    // Leaving a field for the button commits it: what that commit wrote is what saving,
    // printing or programming uses, so its note stays unless this run has its own reason.
    const bool uses_form = code == OP_WRITE_RS_CONF_TO_FILE || code == OP_PRN_CONF_FROM_FORM
                           || code == OP_SEND_PROGRAM_TO_RS || code == OP_EXPORT_PLAN;
    if (note_fresh_ && uses_form)
        reason_given_ = false;
    else
        clear_reason();
    note_fresh_ = false;
    op_texts_.clear();
    // Every radio command looks for a run left unfinished on its port; recover is the answer.
    if (radio && code != OP_RECOVER)
        warn_of_unfinished_run();
    if (radio)
        hold_commands(true);
    switch (code) {
    case OP_READ_RS_CONF_FROM_FILE: read_rs_conf_from_file(); break;
    case OP_WRITE_RS_CONF_TO_FILE: write_rs_conf_to_file(); break;
    case OP_PRN_CONF_FROM_FORM: prn_conf_from_form(); break;
    case OP_SEND_PROGRAM_TO_RS: send_program_to_rs(); break;
    case OP_LOAD_CONF_FROM_RS: load_conf_from_rs(); break;
    case OP_RESTORE_BACKUP: restore_from_backup(); break;
    case OP_COMPARE_FILE: compare_radio_with_file(); break;
    case OP_RECOVER: recover_unfinished_run(); break;
    case OP_IMPORT_PLAN: import_plan(*this); break;
    case OP_EXPORT_PLAN: export_plan(*this); break;
    default: break;
    }
    note_operation_end(code);
    release_radio_work(radio);
    if (kanals)
        kanals->update();
}

void PROGRAMMATOR_K40::on_b_load_conf_clicked() { post_operation(OP_READ_RS_CONF_FROM_FILE); }
void PROGRAMMATOR_K40::on_b_save_conf_clicked() { post_operation(OP_WRITE_RS_CONF_TO_FILE); }
void PROGRAMMATOR_K40::on_b_prn_conf_clicked() { post_operation(OP_PRN_CONF_FROM_FORM); }
void PROGRAMMATOR_K40::on_b_send_program_to_rs_clicked() { post_operation(OP_SEND_PROGRAM_TO_RS); }
void PROGRAMMATOR_K40::on_b_load_conf_rs_clicked() { post_operation(OP_LOAD_CONF_FROM_RS); }
void PROGRAMMATOR_K40::on_act_load_conf_triggered() { on_b_load_conf_clicked(); }
void PROGRAMMATOR_K40::on_act_save_conf_triggered() { on_b_save_conf_clicked(); }
void PROGRAMMATOR_K40::on_act_prn_conf_triggered() { on_b_prn_conf_clicked(); }
void PROGRAMMATOR_K40::on_act_load_conf_rs_triggered() { on_b_load_conf_rs_clicked(); }
void PROGRAMMATOR_K40::on_act_send_program_to_rs_triggered() { on_b_send_program_to_rs_clicked(); }

void PROGRAMMATOR_K40::on_act_debug_form_show()
{
    if (log_dialog->isVisible())
        log_dialog->hide();
    else
        log_dialog->show();
}

void PROGRAMMATOR_K40::on_act_help_triggered()
{
    help_window->open_help_document();
    help_window->show();
}

void PROGRAMMATOR_K40::on_act_exit_from_program_triggered()
{
    close();
    QApplication::quit();
}
