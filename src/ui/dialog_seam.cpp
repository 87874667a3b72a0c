/*
 * Implements the dialog seam with Qt's standard file, print and message dialogs, each run modally,
 * and keeps one process-wide pointer that default_dialogs returns and set_default_dialogs
 * replaces.
 */
#include "dialog_seam.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

QString QtDialogs::open_file_name(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtDialogs::save_file_name(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

bool QtDialogs::print_dialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int QtDialogs::exec_dialog(QDialog &dialog) { return dialog.exec(); }

void QtDialogs::message_box(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // Keeps the box above other windows even when it has no parent.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool QtDialogs::question(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // No is the default, so Enter without a choice answers no; any answer but Yes gives false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {
QtDialogs qt_dialogs;
// Starts at the Qt implementation, so dialogs work before anything is installed.
DialogSeam *current_dialogs = &qt_dialogs;
}  // namespace

DialogSeam &default_dialogs() { return *current_dialogs; }

// A null argument restores the Qt dialogs; an installed object is not deleted here and must
// outlive its use.
void set_default_dialogs(DialogSeam *dialogs) { current_dialogs = dialogs ? dialogs : &qt_dialogs; }
