/*
 * Runs the four notes commands (load_notes, save_notes, forget_notes, new_note) against the
 * StoreTest fixture and checks three effects of each call: the notes file on disk, the
 * "notes-changed" events the app records, and the syncs and restarts that the recording hooks
 * collect. The helpers in NotesCommandsTest read those records back: loaded parses the text
 * load_notes answers, payloads keeps only the notes events, and the expect_ helpers require
 * exactly one sync of a kind. Within a test, clear_syncs resets the hooks between phases. Emitted
 * events are kept across that reset, so payloads() and count() still include earlier calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/json_text.h"
#include "store/note_record.h"
#include "store/notes_commands.h"
#include "store/notes_file.h"
#include "store/notes_store.h"
#include "store_fixture.h"

namespace wisplet::store {
namespace {

using nlohmann::json;
using notes::NotePlacement;
using testing_support::read_file;
using testing_support::StoreTest;

// Builds a record with exactly the keys id, updatedAt and body. Tests compare whole records
// against it, so any key added by the code under test breaks those equalities.
json note(std::string id, double updated, std::string body = "") {
  return {{"id", std::move(id)}, {"updatedAt", updated}, {"body", std::move(body)}};
}

class NotesCommandsTest : public StoreTest {
 protected:
  // The one run over every note recorded so far, checked to be unplaced and without an expand id.
  void expect_one_unplaced_sync(const json& notes) {
    // An ASSERT inside a void helper returns only from the helper. The calling test keeps running
    // after the failure is recorded.
    ASSERT_EQ(hooks_.syncs.size(), 1u);
    // Converting the recorded list to one json array compares every note and their order in a
    // single check.
    EXPECT_EQ(json(hooks_.syncs[0].notes), notes);
    EXPECT_EQ(hooks_.syncs[0].expand_id, std::nullopt);
    EXPECT_EQ(hooks_.syncs[0].placement.kind, NotePlacement::Kind::Unplaced);
  }
  // The one run over what a write changed, unplaced and without an expand id.
  void expect_one_changed_sync(const json& changed, const std::vector<std::string>& removed = {}) {
    ASSERT_EQ(hooks_.changed_syncs.size(), 1u);
    EXPECT_EQ(json(hooks_.changed_syncs[0].changed), changed);
    // Because removed defaults to empty, a call that omits it also asserts that nothing was
    // removed.
    EXPECT_EQ(hooks_.changed_syncs[0].removed, removed);
    EXPECT_EQ(hooks_.changed_syncs[0].expand_id, std::nullopt);
    EXPECT_EQ(hooks_.changed_syncs[0].placement.kind, NotePlacement::Kind::Unplaced);
  }
  void clear_syncs() {
    // Only the two sync lists are cleared. Emitted events and the restarts count are kept, so
    // later checks on payloads() still see earlier calls.
    hooks_.syncs.clear();
    hooks_.changed_syncs.clear();
  }
  // The answer of load_notes, parsed.
  json loaded(const std::optional<std::vector<std::string>>& ids = std::nullopt) {
    Result<std::string> text = load_notes(*app_, ids);
    EXPECT_TRUE(text.ok()) << text.error();
    // On a failed load this returns a null json, so the caller's comparison fails as well, instead
    // of json::parse throwing on error text.
    return text.ok() ? json::parse(*text) : json();
  }
  std::vector<json> payloads() {
    std::vector<json> sent;
    // Events other than "notes-changed", such as "settings-changed", are skipped. Emit order is
    // kept.
    for (const auto& event : app_->emitted())
      if (event.event == "notes-changed") sent.push_back(event.payload);
    return sent;
  }
};

TEST_F(NotesCommandsTest, NoFileReadsEmptyAndAnEmptySaveCreatesNothing) {
  // With no file, loading every note and loading by id both answer an empty array.
  EXPECT_EQ(loaded(), json::array());
  EXPECT_EQ(loaded(std::vector<std::string>{"a"}), json::array());

  Result<json> saved = save_notes(*app_, json::array());
  ASSERT_TRUE(saved.ok()) << saved.error();
  // A successful save answers json null, not the list.
  EXPECT_EQ(*saved, nullptr);
  EXPECT_FALSE(std::filesystem::exists(notes_file()));
  EXPECT_TRUE(app_->emitted().empty());
  expect_one_changed_sync(json::array());  // nothing changed, so no bar is touched
  EXPECT_TRUE(hooks_.syncs.empty());

  // A forget against a missing file succeeds and still creates no file.
  ASSERT_TRUE(forget_notes(*app_, {"x"}).ok());
  EXPECT_FALSE(std::filesystem::exists(notes_file()));
}

TEST_F(NotesCommandsTest, SaveWritesTheMergedListOnceAndAnnouncesIt) {
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1), note("b", 1)})).ok());
  // The second batch holds a newer "a" (updatedAt 2 over 1), a new "c", the bare number 5 (not a
  // record) and an unchanged "b".
  ASSERT_TRUE(save_notes(*app_, json::array({note("c", 1), note("a", 2, "한글 메모"), 5, note("b", 1)})).ok());

  // Traced: "a" is replaced where it stands, "b" stays, "c" is appended after it, and the 5 is
  // dropped.
  json expected = json::array({note("a", 2, "한글 메모"), note("b", 1), note("c", 1)});
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(read_file(notes_file()), *pretty_json(expected));  // the file's exact form
  // Once per call that wrote: the first save read the file for the first time, so it cannot say
  // what the pages hold; the second names what it replaced and appended, in the order changed.
  EXPECT_EQ(payloads(), (std::vector<json>{{{"all", true}},
                                           {{"ids", {"c", "a"}}, {"removed", json::array()}}}));
  // The first save produced a full sync carrying the whole stored list. The second produced only a
  // changed sync.
  ASSERT_EQ(hooks_.syncs.size(), 1u);
  EXPECT_EQ(json(hooks_.syncs[0].notes), json::array({note("a", 1), note("b", 1)}));
  expect_one_changed_sync(json::array({note("a", 2, "한글 메모"), note("c", 1)}));  // file order
  EXPECT_FALSE(std::filesystem::exists(notes_file().string() + ".tmp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "data"), {}), 1)
      << "no temporary file stays";
}

TEST_F(NotesCommandsTest, ASaveThatChangesNothingWritesNothing) {
  // The stored file is in a form of its own: any rewrite would show.
  const std::string text = R"([{"id":"a","updatedAt":5}, {"id":7}])";
  store_text(notes_file(), text);
  // last_write_time is compared too, because a rewrite with identical bytes would still move the
  // time.
  auto before = std::filesystem::last_write_time(notes_file());
  // None of these values counts as a change. An equal updatedAt (5.0 against 5) does not replace
  // the record even with a new body. A record without updatedAt does not replace one either. The
  // empty object has no id, and the numeric id 7 is not matched even though its updatedAt of 9 is
  // present.
  Result<json> saved = save_notes(
      *app_, json::array({json::parse(R"({"id":"a","updatedAt":5.0,"body":"tie"})"),
                          json::parse(R"({"id":"a","body":"no time"})"), json::object(),
                          json::parse(R"({"id":7,"updatedAt":9})")}));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, nullptr);
  EXPECT_EQ(read_file(notes_file()), text);
  EXPECT_EQ(std::filesystem::last_write_time(notes_file()), before);
  EXPECT_TRUE(app_->emitted().empty());
  expect_one_changed_sync(json::array());
}

TEST_F(NotesCommandsTest, SaveRefusesAValueThatIsNotAnArray) {
  Result<json> saved = save_notes(*app_, json::object({{"id", "a"}}));
  ASSERT_FALSE(saved.ok());
  // The error names the JSON type of the value that was refused.
  EXPECT_EQ(saved.error(), "notes must be an array, not object");
  EXPECT_TRUE(hooks_.syncs.empty());
  EXPECT_TRUE(hooks_.changed_syncs.empty());
}

TEST_F(NotesCommandsTest, ForgetRemovesEveryCarrierAndClosesTheirBars) {
  // "a" is given twice in one batch, so the store ends with a single "a", plus "b" and "c".
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1), note("b", 1), note("c", 1), note("a", 3)})).ok());
  clear_syncs();
  ASSERT_TRUE(forget_notes(*app_, {}).ok());
  ASSERT_TRUE(forget_notes(*app_, {"zz"}).ok());
  EXPECT_EQ(app_->count("notes-changed"), 1);  // only the save
  ASSERT_EQ(hooks_.changed_syncs.size(), 2u);

  clear_syncs();
  // The repeated "b" collapses: the removed list names "a" and "b" once each, with "a" first
  // rather than in the order they were asked.
  Result<json> forgotten = forget_notes(*app_, {"b", "a", "b"});
  ASSERT_TRUE(forgotten.ok()) << forgotten.error();
  EXPECT_EQ(*forgotten, nullptr);
  EXPECT_EQ(stored(), json::array({note("c", 1)}));
  EXPECT_EQ(payloads().back(), (json{{"ids", json::array()}, {"removed", {"a", "b"}}}));
  expect_one_changed_sync(json::array(), {"a", "b"});
  EXPECT_TRUE(hooks_.syncs.empty());
}

TEST_F(NotesCommandsTest, NewNoteIsStoredAnnouncedAndPlaced) {
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok());
  clear_syncs();
  // The counter is read before the call. The new id must end in the low 16 bits of this value as
  // four lower-case hex digits. For example, a counter of 0x1234abcd gives "abcd", and 5 gives
  // "0005".
  std::uint64_t counter = NOTE_ID_COUNTER.load();

  Result<json> made = new_note(*app_, {"할 일", "work"}, true);
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made->is_string());
  std::string id = made->get<std::string>();
  // Five bytes hold the four hex digits plus snprintf's terminating NUL.
  char suffix[5];
  std::snprintf(suffix, sizeof suffix, "%04x", static_cast<unsigned>(counter & 0xffff));
  EXPECT_EQ(id.substr(id.size() - 4), suffix);

  json notes = stored();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], note("a", 1));
  EXPECT_EQ(notes[1]["id"], id);
  EXPECT_EQ(notes[1]["body"], "");
  EXPECT_EQ(notes[1]["tags"], json::array({"할 일", "work"}));
  // The new record carries seven keys. Only id, an empty body and the tags in the order given are
  // pinned here.
  EXPECT_EQ(notes[1].size(), 7u);
  EXPECT_EQ(payloads().back(), (json{{"ids", {id}}, {"removed", json::array()}}));

  EXPECT_TRUE(hooks_.syncs.empty());
  ASSERT_EQ(hooks_.changed_syncs.size(), 1u);
  EXPECT_EQ(json(hooks_.changed_syncs[0].changed), json::array({notes[1]}));
  EXPECT_EQ(hooks_.changed_syncs[0].expand_id, id);
  EXPECT_EQ(hooks_.changed_syncs[0].placement.kind, NotePlacement::Kind::Compute);
  EXPECT_EQ(hooks_.changed_syncs[0].placement.id, id);
  // The sync reported success, so no restart was requested.
  EXPECT_EQ(hooks_.restarts, 0);

  Result<json> closed = new_note(*app_, {}, false);
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(hooks_.changed_syncs.back().expand_id, std::nullopt);
}

TEST_F(NotesCommandsTest, NewNoteRestartsWhenItsBarCannotBeBuilt) {
  // Making the recorded sync report failure leads new_note to request exactly one restart, while
  // still answering success and the id.
  hooks_.sync_answer = false;
  Result<json> made = new_note(*app_, {}, true);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(hooks_.restarts, 1);
  EXPECT_EQ(stored()[0]["id"], *made);  // the id is answered all the same
}

TEST_F(NotesCommandsTest, WithoutHooksTheFileWorkStillHappens) {
  testing_support::RecordingApp bare(dir_ / "bare");
  bare.manage(std::make_shared<Store>());
  ASSERT_TRUE(new_note(bare, {}, true).ok());
  ASSERT_TRUE(save_notes(bare, json::array({note("a", 1)})).ok());
  EXPECT_EQ(json::parse(read_file(dir_ / "bare" / "notes.json")).size(), 2u);
}

TEST_F(NotesCommandsTest, TheLockIsFreeWhileAnnouncingAndSyncing) {
  int checks = 0;
  // These callbacks run while a command is emitting or syncing. Each requires the store lock to be
  // released before the command calls out.
  app_->during_emit = [&](std::string_view) {
    EXPECT_TRUE(store_lock_is_free());
    ++checks;
  };
  hooks_.during_sync = [&] {
    EXPECT_TRUE(store_lock_is_free());
    ++checks;
  };
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok());
  ASSERT_TRUE(forget_notes(*app_, {"a"}).ok());
  ASSERT_TRUE(new_note(*app_, {}, false).ok());
  // Six checks: each of the three commands emits once and runs one changed sync.
  EXPECT_EQ(checks, 6);
}

// Every way "notes.json" can be unreadable: each command answers the text, the file stays as it
// was, and nothing is announced or synced.
TEST_F(NotesCommandsTest, AnUnreadableFileStopsEveryCommandAndIsNeverOverwritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string error_start;
  };
  // Every parse failure starts with this prefix. The UTF-8 case instead starts with the file's
  // path.
  const std::string unreadable = kUnreadableNotesPrefix;
  const Case cases[] = {
      {"empty", "", unreadable + "[json.exception.parse_error.101]"},
      {"an object", R"({"id":"a"})", unreadable + "expected an array, found object"},
      {"a number", "12", unreadable + "expected an array, found number"},
      {"trailing text", "[] []", unreadable + "[json.exception.parse_error.101]"},
      {"cut short", R"([{"id":"a","body":"한)", unreadable},
      {"not UTF-8", "[{\"id\":\"\xff\xfe\"}]", notes_file().string() + " is not valid UTF-8 (byte 9)"},
      {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'),
       unreadable + "nested deeper than 512 levels at byte 513"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_text(notes_file(), c.text);
    clear_syncs();
    std::uint64_t counter = NOTE_ID_COUNTER.load();
    Result<std::string> load_answers[] = {load_notes(*app_), load_notes(*app_, std::vector<std::string>{"a"})};
    for (const Result<std::string>& answer : load_answers) {
      ASSERT_FALSE(answer.ok());
      // rfind(prefix, 0) == 0 tests whether the error starts with the expected text.
      EXPECT_EQ(answer.error().rfind(c.error_start, 0), 0u) << answer.error();
    }
    Result<json> answers[] = {save_notes(*app_, json::array({note("n", 1)})),
                              forget_notes(*app_, {"a"}), new_note(*app_, {}, true)};
    for (const Result<json>& answer : answers) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().rfind(c.error_start, 0), 0u) << answer.error();
    }
    // new_note takes its id from the counter before it reads the file, so even the failed call
    // advances the counter by one.
    EXPECT_EQ(NOTE_ID_COUNTER.load(), counter + 1);  // the failed new note spent its value
    EXPECT_EQ(read_file(notes_file()), c.text);
    EXPECT_TRUE(app_->emitted().empty());
    EXPECT_TRUE(hooks_.syncs.empty());
    EXPECT_TRUE(hooks_.changed_syncs.empty());
    EXPECT_EQ(hooks_.restarts, 0);
  }
}

// The start of the library's list: what a library draws first, before the whole list arrives.
TEST_F(NotesCommandsTest, TheListHeadIsTheLibrarysFirstRowsInItsOrder) {
  // Returns a copy of record with key set to value, leaving the original unchanged.
  auto with = [](json record, const char* key, json value) {
    record[key] = std::move(value);
    return record;
  };
  auto ids_of = [](const json& list) {
    std::vector<std::string> ids;
    // A record without a string id shows as "?", so it cannot pass for a real id.
    for (const json& record : list) ids.push_back(record.value("id", std::string("?")));
    return ids;
  };
  // The answer's head, or the whole array the shell sent instead.
  auto head = [&](std::int32_t count) {
    Result<std::string> text = load_notes(*app_, std::nullopt, count);
    EXPECT_TRUE(text.ok()) << text.error();
    json answer = text.ok() ? json::parse(*text) : json();
    // With a head count the answer is an object holding "head". When the whole array is sent
    // instead, it is returned as is.
    return answer.is_object() ? answer.at("head") : answer;
  };
  // Written through a save, so the file is in the shell's own form.
  json list = json::array({
      note("old", 1), with(note("pinned-old", 2), "pinned", true), note("new", 9),
      with(note("trashed", 99), "deleted", true), with(note("gone", 98), "purged", true),
      note("tie-a", 5), note("tie-b", 5), with(note("not-pinned", 50), "pinned", "yes"),
      with(note("kept", 60), "deleted", "yes"),
  });
  ASSERT_TRUE(save_notes(*app_, list).ok());
  // Traced: pinned-old is first as the only pinned note. The rest follow newest updatedAt first:
  // kept 60, not-pinned 50, new 9, tie-a and tie-b at 5 in file order, then old 1. The trashed and
  // gone notes never appear.
  EXPECT_EQ(ids_of(head(3)), (std::vector<std::string>{"pinned-old", "kept", "not-pinned"}));
  EXPECT_EQ(ids_of(head(100)), (std::vector<std::string>{"pinned-old", "kept", "not-pinned", "new",
                                                         "tie-a", "tie-b", "old"}));
  // A head of zero answers an empty head.
  EXPECT_EQ(head(0), json::array());
  // A record keeps every key as stored.
  EXPECT_EQ(head(1)[0], with(note("pinned-old", 2), "pinned", true));
  // The ids win over a head.
  EXPECT_EQ(ids_of(json::parse(*load_notes(*app_, std::vector<std::string>{"old"}, 1))),
            std::vector<std::string>{"old"});

  EXPECT_TRUE(json::parse(*load_notes(*app_, std::nullopt, 1)).is_object());
  // An id stored twice (or none) leaves the list to the page: the whole array comes.
  for (const char* text : {R"([{"id":"a","updatedAt":1},{"id":"a","updatedAt":2},{"id":"b"}])",
                           R"([{"id":"a","updatedAt":1},{"updatedAt":2}])"}) {
    SCOPED_TRACE(text);
    store_text(notes_file(), text);
    // With a duplicated or missing id, head(1) gets the whole stored array back instead of one
    // row.
    EXPECT_EQ(head(1), json::parse(text));
  }
  store_text(notes_file(), R"([{"id":"a","updatedAt":1},{"id":"b","updatedAt":2}])");
  // "b" has the newer updatedAt (2 over 1), so it alone heads the list.
  EXPECT_EQ(ids_of(head(1)), std::vector<std::string>{"b"});
  std::filesystem::remove(notes_file());
  // With no file, a head request answers exactly this text.
  EXPECT_EQ(*load_notes(*app_, std::nullopt, 5), R"({"head":[]})");
}

// The sync's prune of old tombstones asks for the purged notes only.
TEST_F(NotesCommandsTest, PurgedNotesLoadWithoutTheRest) {
  auto purged = [&] {
    // The fourth argument asks for purged notes only. Only "purged" equal to true qualifies, so
    // "odd", with "yes", is left out.
    Result<std::string> text = load_notes(*app_, std::nullopt, std::nullopt, true);
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? json::parse(*text) : json();
  };
  // With no file, the purged load answers an empty array.
  EXPECT_EQ(purged(), json::array());
  json gone = note("gone", 2);
  gone["purged"] = true;
  json odd = note("odd", 3);
  odd["purged"] = "yes";
  ASSERT_TRUE(save_notes(*app_, json::array({note("kept", 1), gone, odd})).ok());
  EXPECT_EQ(purged(), json::array({gone}));
  // The ids and the head win over it.
  EXPECT_EQ(json::parse(*load_notes(*app_, std::vector<std::string>{"kept"}, std::nullopt, true)),
            json::array({note("kept", 1)}));
  EXPECT_TRUE(json::parse(*load_notes(*app_, std::nullopt, 1, true)).is_object());
}

TEST_F(NotesCommandsTest, ARefusedEventEndsTheCommandAfterTheWrite) {
  // From here on every emit fails with this message. Each command has already written the file by
  // then, and it stops before any sync or restart.
  app_->fail_emits("event loop gone");
  Result<json> saved = save_notes(*app_, json::array({note("a", 1)}));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "event loop gone");
  EXPECT_EQ(stored(), json::array({note("a", 1)}));

  Result<json> forgotten = forget_notes(*app_, {"a"});
  ASSERT_FALSE(forgotten.ok());
  EXPECT_EQ(stored(), json::array());

  Result<json> made = new_note(*app_, {}, true);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "event loop gone");
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_TRUE(hooks_.syncs.empty());
  EXPECT_TRUE(hooks_.changed_syncs.empty());
  EXPECT_EQ(hooks_.restarts, 0);

  // A save that changes nothing sends nothing, so a refusing shell does not matter to it.
  EXPECT_TRUE(save_notes(*app_, json::array()).ok());
}

TEST_F(NotesCommandsTest, PathAndWriteFailuresLeaveTheFileAsItWas) {
  // The data directory lookup fails, and each command answers that message unchanged.
  app_->fail_data_dir("no home directory");
  EXPECT_EQ(load_notes(*app_).error(), "no home directory");
  EXPECT_EQ(new_note(*app_, {}, false).error(), "no home directory");
  app_->fail_data_dir(std::nullopt);

  // The data directory's place is taken by a file.
  std::filesystem::create_directories(dir_);
  // A plain file named "data" blocks creating the data directory.
  testing_support::write_file(dir_ / "data", "x");
  Result<json> blocked = save_notes(*app_, json::array({note("a", 1)}));
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("cannot create " + (dir_ / "data").string(), 0), 0u) << blocked.error();
  std::filesystem::remove(dir_ / "data");

  // The file is a link into a folder that is gone: neither read nor written.
  std::filesystem::create_directories(dir_ / "data");
  // A dangling link stands at the notes path. The save refuses it, leaves the link in place and
  // creates nothing at its target.
  std::filesystem::create_symlink(dir_ / "unmounted" / "notes.json", notes_file());
  Result<json> refused = save_notes(*app_, json::array({note("a", 1)}));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("it is a link to " + (dir_ / "unmounted" / "notes.json").string()),
            std::string::npos) << refused.error();
  EXPECT_TRUE(std::filesystem::is_symlink(notes_file()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "unmounted"));
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_TRUE(hooks_.syncs.empty());
  EXPECT_TRUE(hooks_.changed_syncs.empty());
}

TEST_F(NotesCommandsTest, TheFileIsReplacedWholeNeverRewrittenInPlace) {
  store_text(notes_file(), R"([{"id":"a","updatedAt":1}])");
  // A second name for the old file: an in-place write would change what it shows.
  std::filesystem::create_hard_link(notes_file(), dir_ / "old-notes.json");
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 2, "new")})).ok());
  EXPECT_EQ(read_file(dir_ / "old-notes.json"), R"([{"id":"a","updatedAt":1}])");
  EXPECT_EQ(stored(), json::array({note("a", 2, "new")}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "data"), {}), 1)
      << "no temporary file stays";
}

TEST_F(NotesCommandsTest, ADeeplyNestedIncomingNoteIsNotWritten) {
  json deep = 0;
  // 600 nested arrays exceed the 512-level limit the reader enforces.
  for (int i = 0; i < 600; ++i) deep = json::array({std::move(deep)});
  json incoming = note("a", 1);
  incoming["deep"] = deep;
  Result<json> saved = save_notes(*app_, json::array({incoming}));
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("nested deeper than 512 levels"), std::string::npos);
  // The save refuses before writing, so no file the reader would then refuse is ever written.
  EXPECT_FALSE(std::filesystem::exists(notes_file()));  // never a file the reader refuses
}

TEST_F(NotesCommandsTest, ALargeFileLoadsAndSaves) {
  // About 50 MB: 50,000 notes of a kilobyte each.
  json notes = json::array();
  // 50,000 notes with 1000-byte bodies exceed 50,000,000 bytes once the keys and punctuation are
  // added.
  std::string body(1000, 'x');
  for (int i = 0; i < 50000; ++i) notes.push_back(note("id" + std::to_string(i), 1, body));
  store_text(notes_file(), notes.dump());
  ASSERT_GT(std::filesystem::file_size(notes_file()), 50'000'000u);

  EXPECT_EQ(loaded().size(), 50000u);
  ASSERT_TRUE(save_notes(*app_, json::array({note("id49999", 2, "changed")})).ok());
  json after = stored();
  EXPECT_EQ(after.size(), 50000u);
  // The changed note keeps its last position, index 49999, rather than moving.
  EXPECT_EQ(after[49999]["body"], "changed");
}

// What "notes-changed" tells the pages after each kind of write, and when the shell cannot tell.
TEST_F(NotesCommandsTest, EveryWriteSaysWhatChangedUnlessTheFileChangedBehindTheShell) {
  const json none = json::array();
  auto changed = [&](json ids, json removed) { return json{{"ids", std::move(ids)}, {"removed", std::move(removed)}}; };
  auto just = [](json payload) { return [payload] { return std::optional<json>(payload); }; };
  const auto nothing = [] { return std::optional<json>(); };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<std::optional<json>()> payload;  // nullopt: nothing is sent
  };
  const Step steps[] = {
      {"the first save after the pages loaded an empty store", [&] {
         (void)loaded();
         // Loading first lets this save report the ids "a" and "b" instead of {"all": true}.
         ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1), note("b", 1)})).ok());
       }, just(changed({"a", "b"}, none))},
      {"a replacement, an older copy and a new note",
       [&] { ASSERT_TRUE(save_notes(*app_, json::array({note("b", 2), note("a", 0), note("c", 1), note("b", 3)})).ok()); },
       just(changed({"b", "c"}, none))},
      {"an equal copy", [&] { ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok()); }, nothing},
      {"a forget", [&] { ASSERT_TRUE(forget_notes(*app_, {"c", "zz"}).ok()); }, just(changed(none, {"c"}))},
      {"a new note", [&] { ASSERT_TRUE(new_note(*app_, {}, false).ok()); },
       [&] { return std::optional<json>(changed({stored().back()["id"]}, none)); }},
      {"the file replaced from outside, then a save",
       [&] {
         // In the written form, so only the file's identity tells that it is not the shell's.
         store_text(notes_file(), *pretty_json(json::array({note("a", 1), note("x", 1)})));
         ASSERT_TRUE(save_notes(*app_, json::array({note("a", 5)})).ok());
       },
       just(json{{"all", true}})},
      {"the next save knows the file again",
       [&] { ASSERT_TRUE(save_notes(*app_, json::array({note("x", 5)})).ok()); }, just(changed({"x"}, none))},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = payloads().size();
    step.act();
    const auto sent = payloads();
    const std::optional<json> expected = step.payload();
    // Exactly one event is expected when a payload is given, and none otherwise.
    ASSERT_EQ(sent.size(), before + (expected ? 1 : 0));
    if (expected) {
      EXPECT_EQ(sent.back(), *expected);
    }
  }
}

// load_notes with ids answers only those records, in file order and in any state, from a file in
// the written form and from one the shell did not write alike.
TEST_F(NotesCommandsTest, LoadingByIdAnswersThoseRecordsInFileOrder) {
  // The list holds two records with the id "a", a deleted and purged "b", a hidden "c", the bare
  // number 7 and a record with the numeric id 8.
  const json notes = json::array({note("a", 1), json{{"id", "b"}, {"deleted", true}, {"purged", true}},
                                  json{{"id", "c"}, {"hidden", true}}, 7, json{{"id", 8}}, note("a", 0, "twice")});
  const std::vector<std::string> wanted{"c", "zz", "a", "b"};
  // Traced: the wanted ids give both "a" records, "b" and "c" in file order. Unknown "zz" is
  // skipped, and the numeric entries never match.
  const json expected = json::array({notes[0], notes[1], notes[2], notes[5]});
  for (bool written_form : {true, false}) {
    SCOPED_TRACE(written_form ? "written form" : "compact file");
    store_text(notes_file(), written_form ? *pretty_json(notes) : notes.dump());
    EXPECT_EQ(loaded(wanted), expected);
    EXPECT_EQ(loaded(std::vector<std::string>{}), json::array());
    EXPECT_EQ(loaded(), notes);
  }
}

// Every note is answered without the file's indent and line breaks, bytes that the page would
// otherwise receive and parse; the file keeps its form.
TEST_F(NotesCommandsTest, LoadingEveryNoteAnswersTheListWithoutTheIndent) {
  const json notes = json::array({note("a", 1, "첫 줄\n  둘째 줄 \"인용\" \\ 끝 "),
                                  json{{"id", "b"}, {"tags", {"일 정", "x"}}, {"html", "<p> a </p>"}}});
  store_text(notes_file(), *pretty_json(notes));
  Result<std::string> answer = load_notes(*app_);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, notes.dump());
  EXPECT_EQ(read_file(notes_file()), *pretty_json(notes));
}

TEST_F(NotesCommandsTest, ConcurrentSavesLoseNothing) {
  // Every save carries a distinct new id, so all 80 saves must write and emit: 8 threads times 10.
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(save_notes(*app_, json::array({note(std::to_string(t) + "-" + std::to_string(i), 1)})).ok());
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored().size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(app_->count("notes-changed"), kThreads * kEach);
}

}  // namespace
}  // namespace wisplet::store
