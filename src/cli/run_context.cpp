/*
 * Carries the state that one run shares across commands: the parsed arguments, the station tables,
 * the message sink, the open port and a standard input that is read once. Commands go through it
 * to load the station files (load_station, before any command that uses them) and read inputs.
 * They also use it to tell plans from images, lay plans over base images, and read the radio once
 * start_link has checked the port settings and started the serial service. Outputs are written
 * only after output_refusal has approved the path. The destructor closes the port and stops the
 * service that this context started.
 */
#include "run_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_sink.h"
#include "commands.h"
#include "com_port.h"
#include "conf_view.h"
#include "editor_numbers.h"
#include "image_codec.h"
#include "image_file.h"
#include "journal.h"
#include "k40.h"
#include "model_context.h"
#include "plan.h"
#include "station_loader.h"
#include "text_form.h"
#include "validation.h"

RunContext::RunContext(const Args &args_in, std::FILE *out, CliSink &sink_in)
    : args(args_in), sink(sink_in), out_(out)
{
    // ctx is wired to this object's own station and sink, so forms built from run.ctx use the
    // tables that load_station fills and report through the same sink.
    ctx.station = &station;
    ctx.reporter = Reporter(&sink);
}

RunContext::~RunContext()
{
    // Only what this run opened is released: a port number of zero or more, and a service that
    // start_link started.
    if (port >= 0)
        com_close(port);
    if (service_started_)
        com_service_stop();
}

QString RunContext::shown_name(const QString &path)
{
    return path == QLatin1String("-") ? QStringLiteral("- (стандартный ввод)") : path;
}

void RunContext::error(const QString &text) { sink.line(QStringLiteral("k40: ") + text); }

void RunContext::print(const QString &text)
{
    sink.end_progress();  // standard output is often the same terminal
    std::fputs(text.toUtf8().constData(), out_);
    std::fflush(out_);
}

