/*
 * Builds the notification-area icon and answers its menu and icon events. build_tray hands the
 * shell the menu items and both handlers, which the shell calls later. Each menu id goes through
 * run(), which prefers the matching TrayActions member kept as shared application state and
 * otherwise runs a fallback, such as a window function or a WindowCommandBodies body. Restart and
 * quit go straight to the lifecycle code. The menu ids written in tray_menu_items must stay equal
 * to the strings compared in on_tray_menu_event.
 */
#include "app/tray.h"

#include "app/app_hooks.h"
#include "app/app_windows.h"
#include "app/lifecycle.h"

namespace wisplet::app {
namespace {

using shell::MenuItem;

// The result may be null; run checks it before reading any member.
TrayActions* actions(shell::App& app) { return app.try_state<TrayActions>(); }

// The action a member names, or the fallback when the member is empty.
void run(shell::App& app, std::function<void(shell::App&)> TrayActions::*member,
         const std::function<void()>& fallback) {
  TrayActions* set = actions(app);
  // A set member takes precedence, so the fallback runs only when TrayActions is absent or this
  // member is empty; with no fallback, as for "new" and "hide", nothing happens.
  if (set && set->*member) return (set->*member)(app);
  if (fallback) fallback();
}

void show_library(shell::App& app) {
  // Shared by the menu's "library" entry and the icon's left click, so both take the same action
  // and the same fallback.
  run(app, &TrayActions::show_library, [&app] { (void)show_library_window(app); });
}

}  // namespace

std::vector<MenuItem> tray_menu_items() {
  return {
      MenuItem::item("new", "새 메모"),
      MenuItem::item("library", "전체 노트 보기"),
      MenuItem::separator(),
      MenuItem::item("show", "메모 모두 보이기"),
      MenuItem::item("hide", "메모 모두 숨기기"),
      MenuItem::item("arrange", "메모 정렬 (화면 오른쪽)"),
      MenuItem::separator(),
      MenuItem::item("settings", "설정\u2026"),
      MenuItem::item("restart", "다시 시작"),
      MenuItem::item("quit", "종료"),
  };
}

Result<void> build_tray(shell::App& app) {
  shell::TrayOptions options;
  options.id = kTrayId;
  options.tooltip = kTrayTooltip;
  options.icon = app.context().default_window_icon;
  options.menu = tray_menu_items();
  // With the menu kept off the left click, that click reaches on_tray_icon_event instead.
  options.menu_on_left_click = false;
  options.on_menu = on_tray_menu_event;
  options.on_icon_event = on_tray_icon_event;
  return app.build_tray(std::move(options));
}

void on_tray_menu_event(shell::App& app, const std::string& id) {
  // Looked up once; the fallbacks capture it by reference and check it and its member themselves,
  // since either may be absent.
  auto* bodies = app.try_state<WindowCommandBodies>();
  if (id == "new") return run(app, &TrayActions::new_note, {});
  if (id == "library") return show_library(app);
  if (id == "show") {
    return run(app, &TrayActions::show_all, [&] {
      if (bodies && bodies->show_all_notes) (void)bodies->show_all_notes(app);
    });
  }
  if (id == "hide") return run(app, &TrayActions::hide_all, {});
  if (id == "arrange") {
    return run(app, &TrayActions::arrange, [&] {
      // The fallback passes "right" and no anchor, and drops the body's result.
      if (bodies && bodies->arrange_notes) (void)bodies->arrange_notes(app, "right", std::nullopt);
    });
  }
  if (id == "settings") {
    return run(app, &TrayActions::show_settings, [&app] { (void)show_settings_window(app); });
  }
  // Restart and quit have no TrayActions member; nullopt means no window label is written for
  // reopening.
  if (id == "restart") return restart_app(app, std::nullopt);
  if (id == "quit") return quit_app(app);
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  using Event = shell::TrayIconEvent;
  // Checking for the Up state makes one press-and-release open the library once rather than twice.
  if (event.kind == Event::Kind::Click && event.button == Event::Button::Left &&
      event.state == Event::ButtonState::Up) {
    show_library(app);
  }
}

}  // namespace wisplet::app
