#include "platform/resources/embedded_res.h"

#ifndef UPDATER_RES_FILE
#error "UPDATER_RES_FILE must name the compiled .res to embed"
#endif

// The .res goes into read-only data as it is; the program reads it in place.
// The size is a link-time constant beside it, so no pointer arithmetic
// between two separate symbols is needed.
asm(".pushsection .rodata.dravo_embedded_res,\"a\"\n"
    ".balign 16\n"
    ".globl dravo_embedded_res\n"
    ".hidden dravo_embedded_res\n"
    "dravo_embedded_res:\n"
    ".incbin \"" UPDATER_RES_FILE "\"\n"
    ".Ldravo_embedded_res_end:\n"
    ".balign 8\n"
    ".globl dravo_embedded_res_size\n"
    ".hidden dravo_embedded_res_size\n"
    "dravo_embedded_res_size:\n"
    ".quad .Ldravo_embedded_res_end - dravo_embedded_res\n"
    ".popsection\n");

extern "C" {
extern const std::uint8_t dravo_embedded_res[];
extern const std::uint64_t dravo_embedded_res_size;
}

namespace dravo::resources {

std::span<const std::uint8_t> EmbeddedResBytes()
{
    return {dravo_embedded_res, static_cast<std::size_t>(dravo_embedded_res_size)};
}

const ResFile& ProgramResources()
{
    static const ResFile file(EmbeddedResBytes());
    return file;
}

} // namespace dravo::resources
