// The real Windows program under Wine, driven from outside as a user would:
// copies started side by side, the refused twenty-first copy, the About box
// from the system menu, the resources in the exe, and a whole update against
// the simulated unit behind a stand-in winmm.dll.
#include "tests/wine/app/child_process.h"
#include "tests/wine/app/dll_override.h"
#include "tests/wine/app/screen_capture.h"
#include "tests/wine/app/windows_of.h"

#include "app/product/build_notes.h"
#include "app/product/product_names.h"
#include "res/resource.h"
#include "sim/winmm_dll/class_driver_mode.h"
#include "tests/support/window_texts.h"
#include "update/flash_plan.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using wintest::CChildProcess;
using wintest::CScopedEnv;

constexpr DWORD START_TIMEOUT_MS = 60000;
constexpr DWORD EXIT_TIMEOUT_MS = 30000;
constexpr DWORD UPDATE_TIMEOUT_MS = 600000;
constexpr std::uint32_t FLASH_SIZE = 0x400000;
constexpr WORD IMAGE_LANGUAGE = 1041;
constexpr int MAX_COPIES = 20;

const char REFUSAL[] = "It is forbidden to launch more than 20 instance of this application.";

std::string ThisFolder()
{
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::string folder(path.data(), length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

// Copied beside this test by the build.
std::string ProgramPath()
{
    return ThisFolder() + "\\lumora-updater.exe";
}

// The exe's resources as data, for reading them the way the program does.
class CResourceFile {
public:
    explicit CResourceFile(const std::string& path)
        : m_module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~CResourceFile()
    {
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

    HMODULE Module() const { return m_module; }

    std::span<const std::uint8_t> Image(std::uint32_t id, WORD language = IMAGE_LANGUAGE) const
    {
        HRSRC found = FindResourceExA(m_module, "BIN", MAKEINTRESOURCEA(id), language);
        if (found == nullptr)
            return {};
        const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(m_module, found)));
        return data == nullptr ? std::span<const std::uint8_t>{}
                               : std::span<const std::uint8_t>{data, SizeofResource(m_module, found)};
    }

    std::string String(UINT id) const
    {
        std::array<char, 256> text{};
        const int length = LoadStringA(m_module, id, text.data(), static_cast<int>(text.size()));
        return std::string(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    }

private:
    HMODULE m_module;
};

std::string Title(int instance)
{
    return dravo::WindowTitle(instance);
}

TEST(UpdaterExeResources, FiveImagesUnderLanguage1041WithTheirSizes)
{
    CResourceFile exe(ProgramPath());
    ASSERT_NE(exe.Module(), nullptr) << GetLastError();
    const std::map<std::uint32_t, std::size_t> sizes{
        {129, 462232}, {133, 16384}, {136, 3231744}, {139, 4096}, {142, 143360}};
    for (const auto& [id, size] : sizes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(exe.Image(id).size(), size);
        // Found under its language only: the program asks for 1041.
        EXPECT_TRUE(exe.Image(id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)).empty());
    }
    EXPECT_TRUE(exe.Image(130).empty());
}

TEST(UpdaterExeResources, StringTableTexts)
{
    CResourceFile exe(ProgramPath());
    ASSERT_NE(exe.Module(), nullptr) << GetLastError();
    for (const auto& t : testdata::WINDOW_TEXTS)
        EXPECT_EQ(exe.String(t.id), t.text) << t.id;
}

// Copies still running when a test ends are closed like a user would, then killed.
class UpdaterExe : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& copy : m_copies) {
            if (HWND main = wintest::FindMainWindow(copy->Id()))
                PostMessageA(main, WM_CLOSE, 0, 0);
        }
        for (auto& copy : m_copies)
            if (!copy->WaitExit(EXIT_TIMEOUT_MS))
                ADD_FAILURE() << "a copy did not end when closed";
        m_copies.clear();
    }

    CChildProcess& Start(const std::string& exe = ProgramPath())
    {
        auto copy = std::make_unique<CChildProcess>();
        EXPECT_TRUE(copy->Start(exe)) << exe << ": " << GetLastError();
        m_copies.push_back(std::move(copy));
        return *m_copies.back();
    }

    std::vector<std::unique_ptr<CChildProcess>> m_copies;
};

