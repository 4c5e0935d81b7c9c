/*
 * Reads typed values from a command's JSON argument object and words every failure the same way.
 * Each required reader looks the key up through find, then checks the JSON type. The optional
 * readers turn a missing or null key into their default and otherwise defer to the required
 * reader, so their errors read the same. describe_unexpected names the offending value inside each
 * reason.
 */
#include "app/command_args.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace wisplet::app {
namespace {

using nlohmann::json;

// Precision 17 prints a double with enough digits to read back the same value.
std::string float_text(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  std::string text = out.str();
  // Whole floats keep a decimal point, so 1e3 reads as the float it was sent as.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string type_mismatch(const json& value, const char* expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + expected;
}

}  // namespace

// Strings are dumped, so quotes and escapes show: a sent "true" reads `string "true"`. Arrays and
// objects are named only by kind.
std::string describe_unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Arguments that are not an object have no keys, so every read of them reports the key as missing.
// The pointer refers into the caller's JSON, which args_ only references.
const json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

// Wrapped in invalid, so the full text is "invalid args `id` for command `x`: command x missing
// required key id".
Error CommandArgs::missing(std::string_view key) const {
  return invalid(key, "command " + std::string(command_) + " missing required key " +
                          std::string(key));
}

Error CommandArgs::invalid(std::string_view key, const std::string& reason) const {
  return error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
               "`: " + reason);
}

Result<std::string> CommandArgs::string(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
  return value->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return invalid(key, type_mismatch(*value, "a boolean"));
  return value->get<bool>();
}

Result<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const json* value = find(key);
  // A present, non-null value goes through boolean, so "yes" still fails as `string "yes"`,
  // expected a boolean.
  if (!value || value->is_null()) return false;
  return boolean(key);
}

Result<std::vector<std::string>> CommandArgs::strings(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_array()) return invalid(key, type_mismatch(*value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value->size());
  for (const json& item : *value) {
    // The first element that is not a string fails the whole read. The reason names that element,
    // but the error names the array's key.
    if (!item.is_string()) return invalid(key, type_mismatch(item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::optional<std::vector<std::string>>> CommandArgs::optional_strings(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::vector<std::string>>();
  Result<std::vector<std::string>> items = strings(key);
  // The inner error is passed on unchanged, so it reads exactly as from strings.
  if (!items) return error(items.error());
  return std::optional<std::vector<std::string>>(std::move(*items));
}

Result<json> CommandArgs::array(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  if (!value->is_array()) return invalid(key, type_mismatch(*value, "a sequence"));
  // Returns a copy of the array; its elements are left for the caller to check.
  return *value;
}

Result<json> CommandArgs::any(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  return *value;
}

Result<std::int32_t> CommandArgs::int32(std::string_view key) const {
  const json* value = find(key);
  if (!value) return missing(key);
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // The JSON reader keeps numbers written with a fraction or an exponent as floats, whatever
  // their value; only numbers written as plain integers are accepted.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    std::int64_t number = value->get<std::int64_t>();
    if (number < kMin || number > kMax)
      return invalid(key, "invalid value: " + describe_unexpected(*value) + ", expected i32");
    return static_cast<std::int32_t>(number);
  }
  if (value->is_number_unsigned()) {
    std::uint64_t number = value->get<std::uint64_t>();
    // 3000000000 gives "invalid value: integer `3000000000`, expected i32".
    if (number > static_cast<std::uint64_t>(kMax))
      return invalid(key, "invalid value: " + describe_unexpected(*value) + ", expected i32");
    return static_cast<std::int32_t>(number);
  }
  // Floats land here: 2.0 gives "invalid type: floating point `2.0`, expected i32".
  return invalid(key, type_mismatch(*value, "i32"));
}

Result<std::optional<std::int32_t>> CommandArgs::optional_count(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::int32_t>();
  Result<std::int32_t> number = int32(key);
  if (!number) return error(number.error());
  // A value that int32 accepted but that is below zero is refused: -1 gives "invalid value:
  // integer `-1`, expected a count".
  if (*number < 0) return invalid(key, "invalid value: " + describe_unexpected(*value) + ", expected a count");
  return std::optional<std::int32_t>(*number);
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace wisplet::app
