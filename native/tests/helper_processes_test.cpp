// The web engine's helpers are ended with the program: given a moment to end on their own, then
// terminated; other children are left alone. The helpers here are copies of sleep(1) under the
// helper's name, started as children of the test.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "sys/linux/previous_instance_linux.h"

extern char** environ;

namespace wisplet::sys {
namespace {

namespace fs = std::filesystem;

class HelperProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisplet-helpers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::copy_file("/bin/sleep", dir_ / "WebKitWebProcess", fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", dir_ / "other-child", fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  pid_t run(const std::string& name, const char* seconds) {
    const std::string program = (dir_ / name).string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(seconds), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    return pid;
  }
  // Whether `pid` has ended (and so became a zombie of this test, or was reaped).
  static bool ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  fs::path dir_;
  std::vector<pid_t> started_;
};

TEST_F(HelperProcessesTest, LingeringHelpersAreEndedAndOtherChildrenKept) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  pid_t lingering = run("WebKitWebProcess", "600");
  pid_t other = run("other-child", "600");
  // The helper shows under its name once it has executed.
  for (int i = 0; i < 1000 && helper_children(self).empty(); ++i) ::usleep(1000);
  EXPECT_EQ(helper_children(self), std::vector<std::uint32_t>{static_cast<std::uint32_t>(lingering)});

  EXPECT_EQ(end_helper_processes(self, std::chrono::milliseconds(100)), 1);
  EXPECT_TRUE(ended(lingering));
  EXPECT_FALSE(ended(other));
  EXPECT_TRUE(helper_children(self).empty());
}

TEST_F(HelperProcessesTest, AHelperThatEndsWithinTheGraceIsNotCountedAsLingering) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  pid_t quick = run("WebKitWebProcess", "0.2");
  for (int i = 0; i < 1000 && helper_children(self).empty(); ++i) ::usleep(1000);
  EXPECT_EQ(end_helper_processes(self, std::chrono::seconds(20)), 0);
  EXPECT_TRUE(ended(quick));
}

}  // namespace
}  // namespace wisplet::sys
