#pragma once
// Places on disk that only this user may own: the directory of the single-instance socket, the
// socket itself and the peer on it, and the data directory's writer lock. Whatever another user
// could have made first (in a shared temporary or runtime directory) is never trusted.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace wisplet::sys {

// A directory (not a link) owned by this process's user that no one else may enter or change
// (no group or other permission bits).
bool is_private_directory(const std::filesystem::path& path);

// Creates `path` with mode 0700 when it is missing (its parents with the default mode), then
// checks that it is private as above; an error names the directory and why it is not.
Result<void> ensure_private_directory(const std::filesystem::path& path);

// Where the single-instance socket of `identifier` lives: in `runtime_dir` ($XDG_RUNTIME_DIR)
// when that is given and private to this user, otherwise in `fallback_dir` (a directory of the
// user's own, made private here).
Result<std::filesystem::path> instance_socket_path(const std::optional<std::filesystem::path>& runtime_dir,
                                                   const std::filesystem::path& fallback_dir,
                                                   const std::string& identifier);

// Whether `path` is a socket owned by this user (a link never is).
bool is_own_socket(const std::filesystem::path& path);

// Whether the process at the other end of the connected Unix socket `fd` runs as this user.
bool peer_is_same_user(int fd);

// One writer per data directory: an exclusive lock (flock) on the file "lock" in it, held while
// this object lives and released by the system when the process ends however it ends. The file
// descriptor is closed on exec, so neither a successor nor a helper process inherits the lock.
class DataDirLock {
 public:
  // Takes the lock without waiting. nullopt when another process holds it; an error when the
  // lock file cannot be opened.
  static Result<std::optional<DataDirLock>> try_take(const std::filesystem::path& directory);

  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();

  // Leaves the lock held until the process ends, whatever becomes of this object.
  void keep_until_exit() { fd_ = -1; }

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace wisplet::sys
