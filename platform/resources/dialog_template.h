// Reader of extended dialog templates (RT_DIALOG data as the resource script
// compiles DIALOGEX): the window's styles, frame, title and font, and each
// control with its class, text, id, styles and frame, all read in place with
// every field checked against the end of the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/resources/res_file.h"

namespace dravo::resources {

enum class DialogStatus : int {
    Ok = 0,
    NotExtended,   // not a DIALOGEX template (version 1, signature 0xFFFF)
    Truncated,     // a field runs past the end of the data
    UnterminatedText,
};

// Classes that a template names by number.
inline constexpr std::uint16_t DIALOG_CLASS_BUTTON = 0x0080;
inline constexpr std::uint16_t DIALOG_CLASS_EDIT = 0x0081;
inline constexpr std::uint16_t DIALOG_CLASS_STATIC = 0x0082;
inline constexpr std::uint16_t DIALOG_CLASS_LISTBOX = 0x0083;
inline constexpr std::uint16_t DIALOG_CLASS_SCROLLBAR = 0x0084;
inline constexpr std::uint16_t DIALOG_CLASS_COMBOBOX = 0x0085;

// Dialog units, as in the template.
struct DialogRect {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
};

struct DialogFont {
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    bool italic = false;
    std::uint8_t charset = 0;
    ResName typeface;
};

struct DialogItem {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    DialogRect rect;
    std::uint32_t id = 0;
    ResName windowClass; // a DIALOG_CLASS_* id or a class name
    ResName title;       // a text, or a resource id (an icon of an SS_ICON static)
    std::span<const std::uint8_t> extra;
};

struct DialogTemplate {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    DialogRect rect;
    ResName menu;        // empty text: none
    ResName windowClass; // empty text: the system's dialog class
    ResName title;
    std::optional<DialogFont> font; // present with DS_SETFONT
    std::vector<DialogItem> items;  // in template order, which is the tab order
};

DialogStatus ParseDialogTemplate(std::span<const std::uint8_t> data, DialogTemplate& dialog);

} // namespace dravo::resources
