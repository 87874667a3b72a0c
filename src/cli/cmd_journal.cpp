/*
 * Lists the write runs recorded in the journal file in the current folder, as JSON or as text. The
 * entries are read, grouped into runs by journal_runs, and shown in reverse of the order that
 * function gives. A missing journal is an empty list with status K40_OK. A journal that cannot be
 * read gives K40_DATA.
 */
#include "commands.h"

#include <QFileInfo>
#include <QJsonArray>

#include "cli_sink.h"
#include "journal.h"
#include "k40.h"
#include "run_context.h"

namespace {

const char *const TIME_SHOWN = "yyyy-MM-dd HH:mm:ss";

QJsonObject run_json(const JournalRun &r)
{
    RadioState state;
    QJsonObject o{{QStringLiteral("run"), r.first.run},
                  {QStringLiteral("time"), r.first.time.toString(QLatin1String(TIME_SHOWN))},
                  {QStringLiteral("program"), r.first.program},
                  {QStringLiteral("port"), r.first.port},
                  {QStringLiteral("file"), r.first.file},
                  {QStringLiteral("backup"), r.backup},
                  {QStringLiteral("before"), r.before},
                  {QStringLiteral("intended"), r.intended},
                  {QStringLiteral("read_back"), r.end.read_back},
                  {QStringLiteral("write_rounds"), r.rounds},
                  {QStringLiteral("finished"), r.finished},
                  {QStringLiteral("result"), r.finished ? r.end.result : QString()}};
    // state_before is added only when the recorded state parses. Otherwise the key is absent.
    if (journal_parse_state(r.state, state))
        o.insert(QStringLiteral("state_before"),
                 QJsonObject{{QStringLiteral("working_channel"), state.nk},
                             {QStringLiteral("transmitting"), state.transmitting},
                             {QStringLiteral("tone_call"), state.calling}});
    return o;
}

}  // namespace

int cmd_journal(RunContext &run)
{
    const QString path = QStringLiteral("./") + QLatin1String(JOURNAL_FILE_NAME);
    QList<JournalEntry> entries;
    QString why;
    const bool json = run.args.has("--json");
    // A missing file is not an error: JSON callers get an empty "runs" array and a person gets a
    // note.
    if (!QFileInfo::exists(path)) {
        if (json)
            run.print_json({{QStringLiteral("runs"), QJsonArray()}});
        else
            run.sink.line(
                QStringLiteral("Журнал %1 пока пуст: записей в радиостанции не было.").arg(path));
        return K40_OK;
    }
    if (!journal_read(path, entries, &why)) {
        run.error(QStringLiteral("не удалось прочитать журнал %1: %2").arg(path, why));
        return K40_DATA;
    }
    const QList<JournalRun> runs = journal_runs(entries);
    if (json) {
        QJsonArray out;
        // The runs are walked backwards, reversing the order journal_runs returns. The text output
        // below does the same.
        for (auto r = runs.crbegin(); r != runs.crend(); ++r)
            out.append(run_json(*r));
        run.print_json({{QStringLiteral("runs"), out}});
        return K40_OK;
    }
    QString s;
    for (auto r = runs.crbegin(); r != runs.crend(); ++r) {
        s += QStringLiteral("%1  %2  порт %3  файл %4\n")
                 .arg(r->first.time.toString(QLatin1String(TIME_SHOWN)), r->first.program,
                      r->first.port, r->first.file);
        // A run cut short before its backup or its images has none to name.
        const auto or_none = [](const QString &v) {
            return v.isEmpty() ? QStringLiteral("-") : v;
        };
        s += QStringLiteral("    резервная копия %1; образ до %2, цель %3, после %4\n")
                 .arg(r->backup.isEmpty() ? QStringLiteral("не сохранена") : r->backup,
                      or_none(r->before), or_none(r->intended), or_none(r->end.read_back));
        // The state line appears only for runs that recorded a state before writing.
        if (!r->state.isEmpty())
            s += QStringLiteral("    состояние до записи: %1; кругов записи: %2\n")
                     .arg(r->state)
                     .arg(r->rounds);
        // An unfinished run shows why it may be unfinished and names the recovery command in place
        // of a result.
        s += QStringLiteral("    результат: %1\n")
                 .arg(r->finished
                          ? r->end.result
                          : QStringLiteral("не завершен (прерван сбоем или отключением питания; "
                                           "k40 recover вернет состояние)"));
    }
    run.print(s);
    return K40_OK;
}
