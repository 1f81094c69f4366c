/*
 * Loads the simulated DLL from this executable's folder on the first call to Api and fills a WinMM
 * table of function pointers, one export at a time by name. If the folder, the module or any one
 * export cannot be found, the whole run stops with a message and exit code 2, rather than letting
 * a test fail later. The table lives in a function-local static, so the loading happens only once.
 * Small helpers for the environment, temp paths and reading a file back are there for the tests.
 */
#include "sim_dll_api.h"

#include <cstdio>
#include <cstdlib>

namespace simdll_test {
namespace {

// The build copies the DLL beside this exe under a name of its own: a module
// called winmm.dll could be answered with Wine's builtin one, even by path.
constexpr const char* DLL_NAME = SIM_DLL_FILE_NAME;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "sim_dll_tests: %s\n", what.c_str());
    std::exit(2);
}

std::string OwnFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so it is treated as a failure just like 0.
    if (length == 0 || length >= MAX_PATH)
        Fail("cannot find this executable's folder");
    std::string text(path, length);
    // Keeps the trailing separator so the DLL name can be appended directly.
    return text.substr(0, text.find_last_of("\\/") + 1);
}

template <typename Function>
void Bind(HMODULE module, const char* name, Function& function)
{
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr)
        Fail(std::string("the DLL does not export ") + name);
    // The cast goes through void* to convert the generic FARPROC into the field's own function
    // type.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

WinMM Load()
{
    const std::string path = OwnFolder() + DLL_NAME;
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        Fail("cannot load " + path);
    WinMM api{};
// The macro turns each field name into the export name, so the field and the export always share a
// name.
#define SIMDLL_BIND(name) Bind(module, #name, api.name)
    SIMDLL_BIND(midiInGetNumDevs);
    SIMDLL_BIND(midiInGetDevCapsA);
    SIMDLL_BIND(midiInGetErrorTextA);
    SIMDLL_BIND(midiInOpen);
    SIMDLL_BIND(midiInClose);
    SIMDLL_BIND(midiInPrepareHeader);
    SIMDLL_BIND(midiInUnprepareHeader);
    SIMDLL_BIND(midiInAddBuffer);
    SIMDLL_BIND(midiInStart);
    SIMDLL_BIND(midiInStop);
    SIMDLL_BIND(midiInReset);
    SIMDLL_BIND(midiOutGetNumDevs);
    SIMDLL_BIND(midiOutGetDevCapsA);
    SIMDLL_BIND(midiOutGetErrorTextA);
    SIMDLL_BIND(midiOutOpen);
    SIMDLL_BIND(midiOutClose);
    SIMDLL_BIND(midiOutPrepareHeader);
    SIMDLL_BIND(midiOutUnprepareHeader);
    SIMDLL_BIND(midiOutLongMsg);
    SIMDLL_BIND(midiOutShortMsg);
    SIMDLL_BIND(midiOutReset);
    SIMDLL_BIND(timeGetDevCaps);
    SIMDLL_BIND(timeBeginPeriod);
    SIMDLL_BIND(timeEndPeriod);
    SIMDLL_BIND(timeGetTime);
    SIMDLL_BIND(timeSetEvent);
    SIMDLL_BIND(timeKillEvent);
    // Only ours has this one: a system WinMM loaded in its place stops the run here.
    SIMDLL_BIND(LumoraSimResetUnit);
#undef SIMDLL_BIND
    return api;
}

} // namespace

const WinMM& Api()
{
    // Initialized on the first call; any later call gets the same table without loading again.
    static const WinMM api = Load();
    return api;
}

void SetVariable(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, value);
}

std::string TempPath(const char* name)
{
    char folder[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        Fail("no temp folder");
    // The process id in the name keeps the files of separate runs apart.
    return std::string(folder, length) + "sim_dll_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty vector rather than an error.
    if (file == nullptr)
        return bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t count = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + count);
        // A read shorter than the chunk means end of file or an error, and either one ends the
        // loop.
        if (count < sizeof(chunk))
            break;
    }
    std::fclose(file);
    return bytes;
}

} // namespace simdll_test
