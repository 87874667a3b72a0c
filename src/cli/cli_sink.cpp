#include "cli_sink.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// A terminal that can take the progress line's cursor codes: not one that says it is dumb
// (an editor's shell buffer, a serial console), and not a file or a pipe.
bool live_terminal(std::FILE *err)
{
    const char *term = std::getenv("TERM");
    return ::isatty(::fileno(err)) == 1 && term && *term && std::strcmp(term, "dumb") != 0;
}

// The texts of a radio that did not answer or whose image did not come through.
bool line_failure(const QString &text)
{
    return text == QStringLiteral("Ответ не получен. Проверьте установки COM-порта в файле")
           || text == QStringLiteral("Не удалось войти в связь")
           || text == QStringLiteral("Считаны неверные данные");
}

}  // namespace

CliSink::CliSink(std::FILE *err) : err_(err), terminal_(live_terminal(err)) {}

CliSink::~CliSink() { end_progress(); }

void CliSink::end_progress()
{
    if (!progress_shown_)
        return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    progress_shown_ = false;
}

void CliSink::line(const QString &text)
{
    end_progress();
    std::fputs(text.toUtf8().constData(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

QString CliSink::port_words(const QString &text) const
{
    // The window takes its port from torvel.txt; a run given --port does not.
    static const QString file_advice = QStringLiteral(
        "укажите один из них в Com_Port_Name файла torvel.txt");
    if (!port_given_ || !text.contains(file_advice))
        return text;
    return QString(text).replace(file_advice,
                                 QStringLiteral("укажите один из них другим параметром --port"));
}

QString CliSink::own_words(const QString &text)
{
    const bool after_line_failure = line_failed_;
    if (!text.trimmed().isEmpty())
        line_failed_ = line_failure(text);
    if (text == QStringLiteral("Ответ не получен. Проверьте установки COM-порта в файле"))
        return port_given_ ? QStringLiteral("Ответ не получен. Проверьте подключение и питание "
                                            "радиостанции и порт, заданный --port.")
                           : QStringLiteral("Ответ не получен. Проверьте подключение и питание "
                                            "радиостанции и порт в файле torvel.txt (или "
                                            "укажите --port).");
    if (text
        == QStringLiteral("Error: Проверка параметров в форме редактирования при "
                          "программировании"))
        // After a failed read the file was never checked against the radio.
        return after_line_failure
                   ? QStringLiteral("Ошибка: образ радиостанции не считан, ничего не записано")
                   : QStringLiteral("Ошибка: конфигурация файла не подходит для этой "
                                    "радиостанции");
    if (text == QStringLiteral("Ошибка: Поля редактирования не заполнены."))
        return QStringLiteral("Ошибка: в конфигурации файла есть пустые поля.");
    if (text.startsWith(QStringLiteral("Error: ")))
        return QStringLiteral("Ошибка: ") + text.mid(7);
    return port_words(text);
}

// The window blanks its strip before an error; a terminal needs no blank lines.
void CliSink::show_text(const QString &text)
{
    const QString said = own_words(text);
    if (!said.isEmpty())
        line(said);
}

void CliSink::show_note(const QString &text) { line(port_words(text)); }

void CliSink::show_progress(ProgressStep step, int n, int total)
{
    place_.follow(step, n);
    if (!terminal_)
        return;
    const QString text = progress_text(step, n, total, place_);
    std::fputs("\r\033[K", err_);
    std::fputs(text.toUtf8().constData(), err_);
    std::fflush(err_);
    progress_shown_ = true;
}
