/*
 * Walks the instance numbers 1 to maxInstance, asks SelectPort for each direction, and sorts each
 * number into units, held, input-only or output-only. A number with neither port is dropped.
 * InstancesOfPorts inverts the same pre-selection, mapping each port to its number.
 */
#include "app/cli/unit_discovery.h"

#include "app/ports/port_selection.h"

namespace dravo::cli {

Discovery DiscoverUnits(std::span<const std::string> inputs, std::span<const std::string> outputs, int maxInstance,
                        const ClaimNumber& claim)
{
    Discovery found;
    for (int n = 1; n <= maxInstance; ++n) {
        const std::int32_t input = SelectPort(inputs, n);
        const std::int32_t output = SelectPort(outputs, n);
        if (input < 0 && output < 0)
            continue;
        if (input < 0) {
            found.outputOnly.push_back(n);
            continue;
        }
        if (output < 0) {
            found.inputOnly.push_back(n);
            continue;
        }
        // The claim comes last, so a number is never claimed for a unit that lacks a port.
        if (!claim(n)) {
            found.held.push_back(n);
            continue;
        }
        found.units.push_back({n, input, output, inputs[static_cast<std::size_t>(input)],
                               outputs[static_cast<std::size_t>(output)]});
    }
    return found;
}

std::vector<int> InstancesOfPorts(std::span<const std::string> names, int maxInstance)
{
    std::vector<int> instances(names.size(), 0);
    for (int n = 1; n <= maxInstance; ++n) {
        const std::int32_t index = SelectPort(names, n);
        // When two numbers pre-select the same port, the higher one is kept, because later numbers
        // overwrite earlier ones.
        if (index >= 0)
            instances[static_cast<std::size_t>(index)] = n;
    }
    return instances;
}

} // namespace dravo::cli
