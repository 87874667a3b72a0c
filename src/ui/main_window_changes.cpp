// What the window adds beside the strip: the values the form changed against the radio or
// the file last read, marked where they stand, counted and listed; and the reason of the
// last failure, in view until the next operation starts.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "address_text.h"
#include "com_port.h"
#include "conf_view.h"
#include "dialog_seam.h"
#include "editor_numbers.h"
#include "line_edit_int.h"
#include "main_window.h"
#include "ochered.h"
#include "param_editors.h"
#include "radio_operations.h"
#include "tfm_message.h"

namespace {

// Background for changed channel cells and Base colour for changed editors; update_marks puts it
// on a value that differs from the baseline and takes it off again when the value matches.
const QColor changed_tint(255, 236, 170);

// A Sleeper whose pauses return at once, so a comparison run through quiet_context never waits.
class NoPause final : public Sleeper {
public:
    void sleep_ms(int) override {}
};

// For checks whose messages nobody should see: the form is only being compared.
ModelContext quiet_context(const STATION_CONFIG &station)
{
    // Static, because the returned context keeps a pointer to it after this call returns.
    // ctx.station points at the caller's station, so the context must not outlive it.
    static NoPause no_pause;
    ModelContext ctx;
    ctx.station = &station;
    ctx.reporter = Reporter(nullptr, &no_pause);
    return ctx;
}

// Field order of conf_fields: the band, four per channel row, then these.
constexpr int CHANNEL_FIELDS = 4;
// The band is field 0 and row r's four fields start at 1 + 4·r, so the station-wide fields start
// right after the last row. With 9 rows that is 37.
constexpr int FIRST_STATION_FIELD = 1 + CHANNEL_FIELDS * FORM_ROWS;

// Blank or whitespace-only text is shown as "пусто"; other text is shown trimmed.
QString shown_value(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("пусто") : text.trimmed();
}

}  // namespace

// --- The strip's relay --------------------------------------------------------------------

void PROGRAMMATOR_K40::StripRelay::show_text(const QString &text)
{
    // Only non-blank texts are kept, so failure_messages can count op_texts_ positions as real
    // messages. Every text still reaches the strip, blank ones included.
    if (!text.trimmed().isEmpty())
        w_.op_texts_ << text;
    if (w_.log_strip)
        w_.log_strip->show_text(text);
}

// Progress goes to the strip only; it never enters op_texts_ and so never becomes a failure
// reason.
void PROGRAMMATOR_K40::StripRelay::show_progress(ProgressStep step, int n, int total)
{
    if (w_.log_strip)
        w_.log_strip->show_progress(step, n, total);
}

void PROGRAMMATOR_K40::StripRelay::show_note(const QString &text)
{
    if (w_.log_strip)
        w_.log_strip->show_note(text);
}

// --- Reason line --------------------------------------------------------------------------

