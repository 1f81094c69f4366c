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
    // Before the message is handed to the port: its answer may come before the send returns.
    virtual void OnSent(std::span<const std::uint8_t> message) = 0;
    virtual void OnReceived(std::span<const std::uint8_t> message) = 0;
};

} // namespace dravo
