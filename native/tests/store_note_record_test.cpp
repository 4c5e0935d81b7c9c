/*
 * Tests the note record helpers. The typed key readers fall back to false, 0 or null when a key is
 * absent or has another type. Ids are formatted from clock nanoseconds and the shared
 * NOTE_ID_COUNTER, and make_note builds a fixed seven-key shape. note_title picks the first
 * non-blank line, and first_invalid_utf8 finds malformed UTF-8. The title cases pin single
 * characters, because the result turns on which code points count as white space.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/note_record.h"
#include "store/note_title.h"
#include "store/utf8.h"

namespace wisplet::store {
namespace {

using nlohmann::json;

TEST(StoreNoteRecord, KeysAreReadWithDefaults) {
  json note = json::parse(R"({"t": true, "f": false, "one": 1, "str": "true", "nul": null,
                              "u": 18446744073709551615, "i": -3, "x": 2.5, "arr": [1],
                              "s": "text", "obj": {}})");
  struct BoolCase { const char* key; bool value; };
  // read_bool accepts only real booleans: the number 1 and the string "true" both read as false.
  for (auto [key, value] : {BoolCase{"t", true}, {"f", false}, {"one", false}, {"str", false},
                            {"nul", false}, {"missing", false}})
    EXPECT_EQ(read_bool(note, key), value) << key;

  struct NumberCase { const char* key; double value; };
  // The largest unsigned 64-bit integer reads as the nearest double; a string, a boolean or an
  // array reads as 0.
  for (auto [key, value] : {NumberCase{"u", 18446744073709551615.0}, {"i", -3}, {"x", 2.5},
                            {"s", 0}, {"t", 0}, {"arr", 0}, {"missing", 0}})
    EXPECT_EQ(read_number(note, key), value) << key;

  ASSERT_NE(read_string(note, "s"), nullptr);
  EXPECT_EQ(*read_string(note, "s"), "text");
  // read_string returns null for numbers, null values, objects and absent keys.
  for (const char* key : {"one", "nul", "obj", "missing"}) EXPECT_EQ(read_string(note, key), nullptr);

  // A value that is not an object has no keys at all.
  EXPECT_FALSE(read_bool(json::array({true}), "0"));
  EXPECT_EQ(read_number(json("x"), "updatedAt"), 0);
  EXPECT_EQ(read_string(json(nullptr), "id"), nullptr);
}

TEST(StoreNoteRecord, IntegerAndFractionOfTheSameValueAreEqual) {
  EXPECT_EQ(read_number(json::parse(R"({"u": 5})"), "u"), read_number(json::parse(R"({"u": 5.0})"), "u"));
}

TEST(StoreNoteRecord, IdFormat) {
  struct Case {
    IdClockNanos nanos;
    std::uint64_t counter;
    const char* id;
  };
  // A shift by 100 needs IdClockNanos wider than 64 bits; the expected id writes 2^100 plus 0xabc
  // in full hex.
  IdClockNanos big = (IdClockNanos{1} << 100) + 0xabc;
  // An id is the clock in lower-case hex without padding, followed by the counter's low 16 bits as
  // four hex digits: 255 and 0x1234 give "ff" then "1234".
  const Case cases[] = {
      {0, 0, "00000"},
      {0x17d3a1b2c3d4e5f6, 0, "17d3a1b2c3d4e5f60000"},
      {255, 0x1234, "ff1234"},
      {1, 0x1ffff, "1ffff"},        // only the counter's low 16 bits
      {1, 0x10000, "10000"},        // after 65,536 notes the suffix repeats
      {big, 0xa, "10000000000000000000000abc000a"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_note_id(c.nanos, c.counter), c.id);
}

TEST(StoreNoteRecord, FreshIdsDrawOneCounterValueEach) {
  // The first id formats the counter value `before` and the second `before + 1`, so each call uses
  // the value the counter held before its own increment.
  std::uint64_t before = NOTE_ID_COUNTER.load();
  std::string first = make_note_id();
  std::string second = make_note_id();
  EXPECT_EQ(NOTE_ID_COUNTER.load(), before + 2);
  ASSERT_EQ(first.size(), 20u);  // 16 hex digits of present-day nanoseconds plus four
  char expected[5];
  std::snprintf(expected, sizeof expected, "%04x", static_cast<unsigned>((before + 1) & 0xffff));
  EXPECT_EQ(second.substr(16), expected);
  EXPECT_NE(first, second);
}

TEST(StoreNoteRecord, ConcurrentIdsNeverShareACounterValue) {
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(make_note_id());
    });
  for (auto& thread : threads) thread.join();
  std::set<std::string> suffixes;
  for (const auto& ids : made)
    for (const auto& id : ids) suffixes.insert(id.substr(id.size() - 4));
  // 4,000 ids fit within the 65,536 suffix values, so every suffix must differ; only the suffix is
  // compared, so the clock part plays no role.
  EXPECT_EQ(suffixes.size(), std::size_t{kThreads * kEach});
}

TEST(StoreNoteRecord, MakeNoteHasExactlySevenKeys) {
  double before = now_millis();
  // The timestamps must be whole-millisecond floats, with updatedAt equal to createdAt and both
  // taken between the two clock reads around the call.
  Note note = make_note({"시작하기", "b"}, "hello");
  double after = now_millis();
  std::set<std::string> keys;
  for (auto it = note.begin(); it != note.end(); ++it) keys.insert(it.key());
  EXPECT_EQ(keys, (std::set<std::string>{"body", "createdAt", "deleted", "id", "pinned", "tags",
                                         "updatedAt"}));
  EXPECT_EQ(note["body"], "hello");
  EXPECT_EQ(note["tags"], json::array({"시작하기", "b"}));
  EXPECT_EQ(note["pinned"], false);
  EXPECT_EQ(note["deleted"], false);
  ASSERT_TRUE(note["createdAt"].is_number_float());
  double created = note["createdAt"].get<double>();
  EXPECT_EQ(note["updatedAt"].get<double>(), created);
  EXPECT_EQ(created, std::trunc(created));  // whole milliseconds
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  EXPECT_GT(created, 1.6e12);  // a present-day clock, in milliseconds
}

TEST(StoreNoteTitle, FirstNonBlankLineTrimmed) {
  struct Case {
    json body;
    std::string title;
  };
  // Non-breaking and ideographic spaces count as white space, so the second case gives an empty
  // title; a non-string body also gives an empty title.
  const Case cases[] = {
      {"\n   \r\n  word  \nsecond", "word"},
      {" \t\r\n\u3000\u00a0\n", ""},
      {"", ""},
      {nullptr, ""},
      {42, ""},
      {"only line", "only line"},
      {"\u2003\u2028 제목 줄\u3000\u205f\r\nnext", "제목 줄"},
      {"\x85\xc2\x85 x", "\x85\xc2\x85 x"},  // a stray continuation byte is not white space
      {"line\r", "line"},                     // a lone trailing CR is white space anyway
      {"a\u200bb", "a\u200bb"},               // zero width space is not White_Space
      {"\u200b", "\u200b"},
      {"\u1680\u180e", "\u180e"},             // U+180E left the White_Space set
  };
  for (const Case& c : cases) {
    json note = json::object();
    // A null case leaves the body key out, so a note without a body is also covered.
    if (!c.body.is_null()) note["body"] = c.body;
    EXPECT_EQ(note_title(note), c.title) << c.body.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  EXPECT_EQ(note_title(json("not an object")), "");
}

TEST(StoreUtf8, ValidatesWellFormedSequencesOnly) {
  struct Case {
    std::string text;
    std::optional<std::size_t> first_bad;
  };
  // The expected value is the offset where the bad sequence starts, not where it goes wrong: the
  // cut-short sequence reports 0 and the surrogate reports 2.
  const Case cases[] = {
      {"plain ascii text longer than eight", std::nullopt},
      {"한글 é 😀 \xf4\x8f\xbf\xbf", std::nullopt},
      {"abcdefgh\xff", 8},
      {"\xc0\xaf", 0},               // overlong slash
      {"ok\xed\xa0\x80", 2},         // a surrogate
      {"\xf4\x90\x80\x80", 0},       // above U+10FFFF
      {"\xe2\x82", 0},               // cut short
      {"x\x80", 1},                  // lone continuation
  };
  for (const Case& c : cases) EXPECT_EQ(first_invalid_utf8(c.text), c.first_bad) << c.text;
}

}  // namespace
}  // namespace wisplet::store