void RunContext::print_json(const QJsonObject &object)
{
    // The JSON goes through print, so a pending progress line is ended first, just as for text.
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void RunContext::print_bytes(const QByteArray &bytes)
{
    sink.end_progress();
    // The bytes, such as an image or a CSV file with its BOM, are written as they are, with no
    // conversion from a QString.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
    std::fflush(out_);
}

void RunContext::indented_lines(const QStringList &lines)
{
    for (const QString &l : lines)
        sink.line(QStringLiteral("  ") + l);
}

int RunContext::load_station()
{
    // Without --station, the station file is looked for in the working folder; the port settings
    // file is always looked for there.
    const QString conf_path = args.has("--station")
                                  ? args.value("--station")
                                  : QStringLiteral("./") + QLatin1String(STATION_CONF_FILE_NAME);
    const QString port_path = QStringLiteral("./") + QLatin1String(STATION_PORT_FILE_NAME);
    // A FIFO or a device would be read as an empty file, or block.
    for (const auto &[path, what] : {std::pair{conf_path, "файл станции"},
                                     std::pair{port_path, "файл настроек порта"}}) {
        const QFileInfo info(path);
        // A missing file passes this check and is reported later as Missing. "-" means standard
        // input, not a path.
        if (path != QLatin1String("-") && info.exists() && !info.isFile()) {
            error(QStringLiteral("%1 %2 - не обычный файл").arg(QString::fromUtf8(what), path));
            return K40_DATA;
        }
    }
    const std::string port_file = QFile::encodeName(port_path).toStdString();
    StationFileCheck check = StationFileCheck::Missing;
    if (conf_path == QLatin1String("-")) {
        // Standard input can be read once: one input of a run may be "-".
        QStringList others;
        for (const QString &p : args.positional)
            if (p == QLatin1String("-"))
                others << QStringLiteral("аргумент -");
        if (args.has("--base") && args.value("--base") == QLatin1String("-"))
            others << QStringLiteral("--base -");
        if (!others.isEmpty()) {
            error(QStringLiteral("--station - читает файл станции со стандартного ввода, и %1 "
                                 "тоже: стандартный ввод читается один раз, укажите вместо "
                                 "одного из них файл")
                      .arg(others.join(QStringLiteral(" и "))));
            return K40_USAGE;
        }
        QByteArray text;
        if (const int status = read_input(conf_path, text); status != K40_OK)
            return status;
        // The station text comes from standard input, while the port settings are still read from
        // the file in the working folder.
        check = read_station_text(&station, text.toStdString(), port_file);
    } else {
        check = read_station_files(&station, QFile::encodeName(conf_path).toStdString(), port_file);
    }
    // Messages name "-" as standard input, so a refusal does not show a bare dash.
    const QString shown = conf_path == QLatin1String("-") ? QStringLiteral("- (стандартный ввод)")
                                                          : conf_path;
    switch (check) {
    case StationFileCheck::Loaded: break;
    case StationFileCheck::Missing:
        error(QStringLiteral("файл станции %1 не найден или пуст").arg(shown));
        return K40_DATA;
    case StationFileCheck::Unsealed:
        error(QStringLiteral("файл станции %1 не прошел проверку контрольной суммы: тексты "
                             "DIAPAZON_FREQ и TUN изменены или файл не запечатан "
                             "(k40_station_seal)")
                  .arg(shown));
        return K40_DATA;
    case StationFileCheck::Unusable:
        error(QStringLiteral("файл станции %1 не содержит диапазонов или точек настройки "
                             "(TUN) в допустимом числе")
                  .arg(shown));
        return K40_DATA;
    }
    // Loaded with an empty band table, every image would read as of an unknown band.
    if (station.band_rows_refused > 0) {
        error(station_band_rows_text(shown, station.band_rows_refused));
        return K40_DATA;
    }
    sink.set_port_given(args.has("--port"));
    if (args.has("--port")) {
        // The buffer is cleared first, so a shorter --port name leaves no tail of the name read
        // from the file.
        std::memset(station.Com_Port_Name, 0, sizeof station.Com_Port_Name);
        const QByteArray name = QFile::encodeName(args.value("--port"));
        std::memcpy(station.Com_Port_Name, name.constData(), size_t(name.size()));
    }
    // --baud replaces the file's speed, and the speed check further down only looks at a speed
    // that came from the file.
    if (args.has("--baud"))
        station.Com_Port_BaudRate = args.value("--baud").toInt();
    // Without a port settings file the window writes one at 9600 bit/s naming COM1, which
    // no Linux machine has: the speed is taken, the port has to be named.
    if (!QFileInfo::exists(port_path)) {
        if (!args.has("--baud"))
            station.Com_Port_BaudRate = 9600;
        if (!args.has("--port"))
            missing_port_file_ = port_path;
    } else if (!args.has("--port") && station.Com_Port_Name[0] == 0) {
        bad_port_file_ = QStringLiteral("файл настроек порта %1 не задает порт: нужна строка "
                                        "[Com_Port_Name]= [ИМЯ] (не длиннее %2 символов)")
                             .arg(port_path)
                             .arg(STATION_PORT_NAME_MAX);
    } else if (!args.has("--baud") && !line_speed(station.Com_Port_BaudRate)) {
        bad_port_file_ = QStringLiteral("файл настроек порта %1 задает неверную скорость "
                                        "Com_Port_BaudRate; допустимы %2")
                             .arg(port_path, line_speeds_text());
    }
    return K40_OK;
}

// Called before each radio read. It surfaces the port-file problems that load_station deferred,
// and starts the serial service once per run. At that first start it also warns of any unfinished
// run in the journal.
int RunContext::start_link()
{
    if (!missing_port_file_.isEmpty()) {
        error(QStringLiteral("нет файла настроек порта %1: укажите порт (--port ИМЯ)")
                  .arg(missing_port_file_));
        return K40_DATA;
    }
    if (!bad_port_file_.isEmpty()) {
        error(bad_port_file_);
        return K40_DATA;
    }
    if (!service_started_) {
        com_service_start();
        service_started_ = true;
        warn_of_unfinished_run();
    }
    return K40_OK;
}

int RunContext::read_input(const QString &path, QByteArray &bytes)
{
    if (path == QLatin1String("-")) {
        // Standard input is read whole on the first request and kept, so every later reader of "-"
        // in the same run gets the same bytes.
        if (!stdin_read_) {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) {
                error(QStringLiteral("стандартный ввод не читается"));
                return K40_DATA;
            }
            stdin_ = in.readAll();
            stdin_read_ = true;
        }
        bytes = stdin_;
        return K40_OK;
    }
    // A FIFO would block and a device never ends: only a plain file is read.
    const QFileInfo info(path);
    // A folder passes this check on purpose; the open below fails and reports it as EISDIR.
    if (info.exists() && !info.isDir() && !info.isFile()) {
        error(QStringLiteral("%1 - не обычный файл, а устройство или канал").arg(path));
        return K40_DATA;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // QFile gives no errno, so the reason is inferred from the file info: missing, a folder,
        // and otherwise a permission error.
        const int e = !info.exists() ? ENOENT : info.isDir() ? EISDIR : EACCES;
        error(QStringLiteral("не удалось открыть %1: %2").arg(path, system_error_text(e)));
        return K40_DATA;
    }
    bytes = f.readAll();
    return K40_OK;
}

