#pragma once
// Whole-file reads and crash-safe whole-file replacement. Error texts name the file and give the
// system's reason.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wisplet::store {

// Far above any real notes or settings file; what is larger is not one of ours (or a device that
// never ends), and reading it would only exhaust memory.
inline constexpr std::uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

enum class FileLookup { Missing, Present };

// Missing only when nothing at all has this name. Anything else that keeps the file from being
// looked at (a link whose target is not there yet, a refused permission, an I/O error) is an
// error, so callers never take an unreachable file for no file and write over it.
Result<FileLookup> look_up_file(const std::filesystem::path& path);

// The whole file as bytes. Only a regular file of at most kMaxFileBytes is read; a device, a FIFO
// or a directory is refused without ever blocking on it.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces `path` by `bytes`: writes a temporary file of its own beside the file (a fresh name,
// created exclusively, so no two writers ever share one), flushes it to the disk, renames it over
// the file and flushes the directory, so that neither a reader nor a power cut ever sees an empty
// or partial file. When `path` is a symbolic link its target is replaced and the link stays. The
// replacement keeps the old file's mode; a new file is private to the user (0600). On failure
// `path` is unchanged and the temporary file is removed.
Result<void> replace_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The temporary files that replace_file_atomic leaves when the process is killed mid-write: every
// name in the directory that begins with `file_name` + ".tmp.". Only the directory's one writer
// may remove them (see data_dir_lock.h).
void remove_stale_temporaries(const std::filesystem::path& directory, std::string_view file_name);

// The prefix of those temporary names.
std::string temporary_prefix(std::string_view file_name);

}  // namespace wisplet::store
