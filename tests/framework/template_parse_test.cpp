// The dialog-template parser on templates made here: every field of both
// forms, and malformed or cut-off data (the program's own templates cut too)
// rejected without reading past it (each case runs on a heap copy of exactly
// its size, so ASan sees any over-read).
#include "platform/framework/dialog_template.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/template_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using afx::DialogTemplate;
using afx::ParseDialogTemplate;
using afx::TemplateStatus;

namespace {

// The data in a heap block of exactly its size, so that ASan sees any read past it.
class ExactCopy {
public:
    explicit ExactCopy(const std::vector<std::uint8_t>& data)
        : m_bytes(std::make_unique<std::uint8_t[]>(data.size()))
        , m_size(data.size())
    {
        std::copy(data.begin(), data.end(), m_bytes.get());
    }
    std::span<const std::uint8_t> Span() const { return {m_bytes.get(), m_size}; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size;
};

// For results that are only looked at for their status and counts.
TemplateStatus ParseExact(const std::vector<std::uint8_t>& data, DialogTemplate& out)
{
    const ExactCopy copy(data);
    const TemplateStatus status = ParseDialogTemplate(copy.Span(), out);
    // The creation data would point into the freed copy.
    for (auto& item : out.items)
        item.creationData = {};
    return status;
}

afxtest::DialogShape SampleShape(bool extended)
{
    afxtest::DialogShape shape;
    shape.extended = extended;
    shape.style = 0x80C80080; // popup, caption, system menu, modal frame
    shape.exStyle = 0x00040000;
    shape.x = 3;
    shape.y = -4;
    shape.cx = 239;
    shape.cy = 161;
    shape.title = u"Box \u00e9";
    shape.font = true;
    shape.weight = 700;
    afxtest::ItemShape button;
    button.style = 0x50010001;
    button.x = 119;
    button.y = 138;
    button.cx = 50;
    button.cy = 16;
    button.id = 1;
    button.title = u"Execute";
    afxtest::ItemShape icon;
    icon.style = 0x50000003;
    icon.classOrdinal = 0x0082;
    icon.id = extended ? 0xFFFFFFFFu : 0xFFFFu;
    icon.titleOrdinal = 128;
    icon.cx = 20;
    icon.cy = 20;
    afxtest::ItemShape progress;
    progress.style = 0x50800000;
    progress.className = u"msctls_progress32";
    progress.id = 1002;
    progress.creationData = {0xA1, 0xB2, 0xC3};
    shape.items = {button, icon, progress};
    return shape;
}

class FormTest : public ::testing::TestWithParam<bool> {};

TEST_P(FormTest, ReadsEveryField)
{
    const bool extended = GetParam();
    const ExactCopy data(afxtest::BuildTemplate(SampleShape(extended)));
    DialogTemplate parsed;
    ASSERT_EQ(ParseDialogTemplate(data.Span(), parsed), TemplateStatus::Ok);

    EXPECT_EQ(parsed.extended, extended);
    EXPECT_EQ(parsed.style, 0x80C800C0u); // with DS_SETFONT
    EXPECT_EQ(parsed.exStyle, 0x00040000u);
    EXPECT_EQ(parsed.x, 3);
    EXPECT_EQ(parsed.y, -4);
    EXPECT_EQ(parsed.cx, 239);
    EXPECT_EQ(parsed.cy, 161);
    EXPECT_TRUE(parsed.menu.IsNone());
    EXPECT_TRUE(parsed.windowClass.IsNone());
    EXPECT_EQ(afx::Utf16ToUtf8(parsed.title), "Box \xC3\xA9");
    ASSERT_TRUE(parsed.hasFont);
    EXPECT_EQ(parsed.pointSize, 9);
    EXPECT_EQ(parsed.weight, extended ? 700 : 0); // the classic form has no weight
    EXPECT_EQ(afx::Utf16ToUtf8(parsed.typeface), "MS UI Gothic");

    ASSERT_EQ(parsed.items.size(), 3u);
    const auto& button = parsed.items[0];
    EXPECT_EQ(button.style, 0x50010001u);
    EXPECT_EQ(button.x, 119);
    EXPECT_EQ(button.y, 138);
    EXPECT_EQ(button.cx, 50);
    EXPECT_EQ(button.cy, 16);
    EXPECT_EQ(afx::ControlIdOf(button, extended), 1);
    EXPECT_EQ(afx::ClassNameOf(button.windowClass), "Button");
    EXPECT_EQ(afx::Utf16ToUtf8(button.title.text), "Execute");
    EXPECT_TRUE(button.creationData.empty());

    const auto& icon = parsed.items[1];
    EXPECT_EQ(afx::ClassNameOf(icon.windowClass), "Static");
    ASSERT_TRUE(icon.title.isOrdinal);
    EXPECT_EQ(icon.title.ordinal, 128);
    // IDC_STATIC: -1 in the extended form, the 16-bit 65535 in the classic one.
    EXPECT_EQ(afx::ControlIdOf(icon, extended), extended ? -1 : 65535);

    const auto& progress = parsed.items[2];
    EXPECT_EQ(afx::ClassNameOf(progress.windowClass), "msctls_progress32");
    EXPECT_EQ(afx::ControlIdOf(progress, extended), 1002);
    EXPECT_EQ(std::vector<std::uint8_t>(progress.creationData.begin(), progress.creationData.end()),
              (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3}));
    // Handed out in place: the last 3 bytes of the template itself, not a copy.
    EXPECT_EQ(progress.creationData.data(), data.Span().data() + data.Span().size() - 3);
}

INSTANTIATE_TEST_SUITE_P(BothForms, FormTest, ::testing::Values(true, false),
                         [](const auto& tp) { return tp.param ? "Extended" : "Classic"; });

std::vector<std::uint8_t> ProgramTemplate(UINT id)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_DIALOG_ID));
    if (!found)
        return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {data, data + SizeofResource(nullptr, found)};
}

