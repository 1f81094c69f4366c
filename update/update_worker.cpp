#include "update/update_worker.h"

#include "res/resource.h"
#include "update/flash_plan.h"

#include <memory>

namespace dravo {
namespace {

bool IsAcceptedModel(std::uint8_t model) { return model == MODEL_FIRST || model == MODEL_SECOND; }

// Identity Request: sets m_model and m_acceptedModel. 0, or -1 when the update ends.
int Identify(UpdateContext& context)
{
    UpdateState& state = context.window.State();
    if (SendBuilt(context, BuildIdentityRequest(context.send)) != 0) {
        FailUpdate(context, IDS_CANT_OPEN_MIDI_OUT);
        return -1;
    }
    if (!WaitForReply(context, REPLY_TIMEOUT_MS)) {
        FailUpdate(context, IDS_TIMEOUT_ERROR1);
        return -1;
    }
    const std::int32_t status = state.m_replyStatus.load();
    if (status == REPLY_ABORTED)
        return -1;
    if (status != REPLY_OK) {
        FailUpdate(context, IDS_ILLEGAL_DEVICE);
        return -1;
    }
    const std::uint8_t model = state.m_reportedModel.load();
    state.m_model.store(model);
    if (!IsAcceptedModel(model)) {
        FailUpdate(context, IDS_ILLEGAL_DEVICE);
        return -1;
    }
    state.m_acceptedModel.store(model);
    return 0;
}

int CheckUpdateMode(UpdateContext& context)
{
    UpdateState& state = context.window.State();
    (void)SendBuilt(context, BuildModeQuery(context.send, state.m_model.load()));
    ShowStatusText(context, IDS_ERASING_FLASH);
    if (!WaitForReply(context, REPLY_TIMEOUT_MS)) {
        FailUpdate(context, IDS_TIMEOUT_ERROR1);
        return -1;
    }
    context.window.ShowStatus("");
    switch (state.m_replyStatus.load()) {
    case REPLY_OK:
        return 0;
    case REPLY_NOT_IN_UPDATE_MODE:
        FailUpdate(context, IDS_SET_UPDATE_MODE);
        return -1;
    case REPLY_ABORTED:
        return -1;
    default:
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }
}

int Finish(UpdateContext& context)
{
    UpdateState& state = context.window.State();
    (void)SendBuilt(context, BuildFinish(context.send, state.m_model.load()));
    if (!WaitForReply(context, REPLY_TIMEOUT_MS)) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }
    const std::int32_t status = state.m_replyStatus.load();
    if (status == REPLY_ABORTED)
        return -1;
    // An error code from the unit is a failed finish, not a completed update.
    if (status != REPLY_OK) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }
    return 0;
}

void RunSteps(UpdateContext& context)
{
    ShowStepCount(context, 0, PLAN_STEP_COUNT);
    if (Identify(context) != 0 || CheckUpdateMode(context) != 0)
        return;
    context.time.Pause(MODE_CHECK_PAUSE_MS);
    // On -1 the plan has shown its error and returned to idle, or the window is closing.
    if (RunFlashPlan(context) != 0 || Finish(context) != 0)
        return;
    ShowStatusText(context, IDS_UPDATE_COMPLETED);
    context.window.ReturnToIdle();
    context.window.EnableExecute(false);
}

} // namespace

int RunUpdate(IUpdateWindow& window, ITimeSource& time)
{
    return RunUpdate(window, time, ResourceAccess{});
}

int RunUpdate(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources)
{
    // 64 KiB is too much for a worker's stack on every platform we build for.
    const auto send = std::make_unique<SendBuffer>();
    UpdateContext context{window, time, resources, *send};
    RunSteps(context);
    return 0;
}

} // namespace dravo
