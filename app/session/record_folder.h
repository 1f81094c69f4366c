// Where every update keeps its record when no file is named: the user's state
// folder ($XDG_STATE_HOME/lumora-updater, ~/.local/state/lumora-updater, or
// %LOCALAPPDATA%\Lumora Updater), one file per update named by its date and
// time, the newest RECORDS_KEPT kept.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace dravo {

inline constexpr std::size_t RECORDS_KEPT = 20;

// The folder, made (user-only) when missing; none, with the reason in `error`,
// when there is no usable one.
std::optional<std::filesystem::path> PrepareRecordFolder(std::string& error);

// A new, empty file in `folder` for an update that starts at `when`, readable
// by the user alone; none when it cannot be made. Names are only ever built
// from the time and a sequence number.
std::optional<std::filesystem::path> CreateRecordFile(const std::filesystem::path& folder, std::time_t when,
                                                      std::string& error);

// Removes the oldest of the folder's record files until `keep` are left.
// Files of other names are never touched.
void PruneRecords(const std::filesystem::path& folder, std::size_t keep = RECORDS_KEPT);

// Whether `name` is one this program gives a record file.
bool IsRecordFileName(const std::string& name);

} // namespace dravo
