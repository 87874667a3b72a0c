#pragma once
// A channel plan as text: the configuration, or part of it, as JSON in the shape `k40 show
// --json` writes or as a spreadsheet's CSV of the channel table. A plan is applied over a
// base image (the radio's own, or a file), so the base's factory bytes stay, and every value
// it names passes the checks the window's editors and programming apply. Nothing is
// adjusted: a value the radio would hold differently is refused with the nearest it holds.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "conf_view.h"
#include "rs_conf.h"
#include "station_config.h"

struct PlanEntry {
    QString key;       // field key as conf_fields names it, e.g. "channel_R.rx_khz"
    QString where;     // "строка 4" or a JSON path such as "channels[2].rx_khz"
    QString shown;     // the value as the plan writes it
    double value = 0;  // kHz, Hz, key, level, number, or 1/0 for the flag
};

struct Plan {
    std::vector<PlanEntry> entries;
    QStringList errors;  // reading errors, every one
    bool ok() const { return errors.isEmpty(); }
};

// By the name's suffix (.json, .csv) or else by the content.
Plan read_plan(const QByteArray &bytes, const QString &name = QString());
Plan read_plan_json(const QByteArray &bytes);
Plan read_plan_csv(const QByteArray &bytes);

// A file name or content that is a plan, not a 153-byte image.
bool plan_name(const QString &name);
bool plan_content(const QByteArray &bytes);

// The plan over `base` into `out` (a zero-filled buffer with the image in 0..152). False
// with every error listed when any value is refused or the base cannot take the plan.
bool apply_plan(const STATION_CONFIG &station, const Plan &plan, const RS_EEPROM_IMAGE &base,
                RS_EEPROM_IMAGE &out, QStringList &errors);

// Before any base is at hand (a radio not yet read): the reading errors and the refusals
// of the values the plan names, by the band it names or else the one its frequencies lie in.
QStringList plan_errors_before_base(const STATION_CONFIG &station, const Plan &plan);

// The fields as a plan: CSV in UTF-8 with a byte order mark and `separator` (a decimal comma with `;`, as a Russian
// spreadsheet expects, a point with `,`), or the JSON `show` writes.
QByteArray plan_csv(const std::vector<ConfField> &fields, QChar separator = QLatin1Char(';'));
QByteArray plan_json(const std::vector<ConfField> &fields);
