// Icon groups and icon images: the program's icon 128 and hand-made bitmaps,
// decoded to the right pixels; malformed data refused without over-reads.
#include "platform/framework/icon_image.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/template_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Returns an empty span when the id and type are not found, which the parsers then see as zero
// bytes of input; otherwise the span covers exactly the SizeofResource bytes of the locked
// resource data.
std::span<const std::uint8_t> Resource(UINT id, WORD type)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (!found)
        return {};
    const void* data = LockResource(LoadResource(nullptr, found));
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found)};
}

// Adds palette entries, pixel rows and mask rows after a Header, in the order given.
void Append(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// Copies the bytes into a heap block of exactly data.size() bytes, so the decoder gets no spare
// capacity past the last byte, as a vector might have, and any over-read leaves the allocation.
afx::IconStatus DecodeExact(const std::vector<std::uint8_t>& data, afx::IconBitmap& image)
{
    auto copy = std::make_unique<std::uint8_t[]>(data.size());
    std::copy(data.begin(), data.end(), copy.get());
    return afx::DecodeIconImage(std::span<const std::uint8_t>(copy.get(), data.size()), image);
}

// Header fields that the tests vary. The defaults describe the 2 x 2, 4-bit icon: doubledHeight is
// 4 because an icon image counts its colour rows and its mask rows together.
struct BitmapShape {
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t doubledHeight = 4;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 4;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
};

// Always writes 40 bytes in the bitmap-info-header order, whatever headerSize claims, so a wrong
// size is tested against real data. Width and height are cast to unsigned, which keeps their
// two's-complement bits: -4 is written as 0xFFFFFFFC.
std::vector<std::uint8_t> Header(const BitmapShape& shape)
{
    afxtest::TemplateWriter w;
    w.Dword(shape.headerSize);
    w.Dword(static_cast<std::uint32_t>(shape.width));
    w.Dword(static_cast<std::uint32_t>(shape.doubledHeight));
    w.Word(shape.planes);
    w.Word(shape.bitCount);
    w.Dword(shape.compression);
    w.Dword(0); // image size
    // Horizontal and vertical resolution, then, after colorsUsed, the important-colour count, all
    // written as zero.
    w.Dword(0);
    w.Dword(0);
    w.Dword(shape.colorsUsed);
    w.Dword(0);
    return w.bytes;
}

// 2 x 2 at 4 bits: red, green / blue, and a masked-out pixel.
std::vector<std::uint8_t> FourBitIcon()
{
    std::vector<std::uint8_t> bytes = Header({});
    // All 16 entries are written because colorsUsed 0 at 4 bits means a full 2^4 palette; the 12
    // not listed are zero. Header 40 + palette 64 + colours 8 + mask 8 gives 120 bytes.
    const std::uint8_t palette[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}, // black, red, green, blue (BGR0)
    };
    for (const auto& entry : palette)
        bytes.insert(bytes.end(), std::begin(entry), std::end(entry));
    // Colour rows, bottom first, 4 bytes each: [blue, black] then [red, green].
    const std::uint8_t colors[] = {0x30, 0, 0, 0, 0x12, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(colors), std::end(colors));
    // Mask rows, bottom first: the bottom-right pixel is transparent.
    const std::uint8_t mask[] = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(mask), std::end(mask));
    return bytes;
}

TEST(IconImage, FourBitPaletteAndMask)
{
    afx::IconBitmap image;
    ASSERT_EQ(DecodeExact(FourBitIcon(), image), afx::IconStatus::Ok);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitCount, 4);
    // Output runs top row first: red and green come from the second stored row (0x12 gives indices
    // 1 and 2), then blue and the pixel whose mask bit is set (0x40 is the second bit of the
    // bottom row). That pixel is black, index 0, so it comes out as 0.
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000}));
}

