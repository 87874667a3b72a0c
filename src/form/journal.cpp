/*
 * Keeps an append-only, semicolon-separated journal of runs that write to a radio, and reads it
 * back. journal_line flattens an entry into fields, removes line breaks, prefixes user-chosen
 * names that a spreadsheet would take as formulas, and quotes where needed; journal_parse_line
 * undoes this through split and unnamed. journal_append takes an exclusive lock, writes the header
 * into an empty file, closes a cut last line and syncs the new line. journal_read, journal_runs
 * and journal_unfinished_run group lines by run tag to find a run without its end line, which
 * journal_close_run closes and unfinished_run_text describes.
 */
#include "journal.h"

#include "crc16.h"
#include "image_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// These are the texts written in the event column; journal_runs compares them after decoding from
// UTF-8.
const char *const JOURNAL_START = "начало";
const char *const JOURNAL_END = "конец";
const char *const JOURNAL_BACKUP = "копия";
const char *const JOURNAL_ROUND = "запись";

namespace {

constexpr QChar SEPARATOR = QLatin1Char(';');
const QString NOT_A_FILE = QStringLiteral("не обычный файл, а устройство, канал или папка");
const char *const TIME_FORMAT = "yyyy-MM-dd HH:mm:ss";

QStringList header()
{
    // Twelve columns. journal_parse_line accepts lines with this count or one fewer.
    return {QStringLiteral("время"),
            QStringLiteral("запуск"),
            QStringLiteral("программа"),
            QStringLiteral("событие"),
            QStringLiteral("порт"),
            QStringLiteral("файл"),
            QStringLiteral("резервная копия"),
            QStringLiteral("образ до"),
            QStringLiteral("образ цели"),
            QStringLiteral("образ после"),
            QStringLiteral("результат"),
            QStringLiteral("состояние")};
}

QString quoted(QString field)
{
    // A field is quoted only when it holds the separator, a quote, a CR or an LF. Inner quotes are
    // doubled, so a;"b becomes "a;""b".
    if (!field.contains(SEPARATOR) && !field.contains(QLatin1Char('"'))
        && !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// A spreadsheet reads a field starting with one of these as a formula; a name the user
// chose gets an apostrophe before it, which spreadsheets hide and journal_parse_line drops.
bool looks_like_formula(const QString &field)
{
    // The apostrophe is itself in the list, so a name starting with one gets a second one and
    // unnamed removes exactly one: 'x is written ''x and read back as 'x.
    static const QString starts = QStringLiteral("=+-@'\t\r");
    return !field.isEmpty() && starts.contains(field.front());
}

QString named(const QString &field)
{
    return looks_like_formula(field) ? QLatin1Char('\'') + field : field;
}

QString unnamed(const QString &field)
{
    return field.startsWith(QLatin1Char('\'')) ? field.mid(1) : field;
}

QString joined(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << quoted(f);
    return out.join(SEPARATOR);
}

bool split(const QString &line, QStringList &fields)
{
    fields.clear();
    QString field;
    bool in_quotes = false;
    // A quote toggles quoting wherever it appears in a field, and inside quotes a doubled quote
    // yields one literal quote. Example: a;"b;c";d splits into a, b;c and d.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (in_quotes) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                in_quotes = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            in_quotes = true;
        } else if (c == SEPARATOR) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is added after the loop, so an empty line gives one empty field and "a;"
    // gives two. The result is false when the line ends inside quotes.
    fields << field;
    return !in_quotes;
}

}  // namespace

QString journal_run_id(const QDateTime &when)
{
    // The process id separates two runs started within the same second on one machine.
    return when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
           + QString::number(QCoreApplication::applicationPid());
}

QString image_checksum(const RS_EEPROM_IMAGE &image)
{
    // "0x" keeps a spreadsheet from reading 7E44 as a number or dropping the zero of 0123.
    return QStringLiteral("0x")
           + QString::number(crc16_arc(0, image.bytes, RS_IMAGE_SIZE), 16)
                 .rightJustified(4, QLatin1Char('0'))
                 .toUpper();
}

QString journal_line(const JournalEntry &e)
{
    // One line per record, whatever a file name holds.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    // Only port, file and backup pass through named, because those hold names the user chose.
    QStringList fields{e.time.toString(QLatin1String(TIME_FORMAT)),
                       e.run,
                       e.program,
                       e.event,
                       named(e.port),
                       named(e.file),
                       named(e.backup),
                       e.before,
                       e.intended,
                       e.read_back,
                       e.result,
                       e.state};
    // Breaks are replaced with spaces in every field before joined quotes them.
    for (QString &f : fields)
        f.replace(breaks, QStringLiteral(" "));
    return joined(fields);
}

bool journal_parse_line(const QString &line, JournalEntry &e)
{
    QStringList f;
    // Journals written before the state column have one field less.
    if (!split(line, f) || (f.size() != header().size() && f.size() != header().size() - 1))
        return false;
    // The header line fails here, because its first field is not a time in TIME_FORMAT; that is
    // how journal_read skips it.
    e.time = QDateTime::fromString(f[0], QLatin1String(TIME_FORMAT));
    if (!e.time.isValid())
        return false;
    e.run = f[1];
    e.program = f[2];
    e.event = f[3];
    e.port = unnamed(f[4]);
    e.file = unnamed(f[5]);
    e.backup = unnamed(f[6]);
    e.before = f[7];
    e.intended = f[8];
    e.read_back = f[9];
    e.result = f[10];
    // value(11) gives an empty state for a line with eleven fields.
    e.state = f.value(11);
    return true;
}

bool journal_append(const QString &dir, const JournalEntry &entry, QString *error)
{
    const QString path = QDir(dir).filePath(QLatin1String(JOURNAL_FILE_NAME));
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND: two programs appending at once never interleave inside a line. O_NONBLOCK:
    // a FIFO standing in its place is refused below, not waited on.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK,
                          0644);
    if (fd < 0) {
        if (error)
            *error = system_error_text(errno);
        return false;
    }
    struct stat st {};
    // fstat checks the object that was actually opened, so a name swapped between a check and the
    // open cannot slip through.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = NOT_A_FILE;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lock makes the header, the repair of a cut line and the line one step, so two
    // programs starting a new journal at once write one header.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The size is taken under the lock, so an append another program just finished is seen. On
    // failure size is -1, and then neither a header nor a repair is written and nothing is
    // truncated.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    QByteArray bytes;
    if (size == 0) {
        // An empty file first gets a UTF-8 byte order mark and the header, ended with CRLF like
        // every line.
        bytes = "\xEF\xBB\xBF" + joined(header()).toUtf8() + "\r\n";
    } else if (size > 0) {
        // A line cut short by a full disk or a crash is closed, so the next one stands alone;
        // one cut between its CR and LF gets the LF only, or its last field would keep the CR.
        char last = '\n';
        // pread leaves the file offset alone, and O_APPEND writes at the end anyway. A file ending
        // in "ok\r" gets only "\n" before the new line.
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
            bytes = last == '\r' ? "\n" : "\r\n";
    }
    bytes += journal_line(entry).toUtf8() + "\r\n";
    bool ok = write_and_sync(fd, bytes, error);
    // What did get written is taken back, so a failed append leaves no half line behind.
    if (!ok && size >= 0 && ::ftruncate(fd, size) == 0)
        ::fsync(fd);
    // The folder is synced only when this append created the journal's content, that is, when the
    // header was written.
    if (ok && size == 0)
        ok = sync_folder_of(path, error);
    // Closing the descriptor also releases the flock.
    if (::close(fd) != 0 && ok) {
        if (error)
            *error = system_error_text(errno);
        ok = false;
    }
    return ok;
}