TEST_F(UpdaterExe, CopiesStartedSideBySideTakeTheFirstThreeNumbers)
{
    for (int i = 0; i < 3; ++i)
        Start();
    std::vector<std::string> titles;
    for (auto& copy : m_copies) {
        HWND main = wintest::WaitForMainWindow(copy->Id(), START_TIMEOUT_MS);
        ASSERT_NE(main, nullptr) << "no window";
        titles.push_back(wintest::TextOf(main));
    }
    std::sort(titles.begin(), titles.end());
    // Sorted alike: with the stand-in suffix "(2)" sorts before the plain title.
    std::vector<std::string> expected{Title(1), Title(2), Title(3)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
    for (auto& copy : m_copies)
        EXPECT_TRUE(copy->Running());
}

TEST_F(UpdaterExe, TwentyFirstCopyIsRefusedAndAFreedNumberIsTakenAgain)
{
    for (int n = 1; n <= MAX_COPIES; ++n) {
        CChildProcess& copy = Start();
        HWND main = wintest::WaitForMainWindow(copy.Id(), START_TIMEOUT_MS);
        ASSERT_NE(main, nullptr) << "copy " << n;
        ASSERT_EQ(wintest::TextOf(main), Title(n));
    }

    CChildProcess& extra = Start();
    HWND box = wintest::WaitForWindowShowing(extra.Id(), REFUSAL, START_TIMEOUT_MS);
    ASSERT_NE(box, nullptr) << "no refusal shown";
    EXPECT_EQ(wintest::FindMainWindow(extra.Id()), nullptr);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(extra.WaitExit(EXIT_TIMEOUT_MS)) << "the refused copy did not end";

    // Copy 5 ends; the next copy is number 5 again.
    HWND fifth = wintest::FindMainWindow(m_copies[4]->Id());
    ASSERT_NE(fifth, nullptr);
    PostMessageA(fifth, WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_copies[4]->WaitExit(EXIT_TIMEOUT_MS));
    CChildProcess& again = Start();
    HWND main = wintest::WaitForMainWindow(again.Id(), START_TIMEOUT_MS);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(wintest::TextOf(main), Title(5));
}

TEST_F(UpdaterExe, MainWindowAtStart)
{
    CChildProcess& copy = Start();
    HWND main = wintest::WaitForMainWindow(copy.Id(), START_TIMEOUT_MS);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDOK)), "Execute");
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDCANCEL)), "Exit");
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDC_RESCAN_DEVICE)), "Rescan Device");
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDC_STATUS)), "");
    const auto texts = wintest::ChildTexts(main);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MIDI IN"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MIDI OUT"), texts.end());
    // The bar's range is set through the 32-bit message.
    HWND progress = GetDlgItem(main, IDC_PROGRESS);
    EXPECT_EQ(SendMessageA(progress, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(SendMessageA(progress, PBM_GETRANGE, TRUE, 0), 0);
}

TEST_F(UpdaterExe, AboutBoxFromTheSystemMenuShowsTheProductTitle)
{
    CChildProcess& copy = Start();
    HWND main = wintest::WaitForMainWindow(copy.Id(), START_TIMEOUT_MS);
    ASSERT_NE(main, nullptr);

    // What the system menu's About item sends.
    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = wintest::WaitForWindowShowing(copy.Id(), dravo::PRODUCT_TITLE, START_TIMEOUT_MS, main);
    ASSERT_NE(about, nullptr) << "no About box";
    EXPECT_EQ(wintest::TextOf(about), dravo::WithImagesNote("About Lumora Updater"));
    EXPECT_EQ(wintest::TextOf(GetDlgItem(about, IDC_PRODUCT_TITLE)), dravo::PRODUCT_TITLE);
    EXPECT_EQ(GetWindow(about, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main)) << "the box is modal";

    PostMessageA(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(about); }, EXIT_TIMEOUT_MS));
    EXPECT_TRUE(wintest::WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }, EXIT_TIMEOUT_MS));
    EXPECT_TRUE(copy.Running());
}