TEST(IconImage, TrueColourForms)
{
    // 24 bits, 1 x 1: one BGR pixel in a 4-byte row, then a clear mask row.
    std::vector<std::uint8_t> rgb = Header({.width = 1, .doubledHeight = 2, .bitCount = 24});
    Append(rgb, {0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00});
    afx::IconBitmap image;
    ASSERT_EQ(DecodeExact(rgb, image), afx::IconStatus::Ok);
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0xFF302010}));

    // 32 bits with alpha: the alpha is taken, the mask ignored.
    std::vector<std::uint8_t> alpha = Header({.width = 1, .doubledHeight = 2, .bitCount = 32});
    // The mask byte 0x80 marks the only pixel as masked, yet the result keeps alpha 0x80 from the
    // pixel.
    Append(alpha, {0x10, 0x20, 0x30, 0x80, 0x80, 0x00, 0x00, 0x00});
    ASSERT_EQ(DecodeExact(alpha, image), afx::IconStatus::Ok);
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0x80302010}));

    // 32 bits with no alpha at all: the mask decides, as with older icons.
    std::vector<std::uint8_t> masked = Header({.width = 1, .doubledHeight = 2, .bitCount = 32});
    // Same mask as above, but every alpha byte is 0, so the set mask bit makes the pixel fully
    // transparent while its colour stays.
    Append(masked, {0x10, 0x20, 0x30, 0x00, 0x80, 0x00, 0x00, 0x00});
    ASSERT_EQ(DecodeExact(masked, image), afx::IconStatus::Ok);
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0x00302010}));
}

TEST(IconImage, PngIsLeftToTheCaller)
{
    afx::IconBitmap image;
    // Ten bytes, fewer than a 40-byte header, still give Png rather than Truncated, so the PNG
    // signature is checked before any header size.
    EXPECT_EQ(DecodeExact({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, image), afx::IconStatus::Png);
}

// A named malformed-bitmap case; the name becomes the suffix of the test's name.
struct BadBitmap {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    afx::IconStatus expected;
};

std::vector<std::uint8_t> WithHeader(BitmapShape shape)
{
    auto bytes = Header(shape);
    // The 4096 zero bytes mean that only the header field under test can cause a refusal, never
    // running out of data; the largest default image needs 64 + 8 + 8 = 80 bytes after the header.
    bytes.resize(bytes.size() + 4096, 0); // room enough for any of these
    return bytes;
}

// HeaderPastEnd gets only the 40 written bytes against a claimed 4000, so it is Truncated, not
// BadHeader. SixteenBits and Compressed give Unsupported while SevenBits gives BadHeader.
// OddHeight (3) cannot be split into colour and mask halves. HugeButValidSize needs 256 x 256 x 4
// = 262144 colour bytes plus 8192 mask bytes but gets 40.
const BadBitmap kBadBitmaps[] = {
    {"ShortHeader",
     [] {
         auto b = FourBitIcon();
         // One byte short of the 40-byte header.
         b.resize(39);
         return b;
     },
     afx::IconStatus::Truncated},
    {"CutInMask",
     [] {
         auto b = FourBitIcon();
         // Drops the last mask byte, leaving 119 of 120.
         b.resize(b.size() - 1);
         return b;
     },
     afx::IconStatus::Truncated},
    {"CutInPalette",
     [] {
         auto b = FourBitIcon();
         // 40 header bytes plus 20 palette bytes: five of the 16 entries.
         b.resize(60);
         return b;
     },
     afx::IconStatus::Truncated},
    {"HeaderTooSmall", [] { return WithHeader({.headerSize = 12}); }, afx::IconStatus::BadHeader},
    {"HeaderPastEnd", [] { return Header({.headerSize = 4000}); }, afx::IconStatus::Truncated},
    {"TwoPlanes", [] { return WithHeader({.planes = 2}); }, afx::IconStatus::BadHeader},
    {"ZeroWidth", [] { return WithHeader({.width = 0}); }, afx::IconStatus::BadHeader},
    {"TooWide", [] { return WithHeader({.width = 257}); }, afx::IconStatus::BadHeader},
    {"TopDown", [] { return WithHeader({.doubledHeight = -4}); }, afx::IconStatus::BadHeader},
    {"OddHeight", [] { return WithHeader({.doubledHeight = 3}); }, afx::IconStatus::BadHeader},
    {"SixteenBits", [] { return WithHeader({.bitCount = 16}); }, afx::IconStatus::Unsupported},
    {"SevenBits", [] { return WithHeader({.bitCount = 7}); }, afx::IconStatus::BadHeader},
    {"Compressed", [] { return WithHeader({.compression = 2}); }, afx::IconStatus::Unsupported},
    {"PaletteTooLarge", [] { return WithHeader({.colorsUsed = 17}); }, afx::IconStatus::BadHeader},
    {"HugeButValidSize", [] { return Header({.width = 256, .doubledHeight = 512, .bitCount = 32}); },
     afx::IconStatus::Truncated},
};

class BadBitmapTest : public ::testing::TestWithParam<BadBitmap> {};

TEST_P(BadBitmapTest, IsRefused)
{
    afx::IconBitmap image;
    EXPECT_EQ(DecodeExact(GetParam().make(), image), GetParam().expected);
    // The image starts empty, so this shows that a refused bitmap leaves no partly decoded pixels
    // behind.
    EXPECT_TRUE(image.argb.empty());
}

// Names each instance after its case, such as Cases/BadBitmapTest.IsRefused/TwoPlanes.
INSTANTIATE_TEST_SUITE_P(Cases, BadBitmapTest, ::testing::ValuesIn(kBadBitmaps),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A short palette (2 colours at 4 bits) with an index past it draws black.
TEST(IconImage, IndexPastShortPaletteIsBlack)
{
    // colorsUsed 2 shrinks the palette to 8 bytes. The pixel byte 0xF0 holds index 15 in its high
    // nibble; entry 15 would lie past the palette, in the pixel rows, so it must come out as
    // opaque black.
    std::vector<std::uint8_t> bytes = Header({.width = 1, .doubledHeight = 2, .bitCount = 4, .colorsUsed = 2});
    Append(bytes, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00}); // two white entries
    Append(bytes, {0xF0, 0, 0, 0, 0, 0, 0, 0});                      // index 15, then a clear mask row
    afx::IconBitmap image;
    ASSERT_EQ(DecodeExact(bytes, image), afx::IconStatus::Ok);
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0xFF000000}));
}

