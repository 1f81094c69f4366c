// The software-revision bytes of an Identity Reply, and the value that marks
// the project's simulated unit.
//
// An Identity Reply is F0 7E 00 06 02 52 ff ff mm mm r0 r1 r2 r3 F7: after the
// family (ff ff) and member (mm mm) codes come four revision bytes. A real unit
// sends its firmware version there as ASCII digits ("1000"). The simulated unit
// (in-process, lumora-sim, the stand-in winmm.dll, and so any record made with
// it and replayed) sends 7F 53 49 4D instead: DEL, then "SIM". DEL is no
// character of any version text, so no real unit sends it. A build with the
// stand-in images updates only a unit that sends this mark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dravo {

inline constexpr std::size_t IDENTITY_REVISION_POS = 10;
inline constexpr std::size_t IDENTITY_REVISION_SIZE = 4;
using SoftwareRevision = std::array<std::uint8_t, IDENTITY_REVISION_SIZE>;

inline constexpr SoftwareRevision SIMULATED_UNIT_REVISION{0x7F, 0x53, 0x49, 0x4D};
// What a real unit of the family sends; the simulated unit answers so when told to act as one.
inline constexpr SoftwareRevision REAL_UNIT_REVISION{0x31, 0x30, 0x30, 0x30};

} // namespace dravo
