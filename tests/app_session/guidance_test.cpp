// What a user is told after a failed update, the same for both front ends but
// for where the ports are chosen.
#include "app/session/guidance.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo::test {
namespace {

// One failure case: what the update ended in, the phase it stopped in, whether the flash had
// already been changed, the error string id, and the pieces the advice must contain.
struct Case {
    const char* name;
    UpdateResult result;
    UpdatePhase phase;
    bool flashChanged;
    int errorText;
    // Each piece is looked for anywhere in the guidance text; their order and the rest of the text
    // are not checked.
    std::vector<std::string> says;
};

// Builds the outcome FailureGuidance reads from a case, filling in two fields the table does not
// list so each row stays short.
UpdateOutcome OutcomeOf(const Case& c)
{
    UpdateOutcome outcome;
    outcome.result = c.result;
    outcome.phase = c.phase;
    outcome.flashChanged = c.flashChanged;
    outcome.errorText = c.errorText;
    // Only the Write and Erase phases get step 7, which is why those rows expect "step 7 of 9";
    // every other phase gets step 0. For example, "a chunk never answered" is in Write, so its
    // planStep is 7.
    outcome.planStep = c.phase == UpdatePhase::Write || c.phase == UpdatePhase::Erase ? 7 : 0;
    // The link counts as lost just when the error is IDS_DEVICE_LOST, so both "unit gone" rows set
    // it and "finish unanswered" does not.
    outcome.linkLost = c.errorText == IDS_DEVICE_LOST;
    return outcome;
}

TEST(FailureGuidance, SaysWhatTheUnitHoldsAndWhatToDo)
{
    // Rows with flashChanged false expect "Nothing on the unit was erased"; rows with it true
    // expect either the erased-but-not-written warning or, in Finish, that every part was written.
    const Case cases[] = {
        {"no unit answers",
         UpdateResult::Failed,
         UpdatePhase::Identify,
         false,
         IDS_TIMEOUT_ERROR1,
         {"Nothing on the unit was erased or written yet", "check that it is switched on", "--list"}},
        {"another device",
         UpdateResult::Failed,
         UpdatePhase::Identify,
         false,
         IDS_ILLEGAL_DEVICE,
         {"Nothing on the unit was erased", "not a unit this updater knows", "--list"}},
        {"not in update mode",
         UpdateResult::Failed,
         UpdatePhase::ModeCheck,
         false,
         IDS_SET_UPDATE_MODE,
         {"Nothing on the unit was erased", "version-update mode and run the update again"}},
        {"port held",
         UpdateResult::Failed,
         UpdatePhase::Identify,
         false,
         IDS_CANT_OPEN_MIDI_OUT,
         {"Nothing on the unit was erased", "no other program holds its ports"}},
        {"a chunk never answered",
         UpdateResult::Failed,
         UpdatePhase::Write,
         true,
         IDS_TIMEOUT_ERROR2,
         {"erased but not fully written (step 7 of 9)", "Keep the unit powered", "check the cable"}},
        {"an erase refused",
         UpdateResult::Failed,
         UpdatePhase::Erase,
         true,
         IDS_TRANSFER_ERROR,
         {"erased but not fully written", "run the update again now"}},
        {"finish unanswered",
         UpdateResult::Failed,
         UpdatePhase::Finish,
         true,
         IDS_TRANSFER_ERROR,
         {"Every part of the flash was written", "run the update again"}},
        {"unit gone while writing",
         UpdateResult::Failed,
         UpdatePhase::Write,
         true,
         IDS_DEVICE_LOST,
         {"erased but not fully written (step 7 of 9)", "disconnected, switched off or stopped answering",
          "starts over from the beginning"}},
        {"unit gone before the flash",
         UpdateResult::Failed,
         UpdatePhase::ModeCheck,
         false,
         IDS_DEVICE_LOST,
         {"Nothing on the unit was erased", "disconnected"}},
        {"closed while writing",
         UpdateResult::Aborted,
         UpdatePhase::Write,
         true,
         0,
         {"erased but not fully written", "Keep the unit powered"}},
        {"stand-in images, a real unit",
         UpdateResult::Failed,
         UpdatePhase::Identify,
         false,
         IDS_STAND_IN_IMAGES,
         {"Nothing on the unit was erased or written yet", "maker's images", "--allow-stand-in-images"}},
        {"read back different twice",
         UpdateResult::Failed,
         UpdatePhase::Verify,
         true,
         IDS_VERIFY_ERROR,
         {"erased but not fully written", "written again", "may be failing"}},
        {"flash that cannot be read back",
         UpdateResult::Failed,
         UpdatePhase::Verify,
         true,
         IDS_CANT_VERIFY,
         {"cannot be verified", "without --verify"}},
    };
    // SCOPED_TRACE tags every failed expectation with the case name, so one failing row is told
    // apart from the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = FailureGuidance(OutcomeOf(c));
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n in: " << text;
        // Whatever the case, the literal "%P" must not appear in the text a user reads.
        EXPECT_EQ(text.find("%P"), std::string::npos) << text;
    }
    // A completed update gives no guidance from either front end; every field except result keeps
    // its default.
    UpdateOutcome completed;
    completed.result = UpdateResult::Completed;
    EXPECT_EQ(FailureGuidance(completed), "");
    EXPECT_EQ(FailureGuidance(completed, GuidanceFront::Window), "");
}

