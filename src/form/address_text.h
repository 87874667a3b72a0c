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

// What an address is in a message: the fields it feeds or, for none, the radio's own byte.
QString address_what(const STATION_CONFIG &station, int address);

// The radio's own (never programmed) bytes that differ from the file's: a file of another
// radio, whatever else it holds.
QStringList own_byte_lines(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                           const RS_EEPROM_IMAGE &file);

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
