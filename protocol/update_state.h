// The record the reply handler, the update worker and the main window share.
#pragma once

#include "protocol/auto_reset_event.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace dravo {

inline constexpr std::int32_t REPLY_OK = 0;
inline constexpr std::int32_t REPLY_PENDING = 1;
inline constexpr std::int32_t REPLY_NOT_IN_UPDATE_MODE = 11;
inline constexpr std::int32_t REPLY_ABORTED = 255;

inline constexpr std::uint8_t MODEL_FIRST = 0x64;
inline constexpr std::uint8_t MODEL_SECOND = 0x62;

inline constexpr std::uint32_t READ_BACK_SIZE = 5824512;

struct UpdateState {
    UpdateState();
    UpdateState(const UpdateState&) = delete;
    UpdateState& operator=(const UpdateState&) = delete;

    // Written by the reply handler before m_doneEvent is raised; read by the
    // worker after its wait returns. Atomic because the window writes 255 on close.
    std::atomic<std::int32_t> m_replyStatus{REPLY_OK};
    std::atomic<std::uint8_t> m_reportedModel{0};
    // Read by the handler on the timer thread while the worker may set it.
    std::atomic<std::uint8_t> m_model{MODEL_FIRST};
    std::atomic<std::uint8_t> m_acceptedModel{0};
    // On the heap: 5.8 MB does not belong on a stack or in the window object.
    std::unique_ptr<std::uint8_t[]> m_readBack;
    std::atomic<std::int32_t> m_readCount{0};
    CAutoResetEvent m_doneEvent;
    std::atomic<bool> m_busy{false};
};

} // namespace dravo
