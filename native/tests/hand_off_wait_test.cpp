/*
 * Tests the wait a new instance makes for an earlier one. hand_off_wait first waits for the old
 * process to exit. Then it snapshots the process table, sleeping 200 ms between snapshots while a
 * direct child of the old process carries a browser helper name. One 15 s deadline, counted from
 * the start, bounds both stages. FakeHost supplies the clock and table, so time advances only
 * through its calls. Other tests cover has_helper_child's matching, the reader of a /proc-like
 * tree, and the Linux host against real processes.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/linux/previous_instance_linux.h"
#include "sys/previous_instance.h"

namespace wisplet::sys {
namespace {

using namespace std::chrono_literals;
using Clock = HandOffHost::Clock;

// A process table and clock under the test's control. Time moves only when the code under test
// sleeps or waits; each process lives until a given time.
class FakeHost final : public HandOffHost {
 public:
  // A fake process counts as live while elapsed time is below ends_at.
  struct Process {
    ProcessEntry entry;
    std::chrono::milliseconds ends_at;  // since the start
  };

  // A fixed base plus whatever sleeps and waits have added, so reads with nothing in between
  // agree.
  Clock::time_point now() override { return start_ + elapsed_; }
  void sleep_for(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    elapsed_ += duration;
  }
  // Unknown or ended pids answer false without moving time. Otherwise the call records the timeout
  // and advances to the end of the process or the end of the timeout, whichever comes first, and
  // answers true either way. Example: ends_at 20000 ms with a 15000 ms timeout leaves elapsed at
  // 15000 ms.
  bool wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) override {
    auto it = processes.find(pid);
    if (it == processes.end() || it->second.ends_at <= elapsed_) return false;
    waited = timeout;
    elapsed_ += std::min(timeout, it->second.ends_at - elapsed_);
    return true;
  }
  // Counts every call, failing ones too, and lists only processes live at the current elapsed
  // time.
  Result<std::vector<ProcessEntry>> snapshot() override {
    ++snapshots;
    if (snapshot_fails) return error("no table");
    std::vector<ProcessEntry> live;
    for (const auto& [pid, process] : processes) {
      if (process.ends_at > elapsed_) live.push_back(process.entry);
    }
    return live;
  }

  // Replaces any process already held under the same pid.
  void add(std::uint32_t pid, std::uint32_t parent, std::vector<std::string> names,
           std::chrono::milliseconds ends_at) {
    processes[pid] = {{pid, parent, std::move(names)}, ends_at};
  }
  std::chrono::milliseconds elapsed() const { return elapsed_; }

  std::map<std::uint32_t, Process> processes;
  std::vector<std::chrono::milliseconds> sleeps;
  // Set only by a wait on a live process; empty when the wait was skipped.
  std::optional<std::chrono::milliseconds> waited;
  int snapshots = 0;
  bool snapshot_fails = false;

 private:
  // Starts far from the clock's epoch; the tests look only at elapsed time.
  Clock::time_point start_ = Clock::time_point() + 1000h;
  std::chrono::milliseconds elapsed_{0};
};

constexpr std::uint32_t kOld = 4242;

// Every test waits on the same old pid with the real helper name list.
void wait(FakeHost& host) { hand_off_wait(host, kOld, kBrowserHelperNames); }

TEST(HandOffWait, WaitsForTheOldProcessThenChecksItsChildrenOnce) {
  FakeHost host;
  host.add(kOld, 1, {"wisplet"}, 3000ms);
  wait(host);
  // The full 15000 ms is asked for, but the wait returns at 3000 ms when the process ends; one
  // snapshot finds no helper, so nothing is slept.
  EXPECT_EQ(host.waited, 15000ms);
  EXPECT_EQ(host.elapsed(), 3000ms);
  EXPECT_EQ(host.snapshots, 1);
  EXPECT_TRUE(host.sleeps.empty());
}

TEST(HandOffWait, PollsEvery200msWhileAHelperChildLives) {
  FakeHost host;
  host.add(kOld, 1, {"wisplet"}, 1000ms);
  // The first name alone would not match, so only the second marks this child as a helper.
  host.add(500, kOld, {"WebKitWebProces", "WebKitWebProcess"}, 1900ms);
  wait(host);
  // Checks at 1000, 1200, … 1800 find the child; the one at 2000 does not.
  EXPECT_EQ(host.sleeps, std::vector<std::chrono::milliseconds>(5, 200ms));
  EXPECT_EQ(host.elapsed(), 2000ms);
}

TEST(HandOffWait, OldProcessAlreadyGoneSkipsTheWaitButStillPollsToTheDeadline) {
  FakeHost host;
  host.add(501, kOld, {"webkitnetworkprocess"}, 60000ms);
  wait(host);
  EXPECT_FALSE(host.waited.has_value());
  EXPECT_EQ(host.elapsed(), 15000ms);
  // From 0 ms every snapshot finds the long-lived child, so 75 sleeps of 200 ms fill the 15000 ms
  // deadline.
  EXPECT_EQ(host.sleeps.size(), 75u);
}

TEST(HandOffWait, OldProcessTakingTheWholeWaitLeavesNoTimeForASnapshot) {
  FakeHost host;
  host.add(kOld, 1, {"wisplet"}, 20000ms);
  host.add(501, kOld, {"WebKitWebProcess"}, 60000ms);
  wait(host);
  // The wait consumes the whole deadline, so the table is never read although a helper child
  // lives.
  EXPECT_EQ(host.elapsed(), 15000ms);
  EXPECT_EQ(host.snapshots, 0);
}

TEST(HandOffWait, DeadlineBoundsBothStagesTogether) {
  FakeHost host;
  host.add(kOld, 1, {"wisplet"}, 14900ms);
  host.add(501, kOld, {"WebKitWebProcess"}, 60000ms);
  wait(host);
  // 14900 ms waiting, then one poll that finds the child and sleeps past the deadline.
  EXPECT_EQ(host.sleeps.size(), 1u);
  // The last sleep is not shortened to the deadline, so elapsed overruns it by 100 ms.
  EXPECT_EQ(host.elapsed(), 15100ms);
}

TEST(HandOffWait, UnreadableProcessTableEndsTheHandOffAtOnce) {
  FakeHost host;
  host.snapshot_fails = true;
  host.add(501, kOld, {"WebKitWebProcess"}, 60000ms);
  // A failed snapshot ends the hand-off without sleeping, even with a helper child present.
  wait(host);
  EXPECT_EQ(host.snapshots, 1);
  EXPECT_EQ(host.elapsed(), 0ms);
}

struct ChildCase {
  const char* name;
  std::vector<ProcessEntry> processes;
  bool delays;
};

// Lets gtest show a case by its name in failure output.
void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }

class HelperChildTest : public testing::TestWithParam<ChildCase> {};

TEST_P(HelperChildTest, OnlyDirectChildrenWithAHelperNameCount) {
  EXPECT_EQ(has_helper_child(GetParam().processes, kOld, kBrowserHelperNames), GetParam().delays);
}

// Matching is exact on a whole name and folds ASCII case only. One of a process's names is enough,
// and only direct children of kOld count.
const ChildCase kChildCases[] = {
    {"exact_web_process", {{9, kOld, {"WebKitWebProcess"}}}, true},
    {"exact_network_process", {{9, kOld, {"WebKitNetworkProcess"}}}, true},
    {"mixed_case", {{9, kOld, {"wEBkITwEBpROCESS"}}}, true},
    {"name_found_among_several", {{9, kOld, {"WebKitWebProces", "WebKitWebProcess"}}}, true},
    {"suffixed_name", {{9, kOld, {"WebKitWebProcess2"}}}, false},
    {"short_name_only", {{9, kOld, {"WebKitWebProces"}}}, false},
    {"other_program", {{9, kOld, {"bash"}}}, false},
    {"child_of_another_process", {{9, 77, {"WebKitWebProcess"}}}, false},
    {"grandchild", {{9, kOld, {"helper"}}, {10, 9, {"WebKitWebProcess"}}}, false},
    {"non_ascii_case_is_not_folded", {{9, kOld, {"WebKitWebProceß"}}}, false},
    {"no_processes", {}, false},
};

// Each instantiated test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, HelperChildTest, testing::ValuesIn(kChildCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A /proc-like tree on disk, to check how entries are read from it.
class ProcTableTest : public testing::Test {
 protected:
  // A directory per pid and test name, emptied first so nothing left under that name leaks into
  // the test.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("wisplet-proc-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes stat always; exe becomes a symlink and cmdline a file only when given, so tests can
  // leave either out.
  void process(std::uint32_t pid, const std::string& stat, const std::string& exe = "",
               const std::string& cmdline = "") {
    auto dir = root_ / std::to_string(pid);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "stat") << stat;
    if (!exe.empty()) std::filesystem::create_symlink(exe, dir / "exe");
    if (!cmdline.empty()) std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
  }

  std::filesystem::path root_;
};

TEST_F(ProcTableTest, ReadsParentAndEveryName) {
  // The explicit length keeps cmdline's NUL separators. Names are read as the stat name first,
  // then the basenames of the exe target and argv[0].
  process(9, "9 (WebKitWebProces) S 4242 9 9 0 -1", "/usr/lib/webkit2gtk-4.1/WebKitWebProcess",
          std::string("/usr/lib/webkit2gtk-4.1/WebKitWebProcess\0" "7\0", 44));
  // The stat name runs to the last closing parenthesis, so the parent after it is still read as 1.
  process(10, "10 (odd) (name) R 1 10 10", "", std::string("bash\0-c\0", 8));
  std::filesystem::create_directories(root_ / "self");  // not a process number
  auto table = read_process_table(root_.string());
  ASSERT_TRUE(table.ok());
  ASSERT_EQ(table->size(), 2u);
  std::map<std::uint32_t, ProcessEntry> by_pid;
  for (auto& entry : *table) by_pid[entry.pid] = entry;
  EXPECT_EQ(by_pid[9].parent_pid, kOld);
  EXPECT_EQ(by_pid[9].names,
            (std::vector<std::string>{"WebKitWebProces", "WebKitWebProcess", "WebKitWebProcess"}));
  EXPECT_EQ(by_pid[10].parent_pid, 1u);
  EXPECT_EQ(by_pid[10].names, (std::vector<std::string>{"odd) (name", "bash"}));
  EXPECT_TRUE(has_helper_child(*table, kOld, kBrowserHelperNames));
}

TEST_F(ProcTableTest, DeletedExecutableStillCountsByName) {
  process(9, "9 (x) S 4242", "/usr/lib/WebKitNetworkProcess (deleted)");
  auto entry = read_process_entry(root_.string(), 9);
  ASSERT_TRUE(entry.ok());
  // The " (deleted)" suffix on the exe link is dropped before the basename is taken.
  EXPECT_EQ(entry->names.back(), "WebKitNetworkProcess");
}

TEST_F(ProcTableTest, MissingDirectoryIsAnError) {
  EXPECT_FALSE(read_process_table((root_ / "absent").string()).ok());
}

TEST(LinuxHandOffHost, RefusesIdsThatAreNotOneProcess) {
  LinuxHandOffHost host;
  // 0 would name this process group and 4294967295 (-1) every process.
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.wait_for_exit(0, 15000ms));
  EXPECT_FALSE(host.wait_for_exit(4294967295u, 15000ms));
  // Both refusals return within a second, far short of the 15 s timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(LinuxHandOffHost, ReturnsWhenTheProcessEnds) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only sleeps 100 ms and leaves with _exit, skipping atexit handlers and stdio buffers
  // copied from the test.
  if (child == 0) {
    ::usleep(100 * 1000);
    ::_exit(0);
  }
  LinuxHandOffHost host;
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(host.wait_for_exit(static_cast<std::uint32_t>(child), 10000ms));
  // The wait returns soon after the child ends, well before its 10 s timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  ::waitpid(child, nullptr, 0);
  // Reaped: there is nothing left to open.
  EXPECT_FALSE(host.wait_for_exit(static_cast<std::uint32_t>(child), 10000ms));
}

TEST(LinuxHandOffHost, SeesItsOwnProcessInTheTable) {
  LinuxHandOffHost host;
  auto table = host.snapshot();
  ASSERT_TRUE(table.ok());
  auto self = static_cast<std::uint32_t>(::getpid());
  bool found = false;
  // The live table must list this process with the parent the system reports for it.
  for (const auto& entry : *table) found = found || (entry.pid == self && entry.parent_pid == static_cast<std::uint32_t>(::getppid()));
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace wisplet::sys
