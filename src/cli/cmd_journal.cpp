#include "commands.h"

#include <QFileInfo>

#include <map>

#include "cli_sink.h"
#include "journal.h"
#include "k40.h"
#include "run_context.h"

int cmd_journal(RunContext &run)
{
    const QString path = QStringLiteral("./") + QLatin1String(JOURNAL_FILE_NAME);
    QList<JournalEntry> entries;
    QString why;
    if (!QFileInfo::exists(path)) {
        run.sink.line(
            QStringLiteral("Журнал %1 пока пуст: записей в радиостанции не было.").arg(path));
        return K40_OK;
    }
    if (!journal_read(path, entries, &why)) {
        run.error(QStringLiteral("не удалось прочитать журнал %1: %2").arg(path, why));
        return K40_DATA;
    }
    // A run's lines share its tag; a run without its closing line was cut short.
    QStringList order;
    std::map<QString, std::pair<JournalEntry, JournalEntry>> runs;
    for (const JournalEntry &e : entries) {
        if (!runs.count(e.run))
            order << e.run;
        auto &r = runs[e.run];
        (e.event == QString::fromUtf8(JOURNAL_END) ? r.second : r.first) = e;
    }
    QString s;
    for (int i = order.size() - 1; i >= 0; --i) {
        const auto &[start, end] = runs[order[i]];
        const JournalEntry &any = start.time.isValid() ? start : end;
        s += QStringLiteral("%1  %2  порт %3  файл %4\n")
                 .arg(any.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), any.program,
                      any.port, any.file);
        s += QStringLiteral("    резервная копия %1; образ до %2, цель %3, после %4\n")
                 .arg(any.backup, any.before, any.intended,
                      end.read_back.isEmpty() ? QStringLiteral("-") : end.read_back);
        s += QStringLiteral("    результат: %1\n")
                 .arg(end.time.isValid()
                          ? end.result
                          : QStringLiteral("не завершен (прерван сбоем или отключением питания)"));
    }
    run.print(s);
    return K40_OK;
}
