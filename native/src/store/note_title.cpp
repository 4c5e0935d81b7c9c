/*
 * Finds a note's title by walking the body line by line until one line trims to something
 * non-empty.
 */
#include "store/note_title.h"

#include <string_view>

#include "store/note_record.h"
#include "store/utf8.h"

namespace wisplet::store {

std::string note_title(const nlohmann::json& note) {
  const std::string* body = read_string(note, "body");
  if (body == nullptr) return "";
  std::string_view rest = *body;
  while (true) {
    std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    // Example: body "\n  \r\nHello \r\n" skips the empty and blank lines and answers "Hello" from
    // the third.
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    std::string_view trimmed = trim_unicode_white_space(line);
    if (!trimmed.empty()) return std::string(trimmed);
    if (feed == std::string_view::npos) return "";
    rest.remove_prefix(feed + 1);
  }
}

}  // namespace wisplet::store
