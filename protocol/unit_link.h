// The link to the unit, as the reply handler and the update worker use it: send,
// the received-message queue with arrival numbers, the update state. A front
// end implements it; the timer's tick needs only this half.
#pragma once

#include "protocol/update_state.h"

#include <cstdint>
#include <span>

namespace dravo {

// The link to the unit: send, the received-message queue, the update state.
class IUnitLink {
public:
    virtual ~IUnitLink() = default;

    // Sends one whole message; 0 when the port took it and finished sending, -1 otherwise.
    // Called on the worker's thread and on the timer thread.
    virtual int SendSysEx(const std::uint8_t* message, std::uint32_t length) = 0;

    virtual UpdateState& State() = 0;

    // The input port's received-message queue. Front gives the oldest message
    // (valid until the next PopFront) or an empty span when the queue is empty;
    // the queue never holds an empty message, or it would block everything behind it.
    virtual std::span<const std::uint8_t> Front() = 0;
    virtual void PopFront() = 0;
    // Messages are numbered from 1 in the order they arrived. FrontArrival is
    // the number of the message Front gives (0 when the queue is empty);
    // ArrivalCount the number of the youngest message that has arrived so far.
    // An answer counts only for a message sent after it was numbered.
    virtual std::uint64_t FrontArrival() = 0;
    virtual std::uint64_t ArrivalCount() = 0;
};

} // namespace dravo
