// What the end-to-end fixtures share: a folder of the test's own under the
// temporary folder, removed after the test; simulated units, each lumora-sim
// as a program of its own with its flash dump and its output in that folder,
// stopped by their PIDs when the test ends; bounded waits for a unit to come
// up; and the checks of a unit's flash and of the records a front end kept.
#pragma once

#include "tests/e2e/flash_check.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravo::test {

// Where the units run: a JACK server named in JACK_DEFAULT_SERVER, or the
// PipeWire daemon in PIPEWIRE_RUNTIME_DIR reached through pw-jack. Each test
// is skipped when its server is not there (scripts/with-services.sh starts both).
enum class UnitServer { Jack, PipeWire };

class SimUnitsTest : public testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    // `folderPrefix` begins the name of the test's folder.
    SimUnitsTest(UnitServer server, std::string folderPrefix);

    // Skips without the server; otherwise makes the folder.
    void SetUp() override;
    // Stops every unit, then removes the folder. A fixture that starts more
    // programs stops them first and then calls this.
    void TearDown() override;

    // Unit n's flash (written when it ends) and its output, in the test's folder.
    std::string Dump(int n) const;
    std::string UnitOutput(int n) const;
    std::string UnitPrinted(int n) const { return ReadTextFile(UnitOutput(n)); }
    // Unit n's program; started or not, it is the fixture's until the test ends.
    CChildProcess& Unit(int n);

    // lumora-sim writing its flash into Dump(n), with `options` after.
    std::vector<std::string> SimCommand(int n, const std::vector<std::string>& options) const;
    // Starts `argv` (lumora-sim, or a program that runs it) as unit n, its
    // output into UnitOutput(n). A unit that has ended may be started again.
    void StartSim(int n, const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    // Until `ready` holds. Fails, with what unit n printed, when the unit ends
    // first or `deadline` passes; `what` names what was waited for.
    void WaitForUnit(int n, Clock::time_point deadline, const std::function<bool()>& ready, const std::string& what);
    // Until unit n has printed "ready": its ports are on the server.
    void WaitUntilReady(int n, Clock::time_point deadline);

    testing::AssertionResult UnitFlashHoldsTheImages(int n) const;

    // The environment entry that sends a front end's records (those kept
    // without --record) to the test's own state folder, and the files there in name order.
    std::string StateHome() const;
    std::vector<std::string> StateRecords() const;

    std::string m_folder;

private:
    UnitServer m_server;
    std::string m_folderPrefix;
    std::vector<std::unique_ptr<CChildProcess>> m_units;
};

} // namespace dravo::test
