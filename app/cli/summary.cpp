/*
 * Renders the results of an --all run as an aligned text table or as a one-line JSON document, and
 * derives each unit's outcome word. SummaryTable first builds every row as strings, then measures
 * the widest cell per column against the header, then pads each cell. The error column is not
 * measured and goes last. SummaryJson writes names as listed, without PrintableName, and the units
 * array is followed by WriteHeld's array.
 */
#include "app/cli/summary.h"

#include "app/cli/port_choice.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace dravo::cli {
namespace {

std::string Seconds(double seconds)
{
    std::array<char, 32> text{};
    // Negative durations print as 0.00, and two decimals are kept; for example, 1.254 gives
    // "1.25".
    std::snprintf(text.data(), text.size(), "%.2f", seconds < 0 ? 0.0 : seconds);
    return text.data();
}

std::string Ports(const UnitResult& unit)
{
    // Gives one name when both directions share it, otherwise "in / out".
    if (unit.input == unit.output)
        return PrintableName(unit.input);
    return PrintableName(unit.input) + " / " + PrintableName(unit.output);
}

void Pad(std::string& line, const std::string& cell, std::size_t width)
{
    line += cell;
    // Two spaces follow each cell; the min keeps an over-wide cell from making the count
    // underflow.
    line.append(width - std::min(width, cell.size()) + 2, ' ');
}

} // namespace

std::string SummaryTable(std::span<const UnitResult> units)
{
    const std::array<std::string, 4> head{"unit", "ports (in / out)", "outcome", "seconds"};
    std::vector<std::array<std::string, 5>> rows;
    for (const UnitResult& unit : units)
        rows.push_back({std::to_string(unit.instance), Ports(unit), unit.outcome, Seconds(unit.seconds),
                        PrintableName(unit.error)});
    // Widths cover only the four measured columns; the error text is appended unpadded.
    std::array<std::size_t, 4> width{};
    for (std::size_t c = 0; c < width.size(); ++c) {
        width[c] = head[c].size();
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    std::string table;
    auto line = [&](const std::array<std::string, 4>& cells, const std::string& last) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c)
            Pad(text, cells[c], width[c]);
        text += last;
        // Trailing padding is trimmed, so a row with an empty error leaves no spaces at its end.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        table += text + '\n';
    };
    line(head, "error");
    for (const auto& row : rows)
        line({row[0], row[1], row[2], row[3]}, row[4]);
    return table;
}

std::string SummaryJson(std::span<const UnitResult> units, std::span<const int> held)
{
    record::CJsonWriter json;
    json.BeginObject().Key("units").BeginArray();
    for (const UnitResult& unit : units) {
        json.BeginObject();
        json.Key("unit").Integer(unit.instance);
        json.Key("in").String(unit.input);
        json.Key("out").String(unit.output);
        json.Key("outcome").String(unit.outcome);
        json.Key("error").String(unit.error);
        // Number receives the already formatted text, so the JSON shows the same two decimals as
        // the table.
        json.Key("seconds").Number(Seconds(unit.seconds));
        json.EndObject();
    }
    json.EndArray();
    WriteHeld(json, held);
    json.EndObject();
    return json.Text() + "\n";
}

void WriteHeld(record::CJsonWriter& json, std::span<const int> held)
{
    json.Key("held").BeginArray();
    for (const int number : held)
        json.Integer(number);
    json.EndArray();
}

std::string OutcomeName(const std::optional<UpdateOutcome>& outcome, bool closed)
{
    // Completed wins even if the session was closed later; otherwise a closed run reads
    // "interrupted" before any other result name is used.
    if (outcome && outcome->result == UpdateResult::Completed)
        return "completed";
    if (closed)
        return "interrupted";
    return outcome ? UpdateResultName(outcome->result) : "failed";
}

bool AllCompleted(std::span<const UnitResult> units)
{
    // An empty list yields false, so no units never counts as all completed.
    return !units.empty() &&
           std::all_of(units.begin(), units.end(), [](const UnitResult& u) { return u.outcome == "completed"; });
}

} // namespace dravo::cli
