/*
 * Parses one command's arguments against that command's own option list, and builds the help texts
 * from the command table and a fixed table of option descriptions. parse fills Args with the
 * positional words and a map from option name to value, where flags get an empty value, and then
 * checks the argument count, -o, --baud and --port. command_help and general_help wrap their text
 * with wrapped, which keeps each option's name column intact. line_speed and line_speeds_text read
 * the same LINE_SPEEDS list, so the --baud check and its error message always name the same
 * speeds.
 */
#include "args.h"

#include <QFile>

#include <algorithm>

#include "commands.h"
#include "station_config.h"

namespace {

// Options that never take a value: parse stores them with an empty value and refuses a form like
// "--json=x". A flag is still accepted only when the command lists it among its own options.
const QStringList FLAGS = {QStringLiteral("--json"), QStringLiteral("--dry-run"),
                           QStringLiteral("--force"), QStringLiteral("--help"),
                           QStringLiteral("--csv")};

// Printed only at the end of general_help; each command's help ends by pointing there instead.
const char *const EXIT_HELP =
    "Коды завершения:\n"
    "  0  успешно; verify: радиостанция содержит файл; diff: различий нет\n"
    "  1  verify: радиостанция не содержит файл; diff: есть различия;\n"
    "     restore: не все адреса удалось восстановить\n"
    "  2  ошибка в командной строке\n"
    "  3  неверные или недоступные данные: файл образа, файл станции, файл настроек\n"
    "     порта, выходной файл или стандартный вывод, резервная копия, данные\n"
    "     радиостанции, файл для другого диапазона\n"
    "  4  сбой порта, линии или радиостанции; программирование не удалось\n";

// The way from a dispatcher's spreadsheet to a fleet, for the commands it runs through.
const char *const SESSION_HELP =
    "Пример: от электронной таблицы к парку радиостанций\n"
    "  k40 read -o first.eep\n"
    "  k40 show first.eep --csv > plan.csv   # правка в электронной таблице, CSV\n"
    "  k40 program plan.csv --dry-run        # что было бы записано\n"
    "  k40 series plan.csv --count 10        # 10 радиостанций одна за другой\n";

// The column that wrapped never goes past, except with a single word longer than the line.
constexpr int HELP_WIDTH = 78;
constexpr int OPTION_COLUMN = 18;  // where an option's description starts

// `text` in lines of at most HELP_WIDTH columns, broken between words (never at a no-break
// space, which keeps a lone "-" with its word); its first `indent`
// characters stay as they are, and the lines after the first start with that many blanks.
QString wrapped(const QString &text, int indent = 0)
{
    // The first `indent` characters start the first line untouched. Example: option_help passes
    // 18, so "  --json          " stays as it is, the first word follows it with no blank, and
    // every later line starts with 18 blanks.
    QString out, line = text.left(indent);
    bool first = true;
    // Runs of blanks after the kept prefix collapse to one, so aligned columns survive only inside
    // that prefix.
    for (const QString &word : text.mid(indent).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first word is always placed on the first line, even when it alone passes HELP_WIDTH.
        if (!first && line.size() + 1 + word.size() > HELP_WIDTH) {
            out += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' ')) + word;
        } else {
            line += (first ? QString() : QStringLiteral(" ")) + word;
        }
        first = false;
    }
    return out + line;
}

