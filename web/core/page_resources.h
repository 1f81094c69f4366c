// The images and texts of the page: the resource file the desktop builds
// embed, fetched by the page and handed over once its hash held. The update
// reads them through ResourceAccess; the images are read in place.
#pragma once

#include "update/update_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dravo::web {

// Frees what malloc gave.
struct FreeBytes {
    void operator()(std::uint8_t* bytes) const;
};
using OwnedBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

// Takes the file, in the buffer the page fetched it into: the images are read
// there in place, never copied. False, keeping none, when it is no
// well-formed resource file or lacks one of the images the plan writes.
bool SetPageResources(OwnedBytes bytes, std::size_t length);
bool HavePageResources();

FirmwareImage FindPageImage(int id);
// UTF-8; empty when there is none.
std::string LoadPageText(unsigned id);

// What an update in the page runs with.
ResourceAccess PageResourceAccess();

} // namespace dravo::web
