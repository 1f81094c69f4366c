/*
 * Turns a UnitCheck and an error text into what --check shows: a few lines for a person, a JSON
 * object, and an exit status. CheckText lists the findings and ends with the sentence from
 * CheckVerdict. WriteCheckJson writes every field as it is, with null for a mode or stamp that was
 * not learned, and CheckJson wraps that as a standalone text. CheckExitStatus decides on the
 * check's own fields, not on the verdict.
 */
#include "app/cli/check_report.h"

#include "cmdline/exit_status.h"

#include <array>
#include <cstdio>

namespace dravo::cli {
namespace {

// Two lowercase hex digits for each byte, joined by separator: bytes 31 2e 30 30 give "31 2e 30
// 30" with " " and "312e3030" with "". The 4-char buffer holds two digits and the terminator.
std::string Hex(const std::array<std::uint8_t, 4>& bytes, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::array<char, 4> byte{};
        std::snprintf(byte.data(), byte.size(), "%02x", bytes[i]);
        if (i != 0)
            text += separator;
        text += byte.data();
    }
    return text;
}

std::string Model(const UnitCheck& check)
{
    std::array<char, 8> code{};
    // Two uppercase hex digits after 0x, so model 100 prints as 0x64.
    std::snprintf(code.data(), code.size(), "0x%02X", check.model);
    std::string text = code.data();
    if (!check.knownModel)
        return text + ", not a unit this updater knows";
    return text + (check.simulatedUnit ? ", the project's simulated unit" : ", a unit (not the simulated one)");
}

std::string Stamp(const UnitCheck& check)
{
    if (!check.stampRead)
        return "not read";
    std::string text;
    // Printable ASCII bytes (0x20 to 0x7E) appear as they are and all others as '.', then the same
    // four bytes follow in hex.
    for (const std::uint8_t b : check.stamp)
        text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    return "\"" + text + "\" (" + Hex(check.stamp, " ") + ")";
}

std::string Mode(const UnitCheck& check)
{
    if (!check.modeKnown)
        return "not known";
    return check.inUpdateMode ? "yes" : "no";
}

} // namespace

std::string CheckVerdict(const UnitCheck& check, const std::string& errorText)
{
    // The order of tests matters. An error wins only when the unit did not answer, its mode is
    // unknown or it was in update mode. A unit known to be outside update mode gets the mode
    // advice even when there was an error. An interruption without an error text has its own
    // sentence.
    if (check.wouldStart)
        return {};
    if (check.aborted && errorText.empty())
        return "The check was interrupted.";
    if (!errorText.empty() && (!check.answered || !check.modeKnown || check.inUpdateMode))
        return "The check ended early: " + errorText;
    if (!check.knownModel)
        return "The device on these ports is not a unit this updater knows: check the port choice (see --list).";
    if (!check.inUpdateMode)
        return "The unit is not in its version-update mode: put it into that mode, then check again.";
    return "This program carries stand-in firmware images, made for the simulated unit only: take a package "
           "or build made with the maker's images to update this unit.";
}

std::string CheckText(const UnitCheck& check, const std::string& errorText)
{
    std::string text;
    auto line = [&text](const char* name, const std::string& value) {
        text += name;
        text += value;
        text += '\n';
    };
    if (check.answered) {
        line("model:                 ", Model(check));
        if (check.knownModel) {
            line("in update mode:        ", Mode(check));
            line("boot stamp:            ", Stamp(check));
            line("boot region:           ",
                 check.bootSkipped ? "skipped (the unit's stamp equals the images')" : "erased and written");
            line("chunks to write:       ", std::to_string(check.chunks));
            line("this build may update: ", check.mayUpdate ? "yes" : "no (stand-in images, not the simulated unit)");
        }
    }
    const std::string verdict = CheckVerdict(check, errorText);
    text += verdict.empty() ? "An update would start." : "No update would start. " + verdict;
    return text + "\n";
}

void WriteCheckJson(record::CJsonWriter& json, const UnitCheck& check, const std::string& errorText)
{
    json.BeginObject();
    json.Key("answered").Boolean(check.answered);
    json.Key("model").Integer(check.model);
    json.Key("knownModel").Boolean(check.knownModel);
    json.Key("simulatedUnit").Boolean(check.simulatedUnit);
    json.Key("updateMode");
    if (check.modeKnown)
        json.Boolean(check.inUpdateMode);
    else
        json.Null();
    json.Key("stamp");
    if (check.stampRead)
        json.String(Hex(check.stamp, ""));
    else
        json.Null();
    json.Key("bootSkipped").Boolean(check.bootSkipped);
    json.Key("chunks").Integer(check.chunks);
    json.Key("mayUpdate").Boolean(check.mayUpdate);
    json.Key("wouldStart").Boolean(check.wouldStart);
    json.Key("error").String(errorText);
    json.EndObject();
}

std::string CheckJson(const UnitCheck& check, const std::string& errorText)
{
    record::CJsonWriter json;
    WriteCheckJson(json, check, errorText);
    return json.Text();
}

int CheckExitStatus(const UnitCheck& check)
{
    if (check.wouldStart)
        return cmdline::EXIT_COMPLETED;
    const bool onlyTheImages = check.answered && check.knownModel && check.inUpdateMode && !check.mayUpdate &&
                               check.errorText == 0 && !check.aborted;
    return onlyTheImages ? cmdline::EXIT_USAGE : cmdline::EXIT_FAILED;
}

} // namespace dravo::cli
