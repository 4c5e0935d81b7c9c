#pragma once
// The notification-area icon with its native menu (App::build_tray).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/menu.h"

namespace wisplet::shell {

class App;

// What the pointer did on the tray icon. Hosts that report only activation (the StatusNotifier
// protocol under gtk) report it as a left-button Click with state Up; hosts that report nothing
// but the menu report no icon events at all.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::optional<Icon> icon;  // none: no image is set
  std::vector<MenuItem> menu;
  // Whether a left click also opens the menu (a right click always does).
  bool menu_on_left_click = false;
  // Both run on the UI thread.
  std::function<void(App&, const std::string& menu_id)> on_menu;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

}  // namespace wisplet::shell
