/*
 * Table tests for merge_into, which folds incoming notes into the stored list, and remove_ids,
 * which drops notes by id. Each case copies its stored list, runs the function, then compares both
 * the returned changed flag and the resulting list. Merge matches by string id, byte for byte,
 * against the first stored note with that id. It replaces the stored copy whole only when the
 * incoming updatedAt is strictly greater, with a missing or non-number value counting as 0. New
 * ids are appended in input order, and input elements without a string id are dropped, while such
 * stored elements stay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/note_merge.h"

namespace wisplet::store {
namespace {

using nlohmann::json;

// A note with an id and, when given, an updatedAt; `tag` tells copies apart.
json n(json id, std::optional<json> updated = std::nullopt, std::string tag = "") {
  // The id is json so that cases can pass numbers or null and build elements without a string id.
  json note = {{"id", std::move(id)}};
  if (updated) note["updatedAt"] = *updated;
  if (!tag.empty()) note["tag"] = tag;
  return note;
}

struct MergeCase {
  const char* name;
  std::vector<json> stored;
  json incoming;
  std::vector<json> merged;
  bool changed;
};

TEST(StoreMerge, Rules) {
  // In "same new id twice" the first copy is appended, and later copies compete with it like a
  // stored note: the tie and the older copy lose, and 3 wins.
  const MergeCase cases[] = {
      {"nothing incoming", {n("a", 1)}, json::array(), {n("a", 1)}, false},
      {"new ids are appended in order",
       {n("a", 1)},
       json::array({n("c", 1), n("b", 1)}),
       {n("a", 1), n("c", 1), n("b", 1)},
       true},
      {"newer replaces in place",
       {n("a", 1), n("b", 1, "old"), n("c", 1)},
       json::array({n("b", 2, "new")}),
       {n("a", 1), n("b", 2, "new"), n("c", 1)},
       true},
      {"equal updatedAt keeps the stored copy", {n("a", 5, "old")}, json::array({n("a", 5, "new")}),
       {n("a", 5, "old")}, false},
      {"integer and fraction of one value are equal", {n("a", 5, "old")},
       json::array({n("a", 5.0, "new")}), {n("a", 5, "old")}, false},
      {"older is dropped", {n("a", 5, "old")}, json::array({n("a", 4, "new")}), {n("a", 5, "old")}, false},
      {"incoming without updatedAt never replaces", {n("a", std::nullopt, "old")},
       json::array({n("a", std::nullopt, "new")}), {n("a", std::nullopt, "old")}, false},
      {"stored without updatedAt yields to anything above 0", {n("a", std::nullopt, "old")},
       json::array({n("a", 0.5, "new")}), {n("a", 0.5, "new")}, true},
      {"a non-number updatedAt counts as 0", {n("a", "9", "old")}, json::array({n("a", 1, "new")}),
       {n("a", 1, "new")}, true},
      {"values without a string id are dropped",
       {n("a", 1)},
       json::array({json::object(), n(7, 9), "text", nullptr, json::array({n("z", 1)}), n(nullptr, 1)}),
       {n("a", 1)},
       false},
      {"same new id twice: the second only when newer",
       {},
       json::array({n("x", 2, "first"), n("x", 2, "tie"), n("x", 3, "newer"), n("x", 1, "older")}),
       {n("x", 3, "newer")},
       true},
      {"only the first stored note with an id is matched",
       {n("d", 1, "one"), n("d", 1, "two")},
       json::array({n("d", 2, "new")}),
       {n("d", 2, "new"), n("d", 1, "two")},
       true},
      {"stored elements without a string id are kept and never matched",
       {json("loose"), n(5, 1), n("a", 1)},
       json::array({n("a", 2)}),
       {json("loose"), n(5, 1), n("a", 2)},
       true},
      {"ids compare byte for byte", {n("Abc", 1)}, json::array({n("abc", 1)}),
       {n("Abc", 1), n("abc", 1)}, true},
  };
  for (const MergeCase& c : cases) {
    std::vector<json> stored = c.stored;
    // In every case here, changed is false exactly when the list comes out equal to the input.
    EXPECT_EQ(merge_into(stored, c.incoming), c.changed) << c.name;
    EXPECT_EQ(json(stored), json(c.merged)) << c.name;
  }
}

TEST(StoreMerge, ReplacementIsWhole) {
  std::vector<json> stored = {{{"id", "a"}, {"updatedAt", 1}, {"hidden", true}, {"onTop", false},
                               {"body", "old"}}};
  json incoming = json::array({{{"id", "a"}, {"updatedAt", 2}, {"body", "new"}, {"html", "<p>new</p>"}}});
  // The incoming copy lacks hidden and onTop, and afterwards the stored note equals it, so
  // replacement copies the note rather than merging keys.
  ASSERT_TRUE(merge_into(stored, incoming));
  EXPECT_EQ(stored[0], incoming[0]);  // hidden and onTop, which the incoming copy lacks, are gone
}

TEST(StoreMerge, ManyNotesKeepTheirIndexThroughGrowth) {
  std::vector<json> stored;
  json incoming = json::array();
  // 2,000 new ids, then newer copies of the even ones. Each even copy must still find its note at
  // the index it got while the vector grew, so evens end at updatedAt 2 and odds at 1.
  for (int i = 0; i < 2000; ++i) incoming.push_back(n("id" + std::to_string(i), 1));
  for (int i = 0; i < 2000; i += 2) incoming.push_back(n("id" + std::to_string(i), 2, "newer"));
  ASSERT_TRUE(merge_into(stored, incoming));
  ASSERT_EQ(stored.size(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(stored[i]["id"], "id" + std::to_string(i));
    EXPECT_EQ(stored[i]["updatedAt"], i % 2 == 0 ? 2 : 1);
  }
}

struct RemoveCase {
  const char* name;
  std::vector<json> stored;
  std::vector<std::string> ids;
  std::vector<json> remaining;
  bool changed;
};

TEST(StoreRemove, Rules) {
  // Removal drops every element whose string id is listed, not just the first. An element with a
  // numeric id is never matched, even when a listed string spells that number.
  const RemoveCase cases[] = {
      {"empty list", {n("a", 1)}, {}, {n("a", 1)}, false},
      {"unknown ids", {n("a", 1)}, {"b", "A"}, {n("a", 1)}, false},
      {"every carrier of a listed id goes, the rest keep order",
       {n("a", 1), n("b", 1, "one"), n("c", 1), n("b", 2, "two"), n("d", 1)},
       {"b", "d"},
       {n("a", 1), n("c", 1)},
       true},
      {"elements without a string id stay",
       {json("b"), n(5, 1), json::object(), n("b", 1)},
       {"b", "5"},
       {json("b"), n(5, 1), json::object()},
       true},
      {"a listed id given twice", {n("a", 1), n("b", 1)}, {"a", "a"}, {n("b", 1)}, true},
  };
  for (const RemoveCase& c : cases) {
    std::vector<json> stored = c.stored;
    EXPECT_EQ(remove_ids(stored, c.ids), c.changed) << c.name;
    EXPECT_EQ(json(stored), json(c.remaining)) << c.name;
  }
}

}  // namespace
}  // namespace wisplet::store
