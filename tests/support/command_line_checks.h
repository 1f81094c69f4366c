// Checks every terminal program's command line gets: the words of its
// refusals, and a --help made from its option table.
#pragma once

#include "cmdline/option_table.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::testing_support {

struct Refusal {
    std::vector<std::string_view> args;
    const char* error;
};

// `parse` (a program's ParseXOptions) refuses each command line with its words.
template <class Parse>
void ExpectRefusals(Parse (*parse)(std::span<const std::string_view>), std::span<const Refusal> cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.error);
        const Parse parsed = parse(c.args);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
}

// `usage` starts with "usage: `program` ", shows every row of `table` with its
// value's name, and fits a terminal of 80 columns.
template <class Options>
void ExpectUsageOfTable(const std::string& usage, std::string_view program,
                        std::span<const cmdline::Option<Options>> table)
{
    EXPECT_EQ(usage.rfind("usage: " + std::string(program) + ' ', 0), 0u) << usage;
    for (const cmdline::Option<Options>& row : table) {
        // "\n  -h, --help " or "\n  --in NAME "; a wide label ends its line.
        std::string label = "\n  ";
        if (!row.alias.empty())
            label.append(row.alias).append(", ");
        label.append(row.name);
        if (!row.value.empty())
            label.append(" ").append(row.value);
        const std::size_t at = usage.find(label);
        ASSERT_NE(at, std::string::npos) << label << usage;
        EXPECT_TRUE(usage[at + label.size()] == ' ' || usage[at + label.size()] == '\n') << label << usage;
    }
    std::size_t start = 0;
    for (std::size_t end = usage.find('\n'); end != std::string::npos; start = end + 1, end = usage.find('\n', start))
        EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
    EXPECT_EQ(start, usage.size()) << "the text ends with a whole line";
}

} // namespace dravo::testing_support
