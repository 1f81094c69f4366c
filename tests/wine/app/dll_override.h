// Wine's per-program DLL load order, set in the registry for the lifetime of
// the object. Wine reads WINEDLLOVERRIDES from the Unix environment only, so a
// Windows process cannot pass it to a copy it starts; the registry it can.
#pragma once

#include <string>

namespace wintest {

class CScopedDllOverride {
public:
    // e.g. ("lumora-updater.exe", "winmm", "native,builtin")
    CScopedDllOverride(const std::string& program, const char* dll, const char* order);
    ~CScopedDllOverride();
    CScopedDllOverride(const CScopedDllOverride&) = delete;
    CScopedDllOverride& operator=(const CScopedDllOverride&) = delete;

    bool Ok() const { return m_set; }

private:
    std::string m_key;
    std::string m_dll;
    bool m_set = false;
};

} // namespace wintest
