// The .res reader on hand-made files: well-formed ones read back field by
// field, malformed ones rejected without a read outside the buffer (each case
// runs on a heap copy of exactly its size, so ASan sees any over-read).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resources/res_file.h"
#include "tests/resources/res_builder.h"

namespace dravo::resources {
namespace {

using test::AddEntry;
using test::Bytes;
using test::NewResFile;
using test::SetDword;

// Builds ASCII text from the name's UTF-16 units through Length and At.
std::string Text(const ResName& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.Length(); ++i) {
        out.push_back(static_cast<char>(name.At(i)));
    }
    return out;
}

// Members are initialised in declaration order, so bytes holds the marker entry before each
// AddEntry appends to it. Each offset is where that entry's header starts.
struct SampleFile {
    Bytes bytes = NewResFile();
    std::size_t binOffset = AddEntry(bytes, std::string_view("BIN"), std::uint16_t{129}, 1041, {1, 2, 3});
    std::size_t iconOffset = AddEntry(bytes, std::uint16_t{3}, std::uint16_t{1}, 1033, {9, 8, 7, 6, 5});
    std::size_t namedOffset = AddEntry(bytes, std::string_view("DATA"), std::string_view("Odd"), 0, {42});
};

TEST(ResFile, ReadsEveryEntryWithItsFields)
{
    const SampleFile sample;
    // Entries are views into sample.bytes, so sample must outlive file.
    const ResFile file(sample.bytes);
    ASSERT_TRUE(file.Valid());

    std::vector<ResEntry> entries(file.begin(), file.end());
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_TRUE(entries[0].type.Matches(std::uint16_t{0}));
    EXPECT_TRUE(entries[0].data.empty());

    const ResEntry& bin = entries[1];
    EXPECT_FALSE(bin.type.IsId());
    EXPECT_EQ(Text(bin.type), "BIN");
    EXPECT_TRUE(bin.name.Matches(std::uint16_t{129}));
    EXPECT_EQ(bin.language, 1041);
    EXPECT_EQ(bin.memoryFlags, 0x1030);
    EXPECT_EQ(bin.offset, sample.binOffset);
    // The 36 below is 8 bytes of sizes, 8 for "BIN" and its terminator, and 4 for the id mark and
    // 129, which is already 4-aligned at 20. Then come 16 bytes of version, flags, language and
    // characteristics.
    ASSERT_EQ(bin.data.size(), 3u);
    EXPECT_EQ(bin.data[2], 3);
    // In place: the data is a view into the buffer given.
    EXPECT_EQ(bin.data.data(), sample.bytes.data() + sample.binOffset + 36);

    EXPECT_TRUE(entries[2].type.Matches(std::uint16_t{3}));
    EXPECT_EQ(entries[2].data.size(), 5u);
    EXPECT_EQ(Text(entries[3].name), "Odd");
}

TEST(ResFile, FindsByIdOrNameIgnoringAsciiCase)
{
    const SampleFile sample;
    const ResFile file(sample.bytes);

    // "bin" finds "BIN": text names compare without regard to ASCII case.
    const auto bin = file.Find(ResKey::Name("bin"), ResKey::Id(129));
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->offset, sample.binOffset);
    const auto named = file.Find(ResKey::Name("data"), ResKey::Name("ODD"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->offset, sample.namedOffset);

    // A wrong id, a text that is only a prefix, and an id where a text is stored each find
    // nothing.
    EXPECT_FALSE(file.Find(ResKey::Name("BIN"), ResKey::Id(130)));
    EXPECT_FALSE(file.Find(ResKey::Name("BI"), ResKey::Id(129)));
    EXPECT_FALSE(file.Find(ResKey::Id(129), ResKey::Id(129)));
    EXPECT_FALSE(file.Find(ResKey::Name("DATA"), ResKey::Name("Od")));
    EXPECT_TRUE(file.HasType(ResKey::Id(3)));
    EXPECT_FALSE(file.HasType(ResKey::Id(4)));
}

TEST(ResFile, LanguageChoice)
{
    Bytes bytes = NewResFile();
    const std::size_t japanese = AddEntry(bytes, std::uint16_t{10}, std::uint16_t{1}, 1041, {1});
    const std::size_t english = AddEntry(bytes, std::uint16_t{10}, std::uint16_t{1}, 1033, {2});
    const ResFile file(bytes);

    // No language named: without a neutral entry the first one found.
    EXPECT_EQ(file.Find(ResKey::Id(10), ResKey::Id(1))->offset, japanese);
    EXPECT_EQ(file.Find(ResKey::Id(10), ResKey::Id(1), 1033)->offset, english);
    EXPECT_EQ(file.Find(ResKey::Id(10), ResKey::Id(1), 1041)->offset, japanese);
    EXPECT_FALSE(file.Find(ResKey::Id(10), ResKey::Id(1), 0));

    // The neutral entry comes last yet wins. A new ResFile is built because the append may move
    // the buffer that file viewed.
    const std::size_t neutral = AddEntry(bytes, std::uint16_t{10}, std::uint16_t{1}, 0, {3});
    const ResFile withNeutral(bytes);
    EXPECT_EQ(withNeutral.Find(ResKey::Id(10), ResKey::Id(1))->offset, neutral);
}

TEST(ResFile, EntryAtOnlyAtHeaderStarts)
{
    const SampleFile sample;
    const ResFile file(sample.bytes);
    // Only offsets where a header starts give an entry. Inside a header, at the end, and the
    // largest offset give none.
    ASSERT_TRUE(file.EntryAt(sample.iconOffset));
    EXPECT_EQ(file.EntryAt(sample.iconOffset)->data.size(), 5u);
    EXPECT_FALSE(file.EntryAt(sample.iconOffset + 4));
    EXPECT_FALSE(file.EntryAt(sample.bytes.size()));
    EXPECT_FALSE(file.EntryAt(static_cast<std::size_t>(-1)));
}

TEST(ResFile, LastPaddingMayBeMissing)
{
    Bytes bytes = NewResFile();
    AddEntry(bytes, std::uint16_t{10}, std::uint16_t{1}, 0, {1, 2, 3, 4, 5});
    // The 5 data bytes are followed by 3 padding bytes, and exactly those are cut.
    bytes.resize(bytes.size() - 3);
    const ResFile file(bytes);
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.Find(ResKey::Id(10), ResKey::Id(1))->data.size(), 5u);
}

