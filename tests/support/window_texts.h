// The string table's texts exactly as the program shows them, for every test
// that reads them back from a build of the resource script.
#pragma once

#include "res/resource.h"

#include <array>

namespace testdata {

// One row of the table: a string-table id and the text that id must carry in the built resources.
struct WindowText {
    unsigned id;
    const char* text;
};

// The size 21 must match the rows: fewer rows would leave the rest as id 0 with a null text, more
// would not compile. Texts are kept byte for byte, with the ampersand, the format specifiers, the
// doubled space and the trailing space of the transmit line.
inline constexpr std::array<WindowText, 21> WINDOW_TEXTS{{
    {IDS_ABOUTBOX, "About Lumora Updater(&A)..."},
    {IDS_TIMEOUT_ERROR1, "Time out error(1)"},
    {IDS_TIMEOUT_ERROR2, "Time out error(2)"},
    {IDS_TIMEOUT_ERROR3, "Time out error(3)"},
    {IDS_ILLEGAL_DEVICE, "Illegal device connected."},
    {IDS_SET_UPDATE_MODE, "Please set the Version update mode."},
    {IDS_TRANSFER_ERROR, "Transfer error occurred."},
    {IDS_UPDATE_COMPLETED, "Version update completed."},
    {IDS_IN_PROGRESS, "In Progress."},
    {IDS_CANT_OPEN_MIDI_IN, "Can't open MIDI In device."},
    {IDS_ERROR_CAPTION, "Error"},
    {IDS_PRODUCT_NAME, "Lumora Updater"},
    {IDS_CANT_OPEN_MIDI_OUT, "Can't open MIDI Out device."},
    {IDS_ERASING_FLASH, "Erasing Flash memory."},
    {IDS_DATA_TRANSMIT, "Data transmit  %d / %d "},
    {IDS_ERASING_FLASH_AT, "Erasing Flash memory 0x%X size %d"},
    {IDS_VERIFY_ERROR, "Verify error occurred."},
    {IDS_CANT_VERIFY, "Can't verify Flash memory."},
    {IDS_DEVICE_LOST, "Device disconnected or not answering. Execute again to start over."},
    {IDS_STAND_IN_IMAGES,
     "This program carries stand-in firmware images, made for the simulated unit only, and can't update this device. "
     "Nothing on it was erased or written. Update it with a package or build made with the maker's images."},
    {IDS_VERIFYING, "Verifying Flash memory."},
}};

} // namespace testdata
