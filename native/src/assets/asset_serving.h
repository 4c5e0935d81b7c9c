#pragma once
// How the window shell answers a page's request for a path of the embedded web app: the path as
// the page asked for it is normalised, looked up with the single-page fallbacks, and answered with
// a content type that fits the file's kind. No security-policy header is ever added.
// Pure functions; thread-safe as long as the lookup is.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wisplet::assets {

// The decompressed bytes of the entry with exactly this key, or nullopt.
using ExactLookup = std::function<std::optional<std::string>(std::string_view key)>;

struct ServedAsset {
  std::string key;           // the entry that answered, after the fallbacks
  std::string content_type;  // a MIME type, with a charset for text
  std::string body;
};

// The key a request path asks for: the query and fragment cut off, one trailing "/" dropped,
// percent-escapes decoded (a malformed escape stays as written), a leading "/" ensured; an empty
// path is "/index.html".
std::string request_key(std::string_view request_path);

// The content type of a key, by its extension; unknown kinds are application/octet-stream.
std::string content_type_for(std::string_view key);

// Looks the request up: the exact key, then key + ".html", key + "/index.html", and "/index.html".
// nullopt when none is found.
std::optional<ServedAsset> serve_asset(const ExactLookup& lookup, std::string_view request_path);

}  // namespace wisplet::assets
