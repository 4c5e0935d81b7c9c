// NoteMove decoding, whose error messages the pages show as they are.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notes/note_geometry_records.h"

namespace wisplet::notes {
namespace {

using nlohmann::json;

// Objects and three-element arrays [id, x, y] both decode. Extra keys are ignored, key order does
// not matter, and both ends of the int32 range pass.
TEST(NotesRecords, NoteMovesDecodeFromObjectsAndThreeElementArrays) {
  // An object and an array can be mixed within one list.
  auto moves = decode_note_moves(json::parse(
      R"([{"id":"a","x":1,"y":2,"extra":true}, ["b", -3, 4],
          {"y":2147483647,"x":-2147483648,"id":"c"}])"));
  ASSERT_TRUE(moves) << moves.error();
  // The minimum is written as −2147483647 − 1 because 2147483648 alone does not fit an int.
  EXPECT_EQ(*moves, (std::vector<NoteMove>{{"a", 1, 2}, {"b", -3, 4},
                                           {"c", -2147483647 - 1, 2147483647}}));
  // An empty array is a valid, empty list, not an error.
  auto none = decode_note_moves(json::array());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The messages are compared word for word. Short arrays name the three elements wanted, and long
// ones say fewer. Integral floats such as 1.0 and 1e2 still count as floats, the latter printed as
// 100.0. null reads as a unit value, and an integer outside int32 is an invalid value, not an
// invalid type.
TEST(NotesRecords, NoteMoveFaultsInTheReadersWords) {
  struct Case {
    const char* moves;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {R"([["a", 1]])", "invalid length 2, expected struct NoteMove with 3 elements"},
           {R"([[]])", "invalid length 0, expected struct NoteMove with 3 elements"},
           {R"([["a"]])", "invalid length 1, expected struct NoteMove with 3 elements"},
           {R"([["a", 1, 2, 3]])", "invalid length 4, expected fewer elements in array"},
           {R"([[5, 1, 2, 3]])", "invalid type: integer `5`, expected a string"},
           {R"([["a", 1.5]])", "invalid type: floating point `1.5`, expected i32"},
           {R"([{"id":"a","x":1.5,"y":2}])", "invalid type: floating point `1.5`, expected i32"},
           {R"([{"id":"a","x":1.0,"y":2}])", "invalid type: floating point `1.0`, expected i32"},
           {R"([{"id":"a","x":1e2,"y":2}])", "invalid type: floating point `100.0`, expected i32"},
           {R"([{"id":"a","x":"1","y":2}])", "invalid type: string \"1\", expected i32"},
           {R"([{"id":"a","x":2147483648,"y":2}])",
            "invalid value: integer `2147483648`, expected i32"},
           {R"([{"id":"a","x":-2147483649,"y":2}])",
            "invalid value: integer `-2147483649`, expected i32"},
           {R"([{"id":"a","x":1,"y":null}])", "invalid type: unit value, expected i32"},
           {R"([{"x":1,"y":2}])", "missing field `id`"},
           {R"([{}])", "missing field `id`"},
           {R"([{"id":"a"}])", "missing field `x`"},
           {R"([{"id":"a","x":1}])", "missing field `y`"},
           {R"([{"ID":"a","X":1,"Y":2}])", "missing field `id`"},
           // A type fault in a present key comes before a missing key.
           {R"([{"x":"1"}])", "invalid type: string \"1\", expected i32"},
           {R"([{"id":false,"x":1,"y":2}])", "invalid type: boolean `false`, expected a string"},
           {R"(["a"])", "invalid type: string \"a\", expected struct NoteMove"},
           {R"([7])", "invalid type: integer `7`, expected struct NoteMove"},
           {R"({"id":"a"})", "invalid type: map, expected a sequence"},
           {R"(null)", "invalid type: unit value, expected a sequence"},
           // The first faulty element decides, valid ones before it included.
           {R"([["a",1,2], ["b",1], ["c",1.5,2]])",
            "invalid length 2, expected struct NoteMove with 3 elements"},
       }) {
    // Every input parses as JSON; only the decoding fails.
    auto decoded = decode_note_moves(json::parse(c.moves));
    ASSERT_FALSE(decoded) << c.moves;
    EXPECT_EQ(decoded.error(), c.message) << c.moves;
  }
}

}  // namespace
}  // namespace wisplet::notes