afx::IconStatus ParseGroupExact(const std::vector<std::uint8_t>& data, std::vector<afx::IconGroupEntry>& entries)
{
    // Same exact-size copy as DecodeExact, for the group parser.
    auto copy = std::make_unique<std::uint8_t[]>(data.size());
    std::copy(data.begin(), data.end(), copy.get());
    return afx::ParseIconGroup(std::span<const std::uint8_t>(copy.get(), data.size()), entries);
}

// A group header (reserved, type, count) and `present` entries that differ in every field.
std::vector<std::uint8_t> IconGroup(std::uint16_t type, std::uint16_t count, int present)
{
    // A 6-byte header, then 14 bytes per entry (1+1+1+1+2+2+4+2). count is written apart from
    // present, so counts that do not match the entries can be built; IconGroup(1, 2, 2) is 34
    // bytes.
    afxtest::TemplateWriter w;
    w.Word(0);
    w.Word(type);
    w.Word(count);
    for (int i = 0; i < present; ++i) {
        const bool first = i == 0;
        w.bytes.push_back(first ? 0 : 32); // a stored 0 stands for 256
        w.bytes.push_back(first ? 0 : 16);
        w.bytes.push_back(first ? 0 : 16); // colour count
        w.bytes.push_back(0);              // reserved
        w.Word(1);                         // planes
        w.Word(first ? 32 : 4);            // bits per pixel
        w.Dword(first ? 0x12345u : 744u);  // image bytes, beyond 16 bits for the first
        w.Word(static_cast<std::uint16_t>(i + 1));
    }
    return w.bytes;
}

TEST(IconGroup, ReadsEveryFieldOfEachEntry)
{
    std::vector<afx::IconGroupEntry> entries;
    ASSERT_EQ(ParseGroupExact(IconGroup(1, 2, 2), entries), afx::IconStatus::Ok);
    ASSERT_EQ(entries.size(), 2u);
    // The stored 0 width and height read as 256, while colorCount 0 stays 0.
    EXPECT_EQ(entries[0].width, 256);
    EXPECT_EQ(entries[0].height, 256);
    EXPECT_EQ(entries[0].colorCount, 0);
    EXPECT_EQ(entries[0].planes, 1);
    EXPECT_EQ(entries[0].bitCount, 32);
    // 0x12345 needs more than 16 bits, so this shows the full 32-bit field is read.
    EXPECT_EQ(entries[0].bytesInRes, 0x12345u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].width, 32);
    EXPECT_EQ(entries[1].height, 16);
    EXPECT_EQ(entries[1].colorCount, 16);
    EXPECT_EQ(entries[1].planes, 1);
    EXPECT_EQ(entries[1].bitCount, 4);
    EXPECT_EQ(entries[1].bytesInRes, 744u);
    EXPECT_EQ(entries[1].id, 2);
}

