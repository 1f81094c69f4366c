#include "protocol/update_state.h"

namespace dravo {

// Left uninitialised: zeroing 5.8 MB would make every page resident although a
// read-back fills only what it delivers, and only those bytes are read
// (m_readCount says how many).
UpdateState::UpdateState()
    : m_readBack(std::make_unique_for_overwrite<std::uint8_t[]>(READ_BACK_SIZE))
{
}

} // namespace dravo
