// FindResourceA, LoadResource, LockResource, SizeofResource and LoadStringA
// over the embedded .res. There is one module here, the program itself, so
// every module handle (null included) names it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/api/winapi.h"
#include "platform/resources/embedded_res.h"
#include "platform/resources/string_table.h"

namespace {

using dravo::resources::ProgramResources;
using dravo::resources::ResEntry;
using dravo::resources::ResKey;

// A name or type as Win32 passes it: an integer id in a pointer, "#123", or a text.
ResKey KeyOf(LPCSTR value)
{
    if (IS_INTRESOURCE(value)) {
        return ResKey::Id(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(value)));
    }
    const std::string_view text(value);
    if (text.size() > 1 && text[0] == '#') {
        std::uint32_t id = 0;
        for (const char c : text.substr(1)) {
            if (c < '0' || c > '9' || id > 0xFFFF) {
                return ResKey::Name(text);
            }
            id = id * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (id <= 0xFFFF) {
            return ResKey::Id(static_cast<std::uint16_t>(id));
        }
    }
    return ResKey::Name(text);
}

HRSRC HandleOf(const ResEntry& entry)
{
    const std::uint8_t* header = ProgramResources().Bytes().data() + entry.offset;
    // The handle is the entry's header in the embedded bytes; it is never dereferenced as HRSRC.
    return reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(header));
}

// The entry a handle stands for, or nothing for a handle we did not give out.
std::optional<ResEntry> EntryOf(HRSRC resource)
{
    if (resource == nullptr) {
        return std::nullopt;
    }
    const auto bytes = ProgramResources().Bytes();
    const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto at = reinterpret_cast<std::uintptr_t>(resource);
    if (at < base || at - base >= bytes.size()) {
        return std::nullopt;
    }
    return ProgramResources().EntryAt(at - base);
}

} // namespace

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE /*module*/, LPCSTR name, LPCSTR type)
{
    if (type == nullptr) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (name == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const ResKey typeKey = KeyOf(type);
    const std::optional<ResEntry> entry = ProgramResources().Find(typeKey, KeyOf(name));
    if (!entry) {
        SetLastError(ProgramResources().HasType(typeKey) ? ERROR_RESOURCE_NAME_NOT_FOUND
                                                         : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return HandleOf(*entry);
}

HGLOBAL WINAPI LoadResource(HMODULE /*module*/, HRSRC resource)
{
    const std::optional<ResEntry> entry = EntryOf(resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Read-only data, as on Windows; the API's type just has no const.
    return const_cast<std::uint8_t*>(entry->data.data());
}

LPVOID WINAPI LockResource(HGLOBAL loaded)
{
    // The loaded resource already is the address of its bytes.
    return loaded;
}

DWORD WINAPI SizeofResource(HMODULE /*module*/, HRSRC resource)
{
    const std::optional<ResEntry> entry = EntryOf(resource);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(entry->data.size());
}

int WINAPI LoadStringA(HINSTANCE /*instance*/, UINT id, LPSTR buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0) {
        return 0;
    }
    const auto text = dravo::resources::FindString(ProgramResources(), id);
    if (!text) {
        buffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Truncated to the buffer, always terminated; units outside ASCII become
    // '?', the ANSI default character (our texts are ASCII).
    const std::size_t units = text->size() / 2;
    const std::size_t copied = std::min(units, static_cast<std::size_t>(bufferSize - 1));
    for (std::size_t i = 0; i < copied; ++i) {
        const unsigned unit = static_cast<unsigned>((*text)[2 * i] | ((*text)[2 * i + 1] << 8));
        buffer[i] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

} // extern "C"
