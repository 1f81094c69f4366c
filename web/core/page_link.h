// The page's link to the unit: sends through MIDI OUT (the script's
// MIDIOutput.send), numbers every message from MIDI IN as it arrives and runs
// the reply handler on it at once, and keeps the update state.
#pragma once

#include "protocol/messages.h"
#include "protocol/unit_link.h"
#include "web/core/page_record.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace dravo::web {

// Longer than any message of the protocol: a message past it is no answer,
// and keeping it would only grow the queue.
inline constexpr std::size_t MAX_ARRIVING_MESSAGE = 8192;

class CPageLink final : public IUnitLink {
public:
    explicit CPageLink(CPageRecord& record)
        : m_record(record)
    {
    }

    // What Execute does before the worker starts: nothing left over from the
    // last update, the flags of a close or a lost port cleared.
    void PrepareExecute();
    // A message from MIDI IN, as Web MIDI delivered it.
    void Arrive(std::span<const std::uint8_t> message);
    // MIDI IN or OUT went away: sends fail and the worker ends with the lost-port box.
    void LoseLink();
    // The page is being left: the worker ends without a word.
    void Close();

    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override;
    UpdateState& State() override { return m_state; }
    std::span<const std::uint8_t> Front() override;
    void PopFront() override;
    std::uint64_t FrontArrival() override;
    std::uint64_t ArrivalCount() override { return m_arrivals; }

private:
    struct Received {
        std::vector<std::uint8_t> bytes;
        std::uint64_t arrival;
    };

    CPageRecord& m_record;
    UpdateState m_state;
    std::deque<Received> m_queue;
    std::uint64_t m_arrivals = 0;
    bool m_lost = false;
    bool m_inHandler = false;
};

} // namespace dravo::web
