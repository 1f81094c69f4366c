// The JSON writer every document of the programs is made with: where commas
// go at every depth, what is escaped, and that a flat object reads back with
// the record's own reader.
#include "record/json_line.h"
#include "record/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravo::record {
namespace {

// Each case drives the writer through a callback and compares its whole text, so a stray comma,
// space or separator fails.
TEST(JsonWriter, CommasAtEveryDepthAndNothingElseAdded)
{
    struct Case {
        const char* what;
        std::function<void(CJsonWriter&)> write;
        std::string expected;
    };
    // Hex writes these as lowercase pairs with no separator: f000abf7.
    const std::vector<std::uint8_t> bytes{0xF0, 0x00, 0xAB, 0xF7};
    const Case cases[] = {
        {"an empty object", [](CJsonWriter& w) { w.BeginObject().EndObject(); }, "{}"},
        {"an empty array", [](CJsonWriter& w) { w.BeginArray().EndArray(); }, "[]"},
        {"members of every kind",
         [&](CJsonWriter& w) {
             w.BeginObject().Key("s").String("x").Key("i").Integer(-7).Key("t").Boolean(true);
             // Number takes text and writes it bare, unquoted, unlike String.
             w.Key("f").Boolean(false).Key("n").Null().Key("d").Number("12.5").Key("h").Hex(bytes).EndObject();
         },
         R"({"s":"x","i":-7,"t":true,"f":false,"n":null,"d":12.5,"h":"f000abf7"})"},
        {"arrays of values and of objects",
         [](CJsonWriter& w) {
             w.BeginObject().Key("held").BeginArray().Integer(2).Integer(3).EndArray();
             w.Key("units").BeginArray();
             w.BeginObject().Key("unit").Integer(1).EndObject();
             w.BeginObject().Key("unit").Integer(4).Key("check").BeginObject().Key("a").Null().EndObject();
             // The comma before "empty" follows a closed array, while none is written right after
             // an opening bracket or brace.
             w.EndObject().EndArray().Key("empty").BeginArray().EndArray().EndObject();
         },
         R"({"held":[2,3],"units":[{"unit":1},{"unit":4,"check":{"a":null}}],"empty":[]})"},
        {"nested arrays",
         [](CJsonWriter& w) { w.BeginArray().BeginArray().EndArray().BeginArray().Integer(1).EndArray().EndArray(); },
         "[[],[1]]"},
        {"keys and strings escaped alike",
         [](CJsonWriter& w) { w.BeginObject().Key("a\"b").String("c\\d\n\x01").EndObject(); },
         R"({"a\"b":"c\\d\n\u0001"})"},
        {"integers at their ends",
         [](CJsonWriter& w) { w.BeginArray().Integer(INT64_MIN).Integer(INT64_MAX).Integer(0).EndArray(); },
         "[-9223372036854775808,9223372036854775807,0]"},
    };
    // A fresh writer per case, so no nesting or comma state carries over.
    for (const Case& c : cases) {
        CJsonWriter writer;
        c.write(writer);
        EXPECT_EQ(writer.Text(), c.expected) << c.what;
    }
}

TEST(JsonWriter, AFlatObjectReadsBackAsWritten)
{
    CJsonWriter writer;
    // The value holds a two-byte UTF-8 character and a tab, a control character, and both must
    // survive writing and reading back.
    writer.BeginObject().Key("ms").Integer(120).Key("dir").String("sent \xC3\xA9\t").Key("ok").Boolean(false);
    writer.Key("error").Null().EndObject();
    JsonObject object;
    std::string error;
    ASSERT_TRUE(ParseJsonObject(writer.Text(), object, error)) << error;
    EXPECT_EQ(object.at("ms").integer, 120);
    EXPECT_EQ(object.at("dir").text, "sent \xC3\xA9\t");
    EXPECT_EQ(object.at("ok").type, JsonValue::Type::Boolean);
    EXPECT_FALSE(object.at("ok").boolean);
    EXPECT_EQ(object.at("error").type, JsonValue::Type::Null);
    // Four members means the writer added none and the reader dropped none.
    EXPECT_EQ(object.size(), 4u);
}

} // namespace
} // namespace dravo::record
