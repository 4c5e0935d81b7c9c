/*
 * Turns the JSON `moves` argument into NoteMove values and words each failure in the JSON reader's
 * style. decode_note_moves walks the array and hands each element to decode_note_move, which picks
 * decode_object or decode_array. Both use decode_id and decode_i32. Every error is built from
 * describe_unexpected, invalid_type or invalid_length, and the first one aborts the whole list.
 */
#include "notes/note_geometry_records.h"

#include <limits>

namespace wisplet::notes {

// Names a value by its JSON type. Examples: true gives "boolean `true`", 7 gives "integer `7`",
// 1.5 gives "floating point `1.5`".
std::string describe_unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "unit value";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_integer:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: {
      std::string text = value.dump();
      // The reader always shows a float with a decimal point ("1.0", not "1").
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case nlohmann::json::value_t::string:
      // Strings are shown as a JSON literal, with invalid UTF-8 replaced so that dump does not
      // throw.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    // Any other stored type, such as binary or discarded, gets the generic word.
    default:
      return "value";
  }
}

namespace {

Error invalid_type(const nlohmann::json& value, const std::string& expected) {
  return error("invalid type: " + describe_unexpected(value) + ", expected " + expected);
}

Error invalid_length(std::size_t length, const std::string& expected) {
  return error("invalid length " + std::to_string(length) + ", expected " + expected);
}

Result<std::string> decode_id(const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

struct Partial {
  std::optional<std::string> id;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
};

// Keys other than id, x and y are ignored; the first bad field fails the element.
Result<NoteMove> decode_object(const nlohmann::json& object) {
  Partial found;
  // Keys are visited in the object's (sorted) order, so "id" is checked before "x" and "y".
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == "id") {
      auto id = decode_id(it.value());
      if (!id) return error(id.error());
      found.id = std::move(*id);
    } else if (it.key() == "x" || it.key() == "y") {
      auto coordinate = decode_i32(it.value());
      if (!coordinate) return error(coordinate.error());
      (it.key() == "x" ? found.x : found.y) = *coordinate;
    }
  }
  // Missing fields are reported in the order id, x, y: {"x":1} gives "missing field `id`".
  if (!found.id) return error("missing field `id`");
  if (!found.x) return error("missing field `x`");
  if (!found.y) return error("missing field `y`");
  return NoteMove{std::move(*found.id), *found.x, *found.y};
}

// Length is checked element by element, so a bad element fails before a short length does.
// Example: ["a", 5] passes id and x, then gives "invalid length 2, expected struct NoteMove with 3
// elements", while ["a", "b"] fails on x as a string.
Result<NoteMove> decode_array(const nlohmann::json& array) {
  const std::string short_array = "struct NoteMove with 3 elements";
  if (array.empty()) return invalid_length(0, short_array);
  auto id = decode_id(array[0]);
  if (!id) return error(id.error());
  if (array.size() < 2) return invalid_length(1, short_array);
  auto x = decode_i32(array[1]);
  if (!x) return error(x.error());
  if (array.size() < 3) return invalid_length(2, short_array);
  auto y = decode_i32(array[2]);
  if (!y) return error(y.error());
  // Extra elements are reported with the real size: four elements give "invalid length 4, expected
  // fewer elements in array".
  if (array.size() > 3) return invalid_length(array.size(), "fewer elements in array");
  return NoteMove{std::move(*id), *x, *y};
}

Result<NoteMove> decode_note_move(const nlohmann::json& element) {
  if (element.is_object()) return decode_object(element);
  if (element.is_array()) return decode_array(element);
  return invalid_type(element, "struct NoteMove");
}

}  // namespace

// Non-negative parsed integers are stored unsigned and take the first branch: 2147483648 fails as
// "invalid value: integer `2147483648`, expected i32". Negatives take the second. Any float, even
// 3.0, is an invalid type.
Result<std::int32_t> decode_i32(const nlohmann::json& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kMax))
      return error("invalid value: integer `" + value.dump() + "`, expected i32");
    return static_cast<std::int32_t>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number < kMin || number > kMax)
      return error("invalid value: integer `" + value.dump() + "`, expected i32");
    return static_cast<std::int32_t>(number);
  }
  return invalid_type(value, "i32");
}

// A non-array fails whole; an object gives "invalid type: map, expected a sequence".
Result<std::vector<NoteMove>> decode_note_moves(const nlohmann::json& moves) {
  if (!moves.is_array()) return invalid_type(moves, "a sequence");
  std::vector<NoteMove> decoded;
  decoded.reserve(moves.size());
  for (const auto& element : moves) {
    auto move = decode_note_move(element);
    if (!move) return error(move.error());
    decoded.push_back(std::move(*move));
  }
  return decoded;
}

}  // namespace wisplet::notes