// The same through the menu itself, as a keyboard user opens it: Alt+Space,
// then Up to the last item, which is ours, then Enter.
TEST_F(UpdaterExe, AboutItemIsTheLastItemOfTheSystemMenu)
{
    CChildProcess& copy = Start();
    HWND main = wintest::WaitForMainWindow(copy.Id(), START_TIMEOUT_MS);
    ASSERT_NE(main, nullptr);

    PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    // The menu runs its own loop on the window's thread and takes the keys from its queue.
    ASSERT_TRUE(wintest::WaitUntil([&] { return FindWindowA("#32768", nullptr) != nullptr; }, EXIT_TIMEOUT_MS))
        << "no system menu";
    PostMessageA(main, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(main, WM_KEYDOWN, VK_RETURN, 0);
    HWND about = wintest::WaitForWindowShowing(copy.Id(), dravo::PRODUCT_TITLE, START_TIMEOUT_MS, main);
    ASSERT_NE(about, nullptr) << "no About box";
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(about); }, EXIT_TIMEOUT_MS));
}

#ifdef UPDATER_SIM_WINMM

// The program with the stand-in winmm.dll, in a folder of its own.
std::string SimProgramPath()
{
    return ThisFolder() + "\\with-sim\\lumora-updater.exe";
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::uint32_t> ReadRecord(const std::string& path)
{
    std::map<std::string, std::uint32_t> counts;
    std::ifstream in(path);
    std::string name;
    std::uint32_t count = 0;
    while (in >> name >> count)
        counts[name] = count;
    return counts;
}

// A folder of its own under the temp folder, removed with what is in it.
class CTempFolder {
public:
    CTempFolder()
    {
        std::array<char, MAX_PATH> base{};
        GetTempPathA(static_cast<DWORD>(base.size()), base.data());
        m_path = std::string(base.data()) + "updater-gui-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~CTempFolder()
    {
        for (const char* name : {"flash.bin", "record.txt"})
            DeleteFileA((m_path + "\\" + name).c_str());
        RemoveDirectoryA(m_path.c_str());
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::string File(const char* name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// The unit's flash after the plan: erased where it erases, the images where it writes.
std::vector<std::uint8_t> ExpectedFlash(const CResourceFile& exe)
{
    std::vector<std::uint8_t> flash(FLASH_SIZE, 0xFF);
    for (const dravo::FlashStep& step : dravo::FLASH_PLAN) {
        if (step.operation != dravo::FLASH_WRITE)
            continue;
        const auto image = exe.Image(step.imageId);
        EXPECT_FALSE(image.empty()) << step.imageId;
        std::copy(image.begin(), image.end(), flash.begin() + step.address);
    }
    return flash;
}

// The program with the stand-in winmm.dll; the unit's flash and what it
// received are written out when the program closes its ports.
class UpdaterExeWithUnit : public UpdaterExe {
protected:
    // Starts the program against a unit set up by `options` (the simulator's
    // command-line options) and presses Execute.
    HWND StartAndExecute(const std::string& options)
    {
        m_options.reset(); // puts the old value back before the new one is set
        m_options = std::make_unique<CScopedEnv>("LUMORA_SIM_OPTIONS", options);
        m_copy = &Start(SimProgramPath());
        HWND main = wintest::WaitForMainWindow(m_copy->Id(), START_TIMEOUT_MS);
        if (main == nullptr)
            return nullptr;
        HWND execute = GetDlgItem(main, IDOK);
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(execute));
        return main;
    }

    // Waits until the status shows `text` or an error box comes up; the box or nullptr.
    HWND WaitForStatusOrError(HWND main, const std::string& text, std::string& status,
                              DWORD limitMs = UPDATE_TIMEOUT_MS)
    {
        HWND statusField = GetDlgItem(main, IDC_STATUS);
        HWND progress = GetDlgItem(main, IDC_PROGRESS);
        HWND errorBox = nullptr;
        const bool ended = wintest::WaitUntil(
            [&] {
                status = wintest::TextOf(statusField);
                m_widestRange = std::max(m_widestRange, SendMessageA(progress, PBM_GETRANGE, FALSE, 0));
                for (HWND window : wintest::TopLevelWindows(m_copy->Id()))
                    if (window != main && wintest::TextOf(window) == "Error")
                        errorBox = window;
                return status == text || errorBox != nullptr;
            },
            limitMs);
        EXPECT_TRUE(ended) << "still \"" << status << "\"";
        return errorBox;
    }

    // Exit; the stand-in then writes the flash and the record out.
    void Exit(HWND main)
    {
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(m_copy->WaitExit(EXIT_TIMEOUT_MS)) << "the program did not end on Exit";
    }

    // What a whole update must leave: the unit's flash equal to the images.
    void ExpectFlashIsTheImages()
    {
        CResourceFile exe(SimProgramPath());
        ASSERT_NE(exe.Module(), nullptr);
        const std::vector<std::uint8_t> flash = ReadFile(m_folder.File("flash.bin"));
        ASSERT_EQ(flash.size(), FLASH_SIZE);
        const std::vector<std::uint8_t> expected = ExpectedFlash(exe);
        const auto mismatch = std::mismatch(flash.begin(), flash.end(), expected.begin());
        EXPECT_TRUE(mismatch.first == flash.end())
            << "first difference at 0x" << std::hex << (mismatch.first - flash.begin());
    }

    std::uint32_t Received(const char* kind) const
    {
        const auto counts = ReadRecord(m_folder.File("record.txt"));
        const auto found = counts.find(kind);
        return found == counts.end() ? 0 : found->second;
    }

    CTempFolder m_folder;
    // The stand-in beside the program before the system's own.
    wintest::CScopedDllOverride m_useSim{"lumora-updater.exe", "winmm", "native,builtin"};
    CScopedEnv m_dump{"LUMORA_SIM_DUMP", m_folder.File("flash.bin")};
    CScopedEnv m_record{"LUMORA_SIM_RECORD", m_folder.File("record.txt")};
    std::unique_ptr<CScopedEnv> m_options;
    CChildProcess* m_copy = nullptr;
    LRESULT m_widestRange = 0; // the bar's largest upper limit seen while waiting
};

TEST_F(UpdaterExeWithUnit, WholeUpdate)
{
    ASSERT_TRUE(m_useSim.Ok());
    HWND main = StartAndExecute("");
    ASSERT_NE(main, nullptr);
    // The stand-in's ports were listed and chosen.
    for (int list : {IDC_MIDI_IN, IDC_MIDI_OUT}) {
        HWND combo = GetDlgItem(main, list);
        EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1) << list;
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << list;
    }

    std::string status;
    HWND errorBox = WaitForStatusOrError(main, "Version update completed.", status);
    ASSERT_EQ(errorBox, nullptr) << "error box: " << ::testing::PrintToString(wintest::ChildTexts(errorBox));
    EXPECT_EQ(status, "Version update completed.");
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDC_STEP)), "9/9");
    HWND progress = GetDlgItem(main, IDC_PROGRESS);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), SendMessageA(progress, PBM_GETRANGE, FALSE, 0));
    // Image 136 is counted in bytes: a range only the 32-bit message can set.
    EXPECT_EQ(m_widestRange, 3231744);
    wintest::SaveScreenshot(main, "main-window-wine-completed");
    Exit(main);

    ExpectFlashIsTheImages();
    EXPECT_EQ(Received("write"), 942u);
    EXPECT_EQ(Received("finish"), 1u);
    EXPECT_EQ(Received("malformed"), 0u);
}

