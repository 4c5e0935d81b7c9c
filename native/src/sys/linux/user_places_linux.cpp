/*
 * Implements on Linux the ownership checks for the instance socket, its directory and the data
 * directory's writer lock. The directory and socket checks use lstat, so a symbolic link never
 * passes, and they compare the owner with getuid. instance_socket_path uses the runtime directory
 * only when it is private; otherwise it makes and checks the fallback through
 * ensure_private_directory. DataDirLock owns one descriptor of the lock file; a move hands it over
 * and leaves -1 behind, which the destructor and move assignment skip when closing.
 */
#include "sys/user_places.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace wisplet::sys {

bool is_private_directory(const std::filesystem::path& path) {
  struct stat attributes {};
  if (::lstat(path.c_str(), &attributes) != 0) return false;
  // The mask 077 covers every group and other bit, so mode 0700 passes and 0750 or 0711 fails. A
  // directory of another user fails even with mode 0700.
  return S_ISDIR(attributes.st_mode) && attributes.st_uid == ::getuid() &&
         (attributes.st_mode & 077) == 0;
}

Result<void> ensure_private_directory(const std::filesystem::path& path) {
  std::error_code failure;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), failure);
  // The parents get the default mode, and only the last directory is made with 0700. EEXIST is
  // ignored because a path that already exists is judged by the privacy check below.
  if (!failure && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    failure = std::error_code(errno, std::generic_category());
  if (failure) return error("cannot create " + path.string() + ": " + failure.message());
  // This check also runs when the directory already existed, so a pre-made directory with wider
  // bits or another owner is reported, not repaired.
  if (!is_private_directory(path))
    return error(path.string() + " is not a directory of this user's alone (owner and mode 0700 checked)");
  return {};
}

Result<std::filesystem::path> instance_socket_path(const std::optional<std::filesystem::path>& runtime_dir,
                                                   const std::filesystem::path& fallback_dir,
                                                   const std::string& identifier) {
  const std::string name = identifier + ".instance";
  // An empty or non-private runtime directory leads to the fallback, not to an error; identifier
  // "x" gives "x.instance" in whichever directory is chosen.
  if (runtime_dir && !runtime_dir->empty() && is_private_directory(*runtime_dir)) return *runtime_dir / name;
  WISPLET_TRY(ensure_private_directory(fallback_dir));
  return fallback_dir / name;
}

bool is_own_socket(const std::filesystem::path& path) {
  struct stat attributes {};
  return ::lstat(path.c_str(), &attributes) == 0 && S_ISSOCK(attributes.st_mode) &&
         attributes.st_uid == ::getuid();
}

bool peer_is_same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

Result<std::optional<DataDirLock>> DataDirLock::try_take(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / "lock";
  // With O_NOFOLLOW, open fails when "lock" is a symbolic link, which takes the error path below.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return error("cannot open " + path.string() + ": " + std::strerror(errno));
  // LOCK_NB makes flock return at once. EINTR retries, EWOULDBLOCK (another holder) yields an
  // empty optional, and any other error is reported; the descriptor is closed in both failing
  // cases.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return std::optional<DataDirLock>{};
    return error("cannot lock " + path.string() + ": " + std::strerror(code));
  }
  return std::optional<DataDirLock>(DataDirLock(fd));
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace wisplet::sys
