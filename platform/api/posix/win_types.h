// Win32 base types with their Windows sizes (DWORD is 32 bits, as on LLP64).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using CHAR = char;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;

// Each handle kind points to its own incomplete struct, so one kind cannot be passed where another
// is expected.
#define DECLARE_OPAQUE_HANDLE(name) \
    struct name##__;                \
    using name = name##__*
DECLARE_OPAQUE_HANDLE(HMIDIOUT);
DECLARE_OPAQUE_HANDLE(HMIDIIN);
DECLARE_OPAQUE_HANDLE(HMODULE);
DECLARE_OPAQUE_HANDLE(HRSRC);
#undef DECLARE_OPAQUE_HANDLE
using HANDLE = void*;
using HGLOBAL = void*;
using HINSTANCE = HMODULE;

#ifndef TRUE
// Defined only when no earlier header did, keeping one definition of each.
#define TRUE 1
#define FALSE 0
#endif