void PROGRAMMATOR_K40::build_reason_and_changes()
{
    // Stays hidden until update_marks finds a baseline and shows it.
    l_changes = new QLabel(this);
    l_changes->setObjectName(QStringLiteral("l_changes"));
    l_changes->setGeometry(490, 366, 260, 16);
    l_changes->setAccessibleName(QStringLiteral("Изменения"));
    l_changes->hide();
    // Both lines are Tab stops while shown, read and selected from the keyboard.
    const Qt::TextInteractionFlags keyboard = Qt::TextSelectableByMouse
                                              | Qt::TextSelectableByKeyboard;
    l_changes->setTextInteractionFlags(keyboard);
    l_changes->setFocusPolicy(Qt::StrongFocus);

    // Plain text, dark red, hidden until show_reason has something to say.
    l_reason = new QLabel(this);
    l_reason->setObjectName(QStringLiteral("l_reason"));
    l_reason->setGeometry(285, 384, 470, 48);
    l_reason->setWordWrap(true);
    l_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l_reason->setTextFormat(Qt::PlainText);
    l_reason->setTextInteractionFlags(keyboard);
    l_reason->setFocusPolicy(Qt::StrongFocus);
    l_reason->setAccessibleName(QStringLiteral("Причина ошибки"));
    QPalette palette = l_reason->palette();
    palette.setColor(QPalette::WindowText, QColor(150, 0, 0));
    l_reason->setPalette(palette);
    l_reason->hide();

    // Any cell edit recomputes the marks. update_marks' own setData calls raise itemChanged again,
    // and its marking_ guard stops that loop.
    connect(kanals, &QTableWidget::itemChanged, this, [this] { update_marks(); });
    for (QLineEdit *ed :
         std::initializer_list<QLineEdit *>{ed_ctcss_prm, ed_ctcss_prd, ed_vt_prd, ed_vt_prm,
                                            ed_ur_gromk, ed_microphone, ed_n_rab_kanala})
        // A field whose text changes again also makes its note out of date: its next commit
        // says anew.
        connect(ed, &QLineEdit::textChanged, this, [this, ed] {
            // The stale note goes first, so the marks recomputed next are not under an outdated
            // reason.
            drop_commit_note(ed);
            update_marks();
        });

    // Each editor's note gets the field's name in front, e.g. "Громкость: " followed by the note
    // the editor sent.
    const std::pair<ParamLineEdit *, const char *> notes[] = {
        {ed_ctcss_prm, "CTCSS тон приема"}, {ed_ctcss_prd, "CTCSS тон передачи"},
        {ed_vt_prm, "Вызывной тон приема"}, {ed_vt_prd, "Вызывной тон передачи"},
        {ed_ur_gromk, "Громкость"},         {ed_n_rab_kanala, "Рабочий канал"},
    };
    for (const auto &[ed, name] : notes) {
        const QString field = QString::fromUtf8(name);
        connect(ed, &ParamLineEdit::commit_note, this, [this, ed, field](const QString &note) {
            show_commit_note(ed, field + QStringLiteral(": ") + note);
        });
    }
    // Connected on its own because the microphone field's commit_note is LINE_EDIT_INT's signal,
    // not ParamLineEdit's.
    connect(ed_microphone, &LINE_EDIT_INT::commit_note, this, [this](const QString &note) {
        show_commit_note(ed_microphone, QStringLiteral("Микрофон: ") + note);
    });
}

// When there is no new text and no standing run, the line is cleared. Otherwise the standing run
// comes first: standing "S" with given "G" shows "S\nG", and with an empty given it shows just
// "S".
void PROGRAMMATOR_K40::show_reason(const QString &given)
{
    if (!l_reason)
        return;
    if (given.trimmed().isEmpty() && standing_.isEmpty())
        return clear_reason();
    // Once set, reason_given_ stays true until clear_reason or drop_commit_note resets it.
    // give_failure_reason then keeps its own text out.
    reason_given_ = reason_given_ || !given.trimmed().isEmpty();
    // A run left unfinished stays in view above whatever else goes wrong.
    const QString text =
        standing_.isEmpty() ? given
        : given.trimmed().isEmpty() ? standing_
                                    : standing_ + QLatin1Char('\n') + given;
    l_reason->setText(text);
    l_reason->setAccessibleDescription(text);
    l_reason->setToolTip(text);
    l_reason->show();
    announce_text(l_reason, QStringLiteral("Причина ошибки"), text);
    // The event loop may be blocked by the operation that failed.
    l_reason->repaint();
}

// The note counts as a given reason. note_fresh_ and note_editor_ let a later edit of the same
// field withdraw it.
void PROGRAMMATOR_K40::show_commit_note(QLineEdit *editor, const QString &note)
{
    show_reason(note);
    note_fresh_ = true;
    note_editor_ = editor;
}

