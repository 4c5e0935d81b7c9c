#pragma once
// The popup menus that pages have built and not yet released, by resource id, each with the
// window whose page built it. A page releases its menu a little after the popup; a window that
// is destroyed first (its note trashed from that very menu) can release nothing any more, so
// its menus go with it. UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.h"

namespace wisplet::shell {

class PageMenus {
 public:
  // Keeps `items` for the page of `window_label`; answers the menu's resource id.
  std::uint32_t add(std::string window_label, std::vector<MenuItem> items);
  // The items of menu `rid`; null once it is released or its window is gone.
  const std::vector<MenuItem>* find(std::uint32_t rid) const;
  void release(std::uint32_t rid);
  // Drops every menu the page of `window_label` built.
  void forget_window(std::string_view window_label);
  std::size_t size() const { return menus_.size(); }

 private:
  struct Menu {
    std::string window_label;
    std::vector<MenuItem> items;
  };
  std::map<std::uint32_t, Menu> menus_;
  std::uint32_t next_id_ = 1;
};

}  // namespace wisplet::shell
