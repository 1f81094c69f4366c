// Byte layouts of every message the updater sends or understands.
// Each builder writes one complete message (0xF0 ... 0xF7) into a buffer the
// caller owns and returns its length, or 0 (writing nothing) when the buffer
// is too small or the arguments cannot be encoded.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace dravo {

inline constexpr std::uint8_t SYSEX_START = 0xF0;
inline constexpr std::uint8_t SYSEX_END = 0xF7;
inline constexpr std::uint8_t UNIVERSAL_NON_REALTIME = 0x7E;
inline constexpr std::uint8_t GENERAL_INFORMATION = 0x06;
inline constexpr std::uint8_t SUB_IDENTITY_REQUEST = 0x01;
inline constexpr std::uint8_t SUB_IDENTITY_REPLY = 0x02;
inline constexpr std::uint8_t MANUFACTURER_ID = 0x52;

// Manufacturer command bytes (byte 4).
inline constexpr std::uint8_t CMD_STATUS = 0x00;     // unit -> updater; also the Acknowledgement
inline constexpr std::uint8_t CMD_MODE_QUERY = 0x01; // updater -> unit; a unit command when received
inline constexpr std::uint8_t CMD_WRITE = 0x02;      // updater -> unit; "done" when received
inline constexpr std::uint8_t CMD_IGNORED = 0x03;
inline constexpr std::uint8_t CMD_FINISH = 0x04;
inline constexpr std::uint8_t CMD_UNIT_05 = 0x05;
inline constexpr std::uint8_t CMD_ERASE = 0x0A;
inline constexpr std::uint8_t CMD_READ = 0x60;
inline constexpr std::uint8_t READ_SUB_DATA = 0x04;    // byte 5 of a read data reply
inline constexpr std::uint8_t READ_SPACE_FLASH = 0x30; // byte 5 of a request, byte 6 of a reply

inline constexpr std::uint8_t ACK_ACCEPTED = 0x00;
inline constexpr std::uint8_t ACK_REFUSED = 0x01;

// Largest raw chunk a write message carries, and the largest chunk length the
// two length bytes can say.
inline constexpr std::uint32_t CHUNK_SIZE = 4096;
inline constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x3FFF;

// One sending thread assembles its messages here; a 4096-byte write needs 4700.
inline constexpr std::size_t SEND_BUFFER_SIZE = 65536;
using SendBuffer = std::array<std::uint8_t, SEND_BUFFER_SIZE>;

inline constexpr std::uint32_t IDENTITY_REQUEST_LENGTH = 6;
inline constexpr std::uint32_t IDENTITY_REPLY_LENGTH = 15;
inline constexpr std::uint32_t ACKNOWLEDGEMENT_LENGTH = 7;
inline constexpr std::uint32_t MODE_QUERY_LENGTH = 6;
inline constexpr std::uint32_t FINISH_LENGTH = 6;
inline constexpr std::uint32_t ERASE_LENGTH = 16;
inline constexpr std::uint32_t READ_REQUEST_LENGTH = 17;
// Write message: header (12) + packed data + checksum (5) + 0xF7.
constexpr std::uint32_t WriteMessageLength(std::uint32_t packedLength)
{
    return packedLength + 18;
}

std::uint32_t BuildIdentityRequest(std::span<std::uint8_t> out);
std::uint32_t BuildIdentityReply(std::span<std::uint8_t> out, std::uint8_t acceptedModel);
std::uint32_t BuildAcknowledgement(std::span<std::uint8_t> out, std::uint8_t model, std::uint8_t kk);
std::uint32_t BuildModeQuery(std::span<std::uint8_t> out, std::uint8_t model);
std::uint32_t BuildFinish(std::span<std::uint8_t> out, std::uint8_t model);
std::uint32_t BuildErase(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address, std::uint32_t size);
std::uint32_t BuildReadRequest(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                               std::uint32_t count);
// Packs `chunk` (1 to MAX_CHUNK_LENGTH bytes) straight into `out`; no other copy is made.
std::uint32_t BuildWrite(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                         std::span<const std::uint8_t> chunk);

} // namespace dravo
