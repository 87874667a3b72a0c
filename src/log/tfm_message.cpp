#include "tfm_message.h"

#include <QAccessible>
#include <QIcon>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>

#include "dbug_form.h"

namespace {

AccessibleEventSink accessible_event_sink = nullptr;

}  // namespace

void set_accessible_event_sink(AccessibleEventSink sink) { accessible_event_sink = sink; }

void announce_text(QWidget *widget, const QString &name, const QString &text)
{
    const QString said = text.trimmed();
    const QString full = said.isEmpty() ? name : name + QStringLiteral(": ") + said;
    const bool same = widget->accessibleName() == full;
    widget->setAccessibleName(full);  // Qt sends the change of a name itself
    if (said.isEmpty() || (!same && !accessible_event_sink))
        return;
    // A repeated text is news too, though the name stays.
    QAccessibleEvent changed(widget, QAccessible::NameChanged);
    if (accessible_event_sink)
        accessible_event_sink(&changed);
    else
        QAccessible::updateAccessibility(&changed);
}

QString log_time_stamp(const QTime &time) { return time.toString(QStringLiteral("HH:mm:ss.zzz")); }

QString log_time_stamp() { return log_time_stamp(QTime::currentTime()); }

TfmMessage::TfmMessage(QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)), progress_(new QProgressBar(this))
{
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("Ход работы с радиостанцией"));
    progress_->setRange(0, 100);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->hide();
    setWindowIcon(QIcon(QStringLiteral(":/icon/icon.png")));
    setGeometry(50, 290, 500, 96);
    edit_->setGeometry(6, 6, 488, 84);
    edit_->setReadOnly(true);
    edit_->setFont(QFont(QStringLiteral("Times"), 12));
    edit_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit_->setText(QStringLiteral(" "));
    setAccessibleName(QStringLiteral("Строка сообщений"));
    edit_->setAccessibleName(QStringLiteral("Сообщение"));
}

TfmMessage::~TfmMessage() = default;

void TfmMessage::show_text(const QString &text)
{
    edit_->setText(text);
    // A field that is not focused changes unheard unless its change is announced.
    announce_text(edit_, QStringLiteral("Сообщение"), text);
    edit_->repaint();
    repaint();
    show();
    repaint();
}

void TfmMessage::show_progress(ProgressStep step, int n, int total)
{
    // Roughly where the work stands: the state, two dumps (a read ends there), then the
    // write rounds, the dumps that read them back and the state put back. A dump read
    // again never takes the bar back.
    const auto part = [](int done, int of) {
        return of > 0 ? qBound(0, done, of) * 1.0 / of : 0.0;
    };
    place_.follow(step, n);
    int at = 0;
    switch (step) {
    case ProgressStep::WakeUp: at = 5; break;
    case ProgressStep::State: at = 8; break;
    case ProgressStep::Dump:
        // After a write round the dumps are its read-back.
        at = place_.round > 0 ? 90 + int(8 * part(n, total)) : 10 + int(35 * part(n, total));
        break;
    case ProgressStep::WriteRound: at = 50; break;
    case ProgressStep::WriteBatch: at = 50 + int(40 * part(n, total)); break;
    case ProgressStep::ReadBack: at = 92; break;
    case ProgressStep::FinalState: at = 99; break;
    }
    // Worded first: whoever watches the value reads the step that set it.
    const QString words = progress_text(step, n, total, place_);
    progress_->setToolTip(words);
    progress_->setAccessibleDescription(words);
    if (progress_->isHidden()) {
        progress_->show();
        lay_out(size());
        repaint();
    }
    // The bar shows what it can of the step; the whole is in its tooltip and description.
    const QString shown = words.startsWith(QStringLiteral("… ")) ? words.mid(2) : words;
    progress_->setFormat(progress_->fontMetrics().elidedText(shown, Qt::ElideRight,
                                                             progress_->width() - 8));
    progress_->setValue(qMax(progress_->value(), at));
    progress_->repaint();
}

void TfmMessage::end_progress()
{
    progress_->hide();
    progress_->setValue(0);
    progress_->setToolTip(QString());
    progress_->setAccessibleDescription(QString());
    place_ = ProgressPlace();
    lay_out(size());
}

void TfmMessage::clear()
{
    edit_->setText(QStringLiteral(" "));
    edit_->setAccessibleName(QStringLiteral("Сообщение"));
}

void TfmMessage::resizeEvent(QResizeEvent *event) { lay_out(event->size()); }

void TfmMessage::lay_out(const QSize &size)
{
    // While the bar shows, the text keeps the room left of it, so neither hides the other.
    const int bar = qMin(260, size.width() / 3);
    const int text_width = progress_->isHidden() ? size.width() - 2 : size.width() - bar - 10;
    edit_->setGeometry(1, 8, text_width, size.height() - 8);
    progress_->setGeometry(size.width() - bar - 4, 11, bar, qMax(size.height() - 14, 4));
}

void TfmMessage::showEvent(QShowEvent *) {}

TfmMessage2::TfmMessage2(QWidget *parent) : TfmMessage(parent) {}

TfmMessage2::~TfmMessage2() = default;

void TfmMessage2::show_text(const QString &text)
{
    const QString stamp = log_time_stamp();
    if (log_target_)
        log_target_->append_line(QStringLiteral(" ") + stamp + QStringLiteral(" :      ") + text);
    TfmMessage::show_text(text);
}

void TfmMessage2::show_note(const QString &text)
{
    if (log_target_)
        log_target_->append_line(QStringLiteral(" ") + log_time_stamp() + QStringLiteral(" >> ")
                                 + text);
    write_diagnostic(text + QLatin1Char('\n'));
}
