#pragma once
// A command's own arguments, and the help generated from the command table.

#include <QString>
#include <QStringList>

#include <map>

struct Command;

struct Args {
    const Command *command = nullptr;
    QStringList positional;
    std::map<QString, QString> values;
    bool has(const char *flag) const { return values.count(QString::fromLatin1(flag)) != 0; }
    QString value(const char *option) const
    {
        const auto it = values.find(QString::fromLatin1(option));
        return it == values.end() ? QString() : it->second;
    }
};

// False with `error` set on a wrong command line.
bool parse(const QStringList &argv, const Command &c, Args &args, QString &error);

QString command_help(const Command &c);
QString general_help();

// The speeds a serial line takes, for --baud and the port settings file alike.
bool line_speed(int baud);
QString line_speeds_text();
