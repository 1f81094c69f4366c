// Arbitrary bytes into the unit's byte-stream intake: no crash, no read past
// a buffer, and every answer it gives is framed SysEx with data bytes only.
#include "sim/sim_unit.h"

#include <cstdint>
#include <span>
#include <vector>

using namespace dravo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One unit for the whole run: building 4 MiB of flash per input would make
    // the fuzzer crawl, and a unit must cope with any history anyway.
    static CSimUnit& unit = *new CSimUnit(UnitConfig{});
    static std::uint64_t now = 0;
    const std::vector<std::uint8_t> copy(data, data + size);
    // Fed in two pieces, so a message split between reads is exercised too.
    const std::size_t half = size / 2;
    unit.ReceiveBytes(std::span<const std::uint8_t>(copy).first(half), now++);
    unit.ReceiveBytes(std::span<const std::uint8_t>(copy).subspan(half), now++);

    std::vector<std::uint8_t> out;
    while (const auto due = unit.NextDue()) {
        if (*due > now)
            now = *due;
        if (!unit.PopDue(now, out))
            __builtin_trap(); // NextDue promised an answer
        if (out.size() < 2 || out.front() != 0xF0 || out.back() != 0xF7)
            __builtin_trap();
        for (std::size_t i = 1; i + 1 < out.size(); ++i)
            if (out[i] >= 0x80)
                __builtin_trap();
    }
    return 0;
}
