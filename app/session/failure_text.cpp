/*
 * Builds the outcome for a port that failed to open, and joins the failure box's paragraphs.
 */
#include "app/session/failure_text.h"

#include "app/session/update_record.h"

namespace dravo {

UpdateOutcome PortFailureOutcome(int errorText)
{
    UpdateOutcome outcome;
    outcome.result = UpdateResult::Failed;
    outcome.errorText = errorText;
    outcome.phase = UpdatePhase::Identify;
    return outcome;
}

std::string FailureBoxText(std::string_view errorText, std::string_view guidance, std::string_view recordPath)
{
    std::string text(errorText);
    auto paragraph = [&text](std::string_view words) {
        // The blank line goes only between paragraphs, so an empty error text followed by guidance
        // gives the guidance alone, with no leading empty lines.
        if (!text.empty())
            text.append("\n\n");
        text.append(words);
    };
    if (!guidance.empty())
        paragraph(guidance);
    if (!recordPath.empty())
        paragraph(RecordNote(recordPath));
    return text;
}

} // namespace dravo