struct BadGroup {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    afx::IconStatus expected;
};

// CursorHeaderAlone has count 0 and no entries, yet gives BadHeader, so type 2 is refused on the
// header alone. CountBeyondEntries needs 6 + 3 x 14 = 48 bytes but has 34; CountFFFFOneEntry needs
// 6 + 65535 x 14 bytes but has 20.
const BadGroup kBadGroups[] = {
    {"FourBytes",
     [] {
         return std::vector<std::uint8_t>{0, 0, 1, 0};
     },
     afx::IconStatus::Truncated},
    {"CursorGroup", [] { return IconGroup(2, 2, 2); }, afx::IconStatus::BadHeader},
    {"CursorHeaderAlone", [] { return std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0}; }, afx::IconStatus::BadHeader},
    {"ReservedWordSet",
     [] {
         auto b = IconGroup(1, 1, 1);
         // Sets the low byte of the reserved word, which must be zero.
         b[0] = 1;
         return b;
     },
     afx::IconStatus::BadHeader},
    {"EntryOneByteShort",
     [] {
         auto b = IconGroup(1, 1, 1);
         // Leaves 19 of the 20 bytes of a one-entry group.
         b.pop_back();
         return b;
     },
     afx::IconStatus::Truncated},
    {"CountBeyondEntries", [] { return IconGroup(1, 3, 2); }, afx::IconStatus::Truncated},
    {"CountFFFFOneEntry", [] { return IconGroup(1, 0xFFFF, 1); }, afx::IconStatus::Truncated},
};

class BadGroupTest : public ::testing::TestWithParam<BadGroup> {};

TEST_P(BadGroupTest, IsRefusedAndLeavesNoEntries)
{
    // The single leftover entry stands for a previous parse; a refused group must clear it, so
    // callers never see stale entries.
    std::vector<afx::IconGroupEntry> entries(1); // left from an earlier group
    EXPECT_EQ(ParseGroupExact(GetParam().make(), entries), GetParam().expected);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadGroupTest, ::testing::ValuesIn(kBadGroups),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(IconGroup, EveryCutIsRefused)
{
    const std::vector<std::uint8_t> whole = IconGroup(1, 2, 2);
    // Every prefix from 0 to 33 bytes of the 34-byte group, cutting the header, the first entry or
    // the second, must give Truncated.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        std::vector<afx::IconGroupEntry> entries(1);
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(ParseGroupExact(cut, entries), afx::IconStatus::Truncated) << "length " << length;
        EXPECT_TRUE(entries.empty()) << "length " << length;
    }
}

TEST(ProgramIcon, Group128HasNineImagesThatDecode)
{
    std::vector<afx::IconGroupEntry> entries;
    // Each entry's id names a separate RT_ICON resource, whose decoded size and depth must agree
    // with the entry.
    ASSERT_EQ(afx::ParseIconGroup(Resource(afxtest::kIconId, RT_GROUP_ICON_ID), entries), afx::IconStatus::Ok);
    ASSERT_EQ(entries.size(), 9u);
    std::set<std::pair<int, int>> seen;
    for (const afx::IconGroupEntry& entry : entries) {
        SCOPED_TRACE("image " + std::to_string(entry.id));
        afx::IconBitmap image;
        ASSERT_EQ(afx::DecodeIconImage(Resource(entry.id, RT_ICON_ID), image), afx::IconStatus::Ok);
        EXPECT_EQ(image.width, entry.width);
        EXPECT_EQ(image.height, entry.height);
        EXPECT_EQ(image.bitCount, entry.bitCount);
        // p >> 24 is the alpha, so at least one pixel must be not fully transparent.
        EXPECT_TRUE(std::any_of(image.argb.begin(), image.argb.end(), [](std::uint32_t p) { return p >> 24; }))
            << "an icon with no visible pixel";
        seen.insert({entry.width, entry.bitCount});
    }
    const std::set<std::pair<int, int>> expected{{48, 4},  {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                                 {32, 24}, {16, 4}, {16, 8},  {16, 24}};
    // With nine entries, any repeated width and depth pair would leave fewer than nine in the set,
    // so this also catches duplicates.
    EXPECT_EQ(seen, expected);
}

} // namespace
