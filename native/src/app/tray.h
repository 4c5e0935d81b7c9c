#pragma once
// The notification-area icon: the program's one permanent control. Its menu opens a new note,
// the library, shows, hides and arranges the bars, opens the settings, restarts and quits; a left
// click on the icon opens the library.
//
// Threads: UI thread (the shell calls both handlers there, and the actions do their work there).

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/menu.h"
#include "shell/tray.h"

namespace wisplet::app {

// The actions of the menu that belong to the window and note code. Shared application state
// (App::manage<TrayActions>), filled in by that code; an empty member does nothing, except where
// a fallback is named.
struct TrayActions {
  std::function<void(shell::App&)> new_note;      // a new empty note, its bar placed and expanded
  std::function<void(shell::App&)> show_library;  // empty: show_library_window
  std::function<void(shell::App&)> show_all;      // empty: the show_all_notes command body
  std::function<void(shell::App&)> hide_all;
  std::function<void(shell::App&)> arrange;       // empty: the arrange_notes body, "right", no anchor
  std::function<void(shell::App&)> show_settings; // empty: show_settings_window
};

inline constexpr const char* kTrayId = "main";
inline constexpr const char* kTrayTooltip = "Wisplet";

// The ten entries in menu order: eight items with their ids and two separators.
std::vector<shell::MenuItem> tray_menu_items();

// Builds the icon with its menu and handlers; the shell's error when it cannot.
Result<void> build_tray(shell::App& app);

// Runs the action of the menu entry with exactly this id; any other id does nothing. Results
// and error texts of the actions are dropped.
void on_tray_menu_event(shell::App& app, const std::string& menu_id);

// A left-button click (reported on release) opens the library; every other event does nothing.
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);

}  // namespace wisplet::app
