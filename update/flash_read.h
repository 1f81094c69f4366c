// Reading the unit's flash back and comparing it with what it must hold:
// the read-back before the finish, and the check of an erase whose answer
// went missing.
#pragma once

#include "update/exchange.h"
#include "update/update_context.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace dravo {

// A stretch of flash and what it must hold: image bytes, or 0xFF where no
// image goes (`expected` null).
struct FlashExtent {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    const std::uint8_t* expected = nullptr;
};

enum class ReadBackResult : std::uint8_t {
    Done,     // every read answered; what differs is in `differing`
    Unserved, // the unit refuses reads even of MIN_READ_BACK bytes (no box was shown)
    Failed,   // a read failed by the Verify rules (its box was shown), or the window closed
};

// Read-back reads take this many lengths in turn, the longest first: a late
// copy of one read's answer could be taken only by a read this many later,
// and erased flash reads the same everywhere, so the turn is long.
inline constexpr std::uint32_t READ_BACK_LENGTHS = 64;
// A refused read-back read is asked again at half the length, down to this.
inline constexpr std::uint32_t MIN_READ_BACK = 2 * READ_BACK_LENGTHS;

// Reads of up to CHUNK_SIZE bytes, each of another length than the few before
// it, so a late copy of one read's answer is never taken for the next one's.
// How many reads `size` bytes take from the update's next read on; `serial`
// moves on as the reads would.
std::uint32_t ReadBackCount(std::uint32_t size, std::uint32_t& serial, std::uint32_t limit = CHUNK_SIZE);

// Reads `extent` back through the Verify exchange and appends, for each read
// that differs, the stretch from its first to its last differing byte to
// `differing`; `afterRead` runs after every read.
ReadBackResult ReadBackExtent(UpdateContext& context, const FlashExtent& extent, std::vector<FlashExtent>& differing,
                              const std::function<void()>& afterRead = {});

// After an erase's answer went missing while the unit answered in step:
// whether the whole range reads 0xFF. Quiet: any read that does not show it
// (refused, lost, damaged) means NotDone, and the erase goes out again.
LossCheck ErasedRangeReadsBlank(UpdateContext& context, std::uint32_t address, std::uint32_t size);

} // namespace dravo
