#pragma once
// The order in which arrange lines bars up, by the `arrangeOrder` setting; pinned notes always
// come first. Used with a stable sort, so notes with equal keys keep their list order.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wisplet::notes {

// 0 ("yellow") … 7 ("navy"), 8 for any other name. A note without a colour of its own (missing,
// not a string, or "default") takes `default_color`.
int color_rank(std::string_view default_color, const nlohmann::json& note);

// True when `a` goes before `b`. Orders: "created" (oldest first), "title" (byte order of the
// note title), "color" (rank, then newest first); every other value is "recent" (newest first).
// Times are read as doubles from any JSON number, 0 otherwise, and compared in IEEE total order.
bool note_sort_less(std::string_view order, std::string_view default_color,
                    const nlohmann::json& a, const nlohmann::json& b);

// The ids of the shown notes sorted for arranging (notes without a string id drop out), with
// `anchor`, when given, moved or inserted to the front.
std::vector<std::string> arrange_ids(const std::vector<nlohmann::json>& notes,
                                     const nlohmann::json& settings,
                                     const std::optional<std::string>& anchor);

}  // namespace wisplet::notes
