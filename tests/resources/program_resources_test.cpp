// The program's own resources as the resource script compiles them: both
// dialog templates control by control, the icon group and its images, the
// version resource and the manifest. Templates and the icon group are read
// with the dialog framework's parsers, the ones the windows are built from.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/winapi.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/icon_image.h"
#include "platform/resources/embedded_res.h"
#include "res/resource.h"

namespace dravo::resources {
namespace {

// Window and control styles, with their Win32 values.
constexpr std::uint32_t WS_POPUP_ = 0x80000000;
constexpr std::uint32_t WS_CHILD_ = 0x40000000;
constexpr std::uint32_t WS_VISIBLE_ = 0x10000000;
constexpr std::uint32_t WS_CAPTION_ = 0x00C00000;
constexpr std::uint32_t WS_BORDER_ = 0x00800000;
constexpr std::uint32_t WS_VSCROLL_ = 0x00200000;
constexpr std::uint32_t WS_SYSMENU_ = 0x00080000;
constexpr std::uint32_t WS_GROUP_ = 0x00020000;
constexpr std::uint32_t WS_TABSTOP_ = 0x00010000;
constexpr std::uint32_t DS_MODALFRAME_ = 0x80;
constexpr std::uint32_t DS_SETFONT_ = 0x40;
constexpr std::uint32_t WS_EX_APPWINDOW_ = 0x00040000;
// The low style bits mean something only within their own class: SS_ICON_ and CBS_DROPDOWNLIST_
// are both 0x3. Each value is therefore used only on controls of its own class.
constexpr std::uint32_t BS_DEFPUSHBUTTON_ = 0x1;
constexpr std::uint32_t SS_ICON_ = 0x3;
constexpr std::uint32_t SS_BITMAP_ = 0xE;
constexpr std::uint32_t ES_AUTOHSCROLL_ = 0x80;
constexpr std::uint32_t ES_READONLY_ = 0x800;
constexpr std::uint32_t CBS_DROPDOWNLIST_ = 0x3;
// Both templates set these two bits on every control, so the tables below add only each control's
// own bits.
constexpr std::uint32_t CHILD = WS_CHILD_ | WS_VISIBLE_;
constexpr std::uint32_t NO_ID = 0xFFFFFFFF; // IDC_STATIC as a 32-bit id
// These are the ids of the system's OK and Cancel commands.
constexpr std::uint32_t ID_OK = 1;
constexpr std::uint32_t ID_CANCEL = 2;

// Keeps the low byte of each UTF-16 unit, so the result is meaningful only for ASCII text such as
// the keys and names checked here.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string Ascii(const ResName& name)
{
    return Narrow(name.Text());
}

// Looks the resource up by numeric type and numeric name. It gives an empty span when there is no
// such entry, and callers treat that as missing.
std::span<const std::uint8_t> ResourceData(WORD type, int name)
{
    const auto entry = ProgramResources().Find(ResKey::Id(type), ResKey::Id(static_cast<std::uint16_t>(name)));
    return entry ? entry->data : std::span<const std::uint8_t>{};
}

// Uses EXPECT rather than ASSERT, so a failed load still returns the default or partly filled
// template. The size and item-count checks that follow then report the failure again.
afx::DialogTemplate LoadDialog(int id)
{
    afx::DialogTemplate dialog;
    const auto data = ResourceData(RT_DIALOG_ID, id);
    EXPECT_FALSE(data.empty()) << "dialog " << id;
    EXPECT_EQ(afx::ParseDialogTemplate(data, dialog), afx::TemplateStatus::Ok) << "dialog " << id;
    EXPECT_TRUE(dialog.extended) << "dialog " << id << " is compiled from DIALOGEX";
    return dialog;
}

// A control's title: a resource number or a text.
using Ref = std::variant<std::uint16_t, std::string_view>;

// Position and size as the template stores them, as signed 16-bit dialog units.
struct Rect {
    std::int16_t x, y, cx, cy;
};

// One control as the test expects it. Tables of these must list controls in template order,
// because ExpectItems compares by index.
struct ExpectedItem {
    std::uint32_t id;
    std::string_view windowClass; // as the system names it, whether stored by number or by name
    Ref title;
    Rect rect;
    std::uint32_t style;
};

// The kind must match as well as the value: a number never equals a text. Texts are compared after
// conversion to UTF-8.
bool SameTitle(const afx::TemplateName& actual, const Ref& expected)
{
    if (const auto* id = std::get_if<std::uint16_t>(&expected)) {
        return actual.isOrdinal && actual.ordinal == *id;
    }
    return !actual.isOrdinal && afx::Utf16ToUtf8(actual.text) == std::get<std::string_view>(expected);
}

// Renders a title for failure messages only, with ordinals written as "#n".
std::string Describe(const afx::TemplateName& name)
{
    if (!name.isOrdinal) {
        return afx::Utf16ToUtf8(name.text);
    }
    std::string text("#"); // appended: GCC 12 warns falsely (-Wrestrict) on "#" + string
    text += std::to_string(name.ordinal);
    return text;
}

void ExpectItems(const afx::DialogTemplate& dialog, const std::vector<ExpectedItem>& expected)
{
    // Stops before indexing if the counts differ, since the loop reads dialog.items[i] for every
    // expected index.
    ASSERT_EQ(dialog.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(expected[i].id));
        const afx::DialogItemTemplate& item = dialog.items[i];
        const ExpectedItem& want = expected[i];
        EXPECT_EQ(item.id, want.id);
        // Class names ignore case, and predefined classes may be stored by
        // number or by name; the system takes them all alike, and so does ClassNameOf.
        EXPECT_EQ(afx::ClassNameOf(item.windowClass), want.windowClass);
        EXPECT_TRUE(SameTitle(item.title, want.title)) << Describe(item.title);
        EXPECT_EQ(item.x, want.rect.x);
        EXPECT_EQ(item.y, want.rect.y);
        EXPECT_EQ(item.cx, want.rect.cx);
        EXPECT_EQ(item.cy, want.rect.cy);
        EXPECT_EQ(item.style, want.style) << std::hex << item.style << " != " << want.style;
        EXPECT_EQ(item.exStyle, 0u);
    }
}

// Both templates must carry the same font: 9 point, normal weight (400), not italic, "MS UI
// Gothic".
void ExpectDialogFont(const afx::DialogTemplate& dialog)
{
    ASSERT_TRUE(dialog.hasFont);
    EXPECT_EQ(dialog.pointSize, 9);
    EXPECT_EQ(dialog.weight, 400);
    EXPECT_FALSE(dialog.italic);
    EXPECT_EQ(afx::Utf16ToUtf8(dialog.typeface), "MS UI Gothic");
}

TEST(ProgramResources, MainWindowTemplate)
{
    const afx::DialogTemplate dialog = LoadDialog(IDD_DRAVOUPDATOR_DIALOG);
    EXPECT_EQ(dialog.cx, 239);
    EXPECT_EQ(dialog.cy, 161);
    EXPECT_EQ(dialog.style, DS_SETFONT_ | DS_MODALFRAME_ | WS_POPUP_ | WS_VISIBLE_ | WS_CAPTION_ | WS_SYSMENU_);
    EXPECT_EQ(dialog.exStyle, WS_EX_APPWINDOW_);
    EXPECT_TRUE(dialog.title.empty()) << "the title is set at run time";
    EXPECT_TRUE(dialog.menu.IsNone());
    ExpectDialogFont(dialog);

    // Both combo boxes share one style, and both read-only edits share another.
    const std::uint32_t list = CHILD | CBS_DROPDOWNLIST_ | WS_VSCROLL_ | WS_TABSTOP_;
    const std::uint32_t line = CHILD | ES_AUTOHSCROLL_ | ES_READONLY_ | WS_TABSTOP_;
    // The eleven controls, in the order the template stores them.
    ExpectItems(
        dialog,
        {
            {ID_OK, "Button", "Execute", {119, 138, 50, 16}, CHILD | BS_DEFPUSHBUTTON_ | WS_TABSTOP_},
            {ID_CANCEL, "Button", "Exit", {182, 138, 50, 16}, CHILD | WS_TABSTOP_},
            {NO_ID, "Static", "MIDI IN", {7, 7, 225, 8}, CHILD | WS_GROUP_},
            {NO_ID, "Static", "MIDI OUT", {7, 37, 225, 8}, CHILD | WS_GROUP_},
            {IDC_MIDI_IN, "ComboBox", "", {7, 15, 225, 115}, list},
            {IDC_MIDI_OUT, "ComboBox", "", {7, 45, 225, 115}, list},
            {IDC_PROGRESS, "msctls_progress32", "", {7, 107, 225, 14}, CHILD | WS_BORDER_},
            {IDC_STATUS, "Edit", "", {12, 91, 220, 12}, line},
            {IDC_RESCAN_DEVICE, "Button", "Rescan Device", {145, 65, 87, 16}, CHILD | BS_DEFPUSHBUTTON_ | WS_TABSTOP_},
            {IDC_PICTURE, "Static", "", {7, 134, 20, 20}, CHILD | SS_BITMAP_},
            {IDC_STEP, "Edit", "", {12, 78, 29, 12}, line},
        });
}

TEST(ProgramResources, AboutBoxTemplate)
{
    const afx::DialogTemplate dialog = LoadDialog(IDD_ABOUTBOX);
    EXPECT_EQ(dialog.cx, 235);
    EXPECT_EQ(dialog.cy, 60);
    // Not visible until it is run.
    EXPECT_EQ(dialog.style, DS_SETFONT_ | DS_MODALFRAME_ | WS_POPUP_ | WS_CAPTION_ | WS_SYSMENU_);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(afx::Utf16ToUtf8(dialog.title), "About Lumora Updater");
    ExpectDialogFont(dialog);

    // The notice text is not pinned. It is read from the template and fed back as the expected
    // title, so only its kind, position and style are checked. The ASSERT before it makes sure
    // reading .text is meaningful.
    ASSERT_EQ(dialog.items.size(), 4u);
    ASSERT_FALSE(dialog.items[1].title.isOrdinal);
    const std::string notice = afx::Utf16ToUtf8(dialog.items[1].title.text);
    EXPECT_FALSE(notice.empty());
    ExpectItems(dialog,
                {
                    {NO_ID, "Static", std::uint16_t{IDR_MAINFRAME}, {11, 17, 20, 20}, CHILD | SS_ICON_},
                    {NO_ID, "Static", notice, {40, 45, 188, 8}, CHILD | WS_GROUP_},
                    {ID_OK, "Button", "OK", {178, 6, 50, 16}, CHILD | BS_DEFPUSHBUTTON_ | WS_TABSTOP_ | WS_GROUP_},
                    {IDC_PRODUCT_TITLE, "Edit", "", {39, 19, 134, 14}, CHILD | ES_READONLY_ | WS_TABSTOP_},
                });
}

// Size in bytes of an icon image: header, palette, colour rows and mask rows (rows padded to 4).
std::size_t IconImageBytes(std::size_t size, std::size_t bits)
{
    // Only depths of 8 bits or fewer carry a palette of 2^bits four-byte entries. Rows are rounded
    // up to 32 bits. Example: 32 px at 4 bits gives palette 64, colour row (128 + 31) / 32 * 4 =
    // 16, mask row 4, and 40 + 64 + 32 × 20 = 744 bytes.
    const std::size_t palette = bits <= 8 ? (std::size_t{1} << bits) * 4 : 0;
    const std::size_t colourRow = (size * bits + 31) / 32 * 4;
    const std::size_t maskRow = (size + 31) / 32 * 4;
    return 40 + palette + size * (colourRow + maskRow);
}

std::uint32_t Dword(std::span<const std::uint8_t> data, std::size_t at)
{
    // Little-endian read of four bytes. The top byte is widened to 32 bits before its shift, so
    // that shifting a byte of 0x80 or more into bit 31 of an int cannot occur.
    return static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16)) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

