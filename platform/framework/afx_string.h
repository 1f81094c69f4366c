// CString: the framework's text type. Holds bytes in the ANSI code page as
// given (nothing is converted), so device names round-trip byte for byte.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <compare>
#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define AFX_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define AFX_PRINTF_FORMAT(formatIndex, firstArg)
#endif

class CString {
public:
    CString() = default;
    CString(const char* text)
        : m_text(text ? text : "")
    {
    }
    CString(std::string text)
        : m_text(std::move(text))
    {
    }
    CString(std::string_view text)
        : m_text(text)
    {
    }

    CString& operator=(const char* text)
    {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(std::string_view text)
    {
        m_text += text;
        return *this;
    }

    // The string-table text with that id; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);
    // printf-style; replaces the contents.
    void Format(const char* format, ...) AFX_PRINTF_FORMAT(2, 3);

    BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return b && a.m_text == b; }

private:
    std::string m_text;
};
