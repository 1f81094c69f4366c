// Reply statuses and the unit families the updater accepts.
#pragma once

#include <cstdint>

namespace dravo {

inline constexpr std::int32_t REPLY_OK = 0;
inline constexpr std::int32_t REPLY_PENDING = 1;
inline constexpr std::int32_t REPLY_NOT_IN_UPDATE_MODE = 11;
inline constexpr std::int32_t REPLY_ABORTED = 255;

inline constexpr std::uint8_t MODEL_FIRST = 0x64;
inline constexpr std::uint8_t MODEL_SECOND = 0x62;

// The unit families this updater's images are for.
constexpr bool IsAcceptedModel(std::uint8_t model)
{
    return model == MODEL_FIRST || model == MODEL_SECOND;
}

} // namespace dravo
