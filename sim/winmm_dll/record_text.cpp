/*
 * Turns the unit's receive counts into text for a test. MessageKindName maps a kind to its label,
 * and RecordText writes each label with its count in enum order, then the garbage byte count. The
 * static_asserts tie the array's order to the enum at its end and at two inner points.
 */
#include "sim/winmm_dll/record_text.h"

#include <array>

namespace dravo::simdll {
namespace {

// In the order of MessageKind.
constexpr std::array<std::string_view, sim::MESSAGE_KIND_COUNT> KIND_NAMES{
    "identity-request", "identity-reply", "ack",          "mode-query", "write",
    "finish",           "erase",          "read-request", "other",      "malformed",
};
static_assert(static_cast<std::size_t>(sim::MessageKind::Malformed) == KIND_NAMES.size() - 1);
static_assert(static_cast<std::size_t>(sim::MessageKind::Acknowledgement) == 2);
static_assert(static_cast<std::size_t>(sim::MessageKind::ReadRequest) == 7);

} // namespace

std::string_view MessageKindName(sim::MessageKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the table, for example one cast from 10, gets "unknown" instead of reading
    // past the array.
    return index < KIND_NAMES.size() ? KIND_NAMES[index] : std::string_view("unknown");
}

std::string RecordText(const sim::CSimUnit& unit)
{
    std::string text;
    for (std::size_t i = 0; i < KIND_NAMES.size(); ++i) {
        text += KIND_NAMES[i];
        text += ' ';
        // A line reads like "ack 3".
        text += std::to_string(unit.Record().received[i]);
        text += '\n';
    }
    text += "garbage ";
    text += std::to_string(unit.GarbageBytes());
    text += '\n';
    return text;
}

} // namespace dravo::simdll