QString option_help(const QString &option)
{
    // The first 18 characters of each text are the option and its padding, which wrapped keeps as
    // the column. An option missing from this table gives an empty string, and the caller then
    // prints an empty line for it.
    static const std::map<QString, QString> help = {
        {QStringLiteral("--station"),
         QStringLiteral("  --station ФАЙЛ  файл станции вместо ./torvel.configuration.K40; "
                        "-\u00A0читает его со стандартного ввода")},
        {QStringLiteral("--port"),
         QStringLiteral("  --port ИМЯ      порт вместо Com_Port_Name из ./torvel.txt")},
        {QStringLiteral("--baud"),
         QStringLiteral("  --baud N        скорость вместо Com_Port_BaudRate из ./torvel.txt")},
        {QStringLiteral("--trace"),
         QStringLiteral("  --trace ФАЙЛ    дописывать в ФАЙЛ каждый кадр обмена и события линии; "
                        "-\u00A0пишет их в стандартный поток ошибок")},
        {QStringLiteral("--json"), QStringLiteral("  --json          вывод в формате JSON")},
        {QStringLiteral("--dry-run"),
         QStringLiteral("  --dry-run       только показать, что было бы записано")},
        {QStringLiteral("--force"),
         QStringLiteral("  --force         записать и файл, который иначе отвергается")},
        {QStringLiteral("-o"), QStringLiteral("  -o ФАЙЛ         выходной файл; - стандартный вывод")},
        {QStringLiteral("--csv"),
         QStringLiteral("  --csv           вывод таблицей CSV для электронной таблицы")},
        {QStringLiteral("--separator"),
         QStringLiteral("  --separator С   разделитель CSV: ; (по умолчанию) или ,")},
        {QStringLiteral("--base"),
         QStringLiteral("  --base ФАЙЛ     базовый образ, на который ложится план")},
        {QStringLiteral("--count"),
         QStringLiteral("  --count N       закончить после N радиостанций")},
        {QStringLiteral("--sheets"),
         QStringLiteral("  --sheets ПАПКА  отчет о настройках каждой радиостанции в ПАПКУ")},
    };
    const auto it = help.find(option);
    return it == help.end() ? QString() : wrapped(it->second, OPTION_COLUMN);
}

// Shared by line_speed and line_speeds_text, so the check and its message cannot disagree.
const int LINE_SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace

QString command_help(const Command &c)
{
    QString summary = QString::fromUtf8(c.summary);
    // The summary's first letter is raised here and a period is added below, so the table stores
    // it as a lower-case phrase with no period.
    summary[0] = summary[0].toUpper();
    const QString usage = QStringLiteral("Использование: k40 %1 ").arg(QLatin1String(c.name));
    // A command without arguments ends its usage line with its name.
    QString s = wrapped((usage + QString::fromUtf8(c.synopsis)).trimmed(), int(usage.size()))
                + QStringLiteral("\n\n") + wrapped(summary + QLatin1Char('.')) + QLatin1Char('\n');
    if (!c.options.isEmpty()) {
        s += QStringLiteral("\nПараметры:\n");
        for (const QString &o : c.options)
            s += option_help(o) + QLatin1Char('\n');
    }
    s += QStringLiteral("  -h, --help      эта справка\n");
    // Only these four commands get the spreadsheet session example.
    for (const char *way : {"show", "encode", "program", "series"})
        if (QLatin1String(c.name) == QLatin1String(way))
            s += QLatin1Char('\n') + QString::fromUtf8(SESSION_HELP);
    s += QStringLiteral("\nКоды завершения: k40 --help.\n");
    return s;
}

QString general_help()
{
    QString s = QStringLiteral("Использование: k40 КОМАНДА [ПАРАМЕТРЫ]\n\n")
                + wrapped(QStringLiteral(
                    "Программатор радиостанции Торвел-K40 для командной строки. Файлы станции "
                    "(torvel.configuration.K40, torvel.txt) берутся из текущей папки, как у "
                    "окна программы. Сообщения идут в стандартный поток ошибок, результаты - в "
                    "стандартный вывод."))
                + QStringLiteral("\n\nКоманды:\n");
    // trimmed drops the padding a command without a synopsis would leave, and with it the two
    // leading blanks, which prepend puts back. Example: "ports" with an empty synopsis becomes "
    // ports".
    for (const Command &c : commands())
        s += QStringLiteral("  %1 %2")
                 .arg(QString::fromLatin1(c.name).leftJustified(8), QString::fromUtf8(c.synopsis))
                 .trimmed()
                 .prepend(QStringLiteral("  "))
             + QLatin1Char('\n');
    s += QStringLiteral("\nПараметры команд, работающих с радиостанцией:\n");
    // The general help lists only these four options, which the radio commands share.
    for (const char *o : {"--station", "--port", "--baud", "--trace"})
        s += option_help(QString::fromLatin1(o)) + QLatin1Char('\n');
    s += QLatin1Char('\n') + QString::fromUtf8(SESSION_HELP)
         + QStringLiteral("\nk40 КОМАНДА --help (или k40 help КОМАНДА) - справка по команде,\n"
                          "k40 --version (-V) - версия. Параметр со значением пишется и как\n"
                          "--port=ИМЯ.\n\n")
         + QString::fromUtf8(EXIT_HELP);
    return s;
}

