/*
 * Runs the update's opening exchanges with a view that shows nothing and keeps only the error text
 * a box would have shown. Ask fills the UnitCheck answer by answer and stops at the first failure
 * or an unknown family; RunUnitCheck then adds the planned chunk count, derives wouldStart from
 * every flag and returns the real window to idle.
 */
#include "update/unit_check.h"

#include "update/exchange.h"
#include "update/flash_plan.h"
#include "update/stand_in_guard.h"
#include "update/update_worker.h"

#include <algorithm>
#include <memory>

namespace dravo {
namespace {

// The check's own view: it stays quiet, and an error box the exchanges would
// show is kept as the check's finding.
class CQuietView final : public IUpdateView {
public:
    void ShowStep(const char*) override {}
    void ShowStatus(const char*) override {}
    void SetProgressRange(std::int32_t, std::int32_t) override {}
    void SetProgress(std::int32_t) override {}
    // Each failure overwrites the last, so LastError is the most recent box's text.
    void ShowError(int textId) override { m_lastError = textId; }
    void ReturnToIdle() override {}
    void EnableExecute(bool) override {}

    int LastError() const { return m_lastError; }

private:
    int m_lastError = 0;
};

// Ends the check at a failed exchange: aborted, or with the text its box would have shown.
void Stop(UnitCheck& check, const ExchangeResult& result, const CQuietView& quiet)
{
    check.aborted = result.outcome == ExchangeOutcome::Aborted;
    check.errorText = quiet.LastError();
}

void Ask(UpdateContext& context, const CQuietView& quiet, UnitCheck& check)
{
    UpdateState& state = context.link.State();
    const ExchangeResult identity = RunExchange(context, ExchangeStep::Identify, BuildIdentityRequest);
    if (!Succeeded(identity))
        return Stop(check, identity, quiet);
    check.answered = true;
    check.model = identity.answer.model;
    check.knownModel = IsAcceptedModel(check.model);
    check.revision = identity.answer.revision;
    check.simulatedUnit = IsSimulatedUnit(check.revision);
    check.mayUpdate = MayUpdateUnit(context.resources.standIn, check.revision);
    // The mode query's builder reads the model from the shared state, so it is stored there first.
    state.m_model.store(check.model);
    // A device of another family gets no message of the unit's own protocol.
    if (!check.knownModel)
        return;

    const ExchangeResult mode = RunExchange(context, ExchangeStep::ModeCheck, [&state](SendBuffer& out) {
        return BuildModeQuery(out, state.m_model.load());
    });
    // This refusal is a finding: the mode is known, inUpdateMode stays false and errorText is not
    // set.
    if (mode.outcome == ExchangeOutcome::Refused && mode.code == REPLY_NOT_IN_UPDATE_MODE) {
        check.modeKnown = true;
        return; // outside update mode the unit refuses a read
    }
    if (!Succeeded(mode))
        return Stop(check, mode, quiet);
    check.modeKnown = true;
    check.inUpdateMode = true;
    // A lost port also ends here as aborted, and errorText takes whatever box the quiet view
    // caught, such as FailUpdate's disconnect text.
    if (!PauseUnlessClosing(context, MODE_CHECK_PAUSE_MS)) {
        check.aborted = true;
        check.errorText = quiet.LastError();
        return;
    }

    BootStamp stamp;
    ExchangeResult read;
    if (ReadBootStamp(context, stamp, read) != 0)
        return Stop(check, read, quiet);
    check.stampRead = stamp.delivered;
    check.stamp = stamp.bytes;
    // An equal stamp means the plan would skip the boot region, which lowers the chunk count.
    check.bootSkipped = stamp.matches;
}

} // namespace

std::uint32_t PlannedWriteChunks(const ResourceAccess& resources, bool rewriteBoot)
{
    std::uint32_t chunks = 0;
    for (const FlashStep& step : FLASH_PLAN) {
        if (step.operation != FLASH_WRITE || !StepRuns(step, rewriteBoot))
            continue;
        // A size of 0 in the plan takes the image's own size; a missing image counts 0 chunks.
        const std::uint32_t size = step.size != 0 ? step.size
                                                  : resources.findImage(static_cast<int>(step.imageId)).size;
        // Rounds up: one chunk plus one byte counts as 2.
        chunks += (size + CHUNK_SIZE - 1) / CHUNK_SIZE;
    }
    return chunks;
}

UnitCheck RunUnitCheck(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources)
{
    const auto send = std::make_unique<SendBuffer>();
    CQuietView quiet;
    UpdateContext context{window, quiet, time, resources, *send};
    UnitCheck check;
    Ask(context, quiet, check);
    // When the check stopped before the stamp, bootSkipped is false and the boot region is
    // counted.
    check.chunks = PlannedWriteChunks(resources, !check.bootSkipped);
    check.wouldStart = check.answered && check.knownModel && check.inUpdateMode && check.mayUpdate &&
                       check.errorText == 0 && !check.aborted;
    window.ReturnToIdle();
    return check;
}

} // namespace dravo