void PROGRAMMATOR_K40::drop_commit_note(QLineEdit *editor)
{
    // A note is withdrawn only by the editor it was about; typing in another field leaves it.
    if (!note_fresh_ || editor != note_editor_)
        return;
    note_fresh_ = false;
    note_editor_ = nullptr;
    // A standing run still shows after the note goes, so the reason line is re-shown instead of
    // cleared.
    reason_given_ = false;
    if (standing_.isEmpty())
        clear_reason();
    else
        show_reason(QString());
}

void PROGRAMMATOR_K40::clear_reason()
{
    reason_given_ = false;
    // Clearing also forgets the standing run, so it has to be set again before any later reason
    // can show it.
    standing_.clear();
    if (!l_reason)
        return;
    l_reason->clear();
    l_reason->setAccessibleName(QStringLiteral("Причина ошибки"));
    l_reason->setAccessibleDescription(QString());
    l_reason->setToolTip(QString());
    l_reason->hide();
}

QString PROGRAMMATOR_K40::reason() const { return l_reason ? l_reason->text() : QString(); }

QString PROGRAMMATOR_K40::port_reason() const
{
    // The port name comes from the station copy. The error text is whatever com_last_open_error
    // reports at this moment.
    return QStringLiteral("Порт %1 не открылся: %2")
        .arg(QString::fromLocal8Bit(station.Com_Port_Name), com_last_open_error());
}

QString PROGRAMMATOR_K40::failure_messages() const
{
    // The first text says what started, the last one is the verdict; the two before it
    // are the most specific.
    QStringList between;
    // Skips the first text (the start) and the last (the verdict), and folds runs of the same
    // message into one. For example, [start, A, A, B, verdict] gives [A, B].
    for (qsizetype i = 1; i + 1 < op_texts_.size(); ++i)
        if (between.isEmpty() || between.last() != op_texts_.at(i))
            between << op_texts_.at(i);
    // Keeps at most the last two, joined: [A, B, C] gives "B; C". With only a start and a verdict
    // the result is empty.
    return between.mid(qMax<qsizetype>(0, between.size() - 2)).join(QStringLiteral("; "));
}

void PROGRAMMATOR_K40::give_failure_reason()
{
    // A reason already given, such as a commit note or an earlier one, is not overwritten.
    if (reason_given_)
        return;
    const QString messages = failure_messages();
    // Without a message between the start and the verdict, the verdict says it.
    show_reason(com_port_id < 0      ? port_reason()
                : messages.isEmpty() ? op_texts_.value(op_texts_.size() - 1)
                                     : messages);
}

void PROGRAMMATOR_K40::note_operation_end(int code)
{
    // Only the programming run reports a failure reason from here.
    if (code != OP_SEND_PROGRAM_TO_RS)
        return;
    // A success took its marks from the run itself.
    if (!op_texts_.isEmpty() && op_texts_.last() == QStringLiteral("Запрограммировали - OK!"))
        return;
    give_failure_reason();
}

// --- Changes ------------------------------------------------------------------------------

void PROGRAMMATOR_K40::take_baseline(const RS_EEPROM_IMAGE &held, const QString &file_name)
{
    // The baseline is the form's texts and band as they are now, which should be right after the
    // form was filled from `held`. Calling it earlier would compare against the wrong state.
    has_baseline_ = true;
    baseline_texts_ = form_texts();
    baseline_band_ = diapazon_code;
    baseline_image_ = held;
    // Only the file's bare name is kept; baseline_in and baseline_from show it, and an empty name
    // means the radio.
    baseline_file_ = file_name.isEmpty() ? QString() : QFileInfo(file_name).fileName();
    update_marks();
}

QString PROGRAMMATOR_K40::baseline_in() const
{
    return baseline_file_.isEmpty() ? QStringLiteral("в радиостанции")
                                    : QStringLiteral("в файле ") + baseline_file_;
}

QString PROGRAMMATOR_K40::baseline_from() const
{
    return baseline_file_.isEmpty() ? QStringLiteral("из радиостанции")
                                    : QStringLiteral("из файла ") + baseline_file_;
}

