// The program's resources as the real Win32 calls serve them from the exe that
// windres' object was linked into. Where the Linux build's resource layer
// promises a result for the same call, the expectation here is that same
// result, so a difference between the two shows up as a failure.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/winapi.h"
#include "res/resource.h"

namespace {

constexpr WORD JAPANESE = 1041;
constexpr WORD ENGLISH_US = 1033;

struct Image {
    int id;
    DWORD size;
};
constexpr Image IMAGES[] = {
    {IDR_BIN_129, 462'232}, {IDR_BIN_133, 16'384},  {IDR_BIN_136, 3'231'744},
    {IDR_BIN_139, 4'096},   {IDR_BIN_142, 143'360},
};

// The bytes the loader mapped for this exe.
std::span<const std::uint8_t> ModuleImage()
{
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return {base, nt->OptionalHeader.SizeOfImage};
}

BOOL CALLBACK CollectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids)
{
    // A name that is a string would be a resource the script does not have.
    reinterpret_cast<std::vector<std::uintptr_t>*>(ids)->push_back(reinterpret_cast<std::uintptr_t>(name));
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

TEST(Win32Resources, FiveImagesEachStoredOnceUnderJapanese)
{
    std::vector<std::uintptr_t> ids;
    ASSERT_TRUE(EnumResourceNamesA(nullptr, "BIN", &CollectId, reinterpret_cast<LONG_PTR>(&ids)));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uintptr_t>{129, 133, 136, 139, 142}));

    for (const Image& image : IMAGES) {
        SCOPED_TRACE(image.id);
        std::vector<WORD> languages;
        ASSERT_TRUE(EnumResourceLanguagesA(nullptr, "BIN", MAKEINTRESOURCEA(image.id), &CollectLanguage,
                                           reinterpret_cast<LONG_PTR>(&languages)));
        EXPECT_EQ(languages, std::vector<WORD>{JAPANESE});

        // The lookup names no language and still finds the one there is.
        const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(FindResourceExA(nullptr, "BIN", MAKEINTRESOURCEA(image.id), JAPANESE), found);
        EXPECT_EQ(FindResourceExA(nullptr, "BIN", MAKEINTRESOURCEA(image.id), ENGLISH_US), nullptr);
    }
}

TEST(Win32Resources, ImagesAreReadInPlaceFromTheExe)
{
    const auto module = ModuleImage();
    for (const Image& image : IMAGES) {
        SCOPED_TRACE(image.id);
        const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(nullptr, found), image.size);
        const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
        ASSERT_NE(data, nullptr);
        // Inside the mapped exe, so nothing was copied to the heap, and the same bytes every time.
        EXPECT_TRUE(std::less_equal<>()(module.data(), data));
        EXPECT_TRUE(std::less_equal<>()(data + image.size, module.data() + module.size()));
        EXPECT_EQ(LockResource(LoadResource(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(image.id), "BIN"))), data);
    }
}

TEST(Win32Resources, WindowResourcesUnderEnglish)
{
    struct Entry {
        const char* what;
        LPCSTR type;
        int id;
    };
    const Entry entries[] = {
        {"About box", RT_DIALOG, IDD_ABOUTBOX},
        {"main window", RT_DIALOG, IDD_DRAVOUPDATOR_DIALOG},
        {"icon", RT_GROUP_ICON, IDR_MAINFRAME},
        {"manifest", RT_MANIFEST, 1},
        {"version", RT_VERSION, 1},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        const HRSRC found = FindResourceExA(nullptr, entry.type, MAKEINTRESOURCEA(entry.id), ENGLISH_US);
        ASSERT_NE(found, nullptr);
        EXPECT_GT(SizeofResource(nullptr, found), 0u);
    }
    // Extended templates, as the script declares them: version 1, signature 0xFFFF.
    for (const int id : {IDD_ABOUTBOX, IDD_DRAVOUPDATOR_DIALOG}) {
        const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_DIALOG);
        ASSERT_NE(found, nullptr) << id;
        const auto* words = static_cast<const WORD*>(LockResource(LoadResource(nullptr, found)));
        ASSERT_NE(words, nullptr) << id;
        EXPECT_EQ(words[0], 1) << id;
        EXPECT_EQ(words[1], 0xFFFF) << id;
    }
}

TEST(Win32Resources, NamesTypesAndMissesAsTheLinuxLayerTakesThem)
{
    const HRSRC byId = FindResourceA(nullptr, MAKEINTRESOURCEA(142), "BIN");
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "#142", "BIN"), byId);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(142), "bin"), byId);

    struct Miss {
        const char* what;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    const Miss misses[] = {
        {"unknown id", MAKEINTRESOURCEA(130), "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown #id", "#1420", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"bare #", "#", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"digits without #", "142", "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"other named type", MAKEINTRESOURCEA(142), "BINARY", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"numbered type", MAKEINTRESOURCEA(142), MAKEINTRESOURCEA(10), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"null name", nullptr, "BIN", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"null type", MAKEINTRESOURCEA(142), nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.what);
        SetLastError(0);
        EXPECT_EQ(FindResourceA(nullptr, miss.name, miss.type), nullptr);
        EXPECT_EQ(GetLastError(), miss.error);
    }
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

} // namespace
