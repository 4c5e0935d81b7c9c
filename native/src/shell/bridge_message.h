#pragma once
// Reads one call that a page posted on its bridge: the JSON text {"cmd": string, "args": value}.
// The text comes from page script, so it is read defensively: nesting is bounded before anything
// is parsed, and a lone UTF-16 surrogate (which JSON.stringify writes as a bare \uD8xx escape and a
// strict reader refuses) is read as U+FFFD, so one odd character does not fail a whole batch.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::shell {

// The same bound as the notes file reader: deeper calls cannot be stored anyway, and every
// recursive walk of a value stays well inside a thread's stack.
inline constexpr std::size_t kMaxBridgeDepth = 512;

struct BridgeCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // absent or null: an empty object
};

Result<BridgeCall> read_bridge_message(std::string_view text);

// `text` with every \u escape of a lone surrogate, inside JSON strings, replaced by \uFFFD. Pairs
// and all other text are kept byte for byte.
std::string replace_lone_surrogate_escapes(std::string_view text);

// Whether brackets outside strings nest deeper than `limit`.
bool nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace wisplet::shell
