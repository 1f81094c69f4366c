// Sees every message the session hands to the output port and every message
// the reply handler takes from the input queue, e.g. to keep a record.
// Called on the worker's and the timer's threads: an implementation is thread-safe.
#pragma once

#include <cstdint>
#include <span>

namespace dravo {

class IMessageTap {
public:
    virtual ~IMessageTap() = default;
    virtual void OnSent(std::span<const std::uint8_t> message) = 0;
    virtual void OnReceived(std::span<const std::uint8_t> message) = 0;
};

} // namespace dravo