void PROGRAMMATOR_K40::update_marks()
{
    // Does nothing while a mark pass is running, and before the table, the working-channel editor
    // and the count line exist.
    if (marking_ || !kanals || !ed_n_rab_kanala || !l_changes)
        return;
    marking_ = true;
    const FormTexts now = form_texts();
    std::vector<ConfField> before, after;
    std::vector<bool> differs;
    // Without a baseline, differs stays empty, so no field is marked, the count is 0 and l_changes
    // stays hidden.
    if (has_baseline_) {
        before = conf_fields(station, baseline_band_, baseline_texts_);
        after = conf_fields(station, diapazon_code, now);
        // A field that exists only in the current list, with no counterpart in before, is not
        // counted as changed.
        for (size_t i = 0; i < after.size(); ++i)
            differs.push_back(i < before.size() && before[i].text != after[i].text);
    }
    const auto changed = [&](int field) {
        return field < int(differs.size()) && differs[size_t(field)];
    };
    const auto was = [&](int field) {
        return QStringLiteral("%1 %2: %3")
            .arg(before[size_t(field)].label, baseline_in(),
                 shown_value(before[size_t(field)].text));
    };

    // Channel cells: bold on a tint, the old value in the tooltip.
    const int columns = table_columns();
    for (int r = 0; r < FORM_ROWS; ++r) {
        const int first = 1 + CHANNEL_FIELDS * r;
        for (int c = 0; c < columns; ++c) {
            QList<int> fields;
            // In equal-frequency mode column 0 covers both frequency fields and the later columns
            // move up by one. For row 0 (first = 1): c=0 checks fields 1 and 2, c=1 checks field
            // 3, c=2 checks field 4. Otherwise column c checks field 1 + c.
            if (now.ravno)
                fields = c == 0 ? QList<int>{first, first + 1} : QList<int>{first + c + 1};
            else
                fields = {first + c};
            QStringList notes;
            for (int f : fields)
                if (changed(f))
                    notes << was(f);
            QTableWidgetItem *item = cell_item(r, c);
            QFont font = item->font();
            font.setBold(!notes.isEmpty());
            item->setFont(font);
            // An empty QVariant removes the tint, so an unchanged cell goes back to the table's
            // own background.
            item->setData(Qt::BackgroundRole,
                          notes.isEmpty() ? QVariant() : QVariant(QBrush(changed_tint)));
            const QVariant note = notes.isEmpty() ? QVariant() : QVariant(notes.join('\n'));
            item->setData(Qt::ToolTipRole, note);
            item->setData(Qt::AccessibleDescriptionRole,
                          notes.isEmpty()
                              ? QVariant()
                              : QVariant(QStringLiteral("Изменено. ") + notes.join(' ')));
        }
    }

    // The station-wide fields, in conf_fields' order.
    QWidget *const editors[] = {ed_ctcss_prd, ed_ctcss_prm,  ed_vt_prd,      ed_vt_prm,
                                ed_ur_gromk,  ed_microphone, ed_n_rab_kanala};
    // The editors' order here must match conf_fields' order after the channel fields, because
    // position i is read as field FIRST_STATION_FIELD + i.
    for (int i = 0; i < int(std::size(editors)); ++i) {
        QWidget *ed = editors[i];
        const bool on = changed(FIRST_STATION_FIELD + i);
        // range_text, set from the accessible description when the names were assigned, is the
        // tooltip base. A change note is added to it, never put in its place.
        const QString range = ed->property("range_text").toString();
        QFont font = ed->font();
        font.setBold(on);
        ed->setFont(font);
        if (on) {
            QPalette palette = ed->palette();
            palette.setColor(QPalette::Base, changed_tint);
            ed->setPalette(palette);
        } else {
            // A default palette puts back the inherited colours and drops the tint.
            ed->setPalette(QPalette());  // the window's again
        }
        ed->setProperty("changed", on);
        const QString note = on ? was(FIRST_STATION_FIELD + i) : QString();
        ed->setToolTip(on ? range + QLatin1Char('\n') + note : range);
        ed->setAccessibleDescription(on ? range + QStringLiteral(" Изменено. ") + note : range);
    }

    changed_count_ = 0;
    for (bool d : differs)
        changed_count_ += d;
    // The count line appears only once a baseline exists, even when the count is zero.
    l_changes->setVisible(has_baseline_);
    const QString text = changed_count_ == 0
                             ? QStringLiteral("Изменений нет")
                             : QStringLiteral("Изменено значений: %1").arg(changed_count_);
    QFont font = l_changes->font();
    font.setBold(changed_count_ > 0);
    l_changes->setFont(font);
    l_changes->setText(text);
    l_changes->setAccessibleDescription(text);
    marking_ = false;
}