bool RunContext::is_plan(const QString &path)
{
    // The name decides first, then the .eep extension or the word radio, then the content.
    if (plan_name(path))
        return true;
    if (path.endsWith(QLatin1String(".eep"), Qt::CaseInsensitive) || path == QLatin1String("radio"))
        return false;
    // Anything else by its content, unless it is no plain file: the image reader says why.
    if (path != QLatin1String("-") && !QFileInfo(path).isFile())
        return false;
    QByteArray bytes;
    if (path == QLatin1String("-")) {
        // Reading "-" here caches the whole of standard input, so the loader that follows still
        // gets it.
        if (read_input(path, bytes) != K40_OK)
            return false;
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // At most RS_IMAGE_SIZE + 1 bytes of a file are read for the content check.
        bytes = f.read(RS_IMAGE_SIZE + 1);
    }
    return plan_content(bytes);
}

int RunContext::load_plan(const QString &path, Plan &plan, bool refuse_now)
{
    QByteArray bytes;
    if (const int status = read_input(path, bytes); status != K40_OK)
        return status;
    plan = read_plan(bytes, path);
    // With refuse_now set to false, a plan with errors still returns K40_OK. The caller must then
    // rely on a later step, as load_config does through plan_over, whose apply_plan lists the
    // errors.
    if (plan.ok() || !refuse_now)
        return K40_OK;
    // The radio is not read for a plan that cannot stand, so its values are checked here too.
    refuse_plan(path, plan_errors_before_base(station, plan));
    return K40_DATA;
}

void RunContext::refuse_plan(const QString &path, const QStringList &errors)
{
    error(QStringLiteral("план %1 не принят, ошибок: %2").arg(shown_name(path)).arg(errors.size()));
    indented_lines(errors);
    // A script asking for JSON gets the errors there too, not an empty output; a series says
    // so in its radio's own line.
    const bool series = args.command && QLatin1String(args.command->name) == QLatin1String("series");
    if (args.has("--json") && !series)
        print_json({{QStringLiteral("ok"), false},
                    {QStringLiteral("plan"), path},
                    {QStringLiteral("plan_errors"), QJsonArray::fromStringList(errors)}});
}

int RunContext::plan_over(const QString &path, const Plan &plan, const RS_EEPROM_IMAGE &base,
                          TextForm &form)
{
    // The plan is applied over base into a fresh image. A form with an empty Reporter loads the
    // result, so decoding prints nothing.
    RS_EEPROM_IMAGE image{};
    QStringList errors;
    if (!apply_plan(station, plan, base, image, errors)) {
        refuse_plan(path, errors);
        return K40_DATA;
    }
    const ModelContext quiet{&station, Reporter()};
    TextForm loaded(quiet);
    if (!loaded.load_image(image)) {
        error(QStringLiteral("план %1 дает образ, который форма не принимает").arg(path));
        return K40_DATA;
    }
    // Only the decoded fields and the image are copied, and form keeps its own context, so later
    // messages still reach the sink.
    form.texts = loaded.texts;
    form.diapazon_code = loaded.diapazon_code;
    form.flag_zapret = loaded.flag_zapret;
    form.flag_conf_read = loaded.flag_conf_read;
    form.image = loaded.image;
    return K40_OK;
}

int RunContext::load_config(const QString &path, TextForm &form)
{
    // An image file loads straight into form. A plan alone is not a whole image, so it needs
    // --base, and its errors are reported together by plan_over.
    if (!is_plan(path))
        return load_file_form(path, form);
    Plan plan;
    if (const int status = load_plan(path, plan, false); status != K40_OK)
        return status;
    if (!args.has("--base")) {
        error(QStringLiteral("план %1 задает не образ целиком: укажите базовый образ "
                             "(--base ФАЙЛ.eep)")
                  .arg(path));
        return K40_USAGE;
    }
    RS_EEPROM_IMAGE base{};
    if (const int status = load_image_file(args.value("--base"), base); status != K40_OK)
        return status;
    return plan_over(path, plan, base, form);
}

