// Dialog templates and icon groups that are cut short or malformed are
// refused without a read outside their data (heap copies of exact size, so
// ASan sees any over-read).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/winapi.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/embedded_res.h"
#include "platform/resources/icon_group.h"
#include "res/resource.h"
#include "tests/resources/res_builder.h"

namespace dravo::resources {
namespace {

using test::Bytes;
using test::PutDword;
using test::PutWord;

// Takes the main dialog's template from the program's embedded resources. If it is missing the
// result is empty, and the size check below then fails.
Bytes MainWindowTemplate()
{
    const auto entry = ProgramResources().Find(ResKey::Id(RT_DIALOG_ID), ResKey::Id(IDD_DRAVOUPDATOR_DIALOG));
    return entry ? Bytes(entry->data.begin(), entry->data.end()) : Bytes{};
}

TEST(DialogTemplate, EveryCutOfARealTemplateIsRefused)
{
    const Bytes whole = MainWindowTemplate();
    ASSERT_GT(whole.size(), 100u);
    DialogTemplate full;
    ASSERT_EQ(ParseDialogTemplate(whole, full), DialogStatus::Ok);
    // Tries every prefix, from no bytes up to one byte short of the whole template.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        DialogTemplate dialog;
        // A sentinel style set before the parse, so any write to the output by a parse that then
        // fails shows up.
        dialog.style = 0x1234;
        const DialogStatus status = ParseDialogTemplate(cut, dialog);
        EXPECT_NE(status, DialogStatus::Ok);
        EXPECT_EQ(dialog.style, 0x1234u) << "a failed parse leaves the output alone";
    }
}

// A minimal extended template: header, no menu, no class, then `title` units as given.
Bytes TemplateHead(std::uint32_t style, std::uint16_t items)
{
    Bytes out;
    // Version 1 followed by 0xFFFF marks an extended template; the first case breaks this pair.
    PutWord(out, 1);
    PutWord(out, 0xFFFF);
    PutDword(out, 0);     // help id
    PutDword(out, 0);     // extended style
    PutDword(out, style); // style
    PutWord(out, items);
    // Four position and size words.
    for (int i = 0; i < 4; ++i) {
        PutWord(out, 10);
    }
    PutWord(out, 0); // menu
    PutWord(out, 0); // class
    return out;
}

TEST(DialogTemplate, MalformedHeadersAndItems)
{
    struct Case {
        const char* what;
        Bytes data;
        DialogStatus expected;
    };
    std::vector<Case> cases;

    Bytes plain = TemplateHead(0, 0);
    // The first two words become 0x00C0 and 0xFF00, so the template no longer carries the extended
    // mark.
    plain[0] = 0xC0; // a classic template starts with its style
    plain[2] = 0x00;
    cases.push_back({"classic template", plain, DialogStatus::NotExtended});

    Bytes noEnd = TemplateHead(0, 0);
    PutWord(noEnd, 'T');
    PutWord(noEnd, 'i');
    cases.push_back({"title without terminator", noEnd, DialogStatus::UnterminatedText});

    Bytes oddEnd = TemplateHead(0, 0);
    PutWord(oddEnd, 'T');
    oddEnd.push_back(0);
    // One whole unit and then a single byte, so the title cannot end inside a unit.
    cases.push_back({"title ending in half a unit", oddEnd, DialogStatus::UnterminatedText});

    // Style 0x40 says a font follows; here only the font's size word 9 is present.
    Bytes noFont = TemplateHead(0x40, 0);
    PutWord(noFont, 0); // empty title
    PutWord(noFont, 9);
    cases.push_back({"font cut after its size", noFont, DialogStatus::Truncated});

    // Claims 0xFFFF items, but nothing follows the empty title.
    Bytes manyItems = TemplateHead(0, 0xFFFF);
    PutWord(manyItems, 0);
    cases.push_back({"item count far beyond the data", manyItems, DialogStatus::Truncated});

    // One item, aligned to 4 bytes after the title: three dwords, four words, id 7, class by
    // number 0x80 with no title, then an extra count of 0x4000 bytes with none present.
    Bytes bigExtra = TemplateHead(0, 1);
    PutWord(bigExtra, 0);
    test::Pad4(bigExtra);
    for (int i = 0; i < 3; ++i) {
        PutDword(bigExtra, 0);
    }
    for (int i = 0; i < 4; ++i) {
        PutWord(bigExtra, 1);
    }
    PutDword(bigExtra, 7);     // id
    PutWord(bigExtra, 0xFFFF); // class by number
    PutWord(bigExtra, 0x80);
    PutWord(bigExtra, 0);      // no title
    PutWord(bigExtra, 0x4000); // extra bytes that are not there
    cases.push_back({"extra data past the end", bigExtra, DialogStatus::Truncated});

    Bytes idCut = TemplateHead(0, 0);
    PutWord(idCut, 0);
    // The fixed head is 26 bytes (2+2+4+4+4+2+4×2), so bytes 26 and 27 hold the menu word. Cutting
    // to 30 bytes leaves one word after the mark and nothing for the class or title.
    idCut[26] = 0xFF; // menu: 0xFFFF and then no id
    idCut[27] = 0xFF;
    idCut.resize(30);
    cases.push_back({"menu id mark without its id", idCut, DialogStatus::Truncated});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Asks for capacity equal to size, so a read past the end lands outside the heap block.
        c.data.shrink_to_fit();
        DialogTemplate dialog;
        EXPECT_EQ(ParseDialogTemplate(c.data, dialog), c.expected);
        // A failed parse adds no items.
        EXPECT_TRUE(dialog.items.empty());
    }

