/*
 * Keeps page-built popup menus in an ordered map keyed by ids from a counter that only counts up,
 * so ids are not reused until the 32-bit counter wraps.
 */
#include "shell/page_menus.h"

#include <utility>

namespace wisplet::shell {

std::uint32_t PageMenus::add(std::string window_label, std::vector<MenuItem> items) {
  const std::uint32_t rid = next_id_++;
  menus_.emplace(rid, Menu{std::move(window_label), std::move(items)});
  return rid;
}

const std::vector<MenuItem>* PageMenus::find(std::uint32_t rid) const {
  auto found = menus_.find(rid);
  return found == menus_.end() ? nullptr : &found->second.items;
}

void PageMenus::release(std::uint32_t rid) { menus_.erase(rid); }

void PageMenus::forget_window(std::string_view window_label) {
  // This is a linear scan over every kept menu, matching on the window label.
  std::erase_if(menus_, [&](const auto& entry) { return entry.second.window_label == window_label; });
}

}  // namespace wisplet::shell
