// What the worker runs against in the page: the link and the view joined,
// each call passed to its half.
#pragma once

#include "web/core/page_link.h"
#include "web/core/page_view.h"

namespace dravo::web {

// Holds only references, so the link and the view must outlive the window; it keeps no state of
// its own, and each override forwards to one half: messages and state go to the link, display and
// outcome calls go to the view.
class CPageWindow final : public IUpdateWindow {
public:
    CPageWindow(CPageLink& link, CPageView& view)
        : m_link(link)
        , m_view(view)
    {
    }

    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override
    {
        // The link's result comes back unchanged.
        return m_link.SendSysEx(message, length);
    }
    UpdateState& State() override { return m_link.State(); }
    std::span<const std::uint8_t> Front() override { return m_link.Front(); }
    void PopFront() override { m_link.PopFront(); }
    std::uint64_t FrontArrival() override { return m_link.FrontArrival(); }
    std::uint64_t ArrivalCount() override { return m_link.ArrivalCount(); }

    void ShowStep(const char* text) override { m_view.ShowStep(text); }
    void ShowStatus(const char* text) override { m_view.ShowStatus(text); }
    void SetProgressRange(std::int32_t low, std::int32_t high) override { m_view.SetProgressRange(low, high); }
    void SetProgress(std::int32_t position) override { m_view.SetProgress(position); }
    // The guidance shown here comes from OnUpdateFailing stored earlier through this same view.
    void ShowError(int textId) override { m_view.ShowError(textId); }
    void ReturnToIdle() override { m_view.ReturnToIdle(); }
    void EnableExecute(bool on) override { m_view.EnableExecute(on); }

    // Both outcome calls reach the view, which keeps the guidance for the next error box and the
    // ended outcome for Ended().
    void OnUpdateFailing(const UpdateOutcome& outcome) override { m_view.OnUpdateFailing(outcome); }
    void OnUpdateEnded(const UpdateOutcome& outcome) override { m_view.OnUpdateEnded(outcome); }

private:
    CPageLink& m_link;
    CPageView& m_view;
};

} // namespace dravo::web