bool PROGRAMMATOR_K40::program_target(RS_EEPROM_IMAGE &target)
{
    // The form is checked against the baseline image in a quiet context, so trying the target
    // posts nothing and never pauses.
    const ProgramForm form = program_form(form_texts(), flag_zapret, diapazon_code, true);
    return build_program_image(quiet_context(station), form, baseline_image_, target);
}

QString PROGRAMMATOR_K40::changes_text()
{
    // Without a baseline there is nothing to compare, and the text says so.
    if (!has_baseline_)
        return QStringLiteral("Конфигурация еще не считана из радиостанции или из файла: "
                              "сравнивать не с чем.\n");
    const std::vector<ConfField> before = conf_fields(station, baseline_band_, baseline_texts_);
    const std::vector<ConfField> after = conf_fields(station, diapazon_code, form_texts());
    const std::vector<FieldChange> changes = field_changes(before, after);
    QString s;
    if (changes.empty())
        s = QStringLiteral("Форма не отличается от конфигурации, считанной %1.\n")
                .arg(baseline_from());
    else
        s = QStringLiteral("Отличаются от считанных %1 значений: %2 (было -> стало)\n")
                .arg(baseline_from())
                .arg(changes.size())
            + change_lines(changes);

    RS_EEPROM_IMAGE target{};
    // A form that fails the checks ends the text here, with no byte listing.
    if (!program_target(target)) {
        s += QStringLiteral("\nФорма не проходит проверку: программирование откажется от нее.\n");
        return s;
    }
    // Bytes of the changed fields are listed above as values; what remains are bytes the
    // form sets otherwise though their fields look the same.
    std::set<QString> keys;
    // Every byte that a changed field occupies is reset to its baseline value. What computed_lines
    // reports is then only what programming would also alter beyond the listed fields.
    for (const FieldChange &c : changes)
        keys.insert(c.a->key);
    for (int a = 0; a < RS_IMAGE_SIZE; ++a)
        for (const QString &key : fields_of_address(a))
            if (keys.count(key))
                target.bytes[a] = baseline_image_.bytes[a];
    const QStringList computed = computed_lines(station, baseline_image_, target, baseline_in());
    if (!computed.isEmpty())
        s += QStringLiteral("\nПрограммирование задаст и эти байты иначе, чем они записаны %1:\n")
                 .arg(baseline_in())
             + QStringLiteral("  ") + computed.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    return s;
}

void PROGRAMMATOR_K40::on_act_changes_triggered()
{
    show_text_window("changes", QStringLiteral("Изменения"), changes_text());
}

void PROGRAMMATOR_K40::show_text_window(const char *name, const QString &title, const QString &body)
{
    // A local dialog that owns its text box, buttons and layout, all freed when this function
    // returns. It is run through the dialog seam.
    QDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(name) + QStringLiteral("_dialog"));
    dialog.setWindowTitle(title);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("_text"));
    text->setReadOnly(true);
    text->setPlainText(body);
    text->setAccessibleName(title);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close is the only button; it rejects the dialog and so ends it.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(640, 380);
    dialogs().exec_dialog(dialog);
}
