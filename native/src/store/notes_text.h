#pragma once
// A fast path for the common case of saving into a file that the shell wrote itself: such a file is
// already in the one written form, so its unchanged notes can be copied as bytes instead of being
// parsed into JSON values and printed again. For a 10,000-note file that is most of the work of a
// save, and it is done under the Store lock.
//
// Only text in exactly the written form takes this path; anything else (hand-edited, compact,
// invalid) is refused here and read the ordinary way, so results and error texts never depend on
// which path ran.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::store {

struct NotesText {
  struct Element {
    std::string_view text;              // as written, one level of indent deep
    std::optional<std::string_view> id;  // a string id (written without escapes), if any
    double updated_at = 0;               // read as read_number does
    // Each true only when the key holds the JSON value true, as read_bool reads it.
    bool pinned = false;
    bool deleted = false;
    bool purged = false;
  };
  std::vector<Element> elements;
};

// The elements of `text` when it is exactly what pretty_json_array writes for some list (text
// must be valid UTF-8); nullopt otherwise. Views point into `text`.
std::optional<NotesText> split_written_notes(std::string_view text);

// The merge of merge_into over the elements: the new file text, or nullopt when nothing changed.
// Fails only when an incoming note cannot be written (nested too deeply). `changed_ids`, when
// given, receives the id of every note replaced or appended, each once.
Result<std::optional<std::string>> merge_into_text(const NotesText& stored,
                                                   const nlohmann::json& incoming,
                                                   std::vector<std::string>* changed_ids = nullptr);

}  // namespace wisplet::store
