// The ALSA backend's device list through its enumeration seam, with cards shaped
// like snd-usb-audio's: one rawmidi device, one subdevice per USB-MIDI cable.
#include "platform/api/winapi.h"
#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/alsa/rawmidi_catalog.h"
#include "platform/winmm/alsa/unit_name.h"
#include "platform/winmm/calls/backend_select.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace dravo::winmm::test {
namespace {

class FakeCatalog final : public IRawMidiCatalog {
public:
    explicit FakeCatalog(std::vector<RawMidiCard> cards)
        : m_cards(std::move(cards))
    {
    }
    std::vector<RawMidiCard> Cards(Direction) override { return m_cards; }

private:
    std::vector<RawMidiCard> m_cards;
};

RawMidiCard UsbCard(int card, const std::string& name, unsigned cables)
{
    RawMidiCard listed{card, name, {}};
    for (unsigned sub = 0; sub < cables; ++sub)
        listed.cables.push_back({0, sub, name + " MIDI " + std::to_string(sub + 1)});
    return listed;
}

std::vector<std::string> OutputNames()
{
    std::vector<std::string> names;
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            names.emplace_back(caps.szPname);
    }
    return names;
}

struct ListCase {
    const char* what;
    std::vector<RawMidiCard> cards;
    std::vector<DeviceEntry> devices;
    std::vector<std::string> shown; // as the port lists show them
};

// A unit with two cables is one unit, reached by its first cable; two units are
// numbered per card, so copy 2 of the window and --all find the second unit, not
// cable 2 of the first.
TEST(AlsaList, OneDevicePerCardReachedByItsFirstCable)
{
    RawMidiCard reordered{3, "Lumora", {{0, 0, "Lumora MIDI 2"}, {0, 1, "Lumora MIDI 1"}}};
    RawMidiCard unnamed{4, "Synth", {{1, 0, ""}, {1, 1, ""}}};
    const ListCase cases[] = {
        {"a two-cable unit and another card",
         {UsbCard(1, "Lumora", 2), UsbCard(2, "Keys", 1)},
         {{"Lumora", "hw:1,0,0"}, {"Keys", "hw:2,0,0"}},
         {"Lumora", "Keys"}},
        {"two two-cable units",
         {UsbCard(1, "Lumora", 2), UsbCard(2, "Lumora", 2)},
         {{"Lumora", "hw:1,0,0"}, {"Lumora", "hw:2,0,0"}},
         {"Lumora", "Lumora (2)"}},
        {"cable 1 listed second", {reordered}, {{"Lumora", "hw:3,0,1"}}, {"Lumora"}},
        {"cables without names", {unnamed}, {{"Synth", "hw:4,1,0"}}, {"Synth"}},
        {"a card without cables", {RawMidiCard{5, "Empty", {}}}, {}, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<DeviceEntry> devices = DevicesOf(c.cards, {});
        ASSERT_EQ(devices.size(), c.devices.size());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i].name, c.devices[i].name);
            EXPECT_EQ(devices[i].key, c.devices[i].key);
        }
        FakeCatalog catalog(c.cards);
        AlsaBackendImpl backend(catalog, {});
        UseBackends({&backend});
        EXPECT_EQ(OutputNames(), c.shown);
        ResetBackends();
    }
}

