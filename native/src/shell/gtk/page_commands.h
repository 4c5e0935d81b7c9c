#pragma once
// The window-shell families that the gtk backend answers itself, after the access check: window
// (through the shared window commands), event, menu, resources and app. UI thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "base/result.h"
#include "shell/menu.h"
#include "shell/page_router.h"

namespace wisplet::shell::gtk {

class GtkShellApp;

class PageCommands {
 public:
  explicit PageCommands(GtkShellApp& app) : app_(app) {}
  // The BackendCommandHandler: true when it answered (or will answer) the request.
  bool handle(PageRequest& request);

 private:
  bool handle_event(std::string_view command, PageRequest& request);
  bool handle_menu(std::string_view command, PageRequest& request);
  bool handle_resources(std::string_view command, PageRequest& request);

  GtkShellApp& app_;
  std::map<std::uint32_t, std::vector<MenuItem>> menus_;  // resource id → items
  std::uint32_t next_resource_id_ = 1;
};

// Reads a page's menu items ({kind, id, text, enabled?, checked?, items?}); an error names the
// first bad item.
Result<std::vector<MenuItem>> parse_menu_items(const nlohmann::json& items);

}  // namespace wisplet::shell::gtk
