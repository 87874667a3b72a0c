/*
 * Supplies the editors for the channel table. Columns 0 up to the last frequency column get a
 * frequency editor. The next column gets the coder combo box and the one after it the PH combo
 * box. Any other column falls back to the default editor. createEditor wraps make_editor and adds
 * the accessible name, tooltips and the cell's change mark. The combo boxes move data by exact
 * text. A plain Tab closes the editor and moves on through the view. The two concrete delegates
 * differ only in where the frequency columns end.
 */
#include "table_delegates.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "conf_texts.h"
#include "freq_edit.h"
#include "freq_text.h"
#include "text_fit.h"

// ---- combo boxes ---------------------------------------------------------------------

QStringList ComboBoxPH::item_texts() { return ph_texts(); }

// A new box always starts on the first choice, so it shows a valid value before setEditorData
// runs.
ComboBoxPH::ComboBoxPH(QWidget *parent) : QComboBox(parent)
{
    addItems(item_texts());
    setCurrentIndex(0);
}

// The static list is used again in setModelData to check that the chosen text is one of this box's
// choices.
QStringList ComboBoxKoder::item_texts() { return koder_texts(); }

ComboBoxKoder::ComboBoxKoder(QWidget *parent) : QComboBox(parent)
{
    addItems(item_texts());
    setCurrentIndex(0);
}

// ---- delegates -----------------------------------------------------------------------

ChannelDelegateBase::ChannelDelegateBase(QObject *parent, int32_t band_count,
                                         const STATION_BAND *bands, uint8_t band_code,
                                         uint8_t flag_zapret, int last_freq_column)
    : QItemDelegate(parent), band_count_(band_count), band_table_(bands), band_code_(band_code),
      flag_zapret_(flag_zapret), last_freq_column_(last_freq_column)
{
}

namespace {

// What a screen reader calls a cell's editor: its column and its channel, "Частота приема,
// Канал 5", as the table's headers say.
QString cell_name(const QModelIndex &index)
{
    // An index with no model gets an empty name. simplified() collapses line breaks in multi-line
    // headers, so the name stays on one line.
    const QAbstractItemModel *model = index.model();
    if (!model)
        return QString();
    return model->headerData(index.column(), Qt::Horizontal).toString().simplified()
           + QStringLiteral(", ")
           + model->headerData(index.row(), Qt::Vertical).toString().simplified();
}

// Each band row becomes "start - end". The rows are joined by ", " and wrapped as "Диапазон …
// кГц". With no rows the result is empty, so the editor gets no band description.
QString band_ranges(const QList<STATION_BAND> &rows)
{
    QStringList ranges;
    for (const STATION_BAND &row : rows)
        ranges << freq_text_format(QString::number(row.freq_start)).trimmed()
                      + QStringLiteral(" - ")
                      + freq_text_format(QString::number(row.freq_end)).trimmed();
    return ranges.isEmpty() ? QString()
                            : QStringLiteral("Диапазон ") + ranges.join(QStringLiteral(", "))
                                  + QStringLiteral(" кГц");
}

}  // namespace

QWidget *ChannelDelegateBase::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // make_editor may return null through the default createEditor. In that case nothing is
    // decorated.
    QWidget *editor = make_editor(parent, option, index);
    if (!editor)
        return nullptr;
    const QString name = cell_name(index);
    editor->setAccessibleName(name);
    // The band ranges serve as both description and tooltip. Notes from the frequency editor are
    // prefixed with the cell name, which the lambda copies because it outlives this call.
    if (auto *freq = qobject_cast<LineEditFreq *>(editor)) {
        freq->setAccessibleDescription(band_ranges(freq->band_rows()));
        freq->setToolTip(freq->accessibleDescription());
        connect(freq, &LineEditFreq::commit_note, this, [this, name](const QString &note) {
            emit commit_note(name + QStringLiteral(": ") + note);
        });
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The choices, the long run of keys shortened.
        QStringList choices;
        for (int i = 0; i < combo->count(); ++i)
            choices << combo->itemText(i);
        // With more than six choices only the first one is listed in full, then the second and the
        // last joined by an ellipsis. For example, ten items A…J show as "A, B … J".
        if (choices.size() > 6)
            choices = {choices.at(0), choices.at(1) + QStringLiteral(" … ") + choices.last()};
        combo->setToolTip(choices.join(QStringLiteral(", ")));
        // Qt on Unix names a combo box by its current choice, so the cell goes in here.
        combo->setAccessibleDescription(name + QStringLiteral(": ") + combo->toolTip());
    }
    // The editor covers its cell: it carries the cell's change mark and what was there before.
    const QString change = index.data(Qt::AccessibleDescriptionRole).toString();
    // The change mark comes from the model's AccessibleDescriptionRole. When a mark is present,
    // the editor turns bold, its description is prefixed with the mark, and the cell's own tooltip
    // is placed above the editor's tooltip.
    if (!change.isEmpty()) {
        QFont font = editor->font();
        font.setBold(true);
        editor->setFont(font);
        editor->setAccessibleDescription(change + QLatin1Char(' ')
                                         + editor->accessibleDescription());
        editor->setToolTip(index.data(Qt::ToolTipRole).toString() + QLatin1Char('\n')
                           + editor->toolTip());
    }
    return editor;
}

