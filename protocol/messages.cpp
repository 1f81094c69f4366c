/*
 * Builds each outgoing message in a buffer the caller owns and returns its length, or 0 with
 * nothing written. Fixed-layout messages copy a literal through Put. Erase and read requests go
 * through PutTwoNumbers, which adds two numbers of five 7-bit bytes each. A write carries its
 * chunk packed into 7-bit bytes, the raw length in two 7-bit bytes, and a checksum of the raw
 * chunk. The model is masked to 7 bits everywhere so it stays a data byte.
 */
#include "protocol/messages.h"

#include "protocol/sysex_codec.h"

#include <algorithm>
#include <initializer_list>

namespace dravo {
namespace {

// Fixed-layout messages are short; copying a small literal keeps each builder one line.
std::uint32_t Put(std::span<std::uint8_t> out, std::initializer_list<std::uint8_t> bytes)
{
    // The size check comes before the copy, so a buffer that is too short is left untouched.
    if (out.size() < bytes.size())
        return 0;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return static_cast<std::uint32_t>(bytes.size());
}

// F0 52 00 mm cmd [prefix] a0..a4 b0..b4 F7
std::uint32_t PutTwoNumbers(std::span<std::uint8_t> out, std::uint8_t model, std::uint8_t cmd,
                            std::span<const std::uint8_t> prefix, std::uint32_t first, std::uint32_t second)
{
    // The five header bytes, the prefix, ten bytes for the two numbers and the closing F7 make up
    // the length: erase gives 5+0+10+1 = 16 and a read request gives 5+1+10+1 = 17.
    const std::size_t length = 5 + prefix.size() + 10 + 1;
    if (out.size() < length)
        return 0;
    std::size_t i = 0;
    for (std::uint8_t b : {SYSEX_START, MANUFACTURER_ID, std::uint8_t{0x00}, model, cmd})
        out[i++] = b;
    for (std::uint8_t b : prefix)
        out[i++] = b;
    Encode7x5(first, out.subspan(i).first<5>());
    Encode7x5(second, out.subspan(i + 5).first<5>());
    out[i + 10] = SYSEX_END;
    return static_cast<std::uint32_t>(length);
}

} // namespace

std::uint32_t BuildIdentityRequest(std::span<std::uint8_t> out)
{
    return Put(out, {SYSEX_START, UNIVERSAL_NON_REALTIME, 0x00, GENERAL_INFORMATION, SUB_IDENTITY_REQUEST, SYSEX_END});
}

std::uint32_t BuildIdentityReply(std::span<std::uint8_t> out, std::uint8_t acceptedModel)
{
    // Family (am, 00), member 00 00, software version "1000".
    return Put(out,
               {SYSEX_START, UNIVERSAL_NON_REALTIME, 0x00, GENERAL_INFORMATION, SUB_IDENTITY_REPLY, MANUFACTURER_ID,
                static_cast<std::uint8_t>(acceptedModel & 0x7Fu), 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, SYSEX_END});
}

std::uint32_t BuildAcknowledgement(std::span<std::uint8_t> out, std::uint8_t model, std::uint8_t kk)
{
    return Put(out, {SYSEX_START, MANUFACTURER_ID, 0x00, static_cast<std::uint8_t>(model & 0x7Fu), CMD_STATUS,
                     static_cast<std::uint8_t>(kk & 0x7Fu), SYSEX_END});
}

std::uint32_t BuildModeQuery(std::span<std::uint8_t> out, std::uint8_t model)
{
    return Put(out, {SYSEX_START, MANUFACTURER_ID, 0x00, static_cast<std::uint8_t>(model & 0x7Fu), CMD_MODE_QUERY,
                     SYSEX_END});
}

std::uint32_t BuildFinish(std::span<std::uint8_t> out, std::uint8_t model)
{
    return Put(out,
               {SYSEX_START, MANUFACTURER_ID, 0x00, static_cast<std::uint8_t>(model & 0x7Fu), CMD_FINISH, SYSEX_END});
}

std::uint32_t BuildErase(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address, std::uint32_t size)
{
    return PutTwoNumbers(out, static_cast<std::uint8_t>(model & 0x7Fu), CMD_ERASE, {}, address, size);
}

std::uint32_t BuildReadRequest(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                               std::uint32_t count)
{
    const std::uint8_t space[] = {READ_SPACE_FLASH};
    return PutTwoNumbers(out, static_cast<std::uint8_t>(model & 0x7Fu), CMD_READ, space, address, count);
}

std::uint32_t BuildWrite(std::span<std::uint8_t> out, std::uint8_t model, std::uint32_t address,
                         std::span<const std::uint8_t> chunk)
{
    // The two length bytes hold 14 bits, so 0x3FFF (16383) is the largest chunk; an empty chunk is
    // refused.
    if (chunk.empty() || chunk.size() > MAX_CHUNK_LENGTH)
        return 0;
    const auto length = static_cast<std::uint32_t>(chunk.size());
    const std::uint32_t packed = PackedLength(length);
    // With 18 bytes of framing, a 4096-byte chunk needs 4700 bytes, so its packed form takes 4682.
    const std::uint32_t total = WriteMessageLength(packed);
    if (out.size() < total)
        return 0;

    out[0] = SYSEX_START;
    out[1] = MANUFACTURER_ID;
    out[2] = 0x00;
    out[3] = static_cast<std::uint8_t>(model & 0x7Fu);
    out[4] = CMD_WRITE;
    Encode7x5(address, out.subspan(5).first<5>());
    // The low seven bits of the length come first: 4096 (0x1000) is sent as 0x00 then 0x20.
    out[10] = static_cast<std::uint8_t>(length & 0x7Fu);
    out[11] = static_cast<std::uint8_t>((length >> 7) & 0x7Fu);
    Pack7in8(out.subspan(12, packed), chunk);
    // The checksum covers the raw chunk, not its packed bytes. It sits after the packed data,
    // leaving F7 at total - 1.
    Encode7x5(SysExCrc32(chunk), out.subspan(12 + packed).first<5>());
    out[17 + packed] = SYSEX_END;
    return total;
}

} // namespace dravo
