#include "store/note_merge.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace wisplet::store {

bool merge_into(NoteList& stored, const nlohmann::json& incoming) {
  if (!incoming.is_array()) return false;
  // No growth during the merge, so elements never move while the index looks at their ids.
  stored.reserve(stored.size() + incoming.size());

  // id → position of the first stored note with that id. The views point into the stored notes;
  // an entry is renewed whenever its note is replaced.
  std::unordered_map<std::string_view, std::size_t> position_of;
  position_of.reserve(stored.size() + incoming.size());
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (const std::string* id = read_string(stored[i], "id")) position_of.emplace(*id, i);

  bool changed = false;
  for (const nlohmann::json& value : incoming) {
    const std::string* id = read_string(value, "id");
    if (id == nullptr) continue;
    auto found = position_of.find(*id);
    if (found == position_of.end()) {
      stored.push_back(value);
      position_of.emplace(*read_string(stored.back(), "id"), stored.size() - 1);
      changed = true;
      continue;
    }
    std::size_t at = found->second;
    if (!(read_number(value, "updatedAt") > read_number(stored[at], "updatedAt"))) continue;
    position_of.erase(found);
    stored[at] = value;
    position_of.emplace(*read_string(stored[at], "id"), at);
    changed = true;
  }
  return changed;
}

bool remove_ids(NoteList& stored, const std::vector<std::string>& ids) {
  if (ids.empty()) return false;
  std::unordered_set<std::string_view> forget(ids.begin(), ids.end());
  auto removed = std::remove_if(stored.begin(), stored.end(), [&](const nlohmann::json& note) {
    const std::string* id = read_string(note, "id");
    return id != nullptr && forget.contains(*id);
  });
  bool changed = removed != stored.end();
  stored.erase(removed, stored.end());
  return changed;
}

}  // namespace wisplet::store
