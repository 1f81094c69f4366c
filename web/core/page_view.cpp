/*
 * Passes each view call on to the page's host functions, sending null texts as empty strings, and
 * keeps the guidance of a failing outcome and the ended outcome between calls.
 */
#include "web/core/page_view.h"

#include "app/session/guidance.h"
#include "web/core/page_host.h"
#include "web/core/page_resources.h"

namespace dravo::web {

void CPageView::ShowStep(const char* text)
{
    HostShowStep(text != nullptr ? text : "");
}

void CPageView::ShowStatus(const char* text)
{
    HostShowStatus(text != nullptr ? text : "");
}

void CPageView::SetProgressRange(std::int32_t low, std::int32_t high)
{
    HostSetProgressRange(low, high);
}

void CPageView::SetProgress(std::int32_t position)
{
    HostSetProgress(position);
}

void CPageView::ShowError(int textId)
{
    // A box without a failing outcome (none so far) has no guidance.
    const std::string text = textId > 0 ? LoadPageText(static_cast<unsigned>(textId)) : std::string();
    HostShowError(textId, text.c_str(), m_guidance.c_str());
    // Cleared once shown, so a later box with no new failing outcome shows no stale guidance.
    m_guidance.clear();
}

void CPageView::ReturnToIdle()
{
    HostReturnToIdle();
}

void CPageView::EnableExecute(bool on)
{
    HostEnableExecute(on);
}

void CPageView::OnUpdateFailing(const UpdateOutcome& outcome)
{
    // Kept, not shown, until the next ShowError puts it below the error text.
    m_guidance = FailureGuidance(outcome, GuidanceFront::Window);
}

void CPageView::OnUpdateEnded(const UpdateOutcome& outcome)
{
    // Read back through Ended().
    m_ended = outcome;
}

void CPageView::PrepareExecute()
{
    // Called before a new update, so neither guidance nor outcome carries over from the previous
    // one.
    m_guidance.clear();
    m_ended.reset();
}

} // namespace dravo::web
