/*
 * Keeps one message record at a time behind a mutex, so the taps called from the handler and
 * worker threads and Begin or Finish on the front end's thread never touch it at once. Begin
 * closes the previous record, then opens a named file or a new file in the record folder. OnSent
 * and OnReceived write only while a record is open.
 */
#include "app/session/update_record.h"

#include "app/session/record_folder.h"
#include "update/resource_lookup.h"

#include <exception>
#include <system_error>

namespace dravo {

bool CUpdateRecord::Begin(const std::optional<std::string>& path, std::string& error)
{
    // Finish does nothing and returns true when no record is open.
    Finish("interrupted", 0); // a record never left without its last line
    {
        // Cleared before the new file is tried, so after a failed Begin, Path() is empty and the
        // taps write nothing.
        const std::lock_guard lock(m_mutex);
        m_record.reset();
        m_path.clear();
    }
    std::string file;
    // A named file is used as given; the folder is neither made nor pruned.
    if (path) {
        file = *path;
    } else {
        const std::optional<std::filesystem::path> folder = PrepareRecordFolder(error);
        if (!folder)
            return false;
        const std::optional<std::filesystem::path> made = CreateRecordFile(*folder, m_now(), error);
        if (!made)
            return false;
        try {
            file = made->string();
        } catch (const std::exception&) {
            // A folder name the narrow file functions cannot spell (Windows).
            std::error_code ignored;
            std::filesystem::remove(*made, ignored);
            error = "the folder's name cannot be used";
            return false;
        }
        // Pruned after the new file exists, so it counts among the files kept.
        PruneRecords(*folder);
    }
    std::unique_ptr<record::CMessageRecord> opened = record::CMessageRecord::Open(file, error);
    if (!opened)
        return false;
    const std::lock_guard lock(m_mutex);
    m_record = std::move(opened);
    m_path = file;
    return true;
}

bool CUpdateRecord::Finish(std::string_view ending, int errorText, const record::OutcomeProof* proof)
{
    // The error text is loaded before the lock is taken, keeping the locked part short.
    const std::string text = errorText == 0 ? std::string() : LoadWindowText(static_cast<unsigned>(errorText));
    const std::lock_guard lock(m_mutex);
    return !m_record || m_record->Finish(ending, text, proof);
}

std::string CUpdateRecord::Path() const
{
    const std::lock_guard lock(m_mutex);
    return m_record ? m_path : std::string();
}

void CUpdateRecord::OnSent(std::span<const std::uint8_t> message)
{
    const std::lock_guard lock(m_mutex);
    if (m_record)
        m_record->Sent(message);
}

void CUpdateRecord::OnReceived(std::span<const std::uint8_t> message)
{
    const std::lock_guard lock(m_mutex);
    if (m_record)
        m_record->Received(message);
}

std::string RecordNote(std::string_view path)
{
    return "The record of this update: " + std::string(path);
}

} // namespace dravo