bool journal_read(const QString &path, QList<JournalEntry> &entries, QString *error)
{
    entries.clear();
    // A FIFO would block the reader for ever, a device never end.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        if (error)
            *error = NOT_A_FILE;
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Splitting on LF and chopping a trailing CR reads both CRLF and LF lines. The empty piece
    // after the final newline is skipped.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        JournalEntry e;
        // The header and a line cut by a power loss are skipped.
        if (!line.isEmpty() && journal_parse_line(line, e))
            entries << e;
    }
    return true;
}

QString journal_state_text(const uint8_t *state)
{
    const auto hex = [](uint8_t v) {
        return QStringLiteral("0x")
               + QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    };
    // Bytes 3, 4 and 5 of the reply are used: NK in decimal, the other two in hex. Bytes 0x00, 3
    // and 0x20 give "G=0x00 NK=3 Sost=0x20".
    return QStringLiteral("G=%1 NK=%2 Sost=%3").arg(hex(state[3])).arg(state[4]).arg(hex(state[5]));
}

bool journal_parse_state(const QString &text, RadioState &state)
{
    static const QRegularExpression form(
        QStringLiteral("^G=0x[0-9A-Fa-f]{2} NK=(\\d{1,3}) Sost=0x([0-9A-Fa-f]{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int nk = m.captured(1).toInt();
    if (nk > 255)
        return false;
    const int sost = m.captured(2).toInt(nullptr, 16);
    state.nk = static_cast<uint8_t>(nk);
    // Bit 0x20 sets transmitting and bit 0x10 sets calling, so Sost=0x30 sets both.
    state.transmitting = sost & 0x20;
    state.calling = sost & 0x10;
    return true;
}

QList<JournalRun> journal_runs(const QList<JournalEntry> &entries)
{
    QList<JournalRun> runs;
    QHash<QString, qsizetype> index;
    // Runs keep the order of their first line, even when lines of different runs interleave. A
    // later non-empty value replaces an earlier one, but an empty value never clears it.
    for (const JournalEntry &e : entries) {
        auto at = index.find(e.run);
        if (at == index.end()) {
            at = index.insert(e.run, runs.size());
            JournalRun r;
            r.first = e;
            runs << r;
        }
        JournalRun &r = runs[*at];
        r.last = e;
        const auto take = [](QString &into, const QString &value) {
            if (!value.isEmpty())
                into = value;
        };
        take(r.backup, e.backup);
        take(r.before, e.before);
        take(r.intended, e.intended);
        take(r.state, e.state);
        if (e.event == QString::fromUtf8(JOURNAL_ROUND))
            ++r.rounds;
        // Once an end line is seen the run stays finished, even if more of its lines follow.
        if (e.event == QString::fromUtf8(JOURNAL_END)) {
            r.finished = true;
            r.end = e;
        }
    }
    return runs;
}

bool journal_unfinished_run(const QString &dir, const QString &port, JournalRun &run)
{
    const QString path = QDir(dir).filePath(QLatin1String(JOURNAL_FILE_NAME));
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    QList<JournalEntry> entries;
    // A journal that cannot be read counts the same as one with no unfinished run.
    if (!journal_read(path, entries, nullptr))
        return false;
    const QList<JournalRun> runs = journal_runs(entries);
    // Only the latest run on the port, matched by its first line's port, decides the result. If
    // that run finished, the answer is false even when an earlier run on the port never ended.
    for (auto r = runs.crbegin(); r != runs.crend(); ++r) {
        if (r->first.port != port)
            continue;
        if (r->finished)
            return false;
        run = *r;
        return true;
    }
    return false;
}

bool journal_close_run(const QString &dir, const JournalRun &run, const QString &program,
                       const QString &result, QString *error)
{
    // Copying the last line carries over the run tag, port, file and checksums. backup comes from
    // the run, because the last line may have left it empty.
    JournalEntry end = run.last;
    end.time = QDateTime::currentDateTime();
    end.program = program;
    end.event = QString::fromUtf8(JOURNAL_END);
    end.backup = run.backup;
    end.state.clear();
    end.result = result;
    return journal_append(dir, end, error);
}

QString unfinished_run_text(const JournalRun &run)
{
    QStringList left;
    RadioState state;
    // An empty or malformed state adds no warnings about transmission or calling.
    if (journal_parse_state(run.state, state)) {
        if (state.transmitting)
            left << QStringLiteral("радиостанция может быть снята с передачи");
        if (state.calling)
            left << QStringLiteral("тональный вызов может быть отменен");
    }
    // Write rounds mean a partial write. Without rounds, a backup line alone means writing may
    // have begun. The backup's name is added whenever there is one.
    if (run.rounds > 0)
        left << QStringLiteral("память могла быть записана частично");
    else if (!run.backup.isEmpty())
        left << QStringLiteral("запись в память могла начаться");
    if (!run.backup.isEmpty())
        left << QStringLiteral("резервная копия %1").arg(run.backup);
    QString text = QStringLiteral("Запуск %1 (%2, файл %3) на этом порту не завершен")
                       .arg(run.first.time.toString(QLatin1String(TIME_FORMAT)), run.first.program,
                            run.first.file);
    if (!left.isEmpty())
        text += QStringLiteral(": ") + left.join(QStringLiteral("; "));
    return text + QLatin1Char('.');
}
