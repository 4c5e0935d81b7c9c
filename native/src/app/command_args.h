#pragma once
// Reads the keys of a command's argument object by the command conventions: a missing key or a
// value of the wrong JSON type fails with "invalid args `<key>` for command `<command>`: <reason>",
// where the reason for a missing key is "command <command> missing required key <key>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::app {

class CommandArgs {
 public:
  // `args` is the argument object as the page sent it; a value that is not an object has no keys.
  CommandArgs(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // A JSON array, its elements unchecked.
  Result<nlohmann::json> array(std::string_view key) const;
  // Any JSON value, null included.
  Result<nlohmann::json> any(std::string_view key) const;
  // A whole number in the signed 32-bit range, written without fraction or exponent.
  Result<std::int32_t> int32(std::string_view key) const;
  // A boolean, or false when the key is missing or null.
  Result<bool> optional_boolean(std::string_view key) const;
  // A string, or nullopt when the key is missing or null.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // A whole number from 0 to the signed 32-bit maximum, or nullopt when the key is missing or null.
  Result<std::optional<std::int32_t>> optional_count(std::string_view key) const;
  // An array of strings, or nullopt when the key is missing or null.
  Result<std::optional<std::vector<std::string>>> optional_strings(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error invalid(std::string_view key, const std::string& reason) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

// How the reason text names a JSON value that has the wrong type ("string \"true\"", "null").
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace wisplet::app
