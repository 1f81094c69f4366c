// The program's window texts for what update/ says in its own words. The
// error box of a failure depends on the message for a time-out and a
// refusal, as the window has always shown them.
#include "res/resource.h"
#include "update/resource_lookup.h"

namespace dravo {

int ErrorTextId(Failure failure, ExchangeStep step)
{
    // Each failure maps to a string-table id, and NoAnswer and the refusals pick theirs by the
    // message they broke; None gives 0, the outcome's value for no box shown.
    switch (failure) {
    case Failure::None:
        return 0;
    case Failure::CantSend:
        return IDS_CANT_OPEN_MIDI_OUT;
    case Failure::NoAnswer:
        // A time-out is told by message: ReadBack and Erase share one text, Write has its own, and
        // Finish shows the general transfer error.
        switch (step) {
        case ExchangeStep::Identify:
        case ExchangeStep::ModeCheck:
            return IDS_TIMEOUT_ERROR1;
        case ExchangeStep::ReadBack:
        case ExchangeStep::Erase:
            return IDS_TIMEOUT_ERROR3;
        case ExchangeStep::Write:
            return IDS_TIMEOUT_ERROR2;
        case ExchangeStep::Finish:
            return IDS_TRANSFER_ERROR;
        case ExchangeStep::Verify:
            return IDS_CANT_VERIFY;
        }
        // Reached only for a step value outside the enum's named cases.
        return IDS_TRANSFER_ERROR;
    case Failure::NotInUpdateMode:
    case Failure::Refused:
        switch (step) {
        case ExchangeStep::Identify:
            return IDS_ILLEGAL_DEVICE;
        case ExchangeStep::ModeCheck:
            // Only at the mode query does the not-in-update-mode code get its own text, which asks
            // for update mode; any other refusal code there is a transfer error.
            return failure == Failure::NotInUpdateMode ? IDS_SET_UPDATE_MODE : IDS_TRANSFER_ERROR;
        case ExchangeStep::Verify:
            return IDS_CANT_VERIFY;
        case ExchangeStep::ReadBack:
        case ExchangeStep::Erase:
        case ExchangeStep::Write:
        case ExchangeStep::Finish:
            return IDS_TRANSFER_ERROR;
        }
        return IDS_TRANSFER_ERROR;
    case Failure::WrongUnit:
        return IDS_ILLEGAL_DEVICE;
    case Failure::StandInRefused:
        return IDS_STAND_IN_IMAGES;
    case Failure::OutOfStep:
    case Failure::ImageMissing:
        return IDS_TRANSFER_ERROR;
    case Failure::Disconnected:
        return IDS_DEVICE_LOST;
    case Failure::VerifyFailed:
        return IDS_VERIFY_ERROR;
    case Failure::CannotVerify:
        return IDS_CANT_VERIFY;
    }
    // A failure value outside the enum falls back to the general transfer error.
    return IDS_TRANSFER_ERROR;
}

unsigned UpdateTextId(UpdateText text)
{
    switch (text) {
    case UpdateText::ErasingFlash:
        return IDS_ERASING_FLASH;
    case UpdateText::DataTransmit:
        return IDS_DATA_TRANSMIT;
    case UpdateText::Verifying:
        return IDS_VERIFYING;
    case UpdateText::UpdateCompleted:
        return IDS_UPDATE_COMPLETED;
    }
    // A text value outside the enum falls back to the completion text.
    return IDS_UPDATE_COMPLETED;
}

} // namespace dravo
