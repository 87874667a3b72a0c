#pragma once
// How the commands name an image address in their messages: the fields it feeds and what
// programming does with its byte.

#include <QString>
#include <QStringList>

#include <vector>

#include "rs_conf.h"
#include "station_config.h"

// Labels of the fields an address feeds, joined.
QString address_labels(const STATION_CONFIG &station, int address);

// The addresses a run cannot write that differ between the radio and its target.
QStringList unwritable_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                             const RS_EEPROM_IMAGE &target);

// What programming the file puts at `address` instead of the file's byte.
QString form_byte_note(const RS_EEPROM_IMAGE &file, const RS_EEPROM_IMAGE &target, int address);

// The bytes programming the file sets otherwise than the file holds them; `held_in` says
// where the first image comes from.
QStringList computed_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &file,
                           const RS_EEPROM_IMAGE &target,
                           const QString &held_in = QStringLiteral("в файле"));