// A sysfs tree as the kernel lays it out for USB sound cards: the card's device link
// goes to the USB interface, and the product string is in the USB device above it.
class FakeSysfs {
public:
    FakeSysfs()
        : m_root(std::filesystem::path(testing::TempDir()) / ("alsa-sysfs-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "class" / "sound");
    }
    ~FakeSysfs() { std::filesystem::remove_all(m_root); }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    void AddUsbCard(int card, const std::string& product)
    {
        const std::filesystem::path usbDevice = m_root / "devices" / "usb1" / ("1-" + std::to_string(card));
        const std::filesystem::path interface = usbDevice / ("1-" + std::to_string(card) + ":1.0");
        std::filesystem::create_directories(interface);
        std::ofstream(usbDevice / "product", std::ios::binary) << product << "\n";
        const std::filesystem::path cardFolder = m_root / "class" / "sound" / ("card" + std::to_string(card));
        std::filesystem::create_directories(cardFolder);
        std::filesystem::create_directory_symlink(interface, cardFolder / "device");
    }
    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// What snd-usb-audio keeps of a product string: 31 bytes, cut wherever they end.
std::string KernelCut(const std::string& product)
{
    return product.substr(0, 31);
}

// 16 characters, 48 bytes: the kernel keeps 10 and the first byte of the 11th.
const std::string LONG_JAPANESE = "\xE3\x83\xAB\xE3\x83\xA2\xE3\x83\xA9" // ルモラ
                                  "\xE3\x83\x95\xE3\x83\xAD\xE3\x82\xA2\xE3\x83\x9C"
                                  "\xE3\x83\xBC\xE3\x83\x89"                          // フロアボード
                                  "\xE6\x9B\xB4\xE6\x96\xB0\xE7\x94\xA8"              // 更新用
                                  "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE7\x89\x88"; // 日本語版
// Its first ten characters, the longest whole prefix of at most 31 bytes.
const std::string LONG_JAPANESE_31 = LONG_JAPANESE.substr(0, 30);

struct NameCase {
    const char* what;
    std::vector<std::pair<int, std::string>> cards;    // card number, the card's name
    std::vector<std::pair<int, std::string>> products; // in sysfs
    std::vector<std::string> listed;                   // by the backend
    std::vector<std::string> shown;                    // by the port lists
};

// Linux names a card by the unit's USB product string, or "USB Device 0xVVVV:0xPPPP"
// without one; Windows' class driver shows such a unit as "USB Audio Device", the name
// the window pre-selects, and so does this list. Names are never broken UTF-8.
TEST(AlsaList, UnitsAreNamedAsWindowsNamesThem)
{
    const NameCase cases[] = {
        {"a unit with a product string", {{1, "Lumora"}}, {{1, "Lumora"}}, {"Lumora"}, {"Lumora"}},
        {"a unit without one", {{1, "USB Device 0x1234:0xabcd"}}, {}, {"USB Audio Device"}, {"USB Audio Device"}},
        {"ids as the kernel prints small ones and zero",
         {{1, "USB Device 0x0a:0x1"}, {2, "USB Device 0000:0xBEEF"}},
         {},
         {"USB Audio Device", "USB Audio Device"},
         {"USB Audio Device", "USB Audio Device (2)"}},
        {"two such units around a named one",
         {{1, "USB Device 0x1234:0xabcd"}, {2, "Lumora"}, {3, "USB Device 0x1234:0xabce"}},
         {},
         {"USB Audio Device", "Lumora", "USB Audio Device"},
         {"USB Audio Device", "Lumora", "USB Audio Device (2)"}},
        {"three such units and the name Windows gives",
         {{1, "USB Device 0x1234:0xabcd"}, {2, "USB Audio Device"}, {3, "USB Device 0x1234:0xabce"}},
         {},
         {"USB Audio Device", "USB Audio Device", "USB Audio Device"},
         {"USB Audio Device", "USB Audio Device (2)", "USB Audio Device (3)"}},
        {"names that only look like the unnamed one",
         {{1, "USB Device 0x12345:0x1"}, {2, "USB Device 0x1234"}, {3, "USB Device 0xg:0x1"}},
         {},
         {"USB Device 0x12345:0x1", "USB Device 0x1234", "USB Device 0xg:0x1"},
         {"USB Device 0x12345:0x1", "USB Device 0x1234", "USB Device 0xg:0x1"}},
        {"a long Japanese product string, cut by the kernel, with sysfs",
         {{1, KernelCut(LONG_JAPANESE)}},
         {{1, LONG_JAPANESE}},
         {LONG_JAPANESE},
         {LONG_JAPANESE_31}},
        {"the same without sysfs", {{1, KernelCut(LONG_JAPANESE)}}, {}, {LONG_JAPANESE_31}, {LONG_JAPANESE_31}},
        {"a broken UTF-8 tail of two bytes",
         {{1, "Lumora \xE6\x97\xA5\xE6\x9C"}},
         {},
         {"Lumora \xE6\x97\xA5"},
         {"Lumora \xE6\x97\xA5"}},
        {"bytes that are no UTF-8 inside a name", {{1, "Lu\xFFmo\xC0\xAFra\xED\xA0\x80"}}, {}, {"Lumora"}, {"Lumora"}},
        {"sysfs names another product: the card keeps its name",
         {{1, KernelCut(LONG_JAPANESE)}},
         {{1, "Something else entirely, and longer than thirty-one bytes"}},
         {LONG_JAPANESE_31},
         {LONG_JAPANESE_31}},
        {"a short card name is no cut one, whatever sysfs says",
         {{1, "Lumora"}},
         {{1, "Lumora Floorboard"}},
         {"Lumora"},
         {"Lumora"}},
        {"a broken product string in sysfs",
         {{1, KernelCut(LONG_JAPANESE)}},
         {{1, LONG_JAPANESE.substr(0, 40)}},
         {LONG_JAPANESE.substr(0, 39)},
         {LONG_JAPANESE_31}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSysfs sysfs;
        for (const auto& [card, product] : c.products)
            sysfs.AddUsbCard(card, product);
        std::vector<RawMidiCard> cards;
        for (const auto& [card, name] : c.cards)
            cards.push_back(UsbCard(card, name, 1));
        FakeCatalog catalog(cards);
        AlsaBackendImpl backend(catalog, sysfs.root());
        std::vector<std::string> listed;
        for (const DeviceEntry& device : backend.List(Direction::Output))
            listed.push_back(device.name);
        EXPECT_EQ(listed, c.listed);
        UseBackends({&backend});
        EXPECT_EQ(OutputNames(), c.shown);
        ResetBackends();
    }
}

// glibc's own decoder as the judge: it takes only well-formed UTF-8 (no overlong
// form, no surrogate, nothing above U+10FFFF, no cut sequence).
bool GlibcTakesAsUtf8(const std::string& text)
{
    iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
    if (decoder == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string in = text;
    std::vector<char> out(4 * text.size() + 4);
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(decoder, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(decoder);
    return rc != static_cast<std::size_t>(-1) && inLeft == 0;
}

std::string Utf8Of(char32_t code)
{
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

// Names come from the unit and the kernel: whatever the bytes, what is kept is
// well-formed, keeps its order, and a well-formed name is kept whole.
TEST(AlsaNames, AnyBytesGiveWellFormedUtf8AndWellFormedNamesStayWhole)
{
    std::mt19937 random(20261218);
    // Bytes drawn mostly from where UTF-8 goes wrong: leads, continuations, the
    // bytes that never occur, the edges of overlong and surrogate forms.
    const std::uint8_t tricky[] = {0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                   0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90, 0x00};
    for (int run = 0; run < 20000; ++run) {
        std::string bytes(random() % 40, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() % 2 ? tricky[random() % std::size(tricky)] : random() % 256);
        const std::string kept = WellFormedUtf8(bytes);
        ASSERT_TRUE(GlibcTakesAsUtf8(kept)) << testing::PrintToString(bytes);
        ASSERT_EQ(WellFormedUtf8(kept), kept);
        // In order: every kept byte is found after the one before.
        std::size_t from = 0;
        for (const char byte : kept) {
            from = bytes.find(byte, from);
            ASSERT_NE(from, std::string::npos) << testing::PrintToString(bytes);
            ++from;
        }

        std::string name;
        for (std::size_t i = random() % 12; i > 0; --i) {
            auto code = static_cast<char32_t>(random() % 0x110000);
            if (code >= 0xD800 && code <= 0xDFFF)
                code -= 0x800;
            name += Utf8Of(code);
        }
        ASSERT_TRUE(GlibcTakesAsUtf8(name));
        ASSERT_EQ(WellFormedUtf8(name), name);
    }
}

} // namespace
} // namespace dravo::winmm::test
