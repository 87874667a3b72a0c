/*
 * Implements an integer field with small plus and minus buttons inside it, and forces its text to
 * an allowed value. Every path that changes the text (keys, buttons, paste, context menu,
 * finishing the edit, leaving the field) ends in check_value or check_value_end, and both choose
 * the written value through apply_checked. Only the finishing check rounds to the granularity.
 * finished_ is shared by the editingFinished slot and focusOutEvent, so that one finished edit is
 * not checked twice.
 */
#include "line_edit_int.h"

#include <QKeyEvent>
#include <QPushButton>

#include "editor_numbers.h"

// The buttons are children of the field and resizeEvent places them. The closing setText gives a
// value under the default limits, so an owner that switches to two-value mode must check again, as
// build_form does for the microphone field.
LINE_EDIT_INT::LINE_EDIT_INT(QWidget *parent) : QLineEdit(parent)
{
    b_plus_int_val_ = new QPushButton(QStringLiteral("+"), this);
    b_plus_int_val_->setObjectName(QStringLiteral("b_plus_int_val"));
    b_plus_int_val_->setCursor(Qt::ArrowCursor);
    b_minus_int_val_ = new QPushButton(QStringLiteral("-"), this);
    b_minus_int_val_->setObjectName(QStringLiteral("b_minus_int_val"));
    b_minus_int_val_->setCursor(Qt::ArrowCursor);
    // The field's own keys do what the two buttons do: Tab need not stop on them.
    b_plus_int_val_->setFocusPolicy(Qt::NoFocus);
    b_minus_int_val_->setFocusPolicy(Qt::NoFocus);
    b_plus_int_val_->setAccessibleName(QStringLiteral("Увеличить"));
    b_minus_int_val_->setAccessibleName(QStringLiteral("Уменьшить"));
    connect(b_plus_int_val_, &QPushButton::clicked, this,
            &LINE_EDIT_INT::on_b_plus_int_val_clicked);
    connect(b_minus_int_val_, &QPushButton::clicked, this,
            &LINE_EDIT_INT::on_b_minus_int_val_clicked);
    connect(this, &QLineEdit::editingFinished, this, &LINE_EDIT_INT::s_editingFinished_end);
    setup(0, 255, 1, 2, 0, 255, 1);
    setText(QStringLiteral("0"));
}

void LINE_EDIT_INT::setup(int32_t lower, int32_t upper, int32_t small_step, int32_t large_step,
                          int32_t value_below, int32_t value_above, int32_t granularity)
{
    // Granularity is stored first because rounded() divides by it. Integer division truncates
    // toward zero, so with granularity 5 an upper of 258 becomes 255 and a lower of -7 becomes -5.
    granularity_ = granularity < 1 ? 1 : granularity;
    lower_ = static_cast<int32_t>(rounded(lower));
    upper_ = static_cast<int32_t>(rounded(upper));
    small_step_ = static_cast<int32_t>(rounded(small_step));
    large_step_ = static_cast<int32_t>(rounded(large_step));
    value_below_ = static_cast<int32_t>(rounded(value_below));
    value_above_ = static_cast<int32_t>(rounded(value_above));
}

int32_t LINE_EDIT_INT::read_value() const { return text_to_int(text()); }

void LINE_EDIT_INT::show_value(int64_t v) { setText(QString::number(v)); }

// In two-value mode any value other than lower or upper falls back to lower: with 24 and 31, 27
// becomes 24. In range mode an outside value is replaced by value_below or value_above, not
// clamped; with the defaults, 300 becomes 255.
void LINE_EDIT_INT::apply_checked(int64_t v)
{
    if (!range_mode()) {
        show_value(v == lower_ || v == upper_ ? v : lower_);
        return;
    }
    if (v < lower_)
        show_value(value_below_);
    else if (v > upper_)
        show_value(value_above_);
    else
        show_value(v);
}

void LINE_EDIT_INT::check_value()
{
    if (text().isEmpty())
        setText(QStringLiteral("0"));
    apply_checked(read_value());
}

// The text is captured before the empty-to-0 step and the rewrite, so note_replaced compares the
// user's own entry with the result.
void LINE_EDIT_INT::check_value_end()
{
    const QString typed = text();
    if (text().isEmpty())
        setText(QStringLiteral("0"));
    apply_checked(rounded(read_value()));
    note_replaced(typed);
}