// The window has no --list: its advice names its own lists, and says the rest word for word.
TEST(FailureGuidance, WindowPointsToItsListsInsteadOfTheListOption)
{
    // The lists of pieces are left empty here because each row's whole text is compared below.
    const Case cases[] = {
        {"no unit answers", UpdateResult::Failed, UpdatePhase::Identify, false, IDS_TIMEOUT_ERROR1, {}},
        {"another device", UpdateResult::Failed, UpdatePhase::Identify, false, IDS_ILLEGAL_DEVICE, {}},
        {"unit gone", UpdateResult::Failed, UpdatePhase::Write, true, IDS_DEVICE_LOST, {}},
        {"write refused", UpdateResult::Failed, UpdatePhase::Write, true, IDS_TRANSFER_ERROR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string terminal = FailureGuidance(OutcomeOf(c), GuidanceFront::Terminal);
        const std::string window = FailureGuidance(OutcomeOf(c), GuidanceFront::Window);
        EXPECT_EQ(window.find("--list"), std::string::npos) << window;
        // The exact phrase the window uses where the terminal text says "(see --list)".
        const std::string lists = "(the MIDI IN and MIDI OUT lists; Rescan Device reads them again)";
        // ASSERT rather than EXPECT: if the phrase were missing, find would return npos and the
        // replace below would throw std::out_of_range.
        ASSERT_NE(window.find(lists), std::string::npos) << window;
        // Only the first occurrence of the phrase is swapped. Matching the terminal text
        // afterwards proves the two front ends differ in that one phrase and nowhere else.
        std::string asTerminal = window;
        asTerminal.replace(asTerminal.find(lists), lists.size(), "(see --list)");
        EXPECT_EQ(asTerminal, terminal);
    }
}

// After a completed update: whether the flash was read back, in words.
TEST(ReadBackText, SaysWhatTheReadBackShowed)
{
    // One row of the read-back table: the update's result, what the read-back found, and whether
    // the boot region was written after it.
    struct Row {
        const char* name;
        UpdateResult result;
        ReadBack readBack;
        bool bootRewritten;
        std::vector<std::string> says; // empty: nothing is said
    };
    // Each completed row expects some text. The failed and interrupted rows have ReadBack::NotRun
    // and expect none.
    const Row rows[] = {
        {"read back equal",
         UpdateResult::Completed,
         ReadBack::Equal,
         false,
         {"read back before the finish", "as the images say"}},
        {"boot region put right",
         UpdateResult::Completed,
         ReadBack::Equal,
         true,
         {"read back before the finish", "boot region", "written again"}},
        {"unit serves no reads",
         UpdateResult::Completed,
         ReadBack::Unreadable,
         false,
         {"could not be verified", "prove less"}},
        {"--no-verify", UpdateResult::Completed, ReadBack::Off, false, {"not read back", "--no-verify"}},
        {"failed", UpdateResult::Failed, ReadBack::NotRun, false, {}},
        {"interrupted", UpdateResult::Aborted, ReadBack::NotRun, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the three fields ReadBackText is tested on are set; the rest keep their defaults.
        UpdateOutcome outcome;
        outcome.result = row.result;
        outcome.readBack = row.readBack;
        outcome.bootRewrittenAfterReadBack = row.bootRewritten;
        const std::string text = ReadBackText(outcome);
        // Empty and non-empty must agree both ways: a row with no pieces requires empty text, and
        // a row with pieces requires some text.
        EXPECT_EQ(text.empty(), row.says.empty()) << text;
        for (const std::string& part : row.says)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

} // namespace
} // namespace dravo::test
