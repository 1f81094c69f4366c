// Which connected units `--all` updates: for each instance number, the ports
// the window of that number would pre-select, and whether that number is free.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dravo::cli {

struct FoundUnit {
    int instance = 0;
    std::int32_t input = -1; // device indexes
    std::int32_t output = -1;
    std::string inputName;
    std::string outputName;
};

struct Discovery {
    std::vector<FoundUnit> units; // both ports found and the number claimed, by number
    std::vector<int> held;        // both ports found, but a running copy holds the number
    std::vector<int> inputOnly;   // one direction found: nothing to update
    std::vector<int> outputOnly;
};

// Claims an instance number for this run; false when another copy holds it.
using ClaimNumber = std::function<bool(int instance)>;

// Instances 1 to `maxInstance` in order; `claim` is asked only for numbers
// whose two ports were both found.
Discovery DiscoverUnits(std::span<const std::string> inputs, std::span<const std::string> outputs, int maxInstance,
                        const ClaimNumber& claim);

// For each port of `names`, the instance whose window pre-selects it; 0 for none.
std::vector<int> InstancesOfPorts(std::span<const std::string> names, int maxInstance);

} // namespace dravo::cli
