/*
 * Reads a page's bridge call in three passes: a bracket count that refuses deep nesting, a rewrite
 * that turns lone surrogate escapes into U+FFFD, and a non-throwing JSON parse whose result must
 * be an object with a string cmd. Both pre-passes scan the raw text and track whether they are
 * inside a string.
 */
#include "shell/bridge_message.h"

#include <optional>
#include <utility>

namespace wisplet::shell {
namespace {

constexpr std::string_view kShapeError = "the bridge takes {cmd, args}";

// The code unit of a "\uXXXX" escape starting at `at` (the backslash), if that is what is there.
std::optional<unsigned> escape_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this offset is in `out` already
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    auto unit = escape_unit(text, i);
    if (!unit) {
      ++i;  // a two-character escape; its second character cannot end the string
      continue;
    }
    // A high unit followed directly by a low escape is a valid pair, so all 12 characters are
    // skipped. A high unit alone, or a low unit alone, falls through to be replaced.
    if (is_high_surrogate(*unit)) {
      auto next = escape_unit(text, i + 6);
      if (next && is_low_surrogate(*next)) {
        i += 11;  // a whole pair
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      // An ordinary escape: skip its remaining five characters.
      i += 5;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append("\\uFFFD");
    copied = i + 6;
    i += 5;
  }
  // A replacement always sets copied to at least i+6, so copied == 0 means nothing was replaced
  // and the input comes back as is.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<BridgeCall> read_bridge_message(std::string_view text) {
  // Refused before parsing: a value this deep would overflow the stack of any recursive copy.
  if (nests_deeper_than(text, kMaxBridgeDepth))
    return error("the call is nested deeper than " + std::to_string(kMaxBridgeDepth) + " levels");
  nlohmann::json parsed =
      nlohmann::json::parse(replace_lone_surrogate_escapes(text), nullptr, false);
  // A discarded parse and a non-object value both get the same shape error.
  if (parsed.is_discarded() || !parsed.is_object()) return error(std::string(kShapeError));
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return error(std::string(kShapeError));
  BridgeCall call;
  call.command = std::move(cmd->get_ref<std::string&>());
  // A null args keeps the empty-object default.
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null())
    call.args = std::move(*args);
  return call;
}

}  // namespace wisplet::shell
