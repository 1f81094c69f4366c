/*
 * Builds the no-port report by putting each line from winmm::BackendReport, indented, under one
 * heading.
 */
#include "app/cli/no_port_report.h"

#include "platform/winmm/backend_table.h"

namespace dravo::cli {

std::string NoPortReport()
{
    std::string text = "What the MIDI backends saw:\n";
    for (const std::string& line : winmm::BackendReport())
        text += "  " + line + "\n";
    return text;
}

} // namespace dravo::cli
