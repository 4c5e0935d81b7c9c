// The rules read from untyped notes and settings: which notes get a bar, their on-top flags, the
// bar sizes, the labels, and the scripts placed into the pages.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notes/bar_label.h"
#include "notes/init_scripts.h"
#include "notes/note_rules.h"

namespace wisplet::notes {
namespace {

using nlohmann::json;

// Only the JSON boolean true in hidden, deleted or purged hides a note. The string "true", 1 and
// null do not. A note without a string id, or one that is not an object, is never visible.
TEST(NotesRules, OnlyTheJsonValueTrueHidesANoteAndIdsMustBeStrings) {
  struct Case {
    json note;
    bool visible;
  };
  for (const Case& c : std::vector<Case>{
           {{{"id", "a"}}, true},
           {{{"id", "a"}, {"hidden", "true"}}, true},
           {{{"id", "a"}, {"hidden", 1}}, true},
           {{{"id", "a"}, {"deleted", false}, {"purged", nullptr}}, true},
           {{{"id", "a"}, {"hidden", true}}, false},
           {{{"id", "a"}, {"deleted", true}}, false},
           {{{"id", "a"}, {"purged", true}}, false},
           {{{"id", 7}}, false},
           {{{"body", "no id"}}, false},
           {json::array({"a"}), false},
           {json("note"), false},
       }) {
    EXPECT_EQ(is_visible_note(c.note), c.visible) << c.note.dump();
  }
}

// The note's own boolean onTop wins. Otherwise, the string "false" included, the setting decides.
// Invisible notes and non-string ids are dropped, and the order is kept.
TEST(NotesRules, OnTopFollowsTheNoteThenTheSettingThenTrue) {
  const std::vector<json> notes = {
      {{"id", "own-false"}, {"onTop", false}},
      {{"id", "own-true"}, {"onTop", true}},
      {{"id", "follows"}},
      {{"id", "string-flag"}, {"onTop", "false"}},
      {{"id", "gone"}, {"deleted", true}},
      {{"id", 3}},
  };
  EXPECT_EQ(visible_notes(notes, true),
            (std::vector<VisibleNote>{
                {"own-false", false}, {"own-true", true}, {"follows", true}, {"string-flag", true}}));
  EXPECT_EQ(visible_notes(notes, false),
            (std::vector<VisibleNote>{{"own-false", false},
                                      {"own-true", true},
                                      {"follows", false},
                                      {"string-flag", false}}));

  // The setting is true unless alwaysOnTop is the boolean false. A missing key, a string, or
  // settings that are not an object all give true.
  EXPECT_TRUE(always_on_top_setting(json::object()));
  EXPECT_TRUE(always_on_top_setting({{"alwaysOnTop", "false"}}));
  EXPECT_TRUE(always_on_top_setting(json::array()));
  EXPECT_FALSE(always_on_top_setting({{"alwaysOnTop", false}}));
}

// Only the exact lowercase names select a size. A capitalised name, a number, a missing key or
// settings that are not an object fall back to small, 140×18.
TEST(NotesRules, BarSizeTable) {
  struct Case {
    json settings;
    double width, height;
  };
  for (const Case& c : std::vector<Case>{
           {{{"barSize", "tiny"}}, 24, 24},
           {{{"barSize", "medium"}}, 180, 24},
           {{{"barSize", "square"}}, 80, 80},
           {{{"barSize", "small"}}, 140, 18},
           {{{"barSize", "Medium"}}, 140, 18},
           {{{"barSize", 3}}, 140, 18},
           {json::object(), 140, 18},
           {json("medium"), 140, 18},
       }) {
    EXPECT_EQ(bar_size(c.settings), (shell::LogicalSize{c.width, c.height})) << c.settings.dump();
  }
}

// The prefix note- is case-sensitive and must start the label. bar_note_id removes it once, so
// note-note-1 gives note-1 and note- gives an empty id. bar_label adds the prefix to any text.
TEST(NotesRules, BarLabels) {
  EXPECT_TRUE(is_bar_label("note-abc"));
  EXPECT_TRUE(is_bar_label("note-"));
  EXPECT_FALSE(is_bar_label("note"));
  EXPECT_FALSE(is_bar_label("Note-abc"));
  EXPECT_FALSE(is_bar_label("library"));
  EXPECT_FALSE(is_bar_label("xnote-a"));
  EXPECT_EQ(bar_note_id("note-"), std::optional<std::string_view>(""));
  EXPECT_EQ(bar_note_id("note-note-1"), std::optional<std::string_view>("note-1"));
  EXPECT_EQ(bar_note_id("sync"), std::nullopt);
  EXPECT_EQ(bar_label("é/1"), "note-é/1");
}

// The slot prints as a full unsigned 64-bit number, and the sizes round to whole pixels: 79.6 and
// 80.4 both give 80.
TEST(NotesInitScripts, BarAndTipGlobals) {
  EXPECT_EQ(bar_init_script(0, false, false, {140, 18}),
            "window.__WISPLET__ = { slot: 0, expand: false, placed: false, width: 140, height: 18 };");
  // The size in whole logical pixels, as the window is built.
  EXPECT_EQ(bar_init_script(18446744073709551615ull, true, true, {79.6, 80.4}),
            "window.__WISPLET__ = { slot: 18446744073709551615, expand: true, placed: true, width: 80, height: 80 };");
  // Non-ASCII text passes through as it is inside the double-quoted string.
  EXPECT_EQ(tip_init_script("Ctrl을 누른 채 끌면"), "window.__WISPLET_TIP__ = \"Ctrl을 누른 채 끌면\";");
  // Quotes, backslashes, line breaks and a closing script tag stay inside the literal.
  EXPECT_EQ(tip_init_script("a\"b\\c\nd</script>\x01"),
            "window.__WISPLET_TIP__ = \"a\\\"b\\\\c\\nd</script>\\u0001\";");
}

}  // namespace
}  // namespace wisplet::notes
