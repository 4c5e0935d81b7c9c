/*
 * Pins the exact text that pretty_json and pretty_json_array write, and checks compact_json_text
 * and parse_json_text against that text. The expected writer output has sorted keys and two-space
 * indents, and it escapes only quotes, backslashes and bytes below 0x20. Whole-valued floats keep
 * a ".0" so they stay floats, and nesting past kMaxJsonDepth is refused. The reader must take
 * exactly one value with optional surrounding white space, and must refuse over-deep input up
 * front. Results are compared as strings byte for byte, so any change in spacing or escaping fails
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "store/json_text.h"

namespace wisplet::store {
namespace {

using nlohmann::json;

// Arrays nested `levels` deep around a zero, built without recursion.
json nested_arrays(std::size_t levels) {
  // Each pass wraps the previous value in a one-element array, so levels 2 gives [[0]]; building
  // in a loop lets the tests reach depths past the limit.
  json value = 0;
  for (std::size_t i = 0; i < levels; ++i) value = json::array({std::move(value)});
  return value;
}

TEST(StoreJsonText, WritesTheExactFileForm) {
  // Held as a double, so the expected text must show 1718000000000.0, while the integer updatedAt
  // below is written without a fraction.
  json created = 1718000000000.0;  // a time the shell set, held as a float
  // The note's keys are given out of order and come out sorted; the string and null after it are
  // written as plain array elements.
  json notes = json::array({
      {{"id", "n1"},
       {"body", "첫 줄 한글\n\t\"따옴표\" \\ \x01\x1f\x7f é \xe2\x80\xa8 😀"},
       {"tags", json::array()},
       {"extra", json::object()},
       {"pinned", false},
       {"createdAt", created},
       {"updatedAt", 1718000000123},
       {"nested", {{"list", json::array({1, json::array(), json::object(), nullptr})}}},
       {"ratio", 0.1},
       {"signed", -5}},
      "not a note",
      nullptr,
  });
  // Only the quote, backslash, newline, tab and the bytes 0x01 and 0x1f are escaped; 0x7f and the
  // multi-byte text pass through as raw bytes, and empty arrays and objects stay on one line.
  const std::string expected =
      "[\n"
      "  {\n"
      "    \"body\": \"첫 줄 한글\\n\\t\\\"따옴표\\\" \\\\ \\u0001\\u001f\x7f é \xe2\x80\xa8 😀\",\n"
      "    \"createdAt\": 1718000000000.0,\n"
      "    \"extra\": {},\n"
      "    \"id\": \"n1\",\n"
      "    \"nested\": {\n"
      "      \"list\": [\n"
      "        1,\n"
      "        [],\n"
      "        {},\n"
      "        null\n"
      "      ]\n"
      "    },\n"
      "    \"pinned\": false,\n"
      "    \"ratio\": 0.1,\n"
      "    \"signed\": -5,\n"
      "    \"tags\": [],\n"
      "    \"updatedAt\": 1718000000123\n"
      "  },\n"
      "  \"not a note\",\n"
      "  null\n"
      "]";
  Result<std::string> written = pretty_json(notes);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, expected);

  // The vector overload must give the same bytes as the json-array overload.
  Result<std::string> as_list = pretty_json_array(notes.get<std::vector<json>>());
  ASSERT_TRUE(as_list.ok());
  EXPECT_EQ(*as_list, expected);
}

TEST(StoreJsonText, EscapesEveryControlCharacterAndNothingElse) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls.push_back(static_cast<char>(c));
  Result<std::string> written = pretty_json(json(all_controls + "/<>&'"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
            "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f/<>&'\"");
}

TEST(StoreJsonText, TopLevelEmptyAndScalarValues) {
  struct Case {
    json value;
    const char* text;
  };
  // The last case fixes the nested layout: each level indents two more spaces, and an empty object
  // inside an array stays {}.
  const Case cases[] = {
      {json::array(), "[]"}, {json::object(), "{}"}, {true, "true"},
      {nullptr, "null"},     {"", "\"\""},           {json::object({{"a", json::array({json::object()})}}),
                                                       "{\n  \"a\": [\n    {}\n  ]\n}"},
  };
  for (const Case& c : cases) {
    Result<std::string> written = pretty_json(c.value);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, c.text);
  }
  // An empty vector writes the same [] as an empty json array.
  EXPECT_EQ(*pretty_json_array({}), "[]");
}

// Every number reads back as the same value and the same kind (integers stay integers).
TEST(StoreJsonText, NumbersReadBackUnchanged) {
  // Covers the 64-bit integer extremes, negative zero as integer and float, the largest and
  // smallest positive doubles, and whole-valued floats that must keep a fraction so they read back
  // as floats.
  const char* numbers[] = {"0",   "-0",  "12", "-12", "18446744073709551615", "-9223372036854775808",
                           "0.1", "-0.0", "1718000000000.0", "1718000000000.5", "1e300", "5e-324",
                           "1.7976931348623157e308", "123456789012345678.0", "2.5e-7"};
  for (const char* text : numbers) {
    json original = json::parse(text);
    Result<std::string> written = pretty_json(original);
    ASSERT_TRUE(written.ok());
    json back = json::parse(*written);
    EXPECT_EQ(back.is_number_float(), original.is_number_float()) << text << " written as " << *written;
    EXPECT_EQ(back, original) << text << " written as " << *written;
    // json equality treats -0.0 and 0.0 as equal, so the sign bit is compared on its own to catch
    // -0.0 written as 0.0.
    if (original.is_number_float()) {
      EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(original.get<double>())) << text;
    }
  }
}

// White space inside strings is text and stays; escapes that end in a quote or a backslash do not
// end the string.
TEST(StoreJsonText, CompactingDropsOnlyTheSpaceBetweenTokens) {
  struct Case {
    const char* name;
    std::string text;
    std::string compact;
  };
  // The first case compacts the writer's own output; the others put escaped quotes, backslashes
  // and white space inside strings, where a scanner that ignores escapes would end the string too
  // early.
  const Case cases[] = {
      {"the written form", *pretty_json(json{{"a", json::array({1, json::object(), json::array()})}, {"b", "x y"}}),
       R"({"a":[1,{},[]],"b":"x y"})"},
      {"white space in strings", R"([ "  a\tb " ,)" "\r\n\t" R"(" " ])", R"(["  a\tb "," "])"},
      {"an escaped quote", R"([ "say \"hi there\" " , 1 ])", R"(["say \"hi there\" ",1])"},
      {"an escaped backslash before the closing quote", R"([ "a\\" , " b " ])", R"(["a\\"," b "])"},
      {"UTF-8 text", "{ \"본문\" : \"한글 메모 😀\" }", "{\"본문\":\"한글 메모 😀\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compact_json_text(c.text), c.compact);
    // Compacting must not change meaning: both texts parse to the same value.
    EXPECT_EQ(json::parse(compact_json_text(c.text)), json::parse(c.text));
  }
}

TEST(StoreJsonText, ReaderAcceptsOneValueWithSurroundingWhiteSpace) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The accepted cases show that brackets inside strings, even after escapes, do not count as
  // nesting; the refused ones are empty input, trailing text, a trailing comma and two values in a
  // row.
  const Case cases[] = {
      {" \n\t[ ]\r\n ", true},
      {"[1, {\"a\": \"[[[[\"}]", true},         // brackets in strings do not nest
      {"[\"\\\"[[[\", \"\\\\\"]", true},        // escaped quote and escaped backslash
      {"", false},
      {"   ", false},
      {"[] x", false},
      {"[1,]", false},
      {"[1] [2]", false},
  };
  for (const Case& c : cases) {
    Result<json> parsed = parse_json_text(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << "'" << c.text << "': " << (parsed.ok() ? "" : parsed.error());
  }
}

TEST(StoreJsonText, DeepNestingIsRefusedBeforeParsingAndNeverWritten) {
  // The deepest value the writer accepts is exactly the deepest the reader accepts.
  json deepest = nested_arrays(kMaxJsonDepth);
  Result<std::string> written = pretty_json(deepest);
  ASSERT_TRUE(written.ok()) << written.error();
  Result<json> back = parse_json_text(*written);
  ASSERT_TRUE(back.ok()) << back.error();

  // One level more is refused by the writer, with an error that names the 512-level limit.
  json too_deep = nested_arrays(kMaxJsonDepth + 1);
  Result<std::string> refused = pretty_json(too_deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("nested deeper than 512 levels"), std::string::npos);

  // 100,000 levels would overflow the stack of a recursive walk; it is refused up front.
  std::string hostile = std::string(100000, '[') + std::string(100000, ']');
  // The 513th '[' is the first to go past 512 levels, and the message reports that position as
  // byte 513.
  Result<json> parsed = parse_json_text(hostile);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "nested deeper than 512 levels at byte 513");

  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  // Unclosed objects nested 100,000 deep must be refused as well.
  EXPECT_FALSE(parse_json_text(objects).ok());
}

}  // namespace
}  // namespace wisplet::store
