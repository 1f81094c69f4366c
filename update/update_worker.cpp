#include "update/update_worker.h"

#include "update/exchange.h"
#include "update/flash_plan.h"

#include <memory>

namespace dravo {
namespace {

// Identity Request: sets m_model and m_acceptedModel. 0, or -1 when the update ends.
int Identify(UpdateContext& context)
{
    UpdateState& state = context.link.State();
    context.outcome.phase = UpdatePhase::Identify;
    const ExchangeResult result = RunExchange(context, ExchangeStep::Identify, BuildIdentityRequest);
    if (!Succeeded(result))
        return -1;
    const std::uint8_t model = result.answer.model;
    state.m_model.store(model);
    if (!IsAcceptedModel(model)) {
        FailUpdate(context, Failure::WrongUnit);
        return -1;
    }
    // Before anything is erased: stand-in images go to the simulated unit only.
    if (!MayUpdateUnit(context.resources.standIn, result.answer.revision)) {
        FailUpdate(context, Failure::StandInRefused);
        return -1;
    }
    state.m_acceptedModel.store(model);
    return 0;
}

int CheckUpdateMode(UpdateContext& context)
{
    UpdateState& state = context.link.State();
    context.outcome.phase = UpdatePhase::ModeCheck;
    ExchangeHooks hooks;
    hooks.afterSend = [&context](std::uint32_t) { ShowStatusText(context, UpdateText::ErasingFlash); };
    hooks.afterAnswer = [&context] { context.view.ShowStatus(""); };
    const ExchangeResult result = RunExchange(
        context, ExchangeStep::ModeCheck,
        [&state](SendBuffer& out) { return BuildModeQuery(out, state.m_model.load()); }, hooks);
    return Succeeded(result) ? 0 : -1;
}

int Finish(UpdateContext& context)
{
    UpdateState& state = context.link.State();
    context.outcome.phase = UpdatePhase::Finish;
    context.outcome.planStep = 0;
    // An error code from the unit is a failed finish, not a completed update.
    const ExchangeResult result = RunExchange(context, ExchangeStep::Finish, [&state](SendBuffer& out) {
        return BuildFinish(out, state.m_model.load());
    });
    return Succeeded(result) ? 0 : -1;
}

void RunSteps(UpdateContext& context)
{
    ShowStepCount(context, 0, PLAN_STEP_COUNT);
    if (Identify(context) != 0 || CheckUpdateMode(context) != 0)
        return;
    if (!PauseUnlessClosing(context, MODE_CHECK_PAUSE_MS))
        return;
    // On -1 the plan has shown its error and returned to idle, or the window is closing.
    if (RunFlashPlan(context) != 0 || Finish(context) != 0)
        return;
    context.outcome.result = UpdateResult::Completed;
    context.outcome.phase = UpdatePhase::Done;
    ShowStatusText(context, UpdateText::UpdateCompleted);
    context.view.ReturnToIdle();
    context.view.EnableExecute(false);
}

} // namespace

int RunUpdate(IUpdateWindow& window, ITimeSource& time)
{
    (void)RunUpdateWithOutcome(window, time, ResourceAccess{});
    return 0;
}

int RunUpdate(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources)
{
    (void)RunUpdateWithOutcome(window, time, resources);
    return 0;
}

UpdateOutcome RunUpdateWithOutcome(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources,
                                   const UpdateOptions& options)
{
    // 64 KiB is too much for a worker's stack on every platform we build for.
    const auto send = std::make_unique<SendBuffer>();
    UpdateContext context{window, window, time, resources, *send, options};
    // Answers still owed from an earlier update stay owed: a barrier keeps
    // them from answering this one.
    RunSteps(context);
    window.OnUpdateEnded(context.outcome);
    return context.outcome;
}

} // namespace dravo
