#pragma once
// The title of a note as the shell's title order sees it.

#include <string>

#include <nlohmann/json.hpp>

namespace wisplet::store {

// The first line of `body` (split at line feeds, a carriage return before a line feed dropped)
// that is not empty once Unicode White_Space is trimmed from both ends, so trimmed; "" when there
// is none. A missing or non-string body counts as empty. No length limit.
std::string note_title(const nlohmann::json& note);

}  // namespace wisplet::store
