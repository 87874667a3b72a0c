#pragma once
// k40's commands: what each is called, takes and says about itself, and the function that
// runs it. The help, the parser and the dispatcher all read this one table.

#include <QString>
#include <QStringList>

#include <vector>

class RunContext;

struct Command {
    const char *name;
    const char *synopsis;  // after "k40 <name>"
    const char *summary;
    QStringList options;  // the options it takes (all take a value except the flags)
    int min_args, max_args;
    bool uses_station;  // loads the station files before it runs
    int (*run)(RunContext &);
};

const std::vector<Command> &commands();
const Command *find_command(const QString &name);
// The command a mistyped name most likely meant (a letter or two off, or two swapped), or
// null when none is that close.
const Command *nearest_command(const QString &name);

int cmd_ports(RunContext &run);
int cmd_read(RunContext &run);
int cmd_program(RunContext &run);
int cmd_restore(RunContext &run);
int cmd_verify(RunContext &run);
int cmd_journal(RunContext &run);
int cmd_recover(RunContext &run);
int cmd_series(RunContext &run);
int cmd_show(RunContext &run);
int cmd_diff(RunContext &run);
int cmd_report(RunContext &run);
int cmd_encode(RunContext &run);
