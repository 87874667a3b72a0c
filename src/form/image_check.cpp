/*
 * Compares two images address by address over 0..RS_IMAGE_SIZE-1 and returns the differing
 * addresses in rising order. writable_address splits them: programmable addresses except the
 * stored working channel can be written, all others cannot. held_differences drops only the
 * working channel, so it also counts bytes that programming never touches.
 */
#include "image_check.h"

#include "image_map.h"
#include "radio_protocol.h"

namespace {

// `want_writable` picks which side of writable_address to keep, so the writable and unwritable
// results together cover every differing address.
std::vector<int> differing(const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b, bool want_writable)
{
    std::vector<int> out;
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (a.bytes[address] != b.bytes[address] && writable_address(address) == want_writable)
            out.push_back(address);
    return out;
}

}  // namespace

bool writable_address(int address)
{
    return is_programmable_address(address) && address != ADDR_N_RAB_KANALA;
}

std::vector<int> held_differences(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &file)
{
    std::vector<int> out;
    for (int address = 0; address < RS_IMAGE_SIZE; ++address)
        if (radio.bytes[address] != file.bytes[address] && address != ADDR_N_RAB_KANALA)
            out.push_back(address);
    return out;
}

std::vector<int> writable_differences(const RS_EEPROM_IMAGE &a, const RS_EEPROM_IMAGE &b)
{
    return differing(a, b, true);
}

std::vector<int> unwritable_differences(const RS_EEPROM_IMAGE &radio, const RS_EEPROM_IMAGE &target)
{
    return differing(radio, target, false);
}