void LINE_EDIT_INT::note_replaced(const QString &typed)
{
    // Steps never come here: only what was typed or pasted and then replaced.
    const QString said = typed.trimmed();
    const int64_t v = text_to_int(said);
    // Nothing is reported for an empty entry, or when the written value equals the entry. With
    // granularity 5 in 0..255, a typed 17 is written as 15 and reported as rounded, and 300 is
    // reported as out of limits.
    if (said.isEmpty() || v == read_value())
        return;
    const bool within = range_mode() ? lower_ <= v && v <= upper_ : v == lower_ || v == upper_;
    emit commit_note((within ? QStringLiteral("%1 округлено, записано %2")
                             : QStringLiteral("%1 вне пределов, записано %2"))
                         .arg(said, text()));
}

// There is no limit check here; callers follow with check_value, so 255 plus 1 gives 256, which
// then becomes value_above. Two-value mode ignores delta and flips between the two values.
void LINE_EDIT_INT::step_by(int64_t delta)
{
    const int64_t v = read_value();
    if (range_mode())
        show_value(rounded(v) + delta);
    else
        show_value(v == lower_ ? upper_ : lower_);
}

void LINE_EDIT_INT::s_editingFinished() { check_value(); }

void LINE_EDIT_INT::s_editingFinished_end()
{
    finished_ = true;
    check_value_end();
}

void LINE_EDIT_INT::on_b_plus_int_val_clicked()
{
    step_by(small_step_);
    check_value();
}

void LINE_EDIT_INT::on_b_minus_int_val_clicked()
{
    step_by(-int64_t{small_step_});
    check_value();
}

void LINE_EDIT_INT::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QString t = event->text();

    // Shortcuts go to QLineEdit first, and typed is read after the paste, so a pasted value that
    // the check replaces is reported.
    if (mods & Qt::ControlModifier) {
        QLineEdit::keyPressEvent(event);
        const QString typed = text();
        if (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X)
            check_value();
        if (key == Qt::Key_V)
            note_replaced(typed);
        return;
    }
    if ((mods & Qt::ShiftModifier)
        && (key == Qt::Key_Shift || key == Qt::Key_Right || key == Qt::Key_Left)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Down steps up and Up steps down, the same as plus and minus.
    if (key == Qt::Key_Plus || t == QLatin1String("+") || key == Qt::Key_Down) {
        step_by(small_step_);
    } else if (key == Qt::Key_Minus || t == QLatin1String("-") || key == Qt::Key_Up) {
        step_by(-int64_t{small_step_});
    } else if (key == Qt::Key_PageDown) {
        step_by(large_step_);
    } else if (key == Qt::Key_PageUp) {
        step_by(-int64_t{large_step_});
    } else if (key == Qt::Key_Home) {
        show_value(lower_);
    } else if (key == Qt::Key_End) {
        show_value(upper_);
    } else {
        // Any other key edits the text as usual. The result is then rewritten and checked at once,
        // so the field never holds an out-of-limit value between keystrokes.
        QLineEdit::keyPressEvent(event);
        const QString typed = text();
        show_value(read_value());
        check_value();
        note_replaced(typed);
        return;
    }
    check_value();
}

void LINE_EDIT_INT::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The 15-pixel buttons are centred vertically, with one pixel between them. For a 61x20 field
    // the inset is 2, plus spans x 28..42 and minus spans 44..58.
    const int inset = (h - 15) / 2;
    b_plus_int_val_->setGeometry(w - inset - 31, inset, 15, 15);
    b_minus_int_val_->setGeometry(w - inset - 15, inset, 15, 15);
    update();
}

void LINE_EDIT_INT::contextMenuEvent(QContextMenuEvent *event)
{
    QLineEdit::contextMenuEvent(event);  // a paste from the menu must still be checked
    check_value();
}

void LINE_EDIT_INT::focusOutEvent(QFocusEvent *event)
{
    // Qt reports editingFinished only after a change; leaving the field must always check.
    finished_ = false;
    QLineEdit::focusOutEvent(event);
    // finished_ was cleared before the base call, so here it is true only if that call emitted
    // editingFinished and the end check already ran. Focus taken by a popup, such as the context
    // menu, does not count as leaving the field.
    if (!finished_ && event->reason() != Qt::PopupFocusReason)
        check_value_end();
}
