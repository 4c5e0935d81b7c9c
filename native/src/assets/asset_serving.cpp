/*
 * Turns a page's request path into a table key and picks the reply. request_key cuts the query and
 * fragment, drops one trailing slash, decodes percent escapes and ensures a leading slash.
 * serve_asset then tries that key and three fallbacks through the caller's lookup, and
 * content_type_for names the type from the extension of whichever key answered.
 */
#include "assets/asset_serving.h"

#include <array>
#include <utility>

namespace wisplet::assets {
namespace {

// Gives 0 to 15 for a hex digit of either case, and -1 otherwise, which the caller takes as a
// malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'. For example, "%41" gives 4 * 16 + 1 = 65,
    // which is 'A'. A '%' near the end or before non-hex characters, as in "%zz", is copied as
    // written. "%2F" becomes a '/' inside the key.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own ++i then moves past the escape.
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::string_view extension_of(std::string_view key) {
  // Only the last segment is searched, so a dot in a directory name does not count:
  // "/assets/app.min.js" gives "js". A name with no dot, or one that starts with its only dot, has
  // no extension.
  auto slash = key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string request_key(std::string_view request_path) {
  std::string_view path = request_path;
  // The cut comes before decoding, so an escaped "%3F" stays part of the key.
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  // Only one slash is dropped: "/docs/" becomes "/docs", and "/" becomes empty and so
  // "/index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string key = percent_decode(path);
  if (key.empty()) return "/index.html";
  // A relative path such as "about" becomes "/about".
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

std::string content_type_for(std::string_view key) {
  // Module scripts only run when served with a script type, so .js and .mjs must be text/javascript.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  }};
  // Lowercased so that "LOGO.PNG" matches "png". A key with no extension gives an empty string,
  // which matches nothing and so falls to application/octet-stream.
  std::string extension(extension_of(key));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return std::string(type);
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const ExactLookup& lookup, std::string_view request_path) {
  // An empty lookup function finds nothing instead of being called.
  if (!lookup) return std::nullopt;
  const std::string key = request_key(request_path);
  // For "/about" the order is "/about", "/about.html", "/about/index.html", then "/index.html", so
  // an unknown path gets the single-page entry when the table has it. The type comes from the
  // candidate that answered, so that fallback is served as HTML.
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto body = lookup(candidate)) {
      return ServedAsset{candidate, content_type_for(candidate), std::move(*body)};
    }
  }
  return std::nullopt;
}

}  // namespace wisplet::assets
