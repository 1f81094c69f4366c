/*
 * Adds a Wine per-program DLL load-order value under the current user's AppDefaults key, so only
 * the named program is affected. The destructor deletes that value, but only when the constructor
 * managed to set it.
 */
#include "tests/wine/app/dll_override.h"

#include <windows.h>

#include <cstring>

namespace wintest {

CScopedDllOverride::CScopedDllOverride(const std::string& program, const char* dll, const char* order)
    : m_key("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides")
    , m_dll(dll)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size counts the terminating null, as REG_SZ data needs.
    m_set = RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                           static_cast<DWORD>(std::strlen(order) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

CScopedDllOverride::~CScopedDllOverride()
{
    if (!m_set)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // Only the value is deleted, and the key is left in place.
        RegDeleteValueA(key, m_dll.c_str());
        RegCloseKey(key);
    }
}

} // namespace wintest
