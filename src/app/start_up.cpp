#include "start_up.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "dialog_seam.h"
#include "main_window.h"
#include "messages.h"
#include "single_instance.h"
#include "startup_hook.h"
#include "startup_project.h"
#include "station_loader.h"
#include "trace.h"

namespace {

const char *const USAGE =
    "Использование: programmator_k40 [--trace ФАЙЛ]\n"
    "Окно чтения, правки и записи настроек радиостанции Торвел-K40. Запускается в папке с\n"
    "файлом станции torvel.configuration.K40 и настройками порта torvel.txt.\n"
    "  --trace ФАЙЛ  записывать обмен с радиостанцией в ФАЙЛ\n"
    "  --help        эта справка\n"
    "  --version     версия программы\n";

// --help and --version answer before anything is made: no lock, no files, no window.
bool answered_at_once(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("programmator_k40 " K40_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

// The window ends without a word on a station file it cannot use; a launcher or a script
// still learns why from the status and one line on standard error.
int station_file_refused()
{
    const std::string path = std::string("./") + STATION_CONF_FILE_NAME;
    STATION_CONFIG probe{};
    const char *why = "нет точек настройки, их больше допустимого или нет строк диапазонов";
    switch (read_station_files(&probe, path, std::string("./") + STATION_PORT_FILE_NAME)) {
    case StationFileCheck::Missing: why = "файла нет или в нём нет ни одного значения"; break;
    case StationFileCheck::Unsealed: why = "не сходится контрольная сумма"; break;
    default: break;
    }
    std::fprintf(stderr, "programmator_k40: файл станции %s не принят: %s\n", path.c_str(), why);
    return 1;
}

// "--trace FILE" (or "--trace=FILE") records the exchange with the radio for a bug report.
// The names as given, in bytes, taken before the application changes argv; an empty one
// where the option has no file.
QList<QByteArray> trace_names(int argc, char **argv)
{
    QList<QByteArray> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            names << (i + 1 < argc ? QByteArray(argv[++i]) : QByteArray());
        else if (std::strncmp(argv[i], "--trace=", 8) == 0)
            names << QByteArray(argv[i] + 8);
    }
    return names;
}

}  // namespace

bool install_qt_translations(const QLocale &locale)
{
    // Kept for the application's lifetime: QCoreApplication only holds a pointer.
    static QTranslator *qt = nullptr;
    if (qt) {
        QCoreApplication::removeTranslator(qt);
        delete qt;
    }
    qt = new QTranslator;
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return QCoreApplication::installTranslator(qt);
    delete qt;
    qt = nullptr;
    return false;
}

int run_programmator(int argc, char **argv, DialogSeam *dialogs)
{
    if (answered_at_once(argc, argv))
        return 0;
    SingleInstanceGuard guard;
    const SingleInstanceGuard::Result held = guard.try_acquire();
    // Refusing to run for a folder nobody can write would keep the program from starting at
    // all; the technician is told and the program runs unguarded.
    if (held == SingleInstanceGuard::Unusable)
        write_diagnostic(QStringLiteral("Не удалось создать файл блокировки %1: проверка "
                                        "второй копии программы отключена\n")
                             .arg(guard.path()));
    if (held == SingleInstanceGuard::HeldByAnother) {
        if (dialogs) {
            dialogs->message_box(nullptr, single_instance_caption(), single_instance_message());
        } else {
            QApplication app(argc, argv);
            default_dialogs().message_box(nullptr, single_instance_caption(),
                                          single_instance_message());
        }
        return 0;
    }

    const QList<QByteArray> traces = trace_names(argc, argv);
    QApplication app(argc, argv);
    install_qt_translations(QLocale::system());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/icon.png")));
    if (dialogs)
        set_default_dialogs(dialogs);

    tzset();

    // Checked before anything shows: a refused station file ends without a window.
    STATION_CONFIG station{};
    if (read_station_conf_from_file(&station, ".") == StationLoadResult::ExitSilently)
        return station_file_refused();

    auto splash = std::make_unique<STARTUP_PROJECT>();
    startup_project = splash.get();
    set_startup_splash_closer([] {
        if (startup_project)
            startup_project->Close();
    });
    splash->Close();
    splash->Show(QStringLiteral("Запуск программы: Ждите ..."));

    for (const QByteArray &name : traces) {
        const QString trace = QFile::decodeName(name);
        QString why;
        if (trace.isEmpty())
            write_diagnostic(QStringLiteral("Не указан файл трассировки: --trace ФАЙЛ\n"));
        // Decoded, a name not valid in the system's encoding would name another file.
        else if (QFile::encodeName(trace) != name)
            write_diagnostic(QStringLiteral("Имя файла трассировки %1 не в кодировке имен файлов "
                                            "системы (UTF-8); трассировка не ведется\n")
                                 .arg(trace));
        else if (!com_start_trace(trace, &why))
            write_diagnostic(
                QStringLiteral("Не удалось открыть файл трассировки %1: %2\n").arg(trace, why));
    }

    auto window = std::make_unique<PROGRAMMATOR_K40>(nullptr, &station);
    window->setGeometry(10, 25, 760, 465);
    window->show();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);

    const int result = QApplication::exec();
    window.reset();
    QString trace_error;
    if (!com_stop_trace(&trace_error))
        write_diagnostic(
            QStringLiteral("Трассировка записана не полностью: %1\n").arg(trace_error));
    set_startup_splash_closer(nullptr);
    startup_project = nullptr;
    splash.reset();
    set_default_dialogs(nullptr);
    return result;
}
