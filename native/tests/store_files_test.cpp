// What the notes and settings files are allowed to be, and what a replacement keeps of them:
// links, modes, special files, files that cannot be looked up, and writers that overlap.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "store/atomic_file.h"
#include "store/notes_commands.h"
#include "store/notes_file.h"
#include "store/settings_commands.h"
#include "store/settings_file.h"
#include "store_fixture.h"

namespace wisplet::store {
namespace {

using nlohmann::json;
using testing_support::read_file;

json note(const std::string& id, double updated) { return {{"id", id}, {"updatedAt", updated}}; }

mode_t mode_of(const std::filesystem::path& path) {
  struct stat attributes {};
  EXPECT_EQ(::stat(path.c_str(), &attributes), 0) << path;
  return attributes.st_mode & 07777;
}

class StoreFilesTest : public testing_support::StoreTest {
 protected:
  std::filesystem::path data() const { return dir_ / "data"; }
  std::size_t entries_in(const std::filesystem::path& dir) const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }
};

TEST_F(StoreFilesTest, TheDataDirectoryAndNewFilesArePrivateAndReplacementsKeepTheirMode) {
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok());
  ASSERT_TRUE(save_settings(*app_, {{"snap", true}}).ok());
  EXPECT_EQ(mode_of(data()), 0700u);
  EXPECT_EQ(mode_of(notes_file()), 0600u);
  EXPECT_EQ(mode_of(settings_file()), 0600u);

  // A mode the user chose stays through every later save, wider or narrower.
  ::chmod(notes_file().c_str(), 0640);
  ::chmod(settings_file().c_str(), 0400);
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 2)})).ok());
  ASSERT_TRUE(save_settings(*app_, {{"snap", false}}).ok());
  EXPECT_EQ(mode_of(notes_file()), 0640u);
  EXPECT_EQ(mode_of(settings_file()), 0400u);
  EXPECT_EQ(stored(), json::array({note("a", 2)}));
}

// A notes file kept in a synced folder, reached through a link.
TEST_F(StoreFilesTest, ALinkedFileIsReplacedBesideItsTargetAndTheLinkStays) {
  std::filesystem::create_directories(dir_ / "synced");
  std::filesystem::create_directories(data());
  const auto target = dir_ / "synced" / "my-notes.json";
  testing_support::write_file(target, "[]");
  std::filesystem::create_symlink(target, notes_file());
  const auto settings_target = dir_ / "synced" / "my-settings.json";
  testing_support::write_file(settings_target, "{}");
  std::filesystem::create_symlink(settings_target, settings_file());

  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok());
  ASSERT_TRUE(new_note(*app_, {}, false).ok());
  ASSERT_TRUE(save_settings(*app_, {{"snap", false}}).ok());

  EXPECT_TRUE(std::filesystem::is_symlink(notes_file()));
  EXPECT_TRUE(std::filesystem::is_symlink(settings_file()));
  EXPECT_EQ(json::parse(read_file(target)).size(), 2u);
  EXPECT_EQ(json::parse(read_file(settings_target)), json({{"snap", false}}));
  EXPECT_EQ(entries_in(dir_ / "synced"), 2u) << "no temporary file stays beside the targets";
  EXPECT_EQ(entries_in(data()), 2u) << "nothing is written beside the links";
}

TEST_F(StoreFilesTest, OnlyAFileThatDoesNotExistIsNoFile) {
  EXPECT_EQ(*look_up_file(notes_file()), FileLookup::Missing);
  EXPECT_EQ(*load_notes(*app_), "[]");

  // A link whose target is not there yet (a folder not mounted yet) is an error, never "no file":
  // a save into it would detach the notes from the link.
  std::filesystem::create_directories(data());
  const auto gone = dir_ / "not-mounted" / "notes.json";
  std::filesystem::create_symlink(gone, notes_file());
  Result<std::string> loaded = load_notes(*app_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "cannot look up " + notes_file().string() + ": it is a link to " +
                                gone.string() + ", which gives: No such file or directory");
  for (Result<json> refused : {save_notes(*app_, json::array({note("a", 1)})),
                               new_note(*app_, {}, false)}) {
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), loaded.error());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(notes_file()));
  EXPECT_FALSE(std::filesystem::exists(gone.parent_path()));
  EXPECT_TRUE(app_->emitted().empty());
}

