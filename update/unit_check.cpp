#include "update/unit_check.h"

#include "update/exchange.h"
#include "update/flash_plan.h"
#include "update/stand_in_guard.h"
#include "update/update_worker.h"

#include <algorithm>
#include <memory>

namespace dravo {
namespace {

// The check's own view: the link goes to the window, the view stays quiet,
// and an error box the exchanges would show is kept as the check's finding.
class CQuietWindow final : public IUpdateWindow {
public:
    explicit CQuietWindow(IUpdateWindow& window)
        : m_window(window)
    {
    }

    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override
    {
        return m_window.SendSysEx(message, length);
    }
    UpdateState& State() override { return m_window.State(); }
    std::span<const std::uint8_t> Front() override { return m_window.Front(); }
    void PopFront() override { m_window.PopFront(); }
    std::uint64_t FrontArrival() override { return m_window.FrontArrival(); }
    std::uint64_t ArrivalCount() override { return m_window.ArrivalCount(); }

    void ShowStep(const char*) override {}
    void ShowStatus(const char*) override {}
    void SetProgressRange(std::int32_t, std::int32_t) override {}
    void SetProgress(std::int32_t) override {}
    void ShowError(int textId) override { m_lastError = textId; }
    void ReturnToIdle() override {}
    void EnableExecute(bool) override {}

    int LastError() const { return m_lastError; }

private:
    IUpdateWindow& m_window;
    int m_lastError = 0;
};

bool IsAcceptedModel(std::uint8_t model)
{
    return model == MODEL_FIRST || model == MODEL_SECOND;
}

// Ends the check at a failed exchange: aborted, or with the text its box would have shown.
void Stop(UnitCheck& check, const ExchangeResult& result, const CQuietWindow& quiet)
{
    check.aborted = result.outcome == ExchangeOutcome::Aborted;
    check.errorText = quiet.LastError();
}

void Ask(UpdateContext& context, const CQuietWindow& quiet, UnitCheck& check)
{
    UpdateState& state = context.window.State();
    const ExchangeResult identity = RunExchange(context, ExchangeStep::Identify, BuildIdentityRequest);
    if (!Succeeded(identity))
        return Stop(check, identity, quiet);
    check.answered = true;
    check.model = identity.answer.model;
    check.knownModel = IsAcceptedModel(check.model);
    check.revision = identity.answer.revision;
    check.simulatedUnit = IsSimulatedUnit(check.revision);
    check.mayUpdate = MayUpdateUnit(context.resources.standIn, check.revision);
    state.m_model.store(check.model);
    // A device of another family gets no message of the unit's own protocol.
    if (!check.knownModel)
        return;

    const ExchangeResult mode = RunExchange(context, ExchangeStep::ModeCheck, [&state](SendBuffer& out) {
        return BuildModeQuery(out, state.m_model.load());
    });
    if (mode.outcome == ExchangeOutcome::Refused && mode.code == REPLY_NOT_IN_UPDATE_MODE) {
        check.modeKnown = true;
        return; // outside update mode the unit refuses a read
    }
    if (!Succeeded(mode))
        return Stop(check, mode, quiet);
    check.modeKnown = true;
    check.inUpdateMode = true;
    if (!PauseUnlessClosing(context, MODE_CHECK_PAUSE_MS)) {
        check.aborted = true;
        check.errorText = quiet.LastError();
        return;
    }

    const FirmwareImage boot = context.resources.findImage(BOOT_IMAGE_ID);
    state.m_readCount.store(0);
    const ExchangeResult read = RunExchange(context, ExchangeStep::ReadBack, [&state](SendBuffer& out) {
        return BuildReadRequest(out, state.m_model.load(), STAMP_ADDRESS, STAMP_SIZE);
    });
    if (!Succeeded(read))
        return Stop(check, read, quiet);
    const Answer& answer = read.answer;
    if (answer.dataLength < STAMP_SIZE || answer.dataOffset > READ_BACK_SIZE - STAMP_SIZE)
        return;
    const std::uint8_t* unit = state.m_readBack.get() + answer.dataOffset;
    std::copy(unit, unit + STAMP_SIZE, check.stamp.begin());
    check.stampRead = true;
    check.bootSkipped = boot.data != nullptr && boot.size >= BOOT_REGION_SIZE &&
                        std::equal(unit, unit + STAMP_SIZE, boot.data + STAMP_ADDRESS);
}

} // namespace

std::uint32_t PlannedWriteChunks(const ResourceAccess& resources, bool rewriteBoot)
{
    std::uint32_t chunks = 0;
    for (const FlashStep& step : FLASH_PLAN) {
        if (step.operation != FLASH_WRITE || (step.address == 0 && !rewriteBoot))
            continue;
        const std::uint32_t size = step.size != 0 ? step.size
                                                  : resources.findImage(static_cast<int>(step.imageId)).size;
        chunks += (size + CHUNK_SIZE - 1) / CHUNK_SIZE;
    }
    return chunks;
}

UnitCheck RunUnitCheck(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources)
{
    const auto send = std::make_unique<SendBuffer>();
    CQuietWindow quiet(window);
    UpdateContext context{quiet, time, resources, *send};
    UnitCheck check;
    Ask(context, quiet, check);
    check.chunks = PlannedWriteChunks(resources, !check.bootSkipped);
    check.wouldStart = check.answered && check.knownModel && check.inUpdateMode && check.mayUpdate &&
                       check.errorText == 0 && !check.aborted;
    window.ReturnToIdle();
    return check;
}

} // namespace dravo