struct CutCase {
    const char* name;
    std::vector<std::uint8_t> (*make)();
};

const CutCase kCutCases[] = {
    {"Extended", [] { return afxtest::BuildTemplate(SampleShape(true)); }},
    {"Classic", [] { return afxtest::BuildTemplate(SampleShape(false)); }},
    {"MainWindow", [] { return ProgramTemplate(afxtest::kMainDialogId); }},
    {"AboutBox", [] { return ProgramTemplate(afxtest::kAboutDialogId); }},
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

// Every proper prefix of a valid template is incomplete and must be refused,
// and a refusal leaves no controls behind, not even those of an earlier parse.
TEST_P(CutTest, EveryCutIsRefused)
{
    const std::vector<std::uint8_t> full = GetParam().make();
    DialogTemplate whole;
    ASSERT_EQ(ParseExact(full, whole), TemplateStatus::Ok);
    ASSERT_FALSE(whole.items.empty());
    for (std::size_t length = 0; length < full.size(); ++length) {
        DialogTemplate parsed = whole;
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const TemplateStatus status = ParseExact(cut, parsed);
        EXPECT_TRUE(status == TemplateStatus::Truncated || status == TemplateStatus::UnterminatedText)
            << "length " << length << " gave " << static_cast<int>(status);
        EXPECT_TRUE(parsed.items.empty()) << "length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, CutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct MalformedCase {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    TemplateStatus expected;
};

std::vector<std::uint8_t> WrongVersion()
{
    auto bytes = afxtest::BuildTemplate(SampleShape(true));
    bytes[0] = 2;
    return bytes;
}

std::vector<std::uint8_t> TitleWithoutEnd()
{
    afxtest::DialogShape shape;
    shape.title = u"Title";
    auto bytes = afxtest::BuildTemplate(shape);
    bytes.resize(bytes.size() - 2); // drop the terminator: the data ends inside the title
    return bytes;
}

std::vector<std::uint8_t> TitleEndsInHalfAUnit()
{
    afxtest::DialogShape shape;
    shape.title = u"T";
    auto bytes = afxtest::BuildTemplate(shape);
    bytes.resize(bytes.size() - 1); // the terminator's high byte is missing
    return bytes;
}

std::vector<std::uint8_t> FontCutAfterItsSize()
{
    afxtest::DialogShape shape;
    shape.font = true;
    auto bytes = afxtest::BuildTemplate(shape);
    // 26 bytes of header, no menu, no class, an empty title: the font starts
    // at 32; keep its point size and lose weight, italic, charset and typeface.
    bytes.resize(32 + 2);
    return bytes;
}

std::vector<std::uint8_t> TypefaceWithoutEnd()
{
    afxtest::DialogShape shape;
    shape.font = true;
    auto bytes = afxtest::BuildTemplate(shape);
    bytes.resize(bytes.size() - 2);
    return bytes;
}

std::vector<std::uint8_t> MoreControlsThanPresent()
{
    auto shape = SampleShape(true);
    auto bytes = afxtest::BuildTemplate(shape);
    bytes[8 + 4 + 4] = 4; // cDlgItems after dlgVer, signature, helpID, exStyle, style
    return bytes;
}

std::vector<std::uint8_t> CreationDataPastEnd()
{
    auto shape = SampleShape(true);
    auto bytes = afxtest::BuildTemplate(shape);
    // The last control's count word sits just before its 3 bytes of data.
    bytes[bytes.size() - 5] = 200;
    return bytes;
}

std::vector<std::uint8_t> ClassicCreationSizeOne()
{
    auto shape = SampleShape(false);
    auto bytes = afxtest::BuildTemplate(shape);
    // The classic count includes its own two bytes; 1 is impossible.
    bytes[bytes.size() - 5] = 1;
    bytes[bytes.size() - 4] = 0;
    return bytes;
}

std::vector<std::uint8_t> MenuOrdinalCut()
{
    afxtest::TemplateWriter w;
    w.Word(1);
    w.Word(0xFFFF);
    w.Dword(0);
    w.Dword(0);
    w.Dword(0);
    w.Word(0);
    for (int i = 0; i < 4; ++i)
        w.Short(0);
    w.Word(0xFFFF); // an ordinal menu whose number is missing
    return w.bytes;
}

std::vector<std::uint8_t> HugeControlCount()
{
    afxtest::DialogShape shape;
    auto bytes = afxtest::BuildTemplate(shape);
    bytes[16] = 0xFF;
    bytes[17] = 0xFF;
    return bytes;
}

const MalformedCase kMalformed[] = {
    {"Empty", [] { return std::vector<std::uint8_t>{}; }, TemplateStatus::Truncated},
    {"ThreeBytes",
     [] {
         return std::vector<std::uint8_t>{1, 0, 0xFF};
     },
     TemplateStatus::Truncated},
    {"WrongVersion", WrongVersion, TemplateStatus::BadVersion},
    {"TitleWithoutEnd", TitleWithoutEnd, TemplateStatus::UnterminatedText},
    {"TitleEndsInHalfAUnit", TitleEndsInHalfAUnit, TemplateStatus::UnterminatedText},
    {"TypefaceWithoutEnd", TypefaceWithoutEnd, TemplateStatus::UnterminatedText},
    {"FontCutAfterItsSize", FontCutAfterItsSize, TemplateStatus::Truncated},
    {"MoreControlsThanPresent", MoreControlsThanPresent, TemplateStatus::Truncated},
    {"CreationDataPastEnd", CreationDataPastEnd, TemplateStatus::Truncated},
    {"ClassicCreationSizeOne", ClassicCreationSizeOne, TemplateStatus::BadCreationData},
    {"MenuOrdinalCut", MenuOrdinalCut, TemplateStatus::Truncated},
    {"HugeControlCount", HugeControlCount, TemplateStatus::Truncated},
};

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, IsRefusedWithItsReason)
{
    DialogTemplate parsed;
    EXPECT_EQ(ParseExact(GetParam().make(), parsed), GetParam().expected);
    EXPECT_TRUE(parsed.items.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Random damage to a valid template: never a read outside the data, and
// whatever is accepted points into the data only.
TEST(TemplateDamage, SeededMutationsStayInsideTheData)
{
    const std::vector<std::uint8_t> base = afxtest::BuildTemplate(SampleShape(true));
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, base.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> damaged = base;
        const int changes = 1 + round % 4;
        for (int i = 0; i < changes; ++i)
            damaged[position(random)] = static_cast<std::uint8_t>(value(random));
        if (round % 3 == 0)
            damaged.resize(position(random));
        const ExactCopy copy(damaged);
        const std::span<const std::uint8_t> data = copy.Span();
        DialogTemplate parsed;
        if (ParseDialogTemplate(data, parsed) != TemplateStatus::Ok)
            continue;
        for (const auto& item : parsed.items) {
            if (item.creationData.empty())
                continue;
            EXPECT_GE(item.creationData.data(), data.data());
            EXPECT_LE(item.creationData.data() + item.creationData.size(), data.data() + data.size());
        }
    }
}

TEST(TemplateNames, ClassOrdinalsHaveTheSystemNames)
{
    struct Case {
        std::uint16_t ordinal;
        const char* name;
    };
    const Case cases[] = {{0x80, "Button"},    {0x81, "Edit"},     {0x82, "Static"}, {0x83, "ListBox"},
                          {0x84, "ScrollBar"}, {0x85, "ComboBox"}, {0x99, "#153"}};
    for (const Case& c : cases) {
        afx::TemplateName name;
        name.isOrdinal = true;
        name.ordinal = c.ordinal;
        EXPECT_EQ(afx::ClassNameOf(name), c.name);
    }
}

TEST(TemplateNames, KnownClassNamesIgnoreCase)
{
    struct Case {
        std::u16string text;
        const char* name;
    };
    const Case cases[] = {{u"STATIC", "Static"},
                          {u"MSCTLS_PROGRESS32", "msctls_progress32"},
                          {u"msctls_progress32", "msctls_progress32"},
                          {u"combobox", "ComboBox"},
                          {u"SysLink", "SysLink"},
                          {u"Static2", "Static2"}};
    for (const Case& c : cases) {
        afx::TemplateName name;
        name.text = c.text;
        EXPECT_EQ(afx::ClassNameOf(name), c.name);
    }
}

TEST(TemplateNames, Utf16BecomesUtf8)
{
    EXPECT_EQ(afx::Utf16ToUtf8(u"Exit"), "Exit");
    EXPECT_EQ(afx::Utf16ToUtf8(u"\u30aa"), "\xE3\x82\xAA");         // katakana O
    EXPECT_EQ(afx::Utf16ToUtf8(u"\U0001F3B8"), "\xF0\x9F\x8E\xB8"); // a surrogate pair
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(afx::Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                      "b"); // a lone surrogate
}

TEST(TemplateNames, Utf16ToUtf8AtTheEdgesOfEachLength)
{
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {{0x007F}, "\x7F"},
        {{0x0080}, "\xC2\x80"},
        {{0x07FF}, "\xDF\xBF"},
        {{0x0800}, "\xE0\xA0\x80"},
        {{0xD7FF}, "\xED\x9F\xBF"},
        {{0xE000}, "\xEE\x80\x80"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"}, // U+10000
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"}, // U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(afx::Utf16ToUtf8(c.text), c.utf8) << c.utf8.size() << " bytes";
}

// Each surrogate without its other half is one U+FFFD, and what follows is kept.
TEST(TemplateNames, Utf16ToUtf8ReplacesEachLoneSurrogate)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {"a high one at the end", {u'a', 0xD800}, "a" + replacement},
        {"a low one first", {0xDC00, u'b'}, replacement + "b"},
        {"the last low one", {0xDFFF}, replacement},
        {"two highs, then a pair", {0xD800, 0xDBFF, 0xDC00}, replacement + "\xF4\x8F\xB0\x80"},
        {"a low before a high", {0xDC00, 0xD800}, replacement + replacement},
        {"a high before a character", {0xDBFF, 0x0041}, replacement + "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(afx::Utf16ToUtf8(c.text), c.utf8) << c.what;
}

} // namespace
