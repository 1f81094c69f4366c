#include "update/update_context.h"

#include "update/text_format.h"

#include <array>

namespace dravo {

int SendBuilt(UpdateContext& context, std::uint32_t length)
{
    if (length == 0)
        return -1; // the builder refused; nothing valid to send
    return context.link.SendSysEx(context.send.data(), length);
}

void FailUpdate(UpdateContext& context, Failure failure, ExchangeStep step)
{
    const int textId = context.resources.errorText(failure, step);
    context.outcome.result = UpdateResult::Failed;
    context.outcome.failure = failure;
    context.outcome.failedStep = step;
    context.outcome.errorText = textId;
    context.view.OnUpdateFailing(context.outcome);
    context.view.ShowError(textId);
    context.view.ReturnToIdle();
}

bool Closing(UpdateContext& context)
{
    UpdateState& state = context.link.State();
    if (state.m_aborted.load()) {
        context.outcome.result = UpdateResult::Aborted;
        return true;
    }
    if (!state.m_linkLost.load())
        return false;
    // The port went away: no answer can come, so the update ends now with
    // its own box, once, however many waits notice it on the way out.
    if (!context.outcome.linkLost) {
        context.outcome.linkLost = true;
        FailUpdate(context, Failure::Disconnected);
    }
    return true;
}

bool PauseUnlessClosing(UpdateContext& context, std::uint32_t milliseconds, const std::function<bool()>& until)
{
    UpdateState& state = context.link.State();
    const std::uint64_t deadline = context.time.NowMs() + milliseconds;
    for (;;) {
        if (Closing(context))
            return false;
        const std::uint64_t now = context.time.NowMs();
        if (now >= deadline || (until && until()))
            return true;
        // Answers raise the signal too; a stray raise costs one more look.
        (void)context.time.WaitForEvent(state.m_doneEvent, static_cast<std::uint32_t>(deadline - now));
    }
}

std::string LoadUpdateText(const UpdateContext& context, UpdateText text)
{
    return context.resources.loadText(context.resources.textId(text));
}

void ShowStatusText(UpdateContext& context, UpdateText text)
{
    const std::string shown = LoadUpdateText(context, text);
    context.view.ShowStatus(shown.c_str());
}

void ShowStepCount(UpdateContext& context, std::uint32_t step, std::uint32_t total)
{
    std::array<char, 32> text{};
    const std::array<std::int64_t, 2> args{step, total};
    FormatText(text, "%d/%d", args);
    context.view.ShowStep(text.data());
}

} // namespace dravo
