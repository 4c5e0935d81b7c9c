/*
 * Sorts note records for arrange and returns their ids. note_sort_less compares two records by the
 * pinned flag and then by the order named in the settings, falling back to the newest updatedAt.
 * arrange_ids keeps the shown notes, stable-sorts pointers to them with that comparison, and
 * collects their ids with the anchor first.
 */
#include "notes/arrange_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "notes/note_rules.h"
#include "store/note_record.h"
#include "store/note_title.h"

namespace wisplet::notes {
namespace {

// A colour's rank is its index in this list.
constexpr std::array<std::string_view, 8> kColorOrder = {"yellow", "orange", "pink", "purple",
                                                         "blue",   "green",  "gray", "navy"};

// IEEE 754 totalOrder as a signed integer key: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
std::int64_t total_order_key(double value) {
  // For a negative value the shift gives all ones, so the xor flips the 63 magnitude bits and a
  // larger magnitude gets a smaller key. A non-negative value keeps its bits, which already rise
  // with magnitude.
  auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool newer(const nlohmann::json& a, const nlohmann::json& b) {
  return total_order_key(store::read_number(a, "updatedAt")) > total_order_key(store::read_number(b, "updatedAt"));
}

std::string string_or(const nlohmann::json& record, const char* key, std::string fallback) {
  const std::string* value = store::read_string(record, key);
  return value ? *value : fallback;
}

}  // namespace

int color_rank(std::string_view default_color, const nlohmann::json& note) {
  std::string color = string_or(note, "color", "default");
  // A note whose colour is "default" ranks with the notes that name the default colour outright.
  if (color == "default") color = default_color;
  auto it = std::find(kColorOrder.begin(), kColorOrder.end(), color);
  // std::find returns end for an unknown name, which gives rank 8.
  return static_cast<int>(it - kColorOrder.begin());
}

bool note_sort_less(std::string_view order, std::string_view default_color,
                    const nlohmann::json& a, const nlohmann::json& b) {
  const bool a_pinned = store::read_bool(a, "pinned"), b_pinned = store::read_bool(b, "pinned");
  if (a_pinned != b_pinned) return a_pinned;
  if (order == "created")
    return total_order_key(store::read_number(a, "createdAt")) < total_order_key(store::read_number(b, "createdAt"));
  if (order == "title") return store::note_title(a) < store::note_title(b);
  if (order == "color") {
    const int a_rank = color_rank(default_color, a), b_rank = color_rank(default_color, b);
    // Equal ranks fall through to the newest-first comparison below.
    if (a_rank != b_rank) return a_rank < b_rank;
  }
  // Also reached for equal colour ranks and for every order not handled above.
  return newer(a, b);
}

std::vector<std::string> arrange_ids(const std::vector<nlohmann::json>& notes,
                                     const nlohmann::json& settings,
                                     const std::optional<std::string>& anchor) {
  const std::string order = string_or(settings, "arrangeOrder", "recent");
  const std::string default_color = string_or(settings, "defaultColor", "yellow");

  // Pointers are sorted rather than copies of the records. They point into `notes` and stay valid
  // as long as the caller's vector is not changed.
  std::vector<const nlohmann::json*> shown;
  for (const auto& note : notes)
    if (is_shown_note(note)) shown.push_back(&note);
  std::stable_sort(shown.begin(), shown.end(), [&](const nlohmann::json* a, const nlohmann::json* b) {
    return note_sort_less(order, default_color, *a, *b);
  });

  std::vector<std::string> ids;
  // The anchor is pushed even when no shown note carries that id. The loop below skips its
  // duplicate.
  if (anchor) ids.push_back(*anchor);
  for (const auto* note : shown) {
    auto id = note->find("id");
    if (id == note->end() || !id->is_string()) continue;
    if (anchor && id->get_ref<const std::string&>() == *anchor) continue;
    ids.push_back(id->get<std::string>());
  }
  return ids;
}

}  // namespace wisplet::notes
