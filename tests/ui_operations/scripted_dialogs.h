/*
 * Stands in for the application's dialogs in tests. Each call is appended to calls with its kind,
 * caption, folder, filter and text, and its answer is taken from the front of a list the test
 * filled beforehand. Open and save draw from one shared list of file names, so a test queues names
 * in the order the dialogs will come. An empty list answers as a cancel, a no or a declined print.
 */
#pragma once
// A dialog seam for tests: answers come from lists filled beforehand, every call is recorded.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

#include "dialog_seam.h"

class ScriptedDialogs final : public DialogSeam {
public:
    struct Call {
        QString kind;  // "open", "save", "print", "exec", "message", "question"
        QString caption;
        QString dir;
        QString filter;
        QString text;
    };

    // Open and save both take from this one queue, so a save followed by a load needs two names
    // queued in that order.
    QStringList file_names;     // answers to open/save, in order; none left = cancel
    QList<bool> print_answers;  // none left = cancel
    QList<bool> question_answers;  // none left = no
    // Runs only on an accepted print and before the answer is returned, so a test can redirect the
    // printer, for example to a PDF file, before the window prints to it.
    std::function<void(QPrinter &)> on_print_accepted;
    std::function<int(QDialog &)> on_exec;  // default: not shown, result 0
    QList<Call> calls;

    QString open_file_name(QWidget *, const QString &caption, const QString &dir,
                           const QString &filter) override
    {
        calls.append({QStringLiteral("open"), caption, dir, filter, QString()});
        return file_names.isEmpty() ? QString() : file_names.takeFirst();
    }
    QString save_file_name(QWidget *, const QString &caption, const QString &dir,
                           const QString &filter) override
    {
        calls.append({QStringLiteral("save"), caption, dir, filter, QString()});
        return file_names.isEmpty() ? QString() : file_names.takeFirst();
    }
    bool print_dialog(QPrinter &printer, QWidget *) override
    {
        calls.append({QStringLiteral("print"), QString(), QString(), QString(), QString()});
        const bool accepted = !print_answers.isEmpty() && print_answers.takeFirst();
        if (accepted && on_print_accepted)
            on_print_accepted(printer);
        return accepted;
    }
    int exec_dialog(QDialog &dialog) override
    {
        calls.append(
            {QStringLiteral("exec"), dialog.windowTitle(), QString(), QString(), QString()});
        // Without on_exec the dialog is never shown and the call returns 0, so a modal window
        // cannot block a test.
        return on_exec ? on_exec(dialog) : 0;
    }
    void message_box(QWidget *, const QString &caption, const QString &text) override
    {
        calls.append({QStringLiteral("message"), caption, QString(), QString(), text});
    }
    bool question(QWidget *, const QString &caption, const QString &text) override
    {
        calls.append({QStringLiteral("question"), caption, QString(), QString(), text});
        return !question_answers.isEmpty() && question_answers.takeFirst();
    }
};
