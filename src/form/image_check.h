#pragma once
// Byte comparisons behind verify, restore and the checks before programming. The bytes
// decide; decoded fields only explain.

#include "rs_conf.h"

#include <vector>

// Programmable addresses but the stored working channel (which programming never writes)
// whose bytes differ: what a write run can change.
std::vector<int> writable_differences(const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b);

// Addresses that are never written (not programmable, or the stored working channel) whose
// bytes differ: a run aiming at `target` can never get there.
std::vector<int> unwritable_differences(const RS_EEPROM_IMAGE &radio,
                                        const RS_EEPROM_IMAGE &target);

// Every address but the stored working channel (the radio's own, which a restore keeps too)
// whose bytes differ: the radio holds a file only when there is none.
std::vector<int> held_differences(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &file);

// Whether a write run can set `address`.
bool writable_address(int address);
