// What update/ says of an update in its own words: why it failed, at which
// message, and which texts it shows. A front end's resources turn them into
// its window's text ids (ResourceAccess), its guidance and its record.
#pragma once

#include <cstdint>

namespace dravo {

// The messages of an update, each with its own rules (update/exchange.cpp).
enum class ExchangeStep : std::uint8_t {
    Identify,
    ModeCheck,
    ReadBack,
    Erase,
    Write,
    Finish,
    Verify,
};

// Why an update failed.
enum class Failure : std::uint8_t {
    None,
    CantSend,        // the output port refused the Identity Request
    NoAnswer,        // the message's answer did not come, after every resend the rules allow
    NotInUpdateMode, // the unit refused with the code REPLY_NOT_IN_UPDATE_MODE
    Refused,         // the unit refused with any other code, or a read's data never checked
    WrongUnit,       // a family this updater's images are not for
    StandInRefused,  // stand-in images, and a unit that is not the simulated one
    OutOfStep,       // a checkpoint could not prove the work, as often as the rules allow
    ImageMissing,    // an image of the plan is missing or short in this build
    Disconnected,    // the port went away, or the unit answered neither a write nor a checkpoint
    VerifyFailed,    // the read-back still differed after writing and erasing again
    CannotVerify,    // the read-back was required, or failed, and the flash could not be read
};

// The texts update/ shows on the status line.
enum class UpdateText : std::uint8_t {
    ErasingFlash,
    DataTransmit, // with %d of %d: the bytes acknowledged so far and the image's size
    Verifying,
    UpdateCompleted,
};

const char* FailureName(Failure failure);

} // namespace dravo
