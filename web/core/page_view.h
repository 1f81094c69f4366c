// The page's view of the update: the step counter, status line, progress bar,
// error box and Execute of the page's window, through the page's script. It
// learns the outcome as a desktop window does, for the guidance below an
// error and the record's last line.
#pragma once

#include "update/update_view.h"

#include <optional>
#include <string>

namespace dravo::web {

class CPageView final : public IUpdateView {
public:
    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    // The box shows the text, and below it the guidance of the failing outcome.
    void ShowError(int textId) override;
    void ReturnToIdle() override;
    void EnableExecute(bool on) override;

    void OnUpdateFailing(const UpdateOutcome& outcome) override;
    void OnUpdateEnded(const UpdateOutcome& outcome) override;

    // Forgets the last update's outcome.
    void PrepareExecute();
    const std::optional<UpdateOutcome>& Ended() const { return m_ended; }

private:
    std::string m_guidance;
    std::optional<UpdateOutcome> m_ended;
};

} // namespace dravo::web
