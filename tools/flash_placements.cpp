// Writes where a whole update puts each image, from the flash plan itself, for
// the scripts that check a simulated unit's flash: one line per write step,
// "IMAGE-ID 0xADDRESS", in the plan's order.
#include "update/flash_plan.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: flash_placements OUTPUT-FILE\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    for (const dravo::FlashStep& step : dravo::FLASH_PLAN) {
        if (step.operation == dravo::FLASH_WRITE)
            std::fprintf(out, "%u 0x%06X\n", static_cast<unsigned>(step.imageId), static_cast<unsigned>(step.address));
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
