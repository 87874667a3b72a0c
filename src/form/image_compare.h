#pragma once
// The byte decisions behind verify and restore, shared by the window and k40: does a radio
// hold a file, and may a backup be written back into a radio.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "rs_conf.h"
#include "station_config.h"

// A radio's image against a file's. The bytes give the verdict; the fields and the form
// only explain it, where the images decode and the file is one programming would take.
struct ImageComparison {
    bool same_band = true;
    std::vector<int> differ;    // held_differences: every byte but the working channel
    bool programmable = false;  // the file is a configuration programming takes
    bool holds() const { return same_band && differ.empty(); }
    QString text;      // for a person: verdict, changed fields, each differing byte
    QJsonObject json;  // for scripts: the same
};
ImageComparison compare_radio_with_file(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                                        const RS_EEPROM_IMAGE &file, const QString &path);

// The fields that differ from one image to the other, as every command lists them; none
// when either image does not decode with the station's tables.
QJsonArray image_fields_json(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &from,
                             const RS_EEPROM_IMAGE &to);

// The addresses that differ between `radio` and `backup` and that a restore never writes.
QStringList restore_leftovers(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                              const RS_EEPROM_IMAGE &backup);

// Why a backup may not be restored into `radio` (empty when it may): its image does not
// decode with the station's tables, or holds values they refuse, or its bytes that are never
// written (the factory ones) differ from the radio's, the sign of another radio's backup.
// `lines` names those values or bytes.
QString restore_refusal(const STATION_CONFIG &station, const RS_EEPROM_IMAGE &radio,
                        const RS_EEPROM_IMAGE &backup, QStringList &lines);

// Why a backup of another band is refused (empty for the same band).
QString restore_band_refusal(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &backup,
                             const QString &path);
