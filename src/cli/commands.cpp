/*
 * Holds the one table of commands that help, parsing and dispatch all read, and finds a command by
 * its exact name or by the nearest near miss for error hints. The table is built once, on first
 * use. nearest_command scores the lowercased input against every name with typing_distance, an
 * edit distance in which a swap of neighbouring letters counts as one edit. It keeps the closest
 * name within two edits that is also nearer than the length of the input.
 */
#include "commands.h"

#include <algorithm>
#include <vector>

namespace {

// These are option sets shared by table rows. Commands that only read the station files take
// --station, while those that talk to a radio also take the port, speed and trace options.
const QStringList STATION_OPTIONS = {QStringLiteral("--station")};
const QStringList RADIO_OPTIONS = {QStringLiteral("--station"), QStringLiteral("--port"),
                                   QStringLiteral("--baud"), QStringLiteral("--trace")};

}  // namespace

// The table is a function-local static, so it is built on the first call and the reference stays
// valid for the rest of the program. The pointers returned by find_command and nearest_command
// point into it.
const std::vector<Command> &commands()
{
    // Each row holds, in order: name, synopsis, summary, accepted options, the minimum and maximum
    // number of positional arguments, whether station files are loaded first, and the function to
    // run. For example, ports takes no positional argument and no station, while diff takes
    // exactly two.
    static const std::vector<Command> list = {
        {"ports",
         "[--json]",
         "последовательные порты: устройство, постоянное имя, адаптер (USB vendor:product, "
         "микросхема), таймер задержки, доступ; адаптеры без порта",
         {QStringLiteral("--json")},
         0,
         0,
         false,
         cmd_ports},
        {"read", "-o ФАЙЛ", "считать радиостанцию, как окно программы, и сохранить образ",
         RADIO_OPTIONS + QStringList{QStringLiteral("-o")}, 0, 0, true, cmd_read},
        {"program", "ФАЙЛ [--dry-run] [--json]",
         "запрограммировать радиостанцию конфигурацией файла, как окно программы: только "
         "отличающиеся байты, с проверкой чтением; перед записью сохраняется резервная "
         "копия. ФАЙЛ - образ .eep или план (.json, .csv), который ложится на образ самой "
         "радиостанции; - читает стандартный ввод. --dry-run считывает радиостанцию и "
         "показывает, что было бы записано",
         RADIO_OPTIONS + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--json")}, 1, 1,
         true, cmd_program},
        {"restore", "ФАЙЛ [--dry-run] [--force] [--json]",
         "восстановить радиостанцию из резервной копии байт в байт: записать каждый "
         "программируемый адрес, отличающийся от файла, прямо из байтов файла, тем же "
         "порядком, что и программирование; перед записью сохраняется резервная копия. "
         "Файл, который не декодируется или заводские байты которого отличаются от "
         "радиостанции (копия другой радиостанции), записывается только с --force. "
         "--dry-run считывает радиостанцию и показывает, что было бы записано",
         RADIO_OPTIONS
             + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--force"),
                           QStringLiteral("--json")},
         1, 1, true, cmd_restore},
        {"verify", "ФАЙЛ [--json]",
         "считать радиостанцию и сказать, совпадает ли каждый байт с файлом (кроме номера "
         "рабочего канала, адрес 60); различия объясняются по полям, байты, которые "
         "запись изменить не может, названы. План (.json, .csv) сравнивается так, как "
         "он лег бы на образ радиостанции",
         RADIO_OPTIONS + QStringList{QStringLiteral("--json")}, 1, 1, true, cmd_verify},
        {"recover", "",
         "вернуть радиостанции состояние, записанное в журнал запуском, который не "
         "завершился (сбой, kill, отключение питания): рабочий канал, передачу и тональный "
         "вызов; затем предложить восстановление из резервной копии этого запуска",
         RADIO_OPTIONS, 0, 0, true, cmd_recover},
        {"journal",
         "[--json]",
         "журнал записей в радиостанции (journal.csv), новые сверху; незавершенные запуски "
         "названы с состоянием радиостанции до записи",
         {QStringLiteral("--json")},
         0,
         0,
         false,
         cmd_journal},
        {"series", "ФАЙЛ [--count N] [--sheets ПАПКА] [--json]",
         "запрограммировать конфигурацию файла в радиостанцию за радиостанцией: ждать "
         "подключения, считать, сохранить резервную копию, записать отличия с проверкой, "
         "дописать журнал; затем ждать отключения и следующую радиостанцию. План (.json, "
         ".csv) ложится на образ каждой радиостанции, ее заводские байты остаются ее "
         "собственными. Ctrl-C заканчивает серию",
         RADIO_OPTIONS
             + QStringList{QStringLiteral("--count"), QStringLiteral("--sheets"),
                           QStringLiteral("--json")},
         1, 1, true, cmd_series},
        {"show", "ФАЙЛ [--json | --csv [--separator ,]] [--base ФАЙЛ.eep]",
         "показать конфигурацию файла: каналы, тоны, громкость, "
         "микрофон, рабочий канал, запрет частот, диапазон. --csv пишет таблицу каналов "
         "для электронной таблицы (UTF-8 с BOM, разделитель ; и десятичная запятая; --separator , "
         "- запятая и точка), которую принимают program, verify, diff, series и encode. "
         "План показывается поверх образа --base",
         STATION_OPTIONS
             + QStringList{QStringLiteral("--json"), QStringLiteral("--csv"),
                           QStringLiteral("--separator"), QStringLiteral("--base")},
         1, 1, true, cmd_show},
        {"diff", "A B [--json] [--base ФАЙЛ.eep]",
         "различия двух конфигураций по полям, затем прочие отличающиеся адреса; A или B "
         "может быть словом radio (считать радиостанцию). План ложится на образ другой "
         "стороны или на --base",
         RADIO_OPTIONS + QStringList{QStringLiteral("--json"), QStringLiteral("--base")}, 2, 2,
         true, cmd_diff},
        {"report", "ФАЙЛ -o ОТЧЕТ.html",
         "отчет о настройках из файла, байт в байт как отчет окна программы",
         STATION_OPTIONS + QStringList{QStringLiteral("-o")}, 1, 1, true, cmd_report},
        {"encode", "ПЛАН [--base ФАЙЛ.eep] -o ФАЙЛ.eep",
         "наложить план (.json в виде show --json или .csv в виде show --csv) на базовый "
         "образ и сохранить образ: каждое значение проверяется, как в окне программы, все "
         "ошибки перечисляются, ничего не меняется молча. Без --base базовый образ "
         "считывается из радиостанции; - вместо ПЛАНА читает стандартный ввод, -o - пишет "
         "образ в стандартный вывод",
         RADIO_OPTIONS + QStringList{QStringLiteral("--base"), QStringLiteral("-o")}, 1, 1, true,
         cmd_encode},
    };
    return list;
}