bool line_speed(int baud)
{
    return std::find(std::begin(LINE_SPEEDS), std::end(LINE_SPEEDS), baud) != std::end(LINE_SPEEDS);
}

QString line_speeds_text()
{
    QStringList list;
    for (const int b : LINE_SPEEDS)
        list << QString::number(b);
    return list.join(QStringLiteral(", "));
}

// False with `error` set on a wrong command line. Our own rather than QCommandLineParser:
// each command takes its own options, and every refusal must be Russian, name the command's
// help and end with status 2, where that parser's errors are English and its help and
// version options exit on their own.
bool parse(const QStringList &argv, const Command &c, Args &args, QString &error)
{
    // Set before any check, so it is filled even when parsing fails.
    args.command = &c;
    bool options_end = false;
    for (int i = 0; i < argv.size(); ++i) {
        QString a = argv[i];
        // A lone "-" is an ordinary argument, standing for standard input or output. After "--",
        // every word is positional, including "--help".
        if (options_end || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            args.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            options_end = true;
            continue;
        }
        QString value;
        bool inline_value = false;
        const int eq = a.indexOf(QLatin1Char('='));
        // Only long options are split at '='. A word such as "-o=x" is looked up whole and refused
        // as unknown.
        if (a.startsWith(QLatin1String("--")) && eq > 0) {
            value = a.mid(eq + 1);
            a = a.left(eq);
            inline_value = true;
        }
        // Help is accepted for every command, ahead of the option check, and -h is stored under
        // "--help".
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            args.values[QStringLiteral("--help")] = QString();
            continue;
        }
        if (!c.options.contains(a)) {
            error = QStringLiteral("неизвестный параметр %1").arg(a);
            return false;
        }
        if (FLAGS.contains(a)) {
            if (inline_value) {
                error = QStringLiteral("параметр %1 не принимает значения").arg(a);
                return false;
            }
            args.values[a] = QString();
            continue;
        }
        // The next argument is taken as the value whatever it looks like, so "-o -" names standard
        // output and "--port --json" takes "--json" as the port.
        if (!inline_value) {
            if (i + 1 >= argv.size()) {
                error = QStringLiteral("параметру %1 нужно значение").arg(a);
                return false;
            }
            value = argv[++i];
        }
        // When an option is repeated, its last value wins.
        args.values[a] = value;
    }
    // Help skips the remaining checks, so "diff --help" with no files still succeeds.
    if (args.has("--help"))
        return true;
    if (args.positional.size() < c.min_args || args.positional.size() > c.max_args) {
        error = QStringLiteral("неверное число аргументов");
        return false;
    }
    // -o is required by every command that lists it, and the check also catches "-o=" given with
    // an empty value.
    if (c.options.contains(QStringLiteral("-o")) && args.value("-o").isEmpty()) {
        error = QStringLiteral("не указан выходной файл (-o ФАЙЛ)");
        return false;
    }
    if (args.has("--baud")) {
        bool ok = false;
        const int baud = args.value("--baud").toInt(&ok);
        // Both a number the toInt call cannot read, such as "9600x", and an unlisted one, such as
        // 9601, are refused here.
        if (!ok || !line_speed(baud)) {
            error = QStringLiteral("неверная скорость %1; допустимы %2")
                        .arg(args.value("--baud"), line_speeds_text());
            return false;
        }
    }
    // The length counted is the byte length of the name in the file-name encoding, not the number
    // of characters. It must be smaller than the station configuration's Com_Port_Name field.
    if (args.has("--port")
        && (args.value("--port").isEmpty()
            || QFile::encodeName(args.value("--port")).size()
                   >= int(sizeof(STATION_CONFIG::Com_Port_Name)))) {
        error =
            QStringLiteral("имя порта пустое или длиннее %1 символов").arg(STATION_PORT_NAME_MAX);
        return false;
    }
    return true;
}
