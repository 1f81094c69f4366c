/*
 * Implements the process-wide session: one mutex guards the unit and one open flag per direction.
 * OpenPort rebuilds the unit from LUMORA_SIM_OPTIONS only when the first port of all opens,
 * keeping the existing unit while that text is unchanged. ClosePort writes the flash dump and
 * record when the last port closes. DiscardUnit forces a rebuild at the next first open.
 */
#include "sim/winmm_dll/sim_session.h"

#include "platform/api/winapi.h"
#include "res/resource.h"
#include "sim/winmm_dll/record_text.h"
#include "sim/winmm_dll/unit_options.h"

#include <cstdio>
#include <new>
#include <vector>

namespace dravo::simdll {
namespace {

constexpr const char* OPTIONS_VARIABLE = "LUMORA_SIM_OPTIONS";
constexpr const char* DUMP_VARIABLE = "LUMORA_SIM_DUMP";
constexpr const char* RECORD_VARIABLE = "LUMORA_SIM_RECORD";
constexpr const char* DEFAULT_NAME = "Lumora";

// The boot image comes from the executable that loaded us (the updater carries
// the images); a process without it cannot have a unit with --stamp-equal.
bool LoadBootImage(sim::CSimUnit& unit)
{
    // A null module handle searches the process's executable.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_BIN_142), "BIN");
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    if (data == nullptr || size == 0)
        return false;
    return unit.Program(0, std::span(static_cast<const std::uint8_t*>(data), size));
}

// Written beside the target and moved over it, so a reader never sees half a file.
template <typename Write>
void ReplaceFile(const std::string& path, Write write)
{
    // For "flash.bin" the write goes to "flash.bin.part".
    const std::string temporary = path + ".part";
    if (!write(temporary.c_str())) {
        DeleteFileA(temporary.c_str());
        return;
    }
    // If the move fails, the target keeps its old content and only the temporary is removed.
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
        DeleteFileA(temporary.c_str());
}

bool WriteText(const char* path, const std::string& text)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose runs even after a short write, and a failure of either gives false.
    return std::fclose(file) == 0 && written;
}

} // namespace

CSimSession& CSimSession::Get()
{
    // Never destroyed. m_start is set here, which gives NowMs its zero.
    static CSimSession* const session = new CSimSession();
    return *session;
}

std::uint64_t CSimSession::NowMs() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

MMRESULT CSimSession::OpenPort(Direction direction)
{
    bool& open = direction == Direction::In ? m_inOpen : m_outOpen;
    if (open)
        return MMSYSERR_ALLOCATED;
    // Only the first open of both directions touches the unit. Opening the second direction reuses
    // the one that is already there.
    if (!AnyOpen()) {
        const MMRESULT made = MakeUnit();
        if (made != MMSYSERR_NOERROR)
            return made;
    }
    open = true;
    return MMSYSERR_NOERROR;
}

MMRESULT CSimSession::MakeUnit()
{
    const std::string text = ReadEnvironment(OPTIONS_VARIABLE).value_or("");
    // The same options keep the existing unit and its flash across close and reopen.
    if (m_unit != nullptr && text == m_optionsText)
        return MMSYSERR_NOERROR;
    // The old unit is dropped before parsing, so refused options or a missing boot image leave no
    // unit, and the next first open tries again.
    m_unit.reset();
    const sim::SimParse parsed = ParseUnitOptions(text);
    if (!parsed.options)
        return MMSYSERR_ERROR;
    auto unit = std::make_unique<sim::CSimUnit>(parsed.options->unit);
    if (parsed.options->stampEqual && !LoadBootImage(*unit))
        return MMSYSERR_ERROR;
    m_unit = std::move(unit);
    m_optionsText = text;
    m_dumpOption = parsed.options->dumpPath.value_or("");
    return MMSYSERR_NOERROR;
}

void CSimSession::ClosePort(Direction direction)
{
    bool& open = direction == Direction::In ? m_inOpen : m_outOpen;
    // Closing a direction that is not open does nothing, so results are written once per last
    // close.
    if (!open)
        return;
    open = false;
    if (!AnyOpen() && m_unit != nullptr)
        WriteResults();
}

void CSimSession::WriteResults() const
{
    // The variable overrides --dump. If it is set but empty it reads as "", which writes no dump
    // even when --dump was given.
    std::string dump = ReadEnvironment(DUMP_VARIABLE).value_or(m_dumpOption);
    if (!dump.empty())
        ReplaceFile(dump, [this](const char* path) { return m_unit->DumpFlashToFile(path); });
    const std::string record = ReadEnvironment(RECORD_VARIABLE).value_or("");
    if (!record.empty()) {
        const std::string text = RecordText(*m_unit);
        ReplaceFile(record, [&text](const char* path) { return WriteText(path, text); });
    }
}

bool CSimSession::DiscardUnit()
{
    // Refused while any port is open, since its owner is using the unit.
    if (AnyOpen())
        return false;
    m_unit.reset();
    m_optionsText.clear();
    return true;
}

std::string CSimSession::DeviceName()
{
    const sim::SimParse parsed = ParseUnitOptions(ReadEnvironment(OPTIONS_VARIABLE).value_or(""));
    return parsed.options ? parsed.options->name : std::string(DEFAULT_NAME);
}

std::optional<std::string> ReadEnvironment(const char* name)
{
    // A 300-character value goes like this. The first call with 256 returns 301 (the size with its
    // null), the buffer grows to 302, and the second call returns 300. After four growths the
    // result is nullopt.
    std::vector<char> value(256);
    for (int attempt = 0; attempt < 4; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        if (length < value.size())
            return std::string(value.data(), length);
        value.resize(length + 1); // too small: length is the size it needs
    }
    return std::nullopt;
}

} // namespace dravo::simdll
