#pragma once
// The one textual form of the shell's JSON files, and a reader that refuses input nested too deeply
// to handle safely. The form: each array element and object member on its own line, two spaces of
// indent per level, `"key": value`, keys in byte order, an empty array or object as its two
// brackets, no final newline; strings escape only '"', '\' and control characters below U+0020
// (\b \f \n \r \t, the others \u00xx in lower case) and keep every other character as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::store {

// Deeper input is refused by the reader, and the writer refuses to write what the reader could
// not read back. Notes nest three levels; this leaves room for any sane settings value while
// keeping the recursive walks of a JSON value well inside a worker thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Appends the pretty form of `value`, its first line indented as for nesting level `depth`.
// Fails (leaving `out` partly appended) when the value nests deeper than kMaxJsonDepth.
Result<void> append_pretty_json(std::string& out, const nlohmann::json& value,
                                std::size_t depth = 0);

// Appends a float in the file's form: the shortest text that reads back as the same double,
// always with a fraction or an exponent.
void append_json_double(std::string& out, double value);

// The pretty form of `value`, or of a list written as a JSON array.
Result<std::string> pretty_json(const nlohmann::json& value);
Result<std::string> pretty_json_array(const std::vector<nlohmann::json>& elements);

// `json_text`, a valid JSON text, without the white space between its tokens: the same value in
// fewer bytes, for answers a page receives and parses (the written form's indent and line breaks
// are about a tenth of a large notes file).
std::string compact_json_text(std::string_view json_text);

// Parses one JSON value; white space around it is allowed, anything else is an error. The error is
// the reader's description (the caller adds which file it was). Text that nests deeper than
// kMaxJsonDepth is refused before it is parsed.
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace wisplet::store
