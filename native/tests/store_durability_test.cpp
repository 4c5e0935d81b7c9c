// Whether a replaced file is on the disk before it takes the old one's name. The order of the
// system calls is what matters, and it cannot be seen from the files themselves, so this test
// binary puts its own fsync and rename in front of the C library's: they note each call while a
// test records, then do the real work.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/notes_commands.h"
#include "store/settings_commands.h"
#include "store_fixture.h"

namespace {

std::atomic<bool> recording{false};
std::mutex calls_mutex;
std::vector<std::string> calls;

void note_call(std::string call) {
  if (!recording) return;
  std::lock_guard lock(calls_mutex);
  calls.push_back(std::move(call));
}

std::string path_of_descriptor(int fd) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  note_call("fsync " + path_of_descriptor(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  note_call(std::string("rename ") + from + " -> " + to);
  return real(from, to);
}

namespace wisplet::store {
namespace {

using nlohmann::json;

class DurabilityTest : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(dir_ / "data");
    data_ = std::filesystem::canonical(dir_ / "data").string();
    std::lock_guard lock(calls_mutex);
    calls.clear();
  }
  void TearDown() override {
    recording = false;
    StoreTest::TearDown();
  }
  // The calls, each write's own temporary name ("<name>.tmp.<pid>-<count>-<salt>") shown as
  // "<name>.tmp".
  std::vector<std::string> recorded() {
    recording = false;
    std::lock_guard lock(calls_mutex);
    std::vector<std::string> shown;
    static const std::regex kTemporary(R"(\.tmp\.[0-9]+-[0-9]+-[0-9a-f]{8})");
    for (const auto& call : calls) shown.push_back(std::regex_replace(call, kTemporary, ".tmp"));
    return shown;
  }
  std::vector<std::string> replacement(const std::string& name) {
    return {"fsync " + data_ + "/" + name + ".tmp",
            "rename " + (dir_ / "data").string() + "/" + name + ".tmp -> " + (dir_ / "data").string() + "/" + name,
            "fsync " + data_};
  }
  std::string data_;
};

TEST_F(DurabilityTest, NotesReachTheDiskBeforeTheRenameAndTheRenameAfterIt) {
  // First through the parsed path (no file yet), then through the written-form path.
  for (double updated : {1.0, 2.0}) {
    recording = true;
    ASSERT_TRUE(save_notes(*app_, json::array({{{"id", "a"}, {"updatedAt", updated}}})).ok());
    EXPECT_EQ(recorded(), replacement("notes.json"));
    std::lock_guard lock(calls_mutex);
    calls.clear();
  }
  recording = true;
  ASSERT_TRUE(new_note(*app_, {}, false).ok());
  EXPECT_EQ(recorded(), replacement("notes.json"));
}

TEST_F(DurabilityTest, SettingsReachTheDiskBeforeTheRename) {
  recording = true;
  ASSERT_TRUE(save_settings(*app_, {{"snap", true}}).ok());
  EXPECT_EQ(recorded(), replacement("settings.json"));
}

}  // namespace
}  // namespace wisplet::store
