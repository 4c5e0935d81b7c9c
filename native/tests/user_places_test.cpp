// Places that must be this user's alone: the single-instance socket's directory (never one another
// user could have made first), the socket and its peer, and the one-writer lock of the data
// directory. The tests run as root, so "another user" is a directory or socket chowned away.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "sys/user_places.h"

namespace wisplet::sys {
namespace {

namespace fs = std::filesystem;

// The uid given to directories and sockets chowned away, and the uid the peer-test child drops to;
// it must differ from the test's own uid for the refusals to mean anything.
constexpr uid_t kOtherUser = 65534;  // nobody

class UserPlacesTest : public ::testing::Test {
 protected:
  // Each test gets a scratch directory named by pid and test name; removing it first keeps
  // leftovers from an earlier run from deciding a case.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisplet-places-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // chmod after creating sets the exact mode whatever the umask, so 01777 or 0750 really come out
  // as asked; chown runs only for another owner, which needs root.
  fs::path make_dir(const std::string& name, mode_t mode, uid_t owner = ::getuid()) {
    fs::path path = dir_ / name;
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    if (owner != ::getuid()) EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    return path;
  }
  fs::path dir_;
};

// Only the existing, self-owned 0700 directory is taken; every other case falls back. The test
// never makes dir_/cache, so the lstat afterwards shows instance_socket_path created the fallback,
// with mode exactly 0700.
TEST_F(UserPlacesTest, ARuntimeDirectoryIsUsedOnlyWhenItIsThisUsersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path fallback = dir_ / "cache" / "app-instance";
  struct Case {
    const char* what;
    std::optional<fs::path> runtime;
    bool uses_runtime;
  };
  // The directories are made while the vector is built, before any call; "missing" is never made.
  const std::vector<Case> cases = {
      {"private", make_dir("run-private", 0700), true},
      {"unset", std::nullopt, false},
      {"empty", fs::path(), false},
      {"shared like /tmp", make_dir("run-shared", 01777), false},
      {"group-readable", make_dir("run-group", 0750), false},
      {"another user's", make_dir("run-other", 0700, kOtherUser), false},
      {"missing", dir_ / "run-missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = instance_socket_path(c.runtime, fallback, "app.wisplet.desktop");
    ASSERT_TRUE(path.ok()) << path.error();
    // The socket is the app id plus ".instance" in the chosen directory, e.g.
    // run-private/app.wisplet.desktop.instance.
    EXPECT_EQ(*path, (c.uses_runtime ? *c.runtime : fallback) / "app.wisplet.desktop.instance");
  }
  struct stat made {};
  ASSERT_EQ(::lstat(fallback.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0700u);
}

TEST_F(UserPlacesTest, AFallbackDirectoryThatIsNotPrivateIsRefusedNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Made first by someone else, or widened: the launch refuses it rather than listen there.
  for (auto [name, mode, owner] : {std::tuple{"taken", mode_t{0700}, kOtherUser},
                                   std::tuple{"wide", mode_t{0777}, ::getuid()}}) {
    // Unlike a bad runtime directory, a bad fallback is an error naming the path, with no other
    // place tried.
    const fs::path fallback = make_dir(name, mode, owner);
    auto path = instance_socket_path(std::nullopt, fallback, "app.wisplet.desktop");
    ASSERT_FALSE(path.ok()) << name;
    EXPECT_EQ(path.error(), fallback.string() +
                                " is not a directory of this user's alone (owner and mode 0700 checked)");
  }
  // A link to a private directory is not the directory.
  fs::create_directory_symlink(make_dir("real", 0700), dir_ / "link");
  // The link itself is checked, so a symlink to a 0700 directory of this user fails though its
  // target would pass.
  EXPECT_FALSE(is_private_directory(dir_ / "link"));
  EXPECT_FALSE(instance_socket_path(std::nullopt, dir_ / "link", "x").ok());
}

// The path is cut to leave room for the terminating zero; bind and listen failures are only
// recorded, so the fd is returned either way.
int listen_at(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

// Own means the path itself is a socket owned by this user: a socket chowned away, a symlink to an
// own socket and a regular file all fail.
TEST_F(UserPlacesTest, OnlyASocketOfThisUserIsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path own = dir_ / "own.sock";
  int fd = listen_at(own);
  EXPECT_TRUE(is_own_socket(own));
  const fs::path theirs = dir_ / "theirs.sock";
  int other = listen_at(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_FALSE(is_own_socket(theirs));
  fs::create_symlink(own, dir_ / "link.sock");
  EXPECT_FALSE(is_own_socket(dir_ / "link.sock"));
  { std::ofstream(dir_ / "file") << "x"; }
  EXPECT_FALSE(is_own_socket(dir_ / "file"));
  ::close(fd);
  ::close(other);
}

// Both ends of a socketpair are this process, so the peer is the same user.
TEST_F(UserPlacesTest, ThePeerOnASocketIsCheckedForItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(peer_is_same_user(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);

  // The peer runs as another user.
  const fs::path path = dir_ / "peer.sock";
  int server = listen_at(path);
  ::chmod(path.c_str(), 0777);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Group before user, since once setuid leaves root setgid is refused; exit codes 2 and 3 show
    // in the status which step failed.
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    char byte;
    (void)::read(fd, &byte, 1);  // until the test has looked
    ::_exit(0);
  }
  // Closing the accepted end ends the child's read, letting it exit 0.
  int accepted = ::accept(server, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  EXPECT_FALSE(peer_is_same_user(accepted));
  ::close(accepted);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(server);
}

// The lock belongs to the process: another process cannot take it while the holder lives, and can
// once the holder has ended, however it ended.
TEST_F(UserPlacesTest, OneProcessHoldsTheDataDirectoryLockAtATime) {
  // The child reports through the pipe: 'e' for an error, 't' for taken, 'h' for ok with no lock,
  // meaning held elsewhere. Waiting for that byte orders the child's attempt before the parent's
  // next step; with hold_and_wait the child keeps the lock in pause until killed.
  auto taken_in_child = [&](bool hold_and_wait) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
      auto lock = DataDirLock::try_take(dir_);
      char answer = !lock.ok() ? 'e' : *lock ? 't' : 'h';
      (void)!::write(ready[1], &answer, 1);
      if (hold_and_wait) ::pause();  // holds it until killed
      ::_exit(0);
    }
    char answer = 0;
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return std::pair{child, answer};
  };

  auto [holder, first] = taken_in_child(true);
  EXPECT_EQ(first, 't');
  auto mine = DataDirLock::try_take(dir_);
  ASSERT_TRUE(mine.ok()) << mine.error();
  // Ok without a value is "held by another process", not an error.
  EXPECT_FALSE(mine->has_value()) << "taken while another process holds it";
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  // SIGKILL gives the holder no chance to clean up, yet the lock is free again.
  mine = DataDirLock::try_take(dir_);
  ASSERT_TRUE(mine.ok() && mine->has_value()) << "free once the holder was killed";
  // The parent now holds it in mine, so this child must answer 'h'.
  auto [other, second] = taken_in_child(false);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(second, 'h');
  // The lock is the file "lock" inside the data directory, readable and writable by the owner
  // only.
  struct stat lock_file {};
  ASSERT_EQ(::stat((dir_ / "lock").c_str(), &lock_file), 0);
  EXPECT_EQ(lock_file.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace wisplet::sys
