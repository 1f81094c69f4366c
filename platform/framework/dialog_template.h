// Parser of dialog templates, both forms: DLGTEMPLATEEX (what DIALOGEX
// compiles to) and the classic DLGTEMPLATE. Every field is checked against the
// end of the data before it is read; the result refers to no input bytes
// except each control's creation data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace afx {

enum class TemplateStatus : int {
    Ok = 0,
    Truncated,        // a field or a control runs past the end of the data
    BadVersion,       // the extended signature with a version other than 1
    UnterminatedText, // a text without its terminating 0 before the end
    BadCreationData,  // a classic control's creation-data size below its own 2 bytes
};

// A name that is a 16-bit ordinal or a text (menu, class, control title).
struct TemplateName {
    bool isOrdinal = false;
    std::uint16_t ordinal = 0;
    std::u16string text; // empty and not an ordinal: none

    bool IsNone() const { return !isOrdinal && text.empty(); }
};

// Classes a template names by ordinal.
inline constexpr std::uint16_t CLASS_BUTTON = 0x0080;
inline constexpr std::uint16_t CLASS_EDIT = 0x0081;
inline constexpr std::uint16_t CLASS_STATIC = 0x0082;
inline constexpr std::uint16_t CLASS_LISTBOX = 0x0083;
inline constexpr std::uint16_t CLASS_SCROLLBAR = 0x0084;
inline constexpr std::uint16_t CLASS_COMBOBOX = 0x0085;

struct DialogItemTemplate {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    // 32 bits in the extended form (IDC_STATIC is 0xFFFFFFFF), 16 in the
    // classic one (IDC_STATIC is 0xFFFF).
    std::uint32_t id = 0;
    TemplateName windowClass;
    TemplateName title; // a text, or a resource ordinal (the icon of an SS_ICON static)
    std::span<const std::uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    TemplateName menu;
    TemplateName windowClass;
    std::u16string title;
    bool hasFont = false; // DS_SETFONT: the fields below are meaningful
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    bool italic = false;
    std::uint8_t charset = 0;
    std::u16string typeface;
    std::vector<DialogItemTemplate> items; // template order, which is the tab order
};

TemplateStatus ParseDialogTemplate(std::span<const std::uint8_t> data, DialogTemplate& out);

// The class name of a control: the system name for an ordinal ("Button",
// "Edit", ...) and for a known class named in any case ("STATIC" is "Static",
// "MSCTLS_PROGRESS32" is "msctls_progress32"), else the text as given, in UTF-8.
std::string ClassNameOf(const TemplateName& windowClass);

// A control id as GetDlgCtrlID reports it: the extended form's 32 bits
// signed (IDC_STATIC is -1), the classic form's 16 bits unsigned (65535).
int ControlIdOf(const DialogItemTemplate& item, bool extended);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace afx
