#pragma once
// The two framed windows beside the bars: the library ("library") and the settings window
// ("settings"). Each exists at most once and is built on demand; asking for an open one restores,
// shows and focuses it. A window that cannot be built restarts the program, which reopens it.
//
// Threads: any. The commands call these on worker threads, the tray and a second launch on the UI
// thread; the window shell carries the window work out on the UI thread. No Store lock.

#include "base/result.h"
#include "shell/app.h"
#include "shell/window_options.h"

namespace wisplet::app {

inline constexpr const char* kLibraryLabel = "library";
inline constexpr const char* kSettingsLabel = "settings";

shell::WindowOptions library_window_options();
shell::WindowOptions settings_window_options();

// Build only, without looking for an existing window (the reopen step after a restart uses these
// directly). Answer the window shell's error text.
Result<void> build_library_window(shell::App& app);
Result<void> build_settings_window(shell::App& app);

// Show or build; a failed build asks for a restart that reopens the window, and answers the
// build's error text.
Result<void> show_library_window(shell::App& app);
Result<void> show_settings_window(shell::App& app);

}  // namespace wisplet::app
