// The record the reply handler, the update worker and the main window share.
#pragma once

#include "timing/auto_reset_event.h"
#include "protocol/exchange_slot.h"
#include "protocol/reply_codes.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace dravo {

inline constexpr std::uint32_t READ_BACK_SIZE = 5824512;

struct UpdateState {
    UpdateState();
    UpdateState(const UpdateState&) = delete;
    UpdateState& operator=(const UpdateState&) = delete;

    // The last reply as the handler saw it, whether or not anyone waited for it.
    // The worker goes by m_exchange instead, which matches answers to messages.
    std::atomic<std::int32_t> m_replyStatus{REPLY_OK};
    std::atomic<std::uint8_t> m_reportedModel{0};
    // Read by the handler on the timer thread while the worker may set it.
    std::atomic<std::uint8_t> m_model{MODEL_FIRST};
    std::atomic<std::uint8_t> m_acceptedModel{0};
    // On the heap: 5.8 MB does not belong on a stack or in the window object.
    std::unique_ptr<std::uint8_t[]> m_readBack;
    std::atomic<std::int32_t> m_readCount{0};
    // Raised for every answer and on close; a waiter looks at m_exchange and
    // m_aborted to learn why, so a stray raise costs a look and nothing else.
    CAutoResetEvent m_doneEvent;
    CExchangeSlot m_exchange;
    // Set by the window's close and kept until the next Execute: no reply can
    // overwrite it, unlike the status 255 stored beside it.
    std::atomic<bool> m_aborted{false};
    // Set by the front end when the unit's port went away (device error,
    // unplugged, its client gone); the worker's waits end at once on it, as
    // on m_aborted, and the update fails with IDS_DEVICE_LOST. Raise
    // m_doneEvent after setting it. Cleared by the next Execute.
    std::atomic<bool> m_linkLost{false};
    std::atomic<bool> m_busy{false};
};

} // namespace dravo
