// One entry of the input port's received-message queue.
#pragma once

#include <cstdint>
#include <memory>

namespace dravo {

struct SysExNode {
    // Exact copy of the bytes the device recorded for one hand-back of the buffer.
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint32_t m_length = 0;
    // Its number in the order messages arrived at the port, from 1.
    std::uint64_t m_arrival = 0;
    // The next younger entry; owned by the queue, not by this node.
    SysExNode* m_next = nullptr;
};

} // namespace dravo
