#pragma once
// The two records that carry bar geometry between the pages and the shell, in physical pixels:
// NoteRect (what `note_rects` reports) and NoteMove (what `move_notes` asks for).

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::notes {

struct NoteRect {
  std::string id;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  friend bool operator==(const NoteRect&, const NoteRect&) = default;
};

struct NoteMove {
  std::string id;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const NoteMove&, const NoteMove&) = default;
};

// Decodes the `moves` argument: an array whose elements are objects {id, x, y} (other keys
// ignored) or arrays [id, x, y]. x and y must be integers in the signed 32-bit range. All or
// nothing: the first fault fails the whole list with a message in the JSON reader's words, e.g.
// "invalid length 2, expected struct NoteMove with 3 elements".
Result<std::vector<NoteMove>> decode_note_moves(const nlohmann::json& moves);

// The reader's words for a value of the wrong kind: "string \"a\"", "floating point `1.5`", "map"…
std::string describe_unexpected(const nlohmann::json& value);

// Reads an integer in the signed 32-bit range, with the reader's error otherwise.
Result<std::int32_t> decode_i32(const nlohmann::json& value);

}  // namespace wisplet::notes
