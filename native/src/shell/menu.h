#pragma once
// Native menus: the tray menu and the pages' popup menus.

#include <optional>
#include <string>
#include <vector>

namespace wisplet::shell {

struct MenuItem {
  enum class Kind { Item, Check, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string id;    // reported when the item is chosen; empty for separators and submenus
  std::string text;  // the label as shown, no accelerator markup
  bool enabled = true;
  bool checked = false;            // Check only
  std::vector<MenuItem> children;  // Submenu only

  static MenuItem item(std::string id, std::string text) {
    return {Kind::Item, std::move(id), std::move(text), true, false, {}};
  }
  static MenuItem separator() { return {Kind::Separator, {}, {}, true, false, {}}; }
};

}  // namespace wisplet::shell
