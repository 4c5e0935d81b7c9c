#include "store/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

Result<void> write_durably(const std::filesystem::path& temporary, std::string_view bytes) {
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return system_error("cannot create", temporary, errno);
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

}  // namespace

bool file_exists(const std::filesystem::path& path) {
  struct stat attributes;
  return ::stat(path.c_str(), &attributes) == 0;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return system_error("cannot open", path, errno);
  struct stat attributes;
  if (::fstat(file.get(), &attributes) != 0) return system_error("cannot read", path, errno);
  if (S_ISDIR(attributes.st_mode)) return system_error("cannot read", path, EISDIR);
  std::string bytes;
  // One byte more than the size, so that the read that sees the end needs no growth.
  bytes.resize(static_cast<std::size_t>(attributes.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);  // the file has grown
    ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot read", path, errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Result<void> replace_file_atomic(const std::filesystem::path& path,
                                 const std::filesystem::path& temporary, std::string_view bytes) {
  WISPLET_TRY(write_durably(temporary, bytes));
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return system_error("cannot replace", path, errno);
  flush_directory(path);
  return {};
}

}  // namespace wisplet::store
