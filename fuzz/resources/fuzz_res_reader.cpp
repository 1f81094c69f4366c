// Any byte string as a .res file, a string block, and as the dialog template,
// icon group and icon image the dialog framework parses for the program's
// windows: each must answer without reading outside the bytes, and whatever
// it hands out in place must lie inside them.
#include "platform/framework/dialog_template.h"
#include "platform/framework/icon_image.h"
#include "platform/resources/res_file.h"
#include "platform/resources/string_table.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace dravo::resources;

namespace {

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole)
{
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void ParseAsFrameworkResources(std::span<const std::uint8_t> bytes)
{
    afx::DialogTemplate dialog;
    if (afx::ParseDialogTemplate(bytes, dialog) == afx::TemplateStatus::Ok) {
        for (const afx::DialogItemTemplate& item : dialog.items) {
            if (!item.creationData.empty() && !Inside(item.creationData, bytes))
                std::abort();
            (void)afx::ClassNameOf(item.windowClass);
            (void)afx::Utf16ToUtf8(item.title.text);
        }
    } else if (!dialog.items.empty()) {
        std::abort(); // a refused template hands out no controls
    }

    std::vector<afx::IconGroupEntry> entries;
    if (afx::ParseIconGroup(bytes, entries) == afx::IconStatus::Ok && 6 + entries.size() * 14 > bytes.size())
        std::abort(); // more entries than the data holds

    afx::IconBitmap image;
    const afx::IconStatus status = afx::DecodeIconImage(bytes, image);
    if (status == afx::IconStatus::Ok &&
        image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        std::abort();
    if (status != afx::IconStatus::Ok && !image.argb.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size heap copy, so ASan sees a read one byte past the end.
    const std::vector<std::uint8_t> copy(data, data + size);
    const std::span<const std::uint8_t> bytes(copy);

    const ResFile file(bytes);
    for (const ResEntry& entry : file) {
        if (entry.data.data() != nullptr && !Inside(entry.data, bytes))
            std::abort(); // an entry's data must lie inside the file
        (void)entry.type.Text();
        (void)entry.name.Text();
    }
    (void)file.Find(ResKey::Name("BIN"), ResKey::Id(142));
    (void)FindString(file, 115);

    ParseAsFrameworkResources(bytes);
    for (std::uint32_t index = 0; index < 16; ++index)
        if (auto text = StringInBlock(bytes, index); text && !Inside(*text, bytes))
            std::abort();
    return 0;
}
