// The images and texts of the page: the resource file the desktop builds
// embed, fetched by the page and handed over once its hash held. The update
// reads them through ResourceAccess; the images are read in place.
#pragma once

#include "update/update_context.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dravo::web {

// Takes the file's bytes; false, keeping none, when it is no well-formed
// resource file or lacks one of the images the plan writes.
bool SetPageResources(std::vector<std::uint8_t> bytes);
bool HavePageResources();

FirmwareImage FindPageImage(int id);
// UTF-8; empty when there is none.
std::string LoadPageText(unsigned id);

// What an update in the page runs with.
ResourceAccess PageResourceAccess();

} // namespace dravo::web
