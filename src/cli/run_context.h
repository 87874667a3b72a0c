#pragma once
// What every command runs with: its arguments, the station, the port, where results and
// messages go, and the loading steps the commands share.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "args.h"
#include "model_context.h"
#include "radio_operations.h"
#include "rs_conf.h"
#include "station_config.h"

class CliSink;
class TextForm;
struct Plan;

class RunContext {
public:
    RunContext(const Args &args, std::FILE *out, CliSink &sink);
    ~RunContext();
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    const Args &args;
    CliSink &sink;
    STATION_CONFIG station{};
    ModelContext ctx;
    int port = -1;  // the open port, closed at the end

    // A file name as messages show it: standard input named as such.
    static QString shown_name(const QString &path);
    // A message to standard error, after "k40: ".
    void error(const QString &text);
    // Results, to standard output.
    void print(const QString &text);
    void print_json(const QJsonObject &object);
    void print_bytes(const QByteArray &bytes);
    // Results go to a person at a terminal, not to a file or a pipe.
    bool printing_to_terminal() const;
    // Message lines under a heading, indented.
    void indented_lines(const QStringList &lines);

    // The station files, with the port and speed the command line gives instead.
    int load_station();
    // Before the line is first used: says why the port settings cannot be used.
    int start_link();
    // "-" reads standard input (once; later calls get the same bytes).
    int load_image_file(const QString &path, RS_EEPROM_IMAGE &image);
    int read_input(const QString &path, QByteArray &bytes);
    // A plan (JSON or CSV) by its name or, for "-" and other names, its content.
    bool is_plan(const QString &path);
    // Reads the plan. With `refuse_now` a plan with reading errors is refused at once, before
    // a radio is woken; without, plan_over lists them with the value errors.
    int load_plan(const QString &path, Plan &plan, bool refuse_now = true);
    // The plan over `base`, loaded into `form` as the window loads a file.
    int plan_over(const QString &path, const Plan &plan, const RS_EEPROM_IMAGE &base,
                  TextForm &form);
    // Every error of a refused plan, on standard error and, for --json, as its result.
    void refuse_plan(const QString &path, const QStringList &errors);
    // An image, or a plan over the image `--base` names.
    int load_config(const QString &path, TextForm &form);
    // The file loaded as the window loads it; a refusal names the values it cannot take.
    int load_file_form(const QString &path, TextForm &form);
    int read_radio_form(TextForm &form, uint8_t *state = nullptr);
    // The radio's bytes as they arrive, also an image the station's tables cannot decode
    // (`undecodable` set); `state` receives the state reply when given.
    int read_radio_image(RS_EEPROM_IMAGE &image, bool &undecodable, uint8_t *state = nullptr);
    // Bytes to the file `path`, or to standard output for "-"; `failure` words a refusal
    // with %1 the path and %2 the reason.
    int write_output(const QString &path, const QByteArray &bytes, const QString &failure);
    // Refuses, as write_output would, an output that is one of the files a run relies on
    // (station file, port settings, journal, the port, a backup) or lies in no folder;
    // commands that read a radio first check before reading it.
    int check_output(const QString &path, const QString &failure);
    QString output_refusal(const QString &path) const;
    // A file, or the word radio for the radio.
    int load_side(const QString &which, TextForm &form);
    ProgramForm program_form(const TextForm &form) const;
    // The command line that puts the radio back from a backup.
    QString restore_command(const QString &backup) const;
    // The command line that puts back the state an unfinished run left.
    QString recover_command() const;
    // A run that would change the radio refuses while one on this port never ended: it would
    // record the state that run left as the radio's own. `what` is the refusal's lead.
    QString refusal_for_unfinished_run(const QString &what) const;
    // That refusal, when a run on this port never ended; empty otherwise.
    QString unfinished_run_refusal(const QString &what) const;

private:
    std::FILE *out_;
    bool service_started_ = false;
    QByteArray stdin_;
    bool stdin_read_ = false;
    QString missing_port_file_;  // set when the radio commands have no port to use
    QString bad_port_file_;      // why the port settings file cannot be used
    // "k40 <command>" with the station and port options this run was given.
    QStringList station_words(const char *command) const;
    // A run on this port that did not end is named before the line is used.
    void warn_of_unfinished_run();
};
