#include "store/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace wisplet::store {

namespace {

void append_indent(std::string& out, std::size_t depth) { out.append(depth * 2, ' '); }

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace

// Shortest text that reads back as the same double, always with a fraction or an exponent, so
// that it reads back as a float again, as the shell's times were made. Whole numbers of up to 17
// digits (every time in milliseconds) are written in full rather than with an exponent.
void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");  // JSON has no such numbers; never made by a parse
    return;
  }
  char buffer[64];
  bool whole = value == std::trunc(value) && std::fabs(value) < 1e17;
  auto [end, code] = whole ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                           std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
  if (whole || std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e'; }) == end)
    out.append(".0");
}

namespace {

Result<void> depth_error() {
  return error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

}  // namespace

Result<void> append_pretty_json(std::string& out, const nlohmann::json& value, std::size_t depth) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: out.append("null"); return {};
    case Type::boolean: out.append(value.get<bool>() ? "true" : "false"); return {};
    case Type::number_integer: append_integer(out, value.get<std::int64_t>()); return {};
    case Type::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return {};
    case Type::number_float: append_json_double(out, value.get<double>()); return {};
    case Type::string: append_string(out, value.get_ref<const std::string&>()); return {};
    case Type::binary:
    case Type::discarded: out.append("null"); return {};
    case Type::array:
    case Type::object: break;
  }
  if (depth >= kMaxJsonDepth) return depth_error();
  bool is_object = value.is_object();
  if (value.empty()) {
    out.append(is_object ? "{}" : "[]");
    return {};
  }
  out.push_back(is_object ? '{' : '[');
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out.append(first ? "\n" : ",\n");
    first = false;
    append_indent(out, depth + 1);
    if (is_object) {
      append_string(out, it.key());
      out.append(": ");
    }
    WISPLET_TRY(append_pretty_json(out, *it, depth + 1));
  }
  out.push_back('\n');
  append_indent(out, depth);
  out.push_back(is_object ? '}' : ']');
  return {};
}

Result<std::string> pretty_json(const nlohmann::json& value) {
  std::string out;
  WISPLET_TRY(append_pretty_json(out, value));
  return out;
}

Result<std::string> pretty_json_array(const std::vector<nlohmann::json>& elements) {
  std::string out;
  if (elements.empty()) return std::string("[]");
  // Written notes are a little larger than their parsed form; one growth step at most.
  out.reserve(elements.size() * 512);
  out.push_back('[');
  bool first = true;
  for (const nlohmann::json& element : elements) {
    out.append(first ? "\n  " : ",\n  ");
    first = false;
    WISPLET_TRY(append_pretty_json(out, element, 1));
  }
  out.append("\n]");
  return out;
}

namespace {

// The deepest bracket nesting of JSON text, counting only brackets outside strings. Stops early
// once the limit is passed, and answers the offset where it was.
Result<void> check_depth(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth)
          return error("nested deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels at byte " + std::to_string(i + 1));
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return {};
}

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  WISPLET_TRY(check_depth(text));
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& failure) {
    return error(failure.what());
  }
}

std::string compact_json_text(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  std::size_t at = 0;
  while (at < json_text.size()) {
    char c = json_text[at];
    if (c != '"') {
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
      ++at;
      continue;
    }
    // A string is copied whole, up to the quote that ends it: one not escaped by a backslash.
    std::size_t end = at + 1;
    for (;;) {
      end = json_text.find_first_of("\"\\", end);
      if (end == std::string_view::npos) {
        end = json_text.size();
        break;
      }
      if (json_text[end] == '"') {
        ++end;
        break;
      }
      end += 2;  // the backslash and the character it escapes
    }
    out.append(json_text, at, end - at);
    at = end;
  }
  return out;
}

}  // namespace wisplet::store