// All nine size and depth pairs must appear once each. The group's own fields, the image's size
// and the image's bitmap header are all checked against one another.
TEST(ProgramResources, IconGroupHasNineImages)
{
    const auto groupData = ResourceData(RT_GROUP_ICON_ID, IDR_MAINFRAME);
    ASSERT_FALSE(groupData.empty());
    std::vector<afx::IconGroupEntry> group;
    ASSERT_EQ(afx::ParseIconGroup(groupData, group), afx::IconStatus::Ok);
    ASSERT_EQ(group.size(), 9u);

    std::set<std::pair<int, int>> formats;
    for (const afx::IconGroupEntry& entry : group) {
        SCOPED_TRACE(std::to_string(entry.width) + " px, " + std::to_string(entry.bitCount) + " bits");
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.planes, 1);
        // Only the 4-bit entries record a colour count (16). The 8- and 24-bit entries record 0.
        EXPECT_EQ(entry.colorCount, entry.bitCount == 4 ? 16 : 0);
        formats.emplace(entry.width, entry.bitCount);

        // The image itself: a bitmap of that size and depth, with both drawn and clear pixels.
        const auto width = static_cast<std::size_t>(entry.width);
        const auto height = static_cast<std::size_t>(entry.height);
        const auto image = ResourceData(RT_ICON_ID, entry.id);
        // The image must be exactly as long as the group says and as long as its size and depth
        // imply, which also makes the header reads below stay in range.
        ASSERT_EQ(image.size(), entry.bytesInRes);
        ASSERT_EQ(image.size(), IconImageBytes(width, entry.bitCount));
        EXPECT_EQ(Dword(image, 0), 40u);
        EXPECT_EQ(Dword(image, 4), width);
        EXPECT_EQ(Dword(image, 8), 2u * height) << "colour and mask together";
        // Bytes 12–13 hold the plane count, and bytes 14–15 hold the bit depth, read here as a
        // little-endian word.
        EXPECT_EQ(image[14] | (image[15] << 8), entry.bitCount);
        // The mask is 1 bit per pixel with rows padded to 4 bytes, and it is the last part of the
        // image. Example: 48 px gives 8 bytes per row, 384 in all.
        const std::size_t maskBytes = height * ((width + 31u) / 32u * 4u);
        const auto mask = image.last(maskBytes);
        EXPECT_TRUE(std::any_of(mask.begin(), mask.end(), [](std::uint8_t b) { return b != 0; }));
        EXPECT_TRUE(std::any_of(mask.begin(), mask.end(), [](std::uint8_t b) { return b != 0xFF; }));
    }
    // 48, 32 and 16 px, each at 4, 8 and 24 bits.
    const std::set<std::pair<int, int>> wanted = {{48, 4},  {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                                  {32, 24}, {16, 4}, {16, 8},  {16, 24}};
    EXPECT_EQ(formats, wanted);
}

