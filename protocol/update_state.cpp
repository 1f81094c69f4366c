#include "protocol/update_state.h"

namespace dravo {

UpdateState::UpdateState() : m_readBack(std::make_unique<std::uint8_t[]>(READ_BACK_SIZE)) {}

} // namespace dravo
