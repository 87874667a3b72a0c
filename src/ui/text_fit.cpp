/*
 * Keeps fixed-geometry widgets readable by making only the font of a widget that overflows
 * smaller. text_room asks the widget's style where each kind of widget draws its text, and
 * text_fits and header_texts_fit compare that room with what the text needs in the current font.
 * fit_texts, fit_header_texts and fit_combo_choices repeat their check and shrink_by_one until the
 * text fits or the font reaches k_min_pixel_size. Before the first shrink, fit_texts pins the
 * children's fonts so the change stays on that one widget. font_fitting runs the same loop on a
 * bare QFont without touching any widget.
 */
#include "text_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace {

// Floor of every shrinking loop: a text that still overflows at 7 pixels stays cut rather than
// becoming smaller.
constexpr int k_min_pixel_size = 7;

// A font set in points has a pixelSize() of -1, so QFontInfo supplies the pixel size it actually
// resolved to, and shrinking starts from the size really drawn.
int pixel_size_of(const QWidget *w)
{
    const QFont f = w->font();
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return QFontInfo(f).pixelSize();
}

// Pins the current font on the direct children, so a smaller font set on their parent
// (a group box for its title) does not reach its editors and labels.
void pin_children_fonts(QWidget *w)
{
    for (QObject *o : w->children()) {
        if (auto *child = qobject_cast<QWidget *>(o)) {
            QFont f = child->font();
            // With every property marked resolved, the child's font counts as set on the child
            // itself, so Qt no longer passes it the parent's font when the parent shrinks.
            f.setResolveMask(QFont::AllPropertiesResolved);
            child->setFont(f);
        }
    }
}

// Returns false at the floor, which ends each caller's loop. At 9 px it sets 8 and returns true;
// at 7 it changes nothing. The widget's font becomes pixel-sized from then on.
bool shrink_by_one(QWidget *w)
{
    const int size = pixel_size_of(w);
    if (size <= k_min_pixel_size)
        return false;
    QFont f = w->font();
    f.setPixelSize(size - 1);
    w->setFont(f);
    return true;
}

}  // namespace

QString without_mnemonic(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An '&' is skipped and the character after it is kept: "&File" gives "File" and "a&&b"
        // gives "a&b". A trailing '&' has nothing after it and is kept.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

TextRoom text_room(const QWidget *w)
{
    const QFontMetrics fm(w->font());
    QStyle *style = w->style();
    // Each branch measures against the rectangle the style draws the text in, because the widget's
    // full width also covers frames, indicators and padding.
    if (auto *box = qobject_cast<const QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.textAlignment = box->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt,
                                                  QStyle::SC_GroupBoxLabel, box);
        // Need is the label's right edge plus one, so it includes the title's offset inside the
        // box, as the style lays it out in the current font; have is the whole box width.
        return {without_mnemonic(box->title()), label.right() + 1, box->width()};
    }
    if (auto *check = qobject_cast<const QCheckBox *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(check);
        const QRect text = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
        const QString shown = without_mnemonic(check->text());
        return {shown, fm.horizontalAdvance(shown), text.width()};
    }
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        int room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
        // A menu button draws its arrow inside the label's room.
        if (button->menu()) {
            opt.features |= QStyleOptionButton::HasMenu;
            room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
        }
        const QString shown = without_mnemonic(button->text());
        return {shown, fm.horizontalAdvance(shown), room};
    }
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        // Wrapped or rich text has no single line width to compare, so an empty TextRoom is
        // returned, and text_fits counts that as fitting.
        if (label->wordWrap() || label->textFormat() == Qt::RichText)
            return {};
        // The margin is counted on both sides; a negative indent counts as zero.
        const int margin = 2 * label->margin() + qMax(label->indent(), 0);
        return {label->text(), margin + fm.horizontalAdvance(label->text()),
                label->contentsRect().width()};
    }
    return {};
}

bool text_fits(const QWidget *w)
{
    const TextRoom room = text_room(w);
    // An empty text always passes, so fit_texts leaves widgets without text alone.
    return room.text.isEmpty() || room.need <= room.have;
}

bool header_texts_fit(const QHeaderView *header)
{
    const QAbstractItemModel *model = header->model();
    if (!model)
        return true;
    const QFontMetrics fm(header->font());
    // The header margin is counted on both sides of a section's label.
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString text = model->headerData(i, header->orientation()).toString();
        // Every line of a multi-line label is measured. The widest line must fit the section, and
        // the lines stacked at lineSpacing must fit the header's height: two lines at 15 px
        // spacing need 30 px.
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString &line : lines)
            widest = qMax(widest, fm.horizontalAdvance(line));
        const int height = static_cast<int>(lines.size()) * fm.lineSpacing();
        const bool horizontal = header->orientation() == Qt::Horizontal;
        // Only horizontal headers are checked, so the sections of a vertical header always pass.
        if (widest + margin > header->sectionSize(i) && horizontal)
            return false;
        if (horizontal && height > header->height())
            return false;
    }
    return true;
}

void fit_texts(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // Root goes first, so when it shrinks its children are pinned before they are checked in their
    // own font.
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (text_fits(w))
            continue;
        // Pinning comes before the first shrink, so the children keep the size they had.
        pin_children_fonts(w);
        while (!text_fits(w) && shrink_by_one(w)) {
        }
    }
}

void fit_header_texts(QHeaderView *header)
{
    // A header draws all its sections in one font, so that font shrinks until every section fits.
    while (!header_texts_fit(header) && shrink_by_one(header)) {
    }
}

QFont font_fitting(const QFont &font, const QString &text, int width)
{
    QFont f = font;
    int size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    // Each pass sets the next smaller pixel size and measures again; the loop stops at a fit or at
    // 7 pixels.
    while (QFontMetrics(f).horizontalAdvance(text) > width && size > k_min_pixel_size)
        f.setPixelSize(--size);
    return f;
}

void fit_combo_choices(QComboBox *combo)
{
    // Called again on each pass, because the edit field and the metrics change with the font.
    const auto widest_overflows = [combo] {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        // The edit field excludes the arrow button, so each item is measured against the width it
        // really gets.
        const int room = combo->style()
                             ->subControlRect(QStyle::CC_ComboBox, &opt,
                                              QStyle::SC_ComboBoxEditField, combo)
                             .width();
        const QFontMetrics fm(combo->font());
        for (int i = 0; i < combo->count(); ++i)
            if (fm.horizontalAdvance(combo->itemText(i)) > room)
                return true;
        return false;
    };
    while (widest_overflows() && shrink_by_one(combo)) {
    }
}
