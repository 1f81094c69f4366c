// Takes whole SysEx messages out of a raw MIDI byte stream, as a unit's input
// does: bytes outside a message and cut-off messages are garbage; real-time
// bytes (0xF8 and up) may sit inside a message and are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace dravo::sim {

class CSysExStream {
public:
    using MessageSink = std::function<void(std::span<const std::uint8_t>)>;

    // Hands each message completed by `bytes` to `sink`, oldest first.
    void Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink);
    std::uint32_t GarbageBytes() const { return m_garbage; }

    // Longer messages are dropped as garbage: no message of the protocol comes near it.
    static constexpr std::size_t MAX_MESSAGE = 65536;

private:
    void Discard();

    std::vector<std::uint8_t> m_message;
    bool m_inside = false;
    std::uint32_t m_garbage = 0;
};

} // namespace dravo::sim
