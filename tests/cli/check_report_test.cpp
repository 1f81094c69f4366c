// What --check prints and its exit status, for each finding a check can end in.
#include "app/cli/check_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo::cli {
namespace {

// A check that would start an update: the unit answered with a known model, is the simulated unit
// at its revision, is in update mode, had its stamp read and its boot region skipped. The failing
// cases each change a few fields of it.
UnitCheck Ready()
{
    UnitCheck check;
    check.answered = true;
    check.model = 0x64;
    check.knownModel = true;
    check.revision = SIMULATED_UNIT_REVISION;
    check.simulatedUnit = true;
    check.modeKnown = true;
    check.inUpdateMode = true;
    check.stampRead = true;
    // The text shows the stamp both quoted and as spaced hex bytes; the JSON shows it as one hex
    // string.
    check.stamp = {0x31, 0x2E, 0x30, 0x30};
    check.bootSkipped = true;
    check.chunks = 907;
    check.mayUpdate = true;
    check.wouldStart = true;
    return check;
}

TEST(CheckReport, AUnitReadyForTheUpdate)
{
    const UnitCheck check = Ready();
    EXPECT_EQ(CheckText(check, ""), "model:                 0x64, the project's simulated unit\n"
                                    "in update mode:        yes\n"
                                    "boot stamp:            \"1.00\" (31 2e 30 30)\n"
                                    "boot region:           skipped (the unit's stamp equals the images')\n"
                                    "chunks to write:       907\n"
                                    "this build may update: yes\n"
                                    "An update would start.\n");
    // The JSON gives the model in decimal, so 0x64 appears as 100.
    EXPECT_EQ(CheckJson(check, ""), "{\"answered\":true,\"model\":100,\"knownModel\":true,\"simulatedUnit\":true,"
                                    "\"updateMode\":true,\"stamp\":\"312e3030\",\"bootSkipped\":true,\"chunks\":907,"
                                    "\"mayUpdate\":true,\"wouldStart\":true,\"error\":\"\"}");
    // Exit status 0 goes with a check that would start an update.
    EXPECT_EQ(CheckExitStatus(check), 0);
}

TEST(CheckReport, WhyNoUpdateWouldStartAndTheExitStatus)
{
    struct Case {
        const char* name;
        void (*change)(UnitCheck&);
        std::string error;
        std::vector<std::string> says;
        const char* json;
        int status;
    };
    // Every case must print "No update would start." and its own reasons. A real unit that this
    // build may not update exits with 2; the other cases exit with 1.
    const Case cases[] = {
        {"a real unit, stand-in images",
         [](UnitCheck& c) {
             c.simulatedUnit = false;
             c.mayUpdate = false;
             c.wouldStart = false;
         },
         "",
         {"a unit (not the simulated one)", "this build may update: no", "stand-in firmware images", "maker's images"},
         "\"mayUpdate\":false,\"wouldStart\":false",
         2},
        {"not in update mode",
         [](UnitCheck& c) {
             c.inUpdateMode = false;
             c.stampRead = false;
             c.bootSkipped = false;
             c.chunks = 942;
             c.wouldStart = false;
         },
         "",
         {"in update mode:        no", "boot stamp:            not read", "version-update mode"},
         "\"updateMode\":false,\"stamp\":null",
         1},
        {"another family",
         [](UnitCheck& c) {
             c.model = 0x63;
             c.knownModel = false;
             c.modeKnown = false;
             c.inUpdateMode = false;
             c.stampRead = false;
             c.wouldStart = false;
         },
         "",
         {"0x63, not a unit this updater knows", "check the port choice"},
         "\"model\":99,\"knownModel\":false",
         1},
        {"no answer",
         [](UnitCheck& c) {
             // The check is reset to defaults, as if nothing answered, and only an error id is
             // set; the text prints the error string passed alongside. Because the mode is not
             // known, the JSON gives updateMode as null.
             c = UnitCheck{};
             c.errorText = 102;
         },
         "Time out error(1)",
         {"The check ended early: Time out error(1)"},
         "\"answered\":false,\"model\":0,\"knownModel\":false,\"simulatedUnit\":false,\"updateMode\":null",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the ready check, so only the fields it changes differ.
        UnitCheck check = Ready();
        c.change(check);
        const std::string text = CheckText(check, c.error);
        EXPECT_NE(text.find("No update would start."), std::string::npos) << text;
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
        EXPECT_NE(CheckJson(check, c.error).find(c.json), std::string::npos) << CheckJson(check, c.error);
        EXPECT_EQ(CheckExitStatus(check), c.status);
    }
}

} // namespace
} // namespace dravo::cli
