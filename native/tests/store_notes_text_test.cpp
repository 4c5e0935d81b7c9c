/*
 * Checks split_written_notes, which cuts text in the exact form pretty_json_array writes into
 * per-element text with each element's string id and numeric updatedAt, and refuses every other
 * form so it falls back to a full parse. It also checks merge_into_text, which merges incoming
 * values straight into that split text. A seeded random comparison requires it to give the same
 * file as merge_into on parsed values, and to agree on whether anything changed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json_text.h"
#include "store/note_merge.h"
#include "store/note_record.h"
#include "store/notes_text.h"

namespace wisplet::store {
namespace {

using nlohmann::json;

std::string written(const std::vector<json>& notes) { return *pretty_json_array(notes); }

// The elements cover a rich record, non-objects, a numeric id, a missing id, a string updatedAt
// and an integer at the uint64 maximum.
const std::vector<json> kFixture = {
    json::parse(R"({"id": "a1", "body": "한글 \"인용\" \\ \u0001 \t\n", "tags": [], "meta": {},
                    "createdAt": 1718000000000.0, "updatedAt": 1718000000123, "n": -5, "r": 0.1,
                    "deep": {"x": [1, [], {}, null, true, false, "s"]}})"),
    json("a string element"),
    json::parse(R"({"id": 7, "updatedAt": 9})"),
    json::parse(R"({"body": "no id", "updatedAt": 3.5})"),
    json::parse(R"({"id": "b2", "updatedAt": "soon"})"),
    json::array({1, 2}),
    nullptr,
    json::parse(R"({"id": "c3", "updatedAt": 18446744073709551615})"),
};

TEST(StoreNotesText, SplitsWhatTheWriterWrites) {
  std::string text = written(kFixture);
  std::optional<NotesText> split = split_written_notes(text);
  ASSERT_TRUE(split.has_value());
  ASSERT_EQ(split->elements.size(), kFixture.size());
  for (std::size_t i = 0; i < kFixture.size(); ++i) {
    const NotesText::Element& element = split->elements[i];
    EXPECT_EQ(json::parse(element.text), kFixture[i]) << i;
    const std::string* id = read_string(kFixture[i], "id");
    // An element has an id only when its "id" is a string. Its updated_at must equal read_number's
    // result, absence included.
    EXPECT_EQ(element.id.has_value(), id != nullptr) << i;
    if (id != nullptr && element.id) {
      EXPECT_EQ(*element.id, *id) << i;
    }
    EXPECT_EQ(element.updated_at, read_number(kFixture[i], "updatedAt")) << i;
  }
  EXPECT_TRUE(split_written_notes("[]").has_value());
}

// Text that is valid JSON, or nearly the written form, but not exactly it: it must take the
// ordinary path.
TEST(StoreNotesText, RefusesEveryOtherForm) {
  // Each text is valid JSON or close to the written form but differs in one detail, so each must
  // be refused.
  const char* texts[] = {
      "[{\"id\":\"a\"}]",                                       // compact
      "[\n  {\n    \"id\": \"a\"\n  }\n]\n",                    // final newline
      " []",                                                    // leading space
      "[ ]",
      "[\n  {\n    \"b\": 1,\n    \"a\": 2\n  }\n]",            // keys out of order
      "[\n  {\n    \"a\": 1,\n    \"a\": 2\n  }\n]",            // a key twice
      "[\n  \"\\/\"\n]",                                        // needless escape
      "[\n  \"\\u0041\"\n]",
      "[\n  \"\\u001F\"\n]",                                    // upper-case hex
      "[\n  \"\\u000a\"\n]",                                    // \n has a short escape
      "[\n  -0\n]",
      "[\n  1.50\n]",
      "[\n  1e5\n]",
      "[\n  1718000000000\n]x",
      "[\n  01\n]",
      "[\n  18446744073709551616\n]",                           // reads as a float
      "[\n\t{}\n]",
      "[\n   {}\n]",
      "[\n  {\n    \"id\" : \"a\"\n  }\n]",
      "[\n  {\n    \"id\": \"a\\\"b\"\n  }\n]",                // an id written with an escape
      "[\n  { }\n]",
      "[\n  [\n  ]\n]",
      "[\n  tru\n]",
      "[\n  \"open\n]",
      "{}",
      "",
  };
  for (const char* text : texts) EXPECT_FALSE(split_written_notes(text).has_value()) << text;

  // Nesting: as deep as the writer goes, and one level more.
  auto nested = [](std::size_t levels) {
    std::string text;
    // Each level adds "[" and a newline, indented two spaces per depth. nested(2) gives "[\n  [\n
    // 0\n  ]\n]".
    for (std::size_t i = 0; i < levels; ++i) text += "[\n" + std::string((i + 1) * 2, ' ');
    text += "0";
    for (std::size_t i = levels; i-- > 0;) text += "\n" + std::string(i * 2, ' ') + "]";
    return text;
  };
  // Exactly kMaxJsonDepth levels is accepted, and one more is refused.
  EXPECT_TRUE(split_written_notes(nested(kMaxJsonDepth)).has_value());
  EXPECT_FALSE(split_written_notes(nested(kMaxJsonDepth + 1)).has_value());
}

// Escapes and stray control characters are found wherever they stand in a long string.
TEST(StoreNotesText, FindsEveryStopInLongStrings) {
  for (std::size_t offset = 0; offset < 24; ++offset) {
    for (const char* stop : {"\"", "\\", "\n", "\x01", "한"}) {
      // Offsets 0 to 23 move each stop across positions in the string. The trailing run of offset
      // % 11 letters varies the length after it.
      json value = std::string(offset, 'a') + stop + std::string(offset % 11, 'b');
      std::string text = written({value});
      std::optional<NotesText> split = split_written_notes(text);
      ASSERT_TRUE(split.has_value()) << text;
      EXPECT_EQ(json::parse(split->elements[0].text), value);
    }
    // A raw control byte inside a string is not the written form and must be refused.
    std::string raw_control = "[\n  \"" + std::string(offset, 'a') + "\x01" + std::string(9, 'b') + "\"\n]";
    EXPECT_FALSE(split_written_notes(raw_control).has_value()) << offset;
    std::string unclosed = "[\n  \"" + std::string(offset, 'a');
    EXPECT_FALSE(split_written_notes(unclosed).has_value()) << offset;
  }
}

// Both merges give the same file for any stored list and incoming values.
TEST(StoreNotesText, MergesExactlyLikeTheParsedMerge) {
  // The fixed seed repeats the same 500 rounds on every run.
  std::mt19937 random(20240615);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // updatedAt is absent, an integer, a float equal to an integer, a half, or a string. This
  // exercises numeric equality across types and values that are not numbers.
  auto updated = [&]() -> std::optional<json> {
    switch (pick(5)) {
      case 0: return std::nullopt;
      case 1: return json(pick(4));
      case 2: return json(pick(4) + 0.0);
      case 3: return json(pick(4) + 0.5);
      default: return json("3");
    }
  };
  auto value = [&](int serial) {
    json note = json::object();
    // Three in eight values get a numeric id, no id, or are a bare string. The rest share six
    // string ids, so replacements are frequent.
    switch (pick(8)) {
      case 0: return json("loose");
      case 1: note["id"] = pick(3); break;
      case 2: break;
      default: note["id"] = "id" + std::to_string(pick(6));
    }
    if (auto time = updated()) note["updatedAt"] = *time;
    note["serial"] = serial;
    note["body"] = "메모 " + std::to_string(serial);
    return note;
  };
  for (int round = 0; round < 500; ++round) {
    std::vector<json> stored;
    for (int i = pick(6); i > 0; --i) stored.push_back(value(100 + i));
    json incoming = json::array();
    // Now and then a batch large enough for the merge to index the ids instead of scanning.
    for (int i = round % 5 == 0 ? pick(40) : pick(5); i > 0; --i) incoming.push_back(value(i));

    std::string text = written(stored);
    std::optional<NotesText> split = split_written_notes(text);
    ASSERT_TRUE(split.has_value()) << text;
    Result<std::optional<std::string>> by_text = merge_into_text(*split, incoming);
    ASSERT_TRUE(by_text.ok());

    std::vector<json> parsed = stored;
    bool changed = merge_into(parsed, incoming);
    // An empty optional from merge_into_text means nothing changed, which must match merge_into's
    // false.
    ASSERT_EQ(by_text->has_value(), changed) << text << "\n" << incoming.dump();
    if (changed) {
      EXPECT_EQ(**by_text, written(parsed)) << text << "\n" << incoming.dump();
      EXPECT_TRUE(split_written_notes(**by_text).has_value());  // the next save takes this path too
    }
  }
}

}  // namespace
}  // namespace wisplet::store
