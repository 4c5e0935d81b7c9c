#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json_text.h"
#include "store/notes_snapshot.h"

namespace wisplet::store {
namespace {

using nlohmann::json;

const json kNotes = json::array({json{{"id", "a"}, {"body", "첫 줄\n둘째"}, {"updatedAt", 1}},
                                 json{{"id", "b"}, {"hidden", true}}, json{{"id", "c"}, {"updatedAt", 2.5}}});

// A file the shell did not write (compact, or indented by hand) is kept as one it wrote: the
// whole list in the written form, and the notes asked for by id cut from it without a parse.
TEST(NotesSnapshotTest, AnyParseableTextIsKeptInTheWrittenForm) {
  const std::string written = *pretty_json_array(kNotes.get<std::vector<json>>());
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"written form", written},
      {"compact", kNotes.dump()},
      {"indented by hand", kNotes.dump(4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotesSnapshot snapshot(c.text);
    EXPECT_EQ(snapshot.text(), written);
    ASSERT_NE(snapshot.written(), nullptr);
    EXPECT_EQ(snapshot.written()->elements.size(), 3u);
    std::optional<std::string> some = snapshot.array_text_of({"c", "a", "zz"});
    ASSERT_TRUE(some.has_value());
    EXPECT_EQ(json::parse(*some), json::array({kNotes[0], kNotes[2]}));
    EXPECT_EQ(snapshot.notes({}).value(), kNotes.get<std::vector<json>>());
  }
}

// Text that does not parse stays as it was read, so every use of it reports the same error.
TEST(NotesSnapshotTest, TextThatDoesNotParseIsKeptAsItStands) {
  for (const std::string text : {"[{\"id\": ", "[1] x", "[{\"id\": \"\xff\"}]"}) {
    SCOPED_TRACE(text);
    NotesSnapshot snapshot(text);
    EXPECT_EQ(snapshot.text(), text);
    EXPECT_EQ(snapshot.written(), nullptr);
    EXPECT_EQ(snapshot.array_text_of({"a"}), std::nullopt);
    EXPECT_FALSE(snapshot.notes({}).ok());
  }
}

}  // namespace
}  // namespace wisplet::store