TEST(ResFile, EmptyBufferHasNoEntries)
{
    const ResFile file(std::span<const std::uint8_t>{});
    EXPECT_TRUE(file.Valid());
    EXPECT_EQ(file.begin(), file.end());
}

// A label for the trace, a function that damages the entry at the given offset, and the status the
// reader must report.
struct MalformedCase {
    const char* what;
    void (*breakIt)(Bytes& bytes, std::size_t entry);
    ResStatus expected;
};

// Each case breaks the entry at `entry` (a "BIN"/129 entry of 3 data bytes after the marker).
const MalformedCase MALFORMED[] = {
    {"header size below the fixed fields", [](Bytes& b, std::size_t e) { SetDword(b, e + 4, 28); },
     ResStatus::BadHeaderSize},
    {"header size not a multiple of 4", [](Bytes& b, std::size_t e) { SetDword(b, e + 4, 37); }, ResStatus::Misaligned},
    {"header size past the end", [](Bytes& b, std::size_t e) { SetDword(b, e + 4, 0xFFFFFFFC); }, ResStatus::Truncated},
    {"header size larger than its fields", [](Bytes& b, std::size_t e) { SetDword(b, e + 4, 40); },
     ResStatus::BadHeaderSize},
    {"data size past the end", [](Bytes& b, std::size_t e) { SetDword(b, e, 5); }, ResStatus::DataPastEnd},
    {"data size wrapping around", [](Bytes& b, std::size_t e) { SetDword(b, e, 0xFFFFFFFF); }, ResStatus::DataPastEnd},
    {"type text without terminator",
     [](Bytes& b, std::size_t e) {
         // Fill every byte from the type to the end of the header with 'A'.
         for (std::size_t i = e + 8; i < e + 36; ++i) {
             // Bytes e+8 up to e+36 form 14 UTF-16 units of 0x4141, none of them zero, so the type
             // text runs to the end of the header.
             b[i] = 'A';
         }
     },
     ResStatus::UnterminatedName},
    {"name id mark cut by the tail",
     [](Bytes& b, std::size_t e) {
         // Type text "BIN" + 0 takes 8 bytes, then the tail: claim 4 bytes less of header.
         SetDword(b, e + 4, 32);
     },
     ResStatus::BadHeaderSize},
    {"file cut inside the sizes", [](Bytes& b, std::size_t e) { b.resize(e + 6); }, ResStatus::Truncated},
    {"file cut inside the header", [](Bytes& b, std::size_t e) { b.resize(e + 20); }, ResStatus::Truncated},
    {"file cut inside the data", [](Bytes& b, std::size_t e) { b.resize(e + 38); }, ResStatus::DataPastEnd},
};