// A node of the version resource: key, value and children.
struct VersionNode {
    // UTF-16 key, without its terminator.
    std::u16string key;
    // Points into the resource data. Its byte length is doubled from the stored count when the
    // node holds text.
    std::span<const std::uint8_t> value;
    // Set when the node's type word is 1, meaning its value counts UTF-16 units.
    bool text = false;
    std::vector<VersionNode> children;
};

// Reads a node header (length, value length, type), then the zero-terminated key, the 4-aligned
// value and the 4-aligned children until the node's length runs out. Alignment is counted from the
// node's start, which is itself 4-aligned. Example: the key "VS_VERSION_INFO" ends with its
// terminator at 36, so the value starts at (36 + 2 + 3) / 4 * 4 = 40.
bool ReadVersionNode(std::span<const std::uint8_t> data, VersionNode& node)
{
    if (data.size() < 6) {
        return false;
    }
    const std::size_t length = data[0] | (data[1] << 8);
    const std::size_t valueLength = data[2] | (data[3] << 8);
    node.text = (data[4] | (data[5] << 8)) == 1;
    // A length of at least 6 is also what lets the parent's child loop move forward. A child that
    // passes advances the parent by at least 8 bytes, so a zero length can never loop forever.
    if (length < 6 || length > data.size()) {
        return false;
    }
    // From here on every read is bounded by this node's own length, not the whole buffer.
    data = data.first(length);
    std::size_t at = 6;
    for (;; at += 2) {
        // A key with no terminator before the node's end fails rather than reading past it.
        if (at + 2 > data.size()) {
            return false;
        }
        const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == 0) {
            break;
        }
        node.key.push_back(unit);
    }
    at = (at + 2 + 3) / 4 * 4;
    const std::size_t valueBytes = node.text ? 2 * valueLength : valueLength;
    // The first test keeps data.size() − at from wrapping below zero.
    if (at > data.size() || valueBytes > data.size() - at) {
        return false;
    }
    node.value = data.subspan(at, valueBytes);
    at = (at + valueBytes + 3) / 4 * 4;
    while (at < data.size()) {
        VersionNode child;
        if (!ReadVersionNode(data.subspan(at), child)) {
            return false;
        }
        // The child's length is read again from its header, which the call above has already
        // validated.
        const std::size_t childLength = data[at] | (data[at + 1] << 8);
        node.children.push_back(std::move(child));
        at = (at + childLength + 3) / 4 * 4;
    }
    return true;
}

