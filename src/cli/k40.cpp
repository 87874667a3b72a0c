#include "k40.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "args.h"
#include "cli_sink.h"
#include "commands.h"
#include "run_context.h"
#include "trace.h"

namespace {

// A result that did not reach its reader (a full disk, a closed pipe) fails the command.
int finish_output(std::FILE *out, CliSink &sink, int status)
{
    if (std::fflush(out) == 0 && !std::ferror(out))
        return status;
    const int e = errno;
    sink.line(QStringLiteral("k40: не удалось записать результат в стандартный вывод: %1")
                  .arg(system_error_text(e)));
    return K40_DATA;
}

void put(std::FILE *out, const QString &text) { std::fputs(text.toUtf8().constData(), out); }

// Standard output by one of its names: opened as a file, the name would reach standard
// error, where the program's own file descriptor 1 points.
bool names_standard_output(const QString &path)
{
    static const QStringList names{QStringLiteral("/dev/stdout"), QStringLiteral("/dev/fd/1"),
                                   QStringLiteral("/proc/self/fd/1"),
                                   QStringLiteral("/proc/%1/fd/1").arg(::getpid())};
    return names.contains(QDir::cleanPath(path));
}

// The working folder's name, when the system's file name encoding cannot carry it: files
// are saved by their full names, which would come back as another folder's.
QString folder_not_in_encoding()
{
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer))
        return QString();
    const QByteArray raw(buffer);
    return QFile::encodeName(QFile::decodeName(raw)) == raw ? QString() : QFile::decodeName(raw);
}

// A command that saves files of its own: an output, a trace, backups and the journal.
bool saves_files(const Command &command, const Args &args)
{
    static const QStringList writing{QStringLiteral("program"), QStringLiteral("restore"),
                                     QStringLiteral("recover"), QStringLiteral("series")};
    const auto named = [&](const char *option) {
        return args.has(option) && args.value(option) != QLatin1String("-");
    };
    return (writing.contains(QLatin1String(command.name)) && !args.has("--dry-run"))
           || named("-o") || named("--trace") || named("--sheets");
}

}  // namespace

int run_k40(int argc, char **argv)
{
    // A closed pipe is a write error to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Results go to the real standard output; everything the layers below print for the
    // window's console joins the messages on standard error, so `--json` stays clean.
    std::fflush(stdout);
    const int result_fd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::FILE *out = ::fdopen(result_fd, "w");
    if (!out)
        out = stderr;

    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    CliSink sink(stderr);
    // A name that is not valid in the system's encoding would come back as another name:
    // a file other than the one meant could be read or replaced.
    for (int i = 1; i < argc && i <= arguments.size(); ++i) {
        if (QFile::encodeName(arguments[i - 1]) != QByteArray(argv[i])) {
            sink.line(QStringLiteral("k40: аргумент %1 (%2) не в кодировке имен файлов системы "
                                     "(UTF-8); переименуйте файл")
                          .arg(i)
                          .arg(arguments[i - 1]));
            return K40_USAGE;
        }
    }

    if (arguments.isEmpty()) {
        QStringList names;
        for (const Command &c : commands())
            names << QLatin1String(c.name);
        sink.line(QStringLiteral("Использование: k40 КОМАНДА [ПАРАМЕТРЫ]\nКоманды: %1\n"
                                 "Справка: k40 --help")
                      .arg(names.join(QStringLiteral(", "))));
        return K40_USAGE;
    }
    if (arguments[0] == QLatin1String("--version") || arguments[0] == QLatin1String("-V")) {
        if (arguments.size() > 1) {
            sink.line(QStringLiteral("k40: %1 не принимает аргументов").arg(arguments[0]));
            return K40_USAGE;
        }
        put(out, QStringLiteral("k40 " K40_VERSION "\n"));
        return finish_output(out, sink, K40_OK);
    }
    if (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h")
        || arguments[0] == QLatin1String("help")) {
        const Command *c = arguments.size() > 1 ? find_command(arguments[1]) : nullptr;
        if (arguments.size() > 1 && !c) {
            const Command *meant = nearest_command(arguments[1]);
            sink.line(QStringLiteral("k40: неизвестная команда %1%2; список команд: k40 --help")
                          .arg(arguments[1],
                               meant ? QStringLiteral(" (может быть, %1?)")
                                           .arg(QLatin1String(meant->name))
                                     : QString()));
            return K40_USAGE;
        }
        put(out, c ? command_help(*c) : general_help());
        return finish_output(out, sink, K40_OK);
    }
    const Command *command = find_command(arguments[0]);
    if (!command) {
        if (arguments[0].startsWith(QLatin1Char('-'))) {
            // The options a command takes come after it.
            const QString option = arguments[0].section(QLatin1Char('='), 0, 0);
            bool known = false;
            for (const Command &c : commands())
                known = known || c.options.contains(option);
            sink.line(known ? QStringLiteral("k40: параметр %1 ставится после команды: "
                                             "k40 КОМАНДА %1 ...; список команд: k40 --help")
                                  .arg(option)
                            : QStringLiteral("k40: неизвестный параметр %1; список команд: "
                                             "k40 --help")
                                  .arg(arguments[0]));
            return K40_USAGE;
        }
        const Command *meant = nearest_command(arguments[0]);
        const QString guess =
            meant ? QStringLiteral(" (может быть, %1?)").arg(QLatin1String(meant->name))
                  : QString();
        sink.line(QStringLiteral("k40: неизвестная команда %1%2; список команд: k40 --help")
                      .arg(arguments[0], guess));
        return K40_USAGE;
    }
    Args args;
    QString why;
    if (!parse(arguments.mid(1), *command, args, why)) {
        sink.line(QStringLiteral("k40 %1: %2; справка: k40 %1 --help")
                      .arg(QLatin1String(command->name), why));
        return K40_USAGE;
    }
    if (names_standard_output(args.value("-o")))
        args.values[QStringLiteral("-o")] = QStringLiteral("-");
    if (args.has("--help")) {
        put(out, command_help(*command));
        return finish_output(out, sink, K40_OK);
    }
    if (const QString folder = folder_not_in_encoding();
        !folder.isEmpty() && saves_files(*command, args)) {
        sink.line(QStringLiteral("k40: имя рабочей папки %1 не в кодировке имен файлов системы "
                                 "(UTF-8), файлы в ней не сохранить; переименуйте папку или "
                                 "запустите k40 в другой")
                      .arg(folder));
        return K40_DATA;
    }
    if (args.has("--trace")) {
        QString trace_error;
        if (!com_start_trace(args.value("--trace"), &trace_error)) {
            sink.line(QStringLiteral("k40: не удалось открыть файл трассировки %1: %2")
                          .arg(args.value("--trace"), trace_error));
            return K40_DATA;
        }
        if (args.value("--trace") == QLatin1String("-"))
            sink.share_with_trace();
    }
    int status;
    {
        RunContext run(args, out, sink);
        status = command->uses_station ? run.load_station() : K40_OK;
        if (status == K40_OK)
            status = command->run(run);
    }
    QString trace_error;
    if (!com_stop_trace(&trace_error)) {
        sink.line(QStringLiteral("k40: трассировка %1 записана не полностью: %2")
                      .arg(args.value("--trace"), trace_error));
        if (status == K40_OK || status == K40_DIFFERENT)
            status = K40_DATA;
    }
    return finish_output(out, sink, status);
}
