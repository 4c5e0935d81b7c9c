#pragma once
// Whole-file reads and crash-safe whole-file replacement. Error texts name the file and give the
// system's reason.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wisplet::store {

// Whether the file's attributes can be queried (it exists and can be looked at).
bool file_exists(const std::filesystem::path& path);

// The whole file as bytes.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces `path` by `bytes`: writes `temporary` (created or truncated), flushes it to the disk,
// renames it over `path` and flushes the directory, so that neither a reader nor a power cut ever
// sees an empty or partial file. On failure `path` is unchanged; `temporary` may stay behind.
Result<void> replace_file_atomic(const std::filesystem::path& path,
                                 const std::filesystem::path& temporary, std::string_view bytes);

}  // namespace wisplet::store
