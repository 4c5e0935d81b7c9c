#pragma once
// The id rules for saving and forgetting notes, as pure functions over the stored list.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/note_record.h"

namespace wisplet::store {

// Merges the values of the `incoming` array into `stored`, in order: a value that is not an object
// with a string id is dropped; one whose id matches the first stored note with that id (notes
// appended earlier in this merge included) replaces it whole, in place, only when its updatedAt
// is strictly larger; one with a new id is appended. File order is kept. Answers whether anything
// was replaced or appended.
bool merge_into(NoteList& stored, const nlohmann::json& incoming);

// Removes every element whose id is a string equal to one of `ids`, duplicates included; the rest
// keep their order. Answers whether anything was removed.
bool remove_ids(NoteList& stored, const std::vector<std::string>& ids);

}  // namespace wisplet::store
