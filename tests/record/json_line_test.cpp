// The \u escapes of a record's strings: each becomes its character in UTF-8, a
// surrogate pair one character, and a surrogate without its other half refuses the line.
#include "record/json_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dravo::record {
namespace {

// One string value to parse; the name also serves as the test name through the suite's generator.
struct EscapeCase {
    const char* name;
    const char* escaped;             // inside the quotes of "text"
    std::optional<std::string> text; // what it reads back as; none: the line is refused
};

class UnicodeEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(UnicodeEscapes, ReadBackInUtf8OrRefuseTheLine)
{
    const EscapeCase& c = GetParam();
    JsonObject object;
    std::string error;
    // Wraps the escape in a one-member object, {"text":"…"}, so each case exercises only the
    // string reader.
    const bool parsed = ParseJsonObject(std::string(R"({"text":")") + c.escaped + "\"}", object, error);
    if (!c.text) {
        EXPECT_FALSE(parsed);
        // rfind from position 0 matches only at the start, so this checks the error begins with
        // the fixed text whatever column follows.
        EXPECT_EQ(error.rfind("a bad \\u escape before column ", 0), 0u) << error;
        return;
    }
    ASSERT_TRUE(parsed) << error;
    // A good escape must decode to exactly these bytes, with nothing added around them.
    EXPECT_EQ(object.at("text").text, *c.text);
}

INSTANTIATE_TEST_SUITE_P(Escapes, UnicodeEscapes,
                         testing::Values(EscapeCase{"Nul", R"(\u0000)", std::string(1, '\0')},
                                         EscapeCase{"Last1Byte", R"(\u007f)", "\x7F"},
                                         EscapeCase{"First2Bytes", R"(\u0080)", "\xC2\x80"},
                                         EscapeCase{"Last2Bytes", R"(\u07FF)", "\xDF\xBF"},
                                         EscapeCase{"First3Bytes", R"(\u0800)", "\xE0\xA0\x80"},
                                         EscapeCase{"BelowSurrogates", R"(\ud7ff)", "\xED\x9F\xBF"},
                                         EscapeCase{"AboveSurrogates", R"(\ue000)", "\xEE\x80\x80"},
                                         EscapeCase{"Last3Bytes", R"(\uffff)", "\xEF\xBF\xBF"},
                                         EscapeCase{"FirstPair", R"(\ud800\udc00)", "\xF0\x90\x80\x80"},
                                         EscapeCase{"GuitarPair", R"(\uD83C\uDFB8)", "\xF0\x9F\x8E\xB8"},
                                         EscapeCase{"LastPair", R"(\udbff\udfff)", "\xF4\x8F\xBF\xBF"},
                                         EscapeCase{"AmongText", R"(a\u00e9b\ud83c\udfb8c)",
                                                    "a\xC3\xA9"
                                                    "b\xF0\x9F\x8E\xB8"
                                                    "c"},
                                         // Surrogates without their other half.
                                         EscapeCase{"HighAtTheEnd", R"(\ud800)", std::nullopt},
                                         EscapeCase{"HighBeforeText", R"(\ud800a)", std::nullopt},
                                         EscapeCase{"HighBeforeAnotherEscape", R"(\ud800\n)", std::nullopt},
                                         EscapeCase{"HighBeforeACharacter", R"(\ud800\u0041)", std::nullopt},
                                         EscapeCase{"TwoHighs", R"(\ud800\udbff)", std::nullopt},
                                         EscapeCase{"FirstLow", R"(\udc00)", std::nullopt},
                                         EscapeCase{"LastLow", R"(\udfff)", std::nullopt},
                                         EscapeCase{"LowBeforeHigh", R"(\udc00\ud800)", std::nullopt}),
                         [](const testing::TestParamInfo<EscapeCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace dravo::record