    // The last case with its extra bytes present parses, and they are handed out in place.
    bigExtra[bigExtra.size() - 2] = 2;
    bigExtra[bigExtra.size() - 1] = 0;
    bigExtra.push_back(0xAB);
    bigExtra.push_back(0xCD);
    DialogTemplate dialog;
    ASSERT_EQ(ParseDialogTemplate(bigExtra, dialog), DialogStatus::Ok);
    ASSERT_EQ(dialog.items.size(), 1u);
    EXPECT_EQ(dialog.items[0].id, 7u);
    EXPECT_TRUE(dialog.items[0].windowClass.Matches(DIALOG_CLASS_BUTTON));
    ASSERT_EQ(dialog.items[0].extra.size(), 2u);
    // The extra data is a view into the input: it points at the input's last two bytes, so the
    // input must outlive the parsed dialog.
    EXPECT_EQ(dialog.items[0].extra.data(), bigExtra.data() + bigExtra.size() - 2);
}

// Writes a reserved word, the type and the count, then 14-byte entries. The first entry has width
// and height 0, and each entry's id is its index plus one.
Bytes IconGroup(std::uint16_t type, std::uint16_t count, int entries)
{
    Bytes out;
    PutWord(out, 0);
    PutWord(out, type);
    PutWord(out, count);
    for (int i = 0; i < entries; ++i) {
        out.push_back(i == 0 ? 0 : 32); // 0 stands for 256
        out.push_back(i == 0 ? 0 : 32);
        out.push_back(0);
        out.push_back(0);
        PutWord(out, 1);
        PutWord(out, 24);
        PutDword(out, 0x12345);
        PutWord(out, static_cast<std::uint16_t>(i + 1));
    }
    return out;
}

TEST(IconGroup, ReadsEntriesAndRefusesBadGroups)
{
    const Bytes good = IconGroup(1, 2, 2);
    const auto entries = ParseIconGroup(good);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].width, 256);
    EXPECT_EQ((*entries)[1].height, 32);
    EXPECT_EQ((*entries)[1].bitCount, 24);
    EXPECT_EQ((*entries)[1].bytesInRes, 0x12345u);
    EXPECT_EQ((*entries)[1].iconId, 2);

    // A group of type 2 is refused.
    EXPECT_FALSE(ParseIconGroup(IconGroup(2, 2, 2))) << "a cursor group";
    EXPECT_FALSE(ParseIconGroup(IconGroup(1, 3, 2))) << "count beyond the entries";
    // A count of 0xFFFF with only one entry present is refused.
    EXPECT_FALSE(ParseIconGroup(IconGroup(1, 0xFFFF, 1)));
    // Every shorter prefix of the good group is refused.
    for (std::size_t length = 0; length < good.size(); ++length) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        cut.shrink_to_fit();
        EXPECT_FALSE(ParseIconGroup(cut)) << length;
    }
}

} // namespace
} // namespace dravo::resources
