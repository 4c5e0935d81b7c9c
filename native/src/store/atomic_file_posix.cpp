#include "store/atomic_file.h"

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisplet::store {

namespace {

Error system_error(std::string_view what, const std::filesystem::path& path, int code) {
  return error(std::string(what) + " " + path.string() + ": " + std::strerror(code));
}

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and answers errno of a failed close (0 on success): a write error may only show
  // up here on some file systems.
  int close_now() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A fresh name beside `target`, created exclusively: a name another writer (or a killed earlier
// write) already holds is never opened again.
Result<std::pair<std::filesystem::path, int>> create_temporary(const std::filesystem::path& target,
                                                               mode_t mode) {
  static std::atomic<std::uint64_t> counter{0};
  const std::string prefix = temporary_prefix(target.filename().string());
  for (int attempt = 0;; ++attempt) {
    std::uint64_t salt = 0;
    if (::getrandom(&salt, sizeof salt, GRND_NONBLOCK) != sizeof salt) salt = 0;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%d-%llu-%08llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>(salt & 0xffffffffull));
    std::filesystem::path temporary = target.parent_path() / (prefix + suffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The umask may have narrowed the mode; the replacement must keep the old file's mode.
      if (::fchmod(fd, mode) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error("cannot create", temporary, code);
      }
      return std::pair{std::move(temporary), fd};
    }
    if (errno != EEXIST || attempt >= 8) return system_error("cannot create", temporary, errno);
  }
}

Result<void> write_durably(int fd, const std::filesystem::path& temporary, std::string_view bytes) {
  FileDescriptor file(fd);
  WISPLET_TRY(write_all(file.get(), bytes, temporary));
  // Without this the rename can reach the disk before the data, and a power cut leaves an empty
  // "notes.json" behind.
  if (::fsync(file.get()) != 0) return system_error("cannot flush", temporary, errno);
  if (int code = file.close_now(); code != 0) return system_error("cannot close", temporary, code);
  return {};
}

// Makes the rename itself durable. By now the new file has replaced the old one, so a failure
// here is not reported: answering an error would tell the caller nothing was stored.
void flush_directory(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// The file a write of `path` replaces: `path` itself, or the file a symbolic link there leads
// to, so the link stays a link and its target keeps receiving the saves.
Result<std::filesystem::path> write_target(const std::filesystem::path& path) {
  struct stat attributes;
  if (::lstat(path.c_str(), &attributes) != 0) {
    if (errno == ENOENT) return path;
    return system_error("cannot look up", path, errno);
  }
  if (!S_ISLNK(attributes.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr)
    return error("cannot replace " + path.string() + ": it is a link whose target cannot be looked up: " +
                 std::strerror(errno));
  return std::filesystem::path(resolved);
}

// The mode the replacement gets: the old file's, or private to the user for a new file.
Result<mode_t> replacement_mode(const std::filesystem::path& target) {
  struct stat attributes;
  if (::stat(target.c_str(), &attributes) != 0) {
    if (errno == ENOENT) return mode_t{0600};
    return system_error("cannot look up", target, errno);
  }
  return static_cast<mode_t>(attributes.st_mode & 07777);
}

}  // namespace

std::string temporary_prefix(std::string_view file_name) {
  return std::string(file_name) + ".tmp.";
}

Result<FileLookup> look_up_file(const std::filesystem::path& path) {
  struct stat attributes;
  if (::lstat(path.c_str(), &attributes) != 0) {
    if (errno == ENOENT) return FileLookup::Missing;
    return system_error("cannot look up", path, errno);
  }
  if (!S_ISLNK(attributes.st_mode)) return FileLookup::Present;
  if (::stat(path.c_str(), &attributes) == 0) return FileLookup::Present;
  int code = errno;
  std::error_code ignored;
  std::filesystem::path target = std::filesystem::read_symlink(path, ignored);
  return error("cannot look up " + path.string() + ": it is a link to " + target.string() +
               ", which gives: " + std::strerror(code));
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the caller forever; for a
  // regular file the flag changes nothing.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return system_error("cannot open", path, errno);
  struct stat attributes;
  if (::fstat(file.get(), &attributes) != 0) return system_error("cannot read", path, errno);
  if (!S_ISREG(attributes.st_mode))
    return error("cannot read " + path.string() + ": not a regular file");
  auto too_large = [&] {
    return error("cannot read " + path.string() + ": larger than " +
                 std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB");
  };
  if (static_cast<std::uint64_t>(attributes.st_size) > kMaxFileBytes) return too_large();
  std::string bytes;
  // One byte more than the size, so that the read that sees the end needs no growth.
  bytes.resize(static_cast<std::size_t>(attributes.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      // The file has grown since it was looked at.
      if (filled > kMaxFileBytes) return too_large();
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxFileBytes + 1));
    }
    ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot read", path, errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxFileBytes) return too_large();
  bytes.resize(filled);
  return bytes;
}

Result<void> replace_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  Result<std::filesystem::path> target = write_target(path);
  if (!target) return error(target.error());
  Result<mode_t> mode = replacement_mode(*target);
  if (!mode) return error(mode.error());
  auto created = create_temporary(*target, *mode);
  if (!created) return error(created.error());
  auto [temporary, fd] = std::move(*created);
  Result<void> written = write_durably(fd, temporary, bytes);
  if (written && ::rename(temporary.c_str(), target->c_str()) != 0)
    written = system_error("cannot replace", *target, errno);
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  flush_directory(*target);
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& directory, std::string_view file_name) {
  const std::string prefix = temporary_prefix(file_name);
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace wisplet::store
