// The fixed plan that brings the unit's flash to the state of the five images,
// and the two routines that carry out its steps. Each returns 0, or -1 after
// it has shown its error and returned the window to idle (or, silently, when
// the window is closing).
#pragma once

#include "update/exchange.h"
#include "update/update_context.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace dravo {

inline constexpr std::uint32_t FLASH_ERASE = 1;
inline constexpr std::uint32_t FLASH_WRITE = 2;

struct FlashStep {
    std::uint32_t operation; // FLASH_ERASE or FLASH_WRITE
    std::uint32_t address;   // flash address
    std::uint32_t size;      // bytes; 0 on a write means the whole image
    std::uint32_t imageId;   // "BIN" resource id of a write; 0 for an erase
};

inline constexpr std::array<FlashStep, 9> FLASH_PLAN{{
    {FLASH_ERASE, 0x0A4000, 0x1000, 0},
    {FLASH_ERASE, 0x3FC000, 0x4000, 0},
    {FLASH_WRITE, 0x3FC000, 0, 133},
    {FLASH_ERASE, 0x000000, 0x23000, 0},
    {FLASH_WRITE, 0x000000, 0, 142},
    {FLASH_ERASE, 0x023000, 0x397000, 0},
    {FLASH_WRITE, 0x023000, 0, 129},
    {FLASH_WRITE, 0x0A5000, 0, 136},
    {FLASH_WRITE, 0x0A4000, 0, 139},
}};
inline constexpr auto PLAN_STEP_COUNT = static_cast<std::uint32_t>(FLASH_PLAN.size());

// The boot region is the 0x23000 bytes from flash address 0; its last four
// bytes are the version stamp, which image 142 ends with at the same offset.
inline constexpr int BOOT_IMAGE_ID = 142;
inline constexpr std::uint32_t BOOT_REGION_SIZE = 0x23000;
inline constexpr std::uint32_t STAMP_SIZE = 4;
inline constexpr std::uint32_t STAMP_ADDRESS = BOOT_REGION_SIZE - STAMP_SIZE;

// The boot region's two steps, skipped when the unit's stamp equals image
// 142's; whether a plan step runs when the boot region is rewritten or not.
constexpr bool IsBootStep(const FlashStep& step)
{
    return step.address == 0;
}
constexpr bool StepRuns(const FlashStep& step, bool rewriteBoot)
{
    return rewriteBoot || !IsBootStep(step);
}

// The unit's boot stamp, as one read delivered it.
struct BootStamp {
    bool delivered = false; // the read delivered STAMP_SIZE bytes of its own
    std::array<std::uint8_t, STAMP_SIZE> bytes{};
    bool matches = false; // equal to image 142's at STAMP_ADDRESS (a whole image 142 is there)
};
// Reads the stamp through the ReadBack exchange: 0 with what came in `stamp`,
// or -1 when the exchange failed (its box shown) or the window is closing;
// `result` is the exchange's.
int ReadBootStamp(UpdateContext& context, BootStamp& stamp, ExchangeResult& result);

// Time-outs, pauses and send limits of each message are in update/exchange.cpp's table.

// A write step is proven by checkpoints and at its end; an erase step by one
// after the erase. Within a write step a checkpoint comes once the writes
// since the last one took this many times as long as the quickest checkpoint
// so far and a millisecond, the clock's step, or after this many
// chunks, whichever comes first. So checkpoints cost at most a 25th of the
// writing: where a chunk takes 25 times as long as a checkpoint, every chunk
// is proven on its own, and so it is for the rest of an update once the unit
// sent an answer nobody was owed.
inline constexpr std::uint32_t CHECKPOINT_COST_RATIO = 25;
inline constexpr std::uint32_t CHECKPOINT_EVERY_CHUNKS = 32;
// How often one stretch between checkpoints may be done again before the
// update fails.
inline constexpr std::uint32_t MAX_REDOS = 4;

int RunFlashPlan(UpdateContext& context);
int EraseRegion(UpdateContext& context, std::uint32_t address, std::uint32_t size);
int WriteImage(UpdateContext& context, std::uint32_t address, std::uint32_t size, std::uint32_t imageId);
// One chunk of `image` (bytes from `position`) to `address + position`,
// through the write exchange, showing `transmit` (text 115) with the bytes
// before it. 0 or -1 as the routines above.
int WriteChunk(UpdateContext& context, std::uint32_t address, std::span<const std::uint8_t> image,
               std::uint32_t position, std::uint32_t chunk, const std::string& transmit);

} // namespace dravo
