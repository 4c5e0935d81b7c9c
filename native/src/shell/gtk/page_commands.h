#pragma once
// The window-shell families that the gtk backend answers itself, after the access check: window
// (through the shared window commands), event, menu, resources and app. UI thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "base/result.h"
#include "shell/menu.h"
#include "shell/page_menus.h"
#include "shell/page_router.h"

namespace wisplet::shell::gtk {

class GtkShellApp;

class PageCommands {
 public:
  explicit PageCommands(GtkShellApp& app) : app_(app) {}
  // The BackendCommandHandler: true when it answered (or will answer) the request.
  bool handle(PageRequest& request);
  // The window is gone: the menus its page built go with it.
  void forget_window(std::string_view label) { menus_.forget_window(label); }

 private:
  bool handle_event(std::string_view command, PageRequest& request);
  bool handle_menu(std::string_view command, PageRequest& request);
  bool handle_resources(std::string_view command, PageRequest& request);

  GtkShellApp& app_;
  PageMenus menus_;
};

// Reads a page's menu items ({kind, id, text, enabled?, checked?, items?}); an error names the
// first bad item.
Result<std::vector<MenuItem>> parse_menu_items(const nlohmann::json& items);

}  // namespace wisplet::shell::gtk
