// One update against a simulated unit, in virtual time, and helpers to look
// at the result.
#pragma once

#include "res/resource.h"
#include "sim/sim_host.h"
#include "sim/sim_unit.h"
#include "update/flash_plan.h"
#include "update/resource_lookup.h"
#include "update/update_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace dravo::test {

using sim::FaultAction;
using sim::MessageKind;
using Bytes = std::vector<std::uint8_t>;

// Where each image goes, in the order the plan writes them.
struct ImagePlace {
    int id;
    std::uint32_t address;
};
inline constexpr ImagePlace IMAGE_PLACES[] = {
    {133, 0x3FC000}, {142, 0x000000}, {129, 0x023000}, {136, 0x0A5000}, {139, 0x0A4000}};

inline constexpr std::uint32_t FULL_UPDATE_WRITES = 942;
inline constexpr std::uint32_t WRITES_WITHOUT_BOOT = 907;

struct UpdateRun {
    explicit UpdateRun(sim::UnitConfig config = {}, sim::HostOptions options = {})
        : unit(std::move(config))
        , host(unit, options)
    {
    }
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // What Execute does: busy, signal cleared, the worker run to its end.
    void Run(const ResourceAccess& resources = {})
    {
        host.PrepareExecute();
        EXPECT_EQ(RunUpdate(host, host, resources), 0);
    }

    const sim::WindowRecord& Window() const { return host.Window(); }
    const sim::SimRecord& Unit() const { return unit.Record(); }
    UpdateState& State() { return host.State(); }

    sim::CSimUnit unit;
    sim::CSimHost host;
};

inline std::span<const std::uint8_t> ImageBytes(int id)
{
    const FirmwareImage image = FindFirmwareImage(id);
    return {image.data, image.size};
}

inline std::span<const std::uint8_t> Stamp()
{
    return ImageBytes(IDR_BIN_142).subspan(0x22FFC, 4);
}

inline bool AllBytes(std::span<const std::uint8_t> range, std::uint8_t value)
{
    return std::all_of(range.begin(), range.end(), [value](std::uint8_t b) { return b == value; });
}

inline const char* KindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::IdentityRequest:
        return "IdentityRequest";
    case MessageKind::IdentityReply:
        return "IdentityReply";
    case MessageKind::Acknowledgement:
        return "Ack";
    case MessageKind::ModeQuery:
        return "ModeQuery";
    case MessageKind::Write:
        return "Write";
    case MessageKind::Finish:
        return "Finish";
    case MessageKind::Erase:
        return "Erase";
    case MessageKind::ReadRequest:
        return "ReadRequest";
    case MessageKind::Other:
        return "Other";
    case MessageKind::Malformed:
        return "Malformed";
    }
    return "?";
}

// The unit's received messages in order, runs of one kind folded: "Erase*2 Write*4 ...".
inline std::string Summary(const sim::SimRecord& record)
{
    std::string out;
    const auto& seq = record.sequence;
    for (std::size_t i = 0; i < seq.size();) {
        std::size_t j = i;
        while (j < seq.size() && seq[j] == seq[i])
            ++j;
        if (!out.empty())
            out += ' ';
        out += KindName(seq[i]);
        if (j - i > 1)
            out += '*' + std::to_string(j - i);
        i = j;
    }
    return out;
}

// On the 50 ms tick a chunk and a checkpoint each take one tick, and a
// checkpoint counts a step of the clock more, so checkpoints come every
// CHECKPOINT_COST_RATIO + 1 chunks.
inline constexpr std::uint32_t TICK_CHECKPOINT_EVERY = CHECKPOINT_COST_RATIO + 1;

// What the unit receives for a write step of `chunks` chunks: a checkpoint
// read after every `every` of them and one at the step's end.
inline std::string WriteStepSummary(std::uint32_t chunks, std::uint32_t every = TICK_CHECKPOINT_EVERY)
{
    std::string out;
    for (std::uint32_t left = chunks; left > 0;) {
        const std::uint32_t run = std::min(left, every);
        if (!out.empty())
            out += ' ';
        out += run == 1 ? "Write" : "Write*" + std::to_string(run);
        out += " ReadRequest";
        left -= run;
    }
    return out;
}

// The messages of an update that runs the whole plan untroubled, up to and
// including the last step's checkpoint (the stamp read, then the read that
// decides how checkpoints go, then each step with its checkpoint).
inline std::string PlanSummary(bool boot = true)
{
    std::string out = "IdentityRequest ModeQuery ReadRequest*2 Erase ReadRequest Erase ReadRequest " +
                      WriteStepSummary(4);
    if (boot)
        out += " Erase ReadRequest " + WriteStepSummary(35);
    out += " Erase ReadRequest " + WriteStepSummary(113) + " " + WriteStepSummary(789) + " " + WriteStepSummary(1);
    return out;
}

// How many reads the read-back before the finish takes: every image where the
// plan writes it, in the plan's order, then the erased gap between images 129
// and 139 (it must read 0xFF), in reads of 4096, 4095, ... 4033 bytes in turn.
inline std::uint32_t ReadBackReads()
{
    std::vector<std::uint32_t> sizes;
    for (const ImagePlace& place : IMAGE_PLACES)
        sizes.push_back(static_cast<std::uint32_t>(ImageBytes(place.id).size()));
    sizes.push_back(0x0A4000 - 0x093D98);
    std::uint32_t reads = 0;
    for (const std::uint32_t size : sizes) {
        for (std::uint32_t offset = 0; offset < size; ++reads)
            offset += 4096 - reads % 64;
    }
    return reads;
}

// A table row's name as a test name: letters and digits, the rest '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row)
{
    std::string name;
    for (const char* p = row.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

inline std::vector<std::string> ExpectedSteps()
{
    std::vector<std::string> steps;
    for (int j = 0; j <= 9; ++j)
        steps.push_back(std::to_string(j) + "/9");
    return steps;
}

} // namespace dravo::test
