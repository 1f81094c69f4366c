// The test winmm.dll, loaded by path and called through GetProcAddress: this
// exe does not link WinMM, so nothing here can reach the system's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace simdll_test {

struct WinMM {
    UINT(WINAPI* midiInGetNumDevs)();
    MMRESULT(WINAPI* midiInGetDevCapsA)(UINT_PTR, LPMIDIINCAPSA, UINT);
    MMRESULT(WINAPI* midiInGetErrorTextA)(MMRESULT, LPSTR, UINT);
    MMRESULT(WINAPI* midiInOpen)(LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* midiInClose)(HMIDIIN);
    MMRESULT(WINAPI* midiInPrepareHeader)(HMIDIIN, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiInUnprepareHeader)(HMIDIIN, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiInAddBuffer)(HMIDIIN, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiInStart)(HMIDIIN);
    MMRESULT(WINAPI* midiInStop)(HMIDIIN);
    MMRESULT(WINAPI* midiInReset)(HMIDIIN);
    UINT(WINAPI* midiOutGetNumDevs)();
    MMRESULT(WINAPI* midiOutGetDevCapsA)(UINT_PTR, LPMIDIOUTCAPSA, UINT);
    MMRESULT(WINAPI* midiOutGetErrorTextA)(MMRESULT, LPSTR, UINT);
    MMRESULT(WINAPI* midiOutOpen)(LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* midiOutClose)(HMIDIOUT);
    MMRESULT(WINAPI* midiOutPrepareHeader)(HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiOutUnprepareHeader)(HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiOutLongMsg)(HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT(WINAPI* midiOutShortMsg)(HMIDIOUT, DWORD);
    MMRESULT(WINAPI* midiOutReset)(HMIDIOUT);
    MMRESULT(WINAPI* timeGetDevCaps)(LPTIMECAPS, UINT);
    MMRESULT(WINAPI* timeBeginPeriod)(UINT);
    MMRESULT(WINAPI* timeEndPeriod)(UINT);
    DWORD(WINAPI* timeGetTime)();
    UINT(WINAPI* timeSetEvent)(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT);
    MMRESULT(WINAPI* timeKillEvent)(UINT);
    MMRESULT(WINAPI* LumoraSimResetUnit)();
};

// Loads the DLL once; every entry is set, or the test run stops with a message.
const WinMM& Api();

// The environment as the DLL reads it; null removes the variable.
void SetVariable(const char* name, const char* value);
// A file path in the Windows temp folder, unique to this process.
std::string TempPath(const char* name);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// Every wait in these tests is bounded by this.
inline constexpr DWORD WAIT_MS = 5000;
// How long nothing must happen for a test to count it as not happening: long
// enough for what should not come to show up, on a busy machine too.
inline constexpr DWORD QUIET_MS = 100;

} // namespace simdll_test