QWidget *ChannelDelegateBase::make_editor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    const int column = index.column();
    // With last_freq_column_ 1, columns 0 and 1 are frequencies, 2 is the coder and 3 is PH. With
    // 0, only column 0 is a frequency, 1 is the coder and 2 is PH.
    if (column >= 0 && column <= last_freq_column_) {
        auto *editor = new LineEditFreq(parent);
        editor->set_band_rows(band_count_, band_table_, band_code_);
        editor->set_flag_zapret(flag_zapret_ != 0);
        return editor;
    }
    QComboBox *combo = nullptr;
    if (column == last_freq_column_ + 1)
        combo = new ComboBoxKoder(parent);
    else if (column == last_freq_column_ + 2)
        combo = new ComboBoxPH(parent);
    else
        return QItemDelegate::createEditor(parent, option, index);
    // activated fires on a user's choice, so the choice reaches the model at once instead of
    // waiting for the editor to close.
    connect(combo, &QComboBox::activated, this, &ChannelDelegateBase::emitCommitData);
    return combo;
}

void ChannelDelegateBase::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (qobject_cast<ComboBoxPH *>(editor) || qobject_cast<ComboBoxKoder *>(editor)) {
        auto *combo = static_cast<QComboBox *>(editor);
        // The match is exact and case-sensitive. Cell text matching no choice selects the first
        // item.
        const int found = combo->findText(index.data(Qt::DisplayRole).toString(),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(found < 0 ? 0 : found);
        return;
    }
    QItemDelegate::setEditorData(editor, index);
}

void ChannelDelegateBase::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    if (qobject_cast<ComboBoxPH *>(editor) || qobject_cast<ComboBoxKoder *>(editor)) {
        auto *combo = static_cast<QComboBox *>(editor);
        const QStringList items = qobject_cast<ComboBoxPH *>(editor) ? ComboBoxPH::item_texts()
                                                                     : ComboBoxKoder::item_texts();
        // Text outside the box's own list is replaced by the first choice before it is written, so
        // the model only receives texts from the list.
        if (!items.contains(combo->currentText()))
            combo->setCurrentIndex(0);
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (auto *freq = qobject_cast<LineEditFreq *>(editor)) {
        // The frequency editor's text is normalised first, so the model stores the normalised
        // form.
        freq->normalize_frequency();
        model->setData(index, freq->text(), Qt::EditRole);
        return;
    }
    QItemDelegate::setModelData(editor, model, index);
}

void ChannelDelegateBase::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    // The combo box choices are fitted after the base geometry is set, so the fitting works on the
    // editor's final placement.
    QItemDelegate::updateEditorGeometry(editor, option, index);
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        fit_combo_choices(combo);
}

bool ChannelDelegateBase::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // The editor lives in the view's viewport.
        QWidget *view = editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr;
        // Only a plain or shifted Tab is taken over here. Ctrl or Alt combinations go to the base
        // handler.
        if (tab && view && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The view, focused again, passes the key on to the next field.
            QKeyEvent leave(QEvent::KeyPress, key->key(), key->modifiers());
            // The copied key is sent to the view after the editor is closed, so the view moves to
            // the next cell. Returning true keeps the original key from reaching the editor.
            QCoreApplication::sendEvent(view, &leave);
            return true;
        }
    }
    return QItemDelegate::eventFilter(object, event);
}

void ChannelDelegateBase::emitCommitData()
{
    // A sender that is not a widget is ignored.
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}

// Two frequency columns, 0 and 1, come before the combo box columns.
ComboBoxDelegate::ComboBoxDelegate(QObject *parent, int32_t band_count, const STATION_BAND *bands,
                                   uint8_t band_code, uint8_t flag_zapret)
    : ChannelDelegateBase(parent, band_count, bands, band_code, flag_zapret, 1)
{
}

// A single frequency column, 0, comes before the combo box columns.
ComboBoxDelegate_ravno::ComboBoxDelegate_ravno(QObject *parent, int32_t band_count,
                                               const STATION_BAND *bands, uint8_t band_code,
                                               uint8_t flag_zapret)
    : ChannelDelegateBase(parent, band_count, bands, band_code, flag_zapret, 0)
{
}
