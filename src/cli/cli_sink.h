#pragma once
// Where the command-line programmer's texts go: every message of the sequences and every
// note to standard error, in order; on a terminal also one progress line that the next
// message replaces.

#include "messages.h"

#include <cstdio>

class CliSink final : public MessageSink {
public:
    explicit CliSink(std::FILE *err);
    ~CliSink() override;

    void show_text(const QString &text) override;
    void show_note(const QString &text) override;
    void show_progress(ProgressStep step, int n, int total) override;
    bool is_window() const override { return false; }

    // The trace writes to the same stream from its own thread: its lines would cut a
    // progress line apart, so there is none.
    void share_with_trace() { terminal_ = false; }
    // The port came from the command line, not from torvel.txt: advice names --port.
    void set_port_given(bool given) { port_given_ = given; }

    // A line of the program's own (results, errors), after any progress line.
    void line(const QString &text);
    void end_progress();

private:
    std::FILE *err_;
    bool terminal_;
    bool progress_shown_ = false;
    ProgressPlace place_;
    bool port_given_ = false;
    bool line_failed_ = false;  // the last text said the radio's image did not come through
    // The window's texts in the command line's words.
    QString own_words(const QString &text);
    // Advice to edit torvel.txt, as --port's advice when the port came from the command line.
    QString port_words(const QString &text) const;
};
