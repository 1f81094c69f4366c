// Arbitrary bytes through the unpacker, the packer, the checksum and the write
// builder. Every output goes into a heap block of exactly the size the codec
// claims to need, so ASan reports a single byte written past it.
#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Aborts on a broken rule, so the fuzzer keeps the input as a crash and the message tells which
// rule broke.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Bit by bit, as the register is defined; the table-driven one must agree.
std::uint32_t ReferenceCrc(std::span<const std::uint8_t> data)
{
    // Reflected register with polynomial 0xEDB88320, started from all ones and returned without a
    // final inversion, so SysExCrc32 must give that same register value.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

bool AllBelow80(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

void UnpackAnything(std::span<const std::uint8_t> packed)
{
    const auto rawLength = dravo::UnpackedLength(static_cast<std::uint32_t>(packed.size()));
    std::vector<std::uint8_t> raw(rawLength);
    // Any byte count is taken as packed input, and the unpacked length must be written in full.
    Check(dravo::Unpack8to7(raw, packed) == rawLength, "unpacked length");
    if (rawLength != 0) {
        // One byte short must be refused with 0 and leave the buffer's 0xA5 fill untouched, so a
        // refusal writes nothing.
        std::vector<std::uint8_t> shorter(rawLength - 1, 0xA5);
        Check(dravo::Unpack8to7(shorter, packed) == 0, "unpack into too small a buffer");
        Check(std::all_of(shorter.begin(), shorter.end(), [](std::uint8_t b) { return b == 0xA5; }),
              "unpack wrote into too small a buffer");
    }
    // Packing what came out and unpacking again gives the same raw bytes.
    std::vector<std::uint8_t> repacked(dravo::PackedLength(rawLength));
    Check(dravo::Pack7in8(repacked, raw) == repacked.size(), "repacked length");
    std::vector<std::uint8_t> again(rawLength);
    // Compared on the raw bytes, not on the input: input bytes with the top bit set cannot come
    // back from the packer, whose output stays below 0x80.
    Check(dravo::Unpack8to7(again, repacked) == rawLength && again == raw, "unpack-pack-unpack");
}

void PackRoundTrip(std::span<const std::uint8_t> raw)
{
    const auto packedLength = dravo::PackedLength(static_cast<std::uint32_t>(raw.size()));
    std::vector<std::uint8_t> packed(packedLength);
    Check(dravo::Pack7in8(packed, raw) == packedLength, "packed length");
    Check(AllBelow80(packed), "packed byte with the top bit set");
    if (packedLength != 0) {
        std::vector<std::uint8_t> shorter(packedLength - 1, 0xA5);
        Check(dravo::Pack7in8(shorter, raw) == 0, "pack into too small a buffer");
        Check(std::all_of(shorter.begin(), shorter.end(), [](std::uint8_t b) { return b == 0xA5; }),
              "pack wrote into too small a buffer");
    }
    std::vector<std::uint8_t> back(raw.size());
    Check(dravo::Unpack8to7(back, packed) == raw.size(), "round trip length");
    Check(std::equal(back.begin(), back.end(), raw.begin(), raw.end()), "round trip bytes");
}

void Checksum(std::span<const std::uint8_t> data)
{
    const std::uint32_t crc = dravo::SysExCrc32(data);
    Check(crc == ReferenceCrc(data), "checksum against the bitwise register");
    // Picks a split point from 0 to the size by the first byte: ten bytes starting with 23 cut
    // after 23 % 11 = 1 byte; empty data cuts at 0.
    const std::size_t cut = data.empty() ? 0 : data[0] % (data.size() + 1);
    Check(dravo::SysExCrc32Update(dravo::SysExCrc32(data.first(cut)), data.subspan(cut)) == crc,
          "checksum in two pieces");
}

void SevenBitNumber(std::span<const std::uint8_t> data)
{
    if (data.size() < 5)
        return;
    const std::span<const std::uint8_t, 5> in = data.first<5>();
    const std::uint32_t value = dravo::Decode7x5(in);
    std::array<std::uint8_t, 5> out{};
    dravo::Encode7x5(value, out);
    for (std::size_t k = 0; k < 5; ++k)
        Check(out[k] == (in[k] & (k < 4 ? 0x7F : 0x0F)), "seven-bit number round trip");
}

void WriteMessage(std::span<const std::uint8_t> chunk)
{
    // Only chunks from one byte up to MAX_CHUNK_LENGTH are built.
    if (chunk.empty() || chunk.size() > dravo::MAX_CHUNK_LENGTH)
        return;
    const auto packedLength = dravo::PackedLength(static_cast<std::uint32_t>(chunk.size()));
    std::vector<std::uint8_t> out(dravo::WriteMessageLength(packedLength));
    Check(dravo::BuildWrite(out, 0x64, 0x12345678, chunk) == out.size(), "write message length");
    Check(out.front() == 0xF0 && out.back() == 0xF7, "write message framing");
    Check(AllBelow80(std::span(out).subspan(1, out.size() - 2)), "write message data bytes");
    // The unpacked length sits in bytes 10 and 11, low seven bits first; the packed data follows
    // from byte 12, and the five checksum bytes after it.
    Check((out[10] | out[11] << 7) == static_cast<int>(chunk.size()), "write message length bytes");
    std::vector<std::uint8_t> raw(chunk.size());
    dravo::Unpack8to7(raw, std::span(out).subspan(12, packedLength));
    Check(std::equal(raw.begin(), raw.end(), chunk.begin(), chunk.end()), "write message data");
    // The checksum covers the raw chunk, not its packed form.
    Check(dravo::Decode7x5(std::span(out).subspan(12 + packedLength).first<5>()) == ReferenceCrc(chunk),
          "write message checksum");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes: libFuzzer's own buffer may be larger.
    const std::vector<std::uint8_t> input(data, data + size);
    const std::span<const std::uint8_t> bytes(input);
    // Every check sees the same bytes, taking them in turn as packed data, raw data, checksum
    // input, a five-byte number and a write chunk.
    UnpackAnything(bytes);
    PackRoundTrip(bytes);
    Checksum(bytes);
    SevenBitNumber(bytes);
    WriteMessage(bytes);
    return 0;
}