// The stand-in as the USB-MIDI class driver: midiOutLongMsg returns only once
// the message is out, at 75,000 bytes a second.
constexpr const char* CLASS_DRIVER_RATE = "75000";

TEST_F(UpdaterExeWithUnit, WholeUpdateThroughADriverThatSendsSynchronously)
{
    ASSERT_TRUE(m_useSim.Ok());
    CScopedEnv classDriver(dravo::simdll::CLASS_DRIVER_VARIABLE, CLASS_DRIVER_RATE);
    HWND main = StartAndExecute("");
    ASSERT_NE(main, nullptr);
    std::string status;
    HWND errorBox = WaitForStatusOrError(main, "Version update completed.", status);
    ASSERT_EQ(errorBox, nullptr) << "error box: " << ::testing::PrintToString(wintest::ChildTexts(errorBox));
    EXPECT_EQ(wintest::TextOf(GetDlgItem(main, IDC_STEP)), "9/9");
    Exit(main);

    ExpectFlashIsTheImages();
    EXPECT_EQ(Received("write"), 942u);
    EXPECT_EQ(Received("malformed"), 0u);
}

// A unit that stops taking data during the first message: the send gives up
// at its limit (1 s for a short message) and the window says so, instead of
// the worker waiting inside the driver for good.
TEST_F(UpdaterExeWithUnit, UnitThatStallsInASendIsReportedWithinTheSendLimit)
{
    ASSERT_TRUE(m_useSim.Ok());
    CScopedEnv classDriver(dravo::simdll::CLASS_DRIVER_VARIABLE, std::string(CLASS_DRIVER_RATE) + ",stall-at=1");
    HWND main = StartAndExecute("");
    ASSERT_NE(main, nullptr);
    constexpr DWORD REPORT_LIMIT_MS = 30000;
    std::string status;
    HWND errorBox = WaitForStatusOrError(main, "Version update completed.", status, REPORT_LIMIT_MS);
    ASSERT_NE(errorBox, nullptr) << "no error box; status \"" << status << "\"";
    const auto texts = wintest::ChildTexts(errorBox);
    // The box's text first, then what to do and where the record is.
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.rfind("Can't open MIDI Out device.", 0) == 0; }),
              texts.end())
        << ::testing::PrintToString(texts);
    PostMessageA(errorBox, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(errorBox); }, EXIT_TIMEOUT_MS));
    Exit(main);
    EXPECT_EQ(Received("erase"), 0u);
    EXPECT_EQ(Received("write"), 0u);
}