const Command *find_command(const QString &name)
{
    // This is an exact, case-sensitive match, tried in table order.
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

namespace {

// Edits between two words, a swap of neighbours counting as one (the usual typing slip).
int typing_distance(const QString &a, const QString &b)
{
    const int n = int(a.size()), m = int(b.size());
    // d[i][j] is the distance between the first i characters of a and the first j of b, so the
    // table has n+1 rows and m+1 columns.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    // Turning a prefix into or out of the empty string costs one edit per character.
    for (int i = 0; i <= n; ++i)
        d[size_t(i)][0] = i;
    for (int j = 0; j <= m; ++j)
        d[0][size_t(j)] = j;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            // A substitution is free when the two characters already match.
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cell takes the cheapest of a deletion, an insertion, or a substitution.
            int best = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                                 d[size_t(i - 1)][size_t(j - 1)] + cost});
            // When the last two characters are crossed, one swap replaces two substitutions. For
            // "raed" against "read", d[3][3] becomes d[1][1]+1 = 1 instead of 2, so the whole
            // distance is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = best;
        }
    }
    // The bottom-right cell is the distance between the two complete words.
    return d[size_t(n)][size_t(m)];
}

}  // namespace

const Command *nearest_command(const QString &name)
{
    const Command *best = nullptr;
    // Since the comparison below is strict, a tie keeps the earlier entry in the table.
    int best_distance = 3;  // more than two slips is another word
    for (const Command &c : commands()) {
        // Only the typed name is lowercased; the table names are compared as they stand.
        const int distance = typing_distance(name.toLower(), QLatin1String(c.name));
        // The distance must also be below the typed length, so a very short word is not replaced
        // wholesale. For example, "rd" is 2 edits from "read", which is not below 2, so nothing is
        // suggested.
        if (distance < best_distance && distance < int(name.size())) {
            best = &c;
            best_distance = distance;
        }
    }
    return best;
}
