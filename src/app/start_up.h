#pragma once
// The program from the command line to the exit code.

class DialogSeam;

// dialogs: where every dialog goes, the "one copy only" message included; null picks the
// real ones.
int run_programmator(int argc, char **argv, DialogSeam *dialogs = nullptr);

class QLocale;

// Qt's own texts (file and print dialogs, context menus, standard buttons) in `locale`'s
// language, from Qt's installed translations. False when there are none for it.
bool install_qt_translations(const QLocale &locale);
