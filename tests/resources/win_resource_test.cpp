// The Win32 resource calls over the program's embedded resources: firmware
// images and the handles that lead to them, and where our LoadStringA is
// stricter than Win32's (the shared cases are in load_string_test.cpp).
#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/api/winapi.h"
#include "platform/resources/embedded_res.h"
#include "res/resource.h"

namespace {

using dravo::resources::EmbeddedResBytes;

// Where Win32 reads more into its arguments (an id's high word, a size of 0
// asking for a pointer to the text), our layer refuses and writes nothing.
TEST(LoadStringA, HighWordIdsAndEmptyBuffersAreRefused)
{
    // The buffer is prefilled with 'x' so the check below can tell that the refused call still
    // wrote a terminating zero at index 0; 0x10065 has a nonzero high word, which makes the call
    // return 0.
    std::array<char, 8> buffer;
    buffer.fill('x');
    EXPECT_EQ(LoadStringA(nullptr, 0x10065u, buffer.data(), static_cast<int>(buffer.size())), 0);
    EXPECT_EQ(buffer[0], '\0');

    // With a size of 0 or below, or a null buffer, the call returns 0 and has no room to write
    // into, so the first byte keeps its 'x'.
    std::array<char, 4> untouched{'x', 'x', 'x', 'x'};
    EXPECT_EQ(LoadStringA(nullptr, IDS_ERROR_CAPTION, untouched.data(), 0), 0);
    EXPECT_EQ(LoadStringA(nullptr, IDS_ERROR_CAPTION, untouched.data(), -5), 0);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_EQ(LoadStringA(nullptr, IDS_ERROR_CAPTION, nullptr, 10), 0);
}

// One firmware image: its resource id and the byte count SizeofResource must report for it.
struct Image {
    int id;
    DWORD size;
};
// Five images, the same count the language check below expects among all BIN entries.
constexpr Image IMAGES[] = {
    {IDR_BIN_129, 462'232}, {IDR_BIN_133, 16'384},  {IDR_BIN_136, 3'231'744},
    {IDR_BIN_139, 4'096},   {IDR_BIN_142, 143'360},
};

TEST(FindResourceA, FindsEachFirmwareImageInPlace)
{
    // The whole embedded .res; base is its first byte and bounds every locked pointer below.
    const auto embedded = EmbeddedResBytes();
    const auto* base = embedded.data();
    for (const Image& image : IMAGES) {
        SCOPED_TRACE(image.id);
        const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(nullptr, found), image.size);
        const HGLOBAL loaded = LoadResource(nullptr, found);
        ASSERT_NE(loaded, nullptr);
        const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
        ASSERT_NE(data, nullptr);
        // No copy: the bytes lie inside the embedded .res, and every call gives the same ones.
        EXPECT_TRUE(std::less_equal<>()(base, data));
        // The image's last byte must also lie inside the .res, so all image.size bytes are in
        // place.
        EXPECT_TRUE(std::less_equal<>()(data + image.size, base + embedded.size()));
        // Running the whole find, load and lock chain again must give the very same address.
        EXPECT_EQ(LockResource(LoadResource(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN"))), data);
    }
}

TEST(FindResourceA, ImagesAreStoredOnceUnderJapanese)
{
    using dravo::resources::ProgramResources;
    using dravo::resources::ResKey;
    ASSERT_TRUE(ProgramResources().Valid());
    int binEntries = 0;
    for (const auto& entry : ProgramResources()) {
        if (entry.type.Matches("BIN")) {
            ++binEntries;
            EXPECT_EQ(entry.language, 1041);
        }
    }
    // Exactly five BIN entries in all, each under 1041, so no image has a second copy under
    // another language.
    EXPECT_EQ(binEntries, 5);
    for (const Image& image : IMAGES) {
        const auto entry = ProgramResources().Find(ResKey::Name("BIN"),
                                                   ResKey::Id(static_cast<std::uint16_t>(image.id)), 1041);
        ASSERT_TRUE(entry) << image.id;
        // The handle FindResourceA returns is the address of the entry inside the embedded bytes
        // at entry->offset; both sides are compared as void pointers since HRSRC is an opaque
        // pointer type.
        EXPECT_EQ(static_cast<void*>(FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN")),
                  static_cast<const void*>(EmbeddedResBytes().data() + entry->offset));
    }
}

TEST(FindResourceA, NamesAndTypesAsWin32Passes)
{
    const HRSRC byId = FindResourceA(nullptr, MAKEINTRESOURCEA(142), "BIN");
    ASSERT_NE(byId, nullptr);
    // A "#142" string names the same integer id, and the type string matches regardless of case,
    // so both find the same handle.
    EXPECT_EQ(FindResourceA(nullptr, "#142", "BIN"), byId);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(142), "bin"), byId);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(IDD_ABOUTBOX), MAKEINTRESOURCEA(RT_DIALOG_ID)), nullptr);

    struct Miss {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    // "#1420" and "#99999" must not match by prefix or by cutting to 16 bits, "#" carries no
    // digits, and "142" without '#' is a plain name; a null name counts as a missing name and a
    // null type as a missing type.
    const Miss misses[] = {
        {MAKEINTRESOURCEA(130), "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#1420", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#99999", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"142", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(142), "BINARY", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEA(142), MAKEINTRESOURCEA(10), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(142), nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Miss& miss : misses) {
        // Clearing the last error first keeps a code left from an earlier call from satisfying the
        // check.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(nullptr, miss.name, miss.type), nullptr);
        EXPECT_EQ(GetLastError(), miss.error);
    }
}

TEST(FindResourceA, ForeignHandlesAreRefused)
{
    const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(139), "BIN");
    ASSERT_NE(found, nullptr);
    // header + 4 and header + 36 lie inside the found entry but not at its start, outside is a
    // local array, and the last handle is one past the end of the embedded bytes; each is refused
    // like null.
    const auto* header = reinterpret_cast<const std::uint8_t*>(found);
    std::uint8_t outside[64] = {};
    const HRSRC bogus[] = {
        nullptr,
        reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(header + 4)),
        reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(header + 36)),
        reinterpret_cast<HRSRC>(outside),
        reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(EmbeddedResBytes().data() + EmbeddedResBytes().size())),
    };
    for (const HRSRC handle : bogus) {
        SetLastError(0);
        EXPECT_EQ(SizeofResource(nullptr, handle), 0u);
        EXPECT_EQ(LoadResource(nullptr, handle), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

} // namespace
