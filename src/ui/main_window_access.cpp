// The window without a mouse: shortcuts, the order of Tab, the table's own keys, and the
// names and descriptions a screen reader gives each field.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "line_edit_int.h"
#include "main_window.h"
#include "param_editors.h"
#include "text_fit.h"
#include "tfm_message.h"

namespace {

// The window as the accessibility tree shows it: Qt's own children of a main window, less
// those never shown (the forbidden-frequency box lives out of sight).
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(shown_children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> kids = shown_children();
        if (index < 0 || index >= kids.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(kids.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return static_cast<int>(shown_children().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> shown_children() const
    {
        QList<QWidget *> kids;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && !qobject_cast<QMenu *>(w) && w->isVisibleTo(widget()))
                kids << w;
        }
        return kids;
    }
};

QAccessibleInterface *window_accessible(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("PROGRAMMATOR_K40") && object && object->isWidgetType())
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// F2, Return or Enter on the table itself opens the current cell's editor: with Tab
// leaving the table, the arrows move between cells and these start editing.
class TableKeys : public QObject {
public:
    explicit TableKeys(QTableWidget *table) : QObject(table), table_(table) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != table_ || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool opens = key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return
                           || key->key() == Qt::Key_Enter;
        if (!opens || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const QModelIndex current = table_->currentIndex();
        if (!current.isValid()) {
            table_->setCurrentCell(0, 0);  // the edit trigger opens it
            return true;
        }
        if (table_->indexWidget(current))
            return false;  // already open
        table_->edit(current);
        return true;
    }

private:
    QTableWidget *table_;
};

// Text of a button that does what an action does, with the action's key for the tooltip.
QString with_key(const QAction *action)
{
    return without_mnemonic(action->text()) + QStringLiteral(" (")
           + action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace

void PROGRAMMATOR_K40::set_shortcuts()
{
    act_load_conf->setShortcuts(QKeySequence::Open);
    act_save_conf->setShortcuts(QKeySequence::Save);
    act_prn_conf->setShortcuts(QKeySequence::Print);
    act_help->setShortcuts(QKeySequence::HelpContents);
    act_exit_from_program->setShortcuts(QKeySequence::Quit);
    // Some desktops bind no key to quitting.
    if (act_exit_from_program->shortcut().isEmpty())
        act_exit_from_program->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Reading is harmless and often repeated; writing into the radio takes a chord.
    act_load_conf_rs->setShortcut(QKeySequence(Qt::Key_F5));
    act_send_program_to_rs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));

    const std::pair<QPushButton *, QAction *> twins[] = {
        {b_load_conf, act_load_conf},
        {b_save_conf, act_save_conf},
        {b_prn_conf, act_prn_conf},
        {b_load_conf_rs, act_load_conf_rs},
        {b_send_program_to_rs, act_send_program_to_rs},
    };
    for (const auto &[button, action] : twins)
        button->setToolTip(with_key(action));
}

void PROGRAMMATOR_K40::set_keyboard_path()
{
    // The table is one stop; inside it the arrows move, as in a spreadsheet.
    kanals->setTabKeyNavigation(false);
    kanals->installEventFilter(new TableKeys(kanals));

    // Reading order: the working channel, the table and its mode, the boxes on the right
    // from top to bottom (receive before transmit), the commands, the change count and the
    // reason when they show, the message.
    const QList<QWidget *> order = {
        ed_n_rab_kanala,
        kanals,
        cb_f_prd_ravno_f_prm,
        ed_ctcss_prm,
        ed_ctcss_prd,
        ed_vt_prm,
        ed_vt_prm->select_button(),
        ed_vt_prd,
        ed_vt_prd->select_button(),
        ed_ur_gromk,
        ed_microphone,
        b_load_conf,
        b_save_conf,
        b_prn_conf,
        b_load_conf_rs,
        b_send_program_to_rs,
        l_changes,
        l_reason,
        log_strip->edit(),
    };
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void PROGRAMMATOR_K40::set_accessible_names()
{
    static const bool installed = [] {
        QAccessible::installFactory(window_accessible);
        return true;
    }();
    Q_UNUSED(installed);

    struct Naming {
        QWidget *widget;
        QString name;
        QString description;
    };
    const Naming names[] = {
        {ed_n_rab_kanala, QStringLiteral("Номер рабочего канала"),
         QStringLiteral("Целое число от 1 до 8")},
        {kanals, QStringLiteral("Каналы"),
         QStringLiteral("Частоты, кодирующее устройство и уровень ПШ каналов 1-8 и R. "
                        "Стрелки: переход между ячейками; F2 или Enter: правка ячейки")},
        {cb_f_prd_ravno_f_prm, without_mnemonic(cb_f_prd_ravno_f_prm->text()),
         QStringLiteral("Одна частота приема и передачи для каждого канала")},
        {ed_ctcss_prm, QStringLiteral("Вызывной CTCSS тон, прием, Гц"),
         QStringLiteral("От 65.0 до 259.9 Гц, ближайший тон приемника")},
        {ed_ctcss_prd, QStringLiteral("Вызывной CTCSS тон, передача, Гц"),
         QStringLiteral("От 65.0 до 260.0 Гц, шаг 0.1 Гц")},
        {ed_vt_prm, QStringLiteral("Вызывной тон, прием, Гц"),
         QStringLiteral("От 350 до 2150 Гц, шаг 10 Гц")},
        {ed_vt_prm->select_button(), QStringLiteral("Выбор вызывного тона, прием"),
         QStringLiteral("Меню: 1450 или 2100 Гц")},
        {ed_vt_prd, QStringLiteral("Вызывной тон, передача, Гц"),
         QStringLiteral("От 350 до 2150 Гц, шаг 10 Гц")},
        {ed_vt_prd->select_button(), QStringLiteral("Выбор вызывного тона, передача"),
         QStringLiteral("Меню: 1450 или 2100 Гц")},
        {ed_ur_gromk, QStringLiteral("Уровень громкости"),
         QStringLiteral("Целое число от 18 до 26")},
        {ed_microphone, QStringLiteral("Чувствительность микрофонного входа"),
         QStringLiteral("24 или 31")},
        {gb_microphone, QStringLiteral("Чувствительность микрофонного входа"), QString()},
        {gb_radiost_conf, QStringLiteral("Радиостанция, конфигурация"), QString()},
    };
    for (const Naming &n : names) {
        n.widget->setAccessibleName(n.name);
        n.widget->setAccessibleDescription(n.description);
    }
    // The microphone field's buttons name the value they change.
    for (QPushButton *b : ed_microphone->findChildren<QPushButton *>())
        b->setAccessibleName(
            (b->objectName() == QLatin1String("b_plus_int_val") ? QStringLiteral("Увеличить")
                                                                : QStringLiteral("Уменьшить"))
            + QStringLiteral(": чувствительность микрофонного входа"));
    // A field's range shows under the pointer too; a change mark adds to it.
    for (QWidget *w :
         std::initializer_list<QWidget *>{ed_n_rab_kanala, ed_ctcss_prm, ed_ctcss_prd, ed_vt_prm,
                                          ed_vt_prd, ed_ur_gromk, ed_microphone}) {
        w->setProperty("range_text", w->accessibleDescription());
        w->setToolTip(w->accessibleDescription());
    }
    act_changes->setToolTip(
        QStringLiteral("Значения формы, отличающиеся от считанных из радиостанции или файла"));
    for (QPushButton *b :
         {b_load_conf, b_save_conf, b_prn_conf, b_load_conf_rs, b_send_program_to_rs})
        b->setAccessibleName(without_mnemonic(b->text()));

    // "Прием" and "Передача" name the field beside them.
    l_ctcss_prm->setBuddy(ed_ctcss_prm);
    l_ctcss_prd->setBuddy(ed_ctcss_prd);
    l_vt_prm->setBuddy(ed_vt_prm);
    l_vt_prd->setBuddy(ed_vt_prd);
}