// A device never ends and a FIFO blocks whoever opens it for reading: neither is read, and
// nothing blocks.
TEST_F(StoreFilesTest, SpecialFilesAndHugeFilesAreRefusedWithoutBlocking) {
  std::filesystem::create_directories(data());
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::string error;  // the notes file's
  };
  const std::string where = notes_file().string();
  std::vector<Case> cases = {
      {"a FIFO", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "cannot read " + where + ": not a regular file"},
      {"a device", [](const auto& at) { std::filesystem::create_symlink("/dev/zero", at); },
       "cannot read " + where + ": not a regular file"},
      {"a directory", [](const auto& at) { std::filesystem::create_directory(at); },
       "cannot read " + where + ": not a regular file"},
      {"a file above 256 MB",
       [](const auto& at) {
         testing_support::write_file(at, "{}");
         std::filesystem::resize_file(at, kMaxFileBytes + 1);  // sparse: costs no disk
       },
       "cannot read " + where + ": larger than 256 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(notes_file());
    c.make(settings_file());
    Result<std::string> loaded = load_notes(*app_);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), c.error);
    EXPECT_FALSE(save_notes(*app_, json::array({note("a", 1)})).ok());
    // The settings reader answers its defaults instead.
    EXPECT_EQ(read_settings(*app_), json::object());
    std::filesystem::remove(notes_file());
    std::filesystem::remove(settings_file());
  }
  EXPECT_EQ(entries_in(data()), 0u);
}

TEST_F(StoreFilesTest, AnUnreadableFileNamesItsPlaceInTheError) {
  store_text(notes_file(), "[{");
  Result<std::string> loaded = load_notes(*app_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().rfind("notes.json is unreadable: ", 0), 0u) << loaded.error();
  EXPECT_NE(loaded.error().find("(" + notes_file().string() + ")"), std::string::npos) << loaded.error();
  EXPECT_EQ(read_file(notes_file()), "[{");
}

// The fast path (a file in the written form) and the parsed path (no file, or a hand-made one)
// answer one text for a note they cannot write.
TEST_F(StoreFilesTest, ATooDeeplyNestedNoteHasOneErrorTextOnEveryPath) {
  json deep = 0;
  for (int i = 0; i < 600; ++i) deep = json::array({std::move(deep)});
  json incoming = note("b", 1);
  incoming["deep"] = deep;
  std::vector<std::string> texts;
  for (const char* stored_text : {"", "[\n  {\n    \"id\": \"a\"\n  }\n]", R"([{"id":"a"}])"}) {
    std::filesystem::remove(notes_file());
    if (*stored_text) store_text(notes_file(), stored_text);
    Result<json> saved = save_notes(*app_, json::array({incoming}));
    ASSERT_FALSE(saved.ok());
    texts.push_back(saved.error());
  }
  EXPECT_EQ(texts[0], "cannot write " + notes_file().string() +
                          ": a note is nested deeper than 512 levels");
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(texts[2], texts[0]);
}

// Two processes that write the same file at once never share a temporary file, so the file is
// always one whole write of one of them. (With one shared temporary name the two writes mix.)
TEST_F(StoreFilesTest, OverlappingWritersNeverMixTheirBytes) {
  std::filesystem::create_directories(data());
  const auto target = data() / "notes.json";
  auto content = [](char fill) { return "[\"" + std::string(200000, fill) + "\"]"; };
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      const std::string bytes = content(w == 0 ? 'a' : 'b');
      for (int i = 0; i < 150; ++i)
        if (!replace_file_atomic(target, bytes).ok()) ::_exit(1);
      ::_exit(0);
    }
  }
  int failures = 0;
  while (true) {
    int status = 0;
    pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) ++failures;
    std::string now = read_file(target);
    if (!now.empty()) {
      EXPECT_TRUE(now == content('a') || now == content('b')) << "mixed file of " << now.size() << " bytes";
    }
    if (ended < 0) break;  // both have ended
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(entries_in(data()), 1u);
}

TEST_F(StoreFilesTest, TemporariesOfAKilledWriteAreLeftToTheOneWriterToRemove) {
  std::filesystem::create_directories(data());
  const auto stale = data() / (temporary_prefix("notes.json") + "123-0-00000000");
  testing_support::write_file(stale, "half a wri");
  ASSERT_TRUE(save_notes(*app_, json::array({note("a", 1)})).ok());
  EXPECT_EQ(read_file(stale), "half a wri") << "a write never opens another's temporary";
  testing_support::write_file(data() / "notes.json.tmp.any-other-suffix", "x");
  std::filesystem::create_directory(data() / (temporary_prefix("notes.json") + "a-directory"));
  remove_stale_temporaries(data(), "notes.json");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(data() / "notes.json.tmp.any-other-suffix"));
  EXPECT_TRUE(std::filesystem::is_directory(data() / (temporary_prefix("notes.json") + "a-directory")));
  EXPECT_EQ(stored(), json::array({note("a", 1)}));
}

}  // namespace
}  // namespace wisplet::store
