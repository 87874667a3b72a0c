#pragma once
// What the plan readers and the plan's checks share: the fields a plan may name (the keys and
// labels show uses), how a plan names a channel, and the one shape of an error.

#include <QJsonParseError>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "conf_texts.h"
#include "conf_view.h"

namespace plan_fields {

enum class Kind {
    band,
    freq,
    scrambler,
    squelch,
    ctcss_tx,
    ctcss_rx,
    call_tx,
    call_rx,
    volume,
    microphone,
    working_channel,
    forbidden
};
Kind kind_of(const QString &key);
bool is_tone(Kind k);
// Keys and labels of every field, as show names them.
const std::vector<ConfField> &catalogue();
QString label_of(const QString &key);
// Names compare without case, blanks or the difference between "е" and "ё".
QString name_form(QString s);
QString no_blanks(QString text);  // also the no-break and narrow blanks
QString freq_shown(int32_t khz);  // " 148.600" without the blank
// A channel's name as a plan may write it: "3", "R", "Канал R"; -1 when it names none.
int channel_row(QString name);
QString scrambler_allowed();
QString squelch_allowed();
// "where: label (key): «shown» — why; допустимо: allowed".
// Why a JSON text did not parse, in the plan's own language.
QString json_error_text(QJsonParseError::ParseError error);

QString error_text(const QString &where, const QString &key, const QString &shown,
                   const QString &why, const QString &allowed);

}  // namespace plan_fields