// Decodes a text value up to its first zero unit, keeping the low byte of each unit. An odd
// trailing byte is dropped.
std::string TextValue(const VersionNode& node)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < node.value.size(); i += 2) {
        const auto unit = static_cast<char16_t>(node.value[i] | (node.value[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

TEST(ProgramResources, VersionResource)
{
    const auto data = ResourceData(RT_VERSION_ID, 1);
    VersionNode root;
    ASSERT_TRUE(ReadVersionNode(data, root));
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");

    // The fixed part: signature, then file and product version 1.0.0.0.
    ASSERT_EQ(root.value.size(), 52u);
    // The fixed-info signature, then the file version (most and least significant words at 8 and
    // 12) and the product version (16 and 20). 0x00010000 followed by 0 reads as 1.0.0.0.
    EXPECT_EQ(Dword(root.value, 0), 0xFEEF04BDu);
    EXPECT_EQ(Dword(root.value, 8), 0x00010000u);
    EXPECT_EQ(Dword(root.value, 12), 0u);
    EXPECT_EQ(Dword(root.value, 16), 0x00010000u);
    EXPECT_EQ(Dword(root.value, 20), 0u);

    // Takes the first table under StringFileInfo. If several non-empty StringFileInfo nodes
    // appear, the last one wins.
    const VersionNode* strings = nullptr;
    for (const VersionNode& child : root.children) {
        if (child.key == u"StringFileInfo" && !child.children.empty()) {
            strings = &child.children.front();
        }
    }
    ASSERT_NE(strings, nullptr);
    std::vector<std::pair<std::string, std::string>> values;
    for (const VersionNode& value : strings->children) {
        values.emplace_back(Narrow(value.key), TextValue(value));
    }
    // Returns the first value with that key, or "<missing>". The last two checks use this only to
    // require that the key is present without pinning its value.
    const auto valueOf = [&](std::string_view key) {
        for (const auto& [k, v] : values) {
            if (k == key) {
                return v;
            }
        }
        return std::string("<missing>");
    };
    EXPECT_EQ(valueOf("FileVersion"), "1.0.0.0");
    EXPECT_EQ(valueOf("ProductVersion"), "1.0.0.0");
    EXPECT_EQ(valueOf("FileDescription"), "Updater");
    EXPECT_EQ(valueOf("InternalName"), "Updater.exe");
    EXPECT_EQ(valueOf("ProductName"), "Lumora");
    EXPECT_NE(valueOf("CompanyName"), "<missing>");
    EXPECT_NE(valueOf("LegalCopyright"), "<missing>");
}

// Searches the raw manifest bytes as text. The last check requires that no dependency element is
// declared.
TEST(ProgramResources, ManifestAsksForTheInvokersLevelOnly)
{
    const auto data = ResourceData(RT_MANIFEST_ID, 1);
    ASSERT_FALSE(data.empty());
    const std::string manifest(data.begin(), data.end());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_EQ(manifest.find("<dependency"), std::string::npos);
}

TEST(ProgramResources, EveryEntryIsOneTheProgramDeclares)
{
    // Nothing unexpected slipped into the script: each type and its count.
    std::vector<std::pair<std::string, int>> counts;
    // A linear count keyed by text keeps numeric and named types in one list.
    const auto bump = [&](std::string key) {
        for (auto& [k, n] : counts) {
            if (k == key) {
                ++n;
                return;
            }
        }
        counts.emplace_back(std::move(key), 1);
    };
    for (const ResEntry& entry : ProgramResources()) {
        // Numeric types become decimal text, so the sort below is by text. That is why "14", "16"
        // and "24" come before "3", and "6" before "BIN" in the wanted list.
        bump(entry.type.IsId() ? std::to_string(entry.type.Id()) : Ascii(entry.type));
    }
    std::sort(counts.begin(), counts.end());
    const std::vector<std::pair<std::string, int>> wanted = {
        {"0", 1},  // the leading marker
        {"14", 1}, // icon group
        {"16", 1}, // version
        {"24", 1}, // manifest
        {"3", 9},  // icon images
        {"5", 2},  // dialogs
        {"6", 2},  // string blocks 7 (96-111) and 8 (112-127)
        {"BIN", 5},
    };
    EXPECT_EQ(counts, wanted);
}

} // namespace
} // namespace dravo::resources
