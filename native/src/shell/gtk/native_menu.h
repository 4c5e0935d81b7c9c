#pragma once
// Native GTK menus built from the shell's MenuItem trees: the pages' popup menus and the tray's
// menu. UI thread only.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu.h"

namespace wisplet::shell::gtk {

// A GtkMenu of `items`; choosing an item calls `on_choose` with its id. The menu is floating.
GtkMenu* build_menu(const std::vector<MenuItem>& items, std::function<void(const std::string&)> on_choose);

// Pops `items` up at the pointer over `attach` (a widget of the window that asked). `done` runs
// once, after the menu has closed, with the chosen item's id or nullopt when it was dismissed.
void popup_menu_at_pointer(GtkWidget* attach, const std::vector<MenuItem>& items,
                           std::function<void(std::optional<std::string>)> done);

}  // namespace wisplet::shell::gtk
