// The program's own resources as the update procedure sees them: the firmware
// images (read in place, never copied) and the window texts of the string table.
#pragma once

#include "update/update_cause.h"

#include <cstdint>
#include <string>

namespace dravo {

// A read-only view of one embedded image; valid for the life of the process.
struct FirmwareImage {
    const std::uint8_t* data;
    std::uint32_t size;
};

// The "BIN" resource of that id; data null and size 0 when there is none.
FirmwareImage FindFirmwareImage(int id);

// The string-table text of that id; empty when there is none.
std::string LoadWindowText(unsigned id);

// The program's window texts for what update/ says in its own words: the
// error box of a failure at a message, and a status text.
int ErrorTextId(Failure failure, ExchangeStep step);
unsigned UpdateTextId(UpdateText text);

} // namespace dravo
