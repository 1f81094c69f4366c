// How a simulated unit is set up: identity, timing and the faults it injects.
#pragma once

#include "protocol/unit_revision.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravo::sim {

inline constexpr std::uint32_t FLASH_SIZE = 0x400000; // 4 MiB
inline constexpr std::uint32_t SECTOR_SIZE = 0x1000;  // erase granularity
inline constexpr std::uint32_t MAX_TRANSFER = 4096;   // largest write chunk or read the unit takes

// Status codes the unit answers with (byte 5 of F0 52 00 mm 00 ss F7).
inline constexpr std::uint8_t STATUS_OK = 0x00;
inline constexpr std::uint8_t STATUS_NOT_IN_UPDATE_MODE = 0x0B;
inline constexpr std::uint8_t STATUS_BAD_FORMAT = 0x21; // length or packing does not hold
inline constexpr std::uint8_t STATUS_BAD_CHECKSUM = 0x22;
inline constexpr std::uint8_t STATUS_OUT_OF_RANGE = 0x23; // outside the flash
inline constexpr std::uint8_t STATUS_UNALIGNED = 0x24;    // erase not on whole sectors
inline constexpr std::uint8_t STATUS_INJECTED = 0x30;     // default of a refusal injected by a test

// What a message from the updater is, as the unit sees it.
enum class MessageKind : std::uint8_t {
    IdentityRequest,
    IdentityReply,   // the updater's answer to the unit's Identity Request
    Acknowledgement, // the updater's answer to a unit command
    ModeQuery,
    Write,
    Finish,
    Erase,
    ReadRequest,
    Other,     // well framed, but not a message the unit knows
    Malformed, // not F0 ... F7 with data bytes below 0x80 in between
};
inline constexpr std::size_t MESSAGE_KIND_COUNT = static_cast<std::size_t>(MessageKind::Malformed) + 1;

struct Timing {
    std::uint32_t bytesPerSecond = 0;  // both directions; 0: transfers take no time (a MIDI cable: 3125)
    std::uint32_t replyDelayMs = 0;    // handling time of every message
    std::uint32_t eraseMsPer4K = 0;    // added per erased sector
    std::uint32_t writeMsPerChunk = 0; // added per stored write chunk
};

enum class FaultAction : std::uint8_t {
    Drop,            // handle the message, send no answer
    Refuse,          // do not handle it; answer with a status reply carrying `status` (or `replacement`)
    CorruptChecksum, // handle it; a read data reply goes out with a wrong checksum
    Delay,           // handle it; the answer goes out `delayMs` later
    Replace,         // handle it; send `replacement` instead of the answer
    Duplicate,       // handle it; the answer arrives twice: the copy `delayMs` after the original (0: back to back)
    Stall,           // handle it, taking `delayMs` longer: every answer behind it waits too
    Lose,            // as if it never arrived: not handled, not answered
    WeakBit,         // a write: stored and accepted, but one bit that should clear stays set
    NotProgrammed,   // a write: answered "stored", but nothing was programmed (a power dip)
    Misplace,        // a write: stored at its address plus `addressOffset` (an address byte damaged on the way)
};

// Hits the messages of one kind from the `first`-th on (counted from 1), `count` of them (0: all).
struct Fault {
    MessageKind kind = MessageKind::Write;
    std::uint32_t first = 1;
    std::uint32_t count = 1;
    FaultAction action = FaultAction::Drop;
    std::uint8_t status = STATUS_INJECTED;
    std::uint32_t delayMs = 0;
    std::vector<std::uint8_t> replacement;
    std::int64_t addressOffset = 0; // Misplace: where the chunk lands, from where it belongs
};

// Bytes the unit sends on its own once it has received `afterMessage` messages (0: at once):
// an Identity Request, a unit command, or garbage.
struct Injection {
    std::uint32_t afterMessage = 0;
    std::vector<std::uint8_t> bytes;
};

// Which reads of its flash the unit serves. Some units serve only the read of
// the boot region's version stamp and refuse or ignore every other.
enum class ReadPolicy : std::uint8_t {
    All,
    StampOnlyRefuse, // any other read gets a status reply with STATUS_BAD_FORMAT
    StampOnlyIgnore, // any other read gets no answer at all
};

struct UnitConfig {
    std::uint8_t model = 0x64; // family code, byte 3 of its manufacturer messages
    std::uint8_t identityManufacturer = 0x52;
    // Revision bytes of its Identity Reply: the simulated unit's mark, unless
    // a test has it answer as a real unit does.
    SoftwareRevision revision = SIMULATED_UNIT_REVISION;
    bool updateMode = true;
    bool doneReplyForWrite = false; // accept a write with F0 52 00 mm 02 F7 instead of status 0
    std::uint8_t fill = 0xFF;       // flash contents at start (0xFF: erased)
    Timing timing;
    std::vector<Fault> faults;
    std::vector<Injection> injections;
    std::uint32_t silentAfter = 0; // stop answering after this many messages (0: never)
    // Identity Requests answered at once, ahead of the flash work still queued,
    // as a USB stack that answers universal messages itself does.
    bool identityAhead = false;
    ReadPolicy reads = ReadPolicy::All;
    // The longest read it serves (0: MAX_TRANSFER); a longer one is refused as badly formed.
    std::uint32_t maxReadLength = 0;
};

// Unsolicited messages a test can inject.
std::vector<std::uint8_t> IdentityRequestMessage();
std::vector<std::uint8_t> UnitCommandMessage(std::uint8_t model, std::uint8_t command);

} // namespace dravo::sim
