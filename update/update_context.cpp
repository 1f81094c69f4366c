#include "update/update_context.h"

#include "update/text_format.h"

#include <array>

namespace dravo {

int SendBuilt(UpdateContext& context, std::uint32_t length)
{
    if (length == 0)
        return -1; // the builder refused; nothing valid to send
    return context.window.SendSysEx(context.send.data(), length);
}

bool WaitForReply(UpdateContext& context, std::uint32_t milliseconds)
{
    return context.time.WaitForEvent(context.window.State().m_doneEvent, milliseconds);
}

void FailUpdate(UpdateContext& context, int textId)
{
    context.window.ShowError(textId);
    context.window.ReturnToIdle();
}

void ShowStatusText(UpdateContext& context, unsigned textId)
{
    const std::string text = context.resources.loadText(textId);
    context.window.ShowStatus(text.c_str());
}

void ShowStepCount(UpdateContext& context, std::uint32_t step, std::uint32_t total)
{
    std::array<char, 32> text{};
    const std::array<std::int64_t, 2> args{step, total};
    FormatText(text, "%d/%d", args);
    context.window.ShowStep(text.data());
}

} // namespace dravo
