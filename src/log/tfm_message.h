#pragma once
// The message strip at the bottom of the main window. It repaints itself at once, because the
// radio operations block the event loop while they report progress.

#include <QTime>
#include <QWidget>

#include "messages.h"

class DBUG_FORM;
class QAccessibleEvent;
class QLineEdit;
class QProgressBar;

// "hh:mm:ss.zzz", 24-hour, milliseconds with leading zeros.
QString log_time_stamp(const QTime &time);
QString log_time_stamp();

// Where announcements go besides Qt: a test records them here. Offscreen Qt drops every
// accessibility event before its own update handler sees it (accessibility never becomes
// active without a platform bridge), so QAccessible::installUpdateHandler records nothing.
using AccessibleEventSink = void (*)(QAccessibleEvent *event);
void set_accessible_event_sink(AccessibleEventSink sink);  // null: Qt's only
// Tells a screen reader that `widget` now says `text`: its accessible name becomes
// "<name>: <text>" (plain `name` for a blank text, which is not announced). The Linux bridge
// passes a name change on for any widget, a value change only for value widgets.
void announce_text(QWidget *widget, const QString &name, const QString &text);

class TfmMessage : public QWidget, public MessageSink {
    Q_OBJECT
public:
    explicit TfmMessage(QWidget *parent = nullptr);
    ~TfmMessage() override;

    // Shows the text and repaints synchronously; an empty text blanks the strip. A text
    // that is not blank is announced to a screen reader in the name of the strip's field.
    void show_text(const QString &text) override;
    // A bar at the strip's right end, worded with the step, shown from a radio operation's
    // first step until end_progress; repainted at once like the text, which keeps the room
    // left of it meanwhile.
    void show_progress(ProgressStep step, int n, int total) override;
    void end_progress();
    void clear();

    QLineEdit *edit() const { return edit_; }
    QProgressBar *progress() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void lay_out(const QSize &size);

    QLineEdit *edit_;
    QProgressBar *progress_;
    ProgressPlace place_;
};

// The strip that also copies every text, time-stamped, into the log dialog.
class TfmMessage2 : public TfmMessage {
    Q_OBJECT
public:
    explicit TfmMessage2(QWidget *parent = nullptr);
    ~TfmMessage2() override;

    void show_text(const QString &text) override;
    // Into the log dialog, time-stamped and marked " >> " instead of the strip's " :      ",
    // and onto standard output; the strip keeps its text.
    void show_note(const QString &text) override;

    void set_log_target(DBUG_FORM *target) { log_target_ = target; }
    DBUG_FORM *log_target() const { return log_target_; }

private:
    DBUG_FORM *log_target_ = nullptr;
};
