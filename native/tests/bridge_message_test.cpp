#include "shell/bridge_message.h"

#include <string>

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

using nlohmann::json;

TEST(BridgeMessage, LoneSurrogatesReadAsReplacementCharacterAndTheRestIsKept) {
  struct Case {
    const char* text;
    const char* expected;  // the string value after reading
  } cases[] = {
      {R"("a\ud800b")", "a\xEF\xBF\xBD" "b"},                    // lone high
      {R"("\udc00")", "\xEF\xBF\xBD"},                          // lone low
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // lone high, then a pair
      {R"("\udbff")", "\xEF\xBF\xBD"},                          // high at the end of the string
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},                // a pair in capitals is a pair
      {R"("\u00e9\n")", "\xC3\xA9\n"},                          // other escapes are untouched
      {R"("\\ud800")", "\\ud800"},                              // an escaped backslash, not an escape
  };
  for (const Case& c : cases) {
    std::string message = std::string(R"({"cmd":"save_notes","args":{"t":)") + c.text + "}}";
    auto call = read_bridge_message(message);
    ASSERT_TRUE(call.ok()) << c.text << ": " << call.error();
    EXPECT_EQ(call->args["t"].get<std::string>(), c.expected) << c.text;
  }
}

TEST(BridgeMessage, SurrogateLikeTextOutsideStringsOrInKeysIsHandledAsJson) {
  // A key with a lone surrogate is read the same way; text without one comes back byte for byte.
  EXPECT_EQ(replace_lone_surrogate_escapes(R"({"k\udc01":1})"), R"({"k\uFFFD":1})");
  const std::string clean = R"({"cmd":"x","args":{"a":"\"\ud83d\ude00\\","b":[1,2]}})";
  EXPECT_EQ(replace_lone_surrogate_escapes(clean), clean);
}

TEST(BridgeMessage, ABatchWithOneLoneSurrogateKeepsEveryNote) {
  std::string message =
      R"({"cmd":"save_notes","args":{"notes":[{"id":"a","text":"x\ud83d"},{"id":"b","text":"ok"}]}})";
  auto call = read_bridge_message(message);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->command, "save_notes");
  ASSERT_EQ(call->args["notes"].size(), 2u);
  EXPECT_EQ(call->args["notes"][1]["text"], "ok");
}

std::string nested(std::size_t levels, const std::string& inner = "1") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(BridgeMessage, DeepNestingIsRefusedBeforeParsing) {
  // The limit itself is allowed (the message object is one level of it); one more is not, and far
  // deeper messages, even in a key nobody reads, fail with the same clear text and no crash.
  std::string at_limit = R"({"cmd":"x","args":{"deep":)" + nested(kMaxBridgeDepth - 2) + "}}";
  EXPECT_TRUE(read_bridge_message(at_limit).ok());
  for (std::size_t levels : {kMaxBridgeDepth, std::size_t{100000}}) {
    std::string message = R"({"cmd":"x","ignored":)" + nested(levels) + R"(,"args":{}})";
    auto call = read_bridge_message(message);
    ASSERT_FALSE(call.ok()) << levels;
    EXPECT_EQ(call.error(), "the call is nested deeper than 512 levels");
  }
  // Brackets inside strings are text, not nesting.
  std::string in_string = R"({"cmd":"x","args":{"t":")" + std::string(100000, '[') + R"("}})";
  EXPECT_TRUE(read_bridge_message(in_string).ok());
}

TEST(BridgeMessage, MalformedCallsAnswerTheShapeError) {
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":1})", R"({"cmd":"x")"}) {
    auto call = read_bridge_message(text);
    ASSERT_FALSE(call.ok()) << text;
    EXPECT_EQ(call.error(), "the bridge takes {cmd, args}") << text;
  }
  auto no_args = read_bridge_message(R"({"cmd":"load_notes","args":null})");
  ASSERT_TRUE(no_args.ok());
  EXPECT_EQ(no_args->args, json::object());
}

}  // namespace
}  // namespace wisplet::shell