// The window closed while a send is held inside the driver by a unit that
// stopped taking data: the program ends at once, and the cut-off message never
// reaches the unit in part.
TEST_F(UpdaterExeWithUnit, CloseDuringAStalledSendEndsTheProgramPromptly)
{
    ASSERT_TRUE(m_useSim.Ok());
    const HANDLE stalled = CreateEventA(nullptr, TRUE, FALSE, dravo::simdll::STALLED_EVENT_NAME);
    ASSERT_NE(stalled, nullptr);
    ResetEvent(stalled);
    // Well into the first images' writes.
    CScopedEnv classDriver(dravo::simdll::CLASS_DRIVER_VARIABLE, std::string(CLASS_DRIVER_RATE) + ",stall-at=60");
    HWND main = StartAndExecute("");
    ASSERT_NE(main, nullptr);
    const DWORD waited = WaitForSingleObject(stalled, UPDATE_TIMEOUT_MS);
    CloseHandle(stalled);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the unit never stalled";
    for (HWND window : wintest::TopLevelWindows(m_copy->Id()))
        ASSERT_NE(wintest::TextOf(window), "Error") << "the send ended before the close";

    constexpr DWORD CLOSE_LIMIT_MS = 3000;
    const DWORD start = GetTickCount();
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(m_copy->WaitExit(EXIT_TIMEOUT_MS)) << "the program did not end on Exit";
    EXPECT_LT(GetTickCount() - start, CLOSE_LIMIT_MS);
    EXPECT_GT(Received("write"), 0u);
    EXPECT_LT(Received("write"), 942u);
    EXPECT_EQ(Received("malformed"), 0u);
}

// A unit that cannot be updated: the error box with its text, nothing written.
TEST_F(UpdaterExeWithUnit, UnitThatCannotBeUpdatedIsReportedInTheErrorBox)
{
    ASSERT_TRUE(m_useSim.Ok());
    struct Case {
        const char* options;
        const char* text;
    };
    const Case cases[] = {
        {"--not-in-update-mode", "Please set the Version update mode."},
        {"--model 0x10", "Illegal device connected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        HWND main = StartAndExecute(c.options);
        ASSERT_NE(main, nullptr);
        std::string status;
        HWND errorBox = WaitForStatusOrError(main, "Version update completed.", status);
        ASSERT_NE(errorBox, nullptr) << "no error box; status \"" << status << "\"";
        // The error text is the box's first line, word for word; guidance follows it.
        const auto texts = wintest::ChildTexts(errorBox);
        const std::string firstLine = std::string(c.text) + "\n";
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [&](const std::string& text) { return text.starts_with(firstLine); }),
                  texts.end())
            << ::testing::PrintToString(texts);
        PostMessageA(errorBox, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(errorBox); }, EXIT_TIMEOUT_MS));
        Exit(main);
        EXPECT_EQ(Received("erase"), 0u);
        EXPECT_EQ(Received("write"), 0u);
    }
}

#endif

} // namespace
