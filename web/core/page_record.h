// The record of the page's update: the same JSON lines the desktop writes,
// kept in memory for the page to offer as a download when the update ends.
#pragma once

#include "record/message_record.h"
#include "update/update_outcome.h"

#include <cstdint>
#include <span>
#include <string>

namespace dravo::web {

class CPageRecord {
public:
    // Starts the next update's record; `nowMs` is the page's clock.
    void Begin(std::uint64_t nowMs);
    void Sent(std::span<const std::uint8_t> message);
    void Received(std::span<const std::uint8_t> message);
    // The outcome line, as the desktop's record ends; later calls do nothing.
    void Finish(const UpdateOutcome& outcome, std::uint64_t nowMs);
    // Every line so far, each ending in a newline.
    const std::string& Text() const { return m_text; }

private:
    std::uint64_t Elapsed() const;

    std::string m_text;
    std::uint64_t m_startMs = 0;
    bool m_open = false;
};

} // namespace dravo::web
