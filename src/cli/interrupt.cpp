#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <unistd.h>

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> only_waiting{false};
// A closed terminal or a lost ssh session must not cut a run either.
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
struct sigaction previous[std::size(SIGNALS)] = {};
// Two buffers, so the handler always reads a whole text while the run sets the next one.
char parting[2][1024] = {};
std::atomic<int> parting_current{0};

void write_stderr(const char *text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void on_signal(int sig)
{
    // The interrupted code may be about to read errno.
    const int saved_errno = errno;
    if (stop_requested.exchange(true)) {
        write_stderr("\nk40: прервано повторно, выход немедленно\n");
        write_stderr(parting[parting_current.load()]);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        errno = saved_errno;
        return;
    }
    if (only_waiting.load())
        write_stderr("\nk40: прерывание: ожидание закончено\n");
    else
        write_stderr("\nk40: прерывание: текущий пакет будет дописан, дальше ничего не "
                     "записывается (повторное прерывание - выход немедленно)\n");
    errno = saved_errno;
}

}  // namespace

RadioRunInterrupts::RadioRunInterrupts()
{
    stop_requested.store(false);
    only_waiting.store(false);
    set_parting_words("");
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    // A blocked write of the run's output goes on after the handler instead of failing.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &sa, &previous[i]);
}

RadioRunInterrupts::~RadioRunInterrupts()
{
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &previous[i], nullptr);
}

void RadioRunInterrupts::set_waiting(bool waiting) const { only_waiting.store(waiting); }

void RadioRunInterrupts::set_parting_words(const char *text) const
{
    const int next = 1 - parting_current.load();
    std::strncpy(parting[next], text, sizeof parting[next] - 1);
    parting[next][sizeof parting[next] - 1] = '\0';
    parting_current.store(next);
}

const std::atomic<bool> &RadioRunInterrupts::requested() const { return stop_requested; }