void RunContext::warn_of_unfinished_run()
{
    // Skipped for recover, and quiet when the journal shows no unfinished run on this port.
    if (args.command && QLatin1String(args.command->name) == QLatin1String("recover"))
        return;  // it says so itself
    JournalRun left;
    if (!journal_unfinished_run(QStringLiteral("."), QString::fromLocal8Bit(station.Com_Port_Name),
                                left))
        return;
    error(QStringLiteral("внимание: %1 Вернуть радиостанции прежнее состояние: %2")
              .arg(unfinished_run_text(left), recover_command()));
}

int RunContext::load_image_file(const QString &path, RS_EEPROM_IMAGE &image)
{
    // An image from standard input must be exactly RS_IMAGE_SIZE bytes. A named file is checked by
    // read_image_file, whose reason is printed as it comes.
    if (path == QLatin1String("-")) {
        QByteArray bytes;
        if (const int status = read_input(path, bytes); status != K40_OK)
            return status;
        if (bytes.size() != RS_IMAGE_SIZE) {
            error(QStringLiteral("стандартный ввод: образ должен содержать %1 байта, а не %2")
                      .arg(RS_IMAGE_SIZE)
                      .arg(bytes.size()));
            return K40_DATA;
        }
        image = RS_EEPROM_IMAGE{};
        std::memcpy(image.bytes, bytes.constData(), RS_IMAGE_SIZE);
        return K40_OK;
    }
    QString why;
    if (read_image_file(path, image, &why))
        return K40_OK;
    error(why);
    return K40_DATA;
}

int RunContext::load_file_form(const QString &path, TextForm &form)
{
    RS_EEPROM_IMAGE image{};
    if (const int status = load_image_file(path, image); status != K40_OK)
        return status;
    // On refusal, the window's own error text goes to the sink first, then a line naming the
    // values that the station tables refuse, when any can be named.
    if (!form.load_image(image)) {
        sink.show_text(QStringLiteral("Ошибка чтения конфигурации из файла."));
        const QStringList refused = refused_value_lines(station, image);
        error(QStringLiteral("файл %1 не содержит допустимой конфигурации%2")
                  .arg(path, refused.isEmpty() ? QString()
                                               : QStringLiteral(": недопустимые значения: ")
                                                     + refused.join(QStringLiteral("; "))));
        return K40_DATA;
    }
    return K40_OK;
}

// Reads the radio into form.image and decodes it. Unlike read_radio_image, an image that does not
// decode is a data error here.
int RunContext::read_radio_form(TextForm &form, uint8_t *state)
{
    if (const int status = start_link(); status != K40_OK)
        return status;
    if (!fetch_radio_image(ctx, port, form.image, nullptr, state))
        return K40_RADIO;
    if (!form.take_radio_image(form.image)) {
        error(QStringLiteral("образ радиостанции не декодируется с таблицами станции"));
        return K40_DATA;
    }
    return K40_OK;
}

int RunContext::read_radio_image(RS_EEPROM_IMAGE &image, bool &undecodable, uint8_t *state)
{
    if (const int status = start_link(); status != K40_OK)
        return status;
    undecodable = false;
    // An image the tables cannot decode still counts as read: undecodable is set and K40_OK is
    // returned, leaving the caller to decide. Only a failed read without that flag gives
    // K40_RADIO.
    if (!fetch_radio_image(ctx, port, image, &undecodable, state) && !undecodable)
        return K40_RADIO;
    return K40_OK;
}

