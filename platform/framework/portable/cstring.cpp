/*
 * Loads CString text from string-table resources and builds it from printf-style formats, clearing
 * the text whenever loading or formatting fails.
 */
#include "platform/framework/afx_string.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

HINSTANCE ProgramModule()
{
#ifdef _WIN32
    return GetModuleHandleA(nullptr);
#else
    // On Windows the program's own module handle is used.
    return nullptr; // our resource layer: null is the program itself
#endif
}

} // namespace

BOOL CString::LoadString(UINT nID)
{
    // A string-table entry holds at most 65535 UTF-16 units; grow until it fits.
    for (int size = 256; size <= 4 * 65536; size *= 4) {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const int length = ::LoadStringA(ProgramModule(), nID, buffer.data(), size);
        // A zero or negative length means no such string, so the text is cleared.
        if (length <= 0) {
            m_text.clear();
            return FALSE;
        }
        // A length reaching size - 1 may have been cut to fit the buffer, so only a shorter result
        // is kept; otherwise the next, larger size is tried.
        if (length < size - 1) {
            m_text.assign(buffer.data(), static_cast<std::size_t>(length));
            return TRUE;
        }
    }
    m_text.clear();
    return FALSE;
}

void CString::Format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    // vsnprintf consumes the argument list, so the measuring pass works on a copy and the original
    // stays usable for the writing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length reports an encoding error; the text is cleared rather than left stale.
    if (length < 0) {
        m_text.clear();
    } else {
        std::string text(static_cast<std::size_t>(length), '\0');
        // The size passed counts the terminating null as well as the length characters.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        m_text = std::move(text);
    }
    va_end(args);
}
