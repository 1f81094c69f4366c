// Any byte string as a .res file, a dialog template, an icon group and a
// string block: the readers must answer without reading outside the bytes.
#include "platform/resources/dialog_template.h"
#include "platform/resources/icon_group.h"
#include "platform/resources/res_file.h"
#include "platform/resources/string_table.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace dravo::resources;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size heap copy, so ASan sees a read one byte past the end.
    const std::vector<std::uint8_t> copy(data, data + size);
    const std::span<const std::uint8_t> bytes(copy);

    const ResFile file(bytes);
    for (const ResEntry& entry : file) {
        if (entry.data.data() != nullptr &&
            (entry.data.data() < bytes.data() || entry.data.data() + entry.data.size() > bytes.data() + bytes.size()))
            std::abort(); // an entry's data must lie inside the file
        (void)entry.type.Text();
        (void)entry.name.Text();
    }
    (void)file.Find(ResKey::Name("BIN"), ResKey::Id(142));
    (void)FindString(file, 115);

    DialogTemplate dialog;
    (void)ParseDialogTemplate(bytes, dialog);
    (void)ParseIconGroup(bytes);
    for (std::uint32_t index = 0; index < 16; ++index)
        if (auto text = StringInBlock(bytes, index);
            text && (text->data() < bytes.data() || text->data() + text->size() > bytes.data() + bytes.size()))
            std::abort();
    return 0;
}