// Each case starts from a file that validates, damages its one real entry, and then requires that
// even the good marker entry before it is not served.
TEST(ResFile, MalformedFilesAreRejectedWhole)
{
    for (const MalformedCase& c : MALFORMED) {
        SCOPED_TRACE(c.what);
        Bytes bytes = NewResFile();
        const std::size_t entry = AddEntry(bytes, std::string_view("BIN"), std::uint16_t{129}, 1041, {1, 2, 3});
        ASSERT_EQ(ValidateResFile(bytes), ResStatus::Ok);
        c.breakIt(bytes, entry);
        // Asks for the capacity to equal the size, so a read past the end falls outside the
        // allocation where the request is honoured.
        bytes.shrink_to_fit();

        const ResFile file(bytes);
        EXPECT_EQ(file.Status(), c.expected);
        EXPECT_EQ(file.begin(), file.end()) << "the good marker entry must not be served either";
        EXPECT_FALSE(file.Find(ResKey::Name("BIN"), ResKey::Id(129)));
        EXPECT_FALSE(file.EntryAt(0));
    }
}

// Offsets that are not multiples of 4 are Misaligned, and offsets at or past the end are
// Truncated. A good read sets next to the following header's offset.
TEST(ResFile, ReadingAtABadOffsetFails)
{
    const SampleFile sample;
    ResEntry entry;
    std::size_t next = 0;
    for (const std::size_t offset : {sample.binOffset + 1, sample.binOffset + 2, sample.binOffset + 3}) {
        EXPECT_EQ(ReadResEntry(sample.bytes, offset, entry, next), ResStatus::Misaligned) << offset;
    }
    EXPECT_EQ(ReadResEntry(sample.bytes, sample.bytes.size(), entry, next), ResStatus::Truncated);
    EXPECT_EQ(ReadResEntry(sample.bytes, sample.bytes.size() + 64, entry, next), ResStatus::Truncated);
    ASSERT_EQ(ReadResEntry(sample.bytes, sample.binOffset, entry, next), ResStatus::Ok);
    EXPECT_EQ(next, sample.iconOffset);
}

TEST(ResFile, EveryPrefixIsReadSafely)
{
    const SampleFile sample;
    // A cut is harmless only between entries, or in the padding after an entry's data.
    std::vector<bool> harmless(sample.bytes.size() + 1, false);
    harmless[0] = true;
    for (const ResEntry& entry : ResFile(sample.bytes)) {
        const auto dataEnd = static_cast<std::size_t>(entry.data.data() + entry.data.size() - sample.bytes.data());
        // Example: the "BIN" entry's data runs from 68 to 71, so cuts at 71 and 72 are both
        // harmless. Any other cut inside that entry leaves the file invalid.
        const std::size_t nextEntry = (dataEnd + 3) / 4 * 4;
        for (std::size_t cut = dataEnd; cut <= nextEntry; ++cut) {
            harmless[cut] = true;
        }
    }
    // Tries every length from empty to whole, and the reader must accept exactly the lengths
    // marked harmless.
    for (std::size_t length = 0; length <= sample.bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(ResFile(prefix).Valid(), harmless[length]);
    }
}

TEST(ResFile, RandomDamageNeverReachesOutside)
{
    const SampleFile sample;
    std::mt19937 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes = sample.bytes;
        // Each round changes 1 to 4 random bytes and then trims 0 to 7 bytes from the end. The
        // reader may accept or reject the result, but any entry it serves must lie inside the
        // buffer.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) {
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        bytes.resize(bytes.size() - random() % 8);
        bytes.shrink_to_fit();

        const ResFile file(bytes);
        const auto* begin = bytes.data();
        const auto* end = bytes.data() + bytes.size();
        for (const ResEntry& entry : file) {
            ASSERT_GE(entry.data.data(), begin);
            ASSERT_LE(entry.data.data() + entry.data.size(), end);
            // Reads every unit of each name, so that an out-of-range name is caught by the checks
            // around it.
            for (std::size_t i = 0; i < entry.name.Length(); ++i) {
                (void)entry.name.At(i);
            }
        }
        (void)file.Find(ResKey::Name("BIN"), ResKey::Name("x"));
    }
}

} // namespace
} // namespace dravo::resources