namespace {

// The same file (through any links), both existing.
bool same_file(const QString &a, const QString &b)
{
    // Device and inode are compared, so two paths through links count as one file. A path that
    // does not exist never matches.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
           && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

}  // namespace

QString RunContext::output_refusal(const QString &path) const
{
    // An empty result means the path may be written; otherwise it is the reason, used as %2 of the
    // caller's failure text. "-" is standard output and is not checked.
    if (path == QLatin1String("-"))
        return QString();
    // The files a run relies on: replaced by an image, the next run has no station, no port,
    // no record of crashed runs, or no way back.
    const std::pair<QString, const char *> own[] = {
        {args.has("--station") ? args.value("--station")
                               : QStringLiteral("./") + QLatin1String(STATION_CONF_FILE_NAME),
         "файл станции"},
        {QStringLiteral("./") + QLatin1String(STATION_PORT_FILE_NAME), "файл настроек порта"},
        {QStringLiteral("./") + QLatin1String(JOURNAL_FILE_NAME), "журнал записей"},
        {QString::fromLocal8Bit(station.Com_Port_Name), "порт радиостанции"},
    };
    // Entries that are empty or "-" are skipped, for example when there is no port name or when
    // the station file comes from standard input.
    for (const auto &[file, what] : own)
        if (!file.isEmpty() && file != QLatin1String("-") && same_file(path, file))
            return QStringLiteral("это %1, k40 не пишет поверх него").arg(QString::fromUtf8(what));
    const QFileInfo info(path);
    // The file's real folder is compared with the backup folder, so an existing backup is guarded
    // even when it is named through a link.
    if (info.exists()
        && same_file(QFileInfo(info.canonicalFilePath()).absolutePath(),
                     QStringLiteral("./") + BACKUP_FOLDER))
        return QStringLiteral("это резервная копия, k40 не пишет поверх нее");
    // Said before a radio is read for it, not after.
    if (!info.exists() && !info.dir().exists())
        return system_error_text(ENOENT) + QStringLiteral(" (папка %1)").arg(info.dir().path());
    return QString();
}

int RunContext::check_output(const QString &path, const QString &failure)
{
    // failure is a template that takes the path as %1 and the reason as %2.
    const QString why = output_refusal(path);
    if (why.isEmpty())
        return K40_OK;
    error(failure.arg(path, why));
    return K40_DATA;
}

int RunContext::write_output(const QString &path, const QByteArray &bytes, const QString &failure)
{
    // The path is checked before anything is written, so a refused path leaves every file
    // untouched.
    if (const int status = check_output(path, failure); status != K40_OK)
        return status;
    if (path == QLatin1String("-")) {
        print_bytes(bytes);
        return K40_OK;
    }
    QString why;
    if (write_file_atomically(path, bytes, &why))
        return K40_OK;
    error(failure.arg(path, why));
    return K40_DATA;
}

int RunContext::load_side(const QString &which, TextForm &form)
{
    // The word radio reads the radio; anything else is loaded as a file or a plan, exactly as show
    // loads it.
    return which == QLatin1String("radio") ? read_radio_form(form) : load_config(which, form);
}

// What the window hands to programming after loading the file: the same texts, read back.
ProgramForm RunContext::program_form(const TextForm &form) const { return form.program_form(); }

// This asks about the results stream, not about standard error, where the messages go.
bool RunContext::printing_to_terminal() const { return ::isatty(::fileno(out_)) == 1; }

namespace {

// The command line for a POSIX shell, each word quoted where the shell might read it.
QString shell_words(QStringList words)
{
    // Words made only of these characters need no quoting. Any other word is single-quoted, with
    // an inner quote written as '\''. For example, it's becomes 'it'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/+:=@%,-]+$"));
    for (QString &w : words)
        if (!plain.match(w).hasMatch())
            w = QLatin1Char('\'') + w.replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                + QLatin1Char('\'');
    return words.join(QLatin1Char(' '));
}

}  // namespace

QStringList RunContext::station_words(const char *command) const
{
    QStringList words{QStringLiteral("k40"), QString::fromLatin1(command)};
    // Only the station, port and speed options are repeated, so the suggested command reaches the
    // same radio with the same tables.
    for (const char *o : {"--station", "--port", "--baud"})
        if (args.has(o))
            words << QString::fromLatin1(o) << args.value(o);
    return words;
}

QString RunContext::restore_command(const QString &backup) const
{
    QStringList words = station_words("restore");
    // A backup k40 made of this radio may hold values the station's tables refuse, which
    // restore would otherwise stop at.
    RS_EEPROM_IMAGE image{};
    // If the backup cannot be read, --force is simply left out.
    if (read_image_file(backup, image, nullptr) && !refused_value_lines(station, image).isEmpty())
        words << QStringLiteral("--force");
    words << backup;
    return shell_words(words);
}

QString RunContext::recover_command() const { return shell_words(station_words("recover")); }

QString RunContext::unfinished_run_refusal(const QString &what) const
{
    JournalRun left;
    // Returns empty when the journal shows no unfinished run on this port; otherwise it returns
    // the refusal text.
    if (!journal_unfinished_run(QStringLiteral("."),
                                QString::fromLocal8Bit(station.Com_Port_Name), left))
        return QString();
    return refusal_for_unfinished_run(what);
}

QString RunContext::refusal_for_unfinished_run(const QString &what) const
{
    // what becomes the leading part of the message, followed by the recover command to run first.
    return QStringLiteral("%1: прежний запуск на этом порту не завершен, и радиостанция еще ждет "
                          "своего состояния. Сначала: %2")
        .arg(what, recover_command());
}
