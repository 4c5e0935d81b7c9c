/*
 * Builds and shows the library and settings windows. Each has fixed options under its own label. A
 * build only reports the shell's error. Showing brings an existing window forward; otherwise it
 * builds one, and if no window exists after a failed build it asks for a restart.
 */
#include "app/app_windows.h"

#include "notes/restart_request.h"
#include "notes/window_builders.h"

namespace wisplet::app {
namespace {

shell::WindowOptions framed_window(const char* label, const char* title) {
  shell::WindowOptions options;
  options.label = label;
  options.page = "index.html";
  options.title = title;
  options.browser_arguments = std::string(notes::kBrowserArguments);
  return options;
}

Result<void> build(shell::App& app, const shell::WindowOptions& options) {
  auto built = app.build_window(options);
  if (!built.ok()) return error(built.error());
  return {};
}

// Each step's result is ignored, so a window that refuses one step still gets the later ones.
void bring_forward(shell::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

Result<void> show_or_build(shell::App& app, const char* label,
                           Result<void> (*build_window)(shell::App&)) {
  if (auto window = app.get_window(label)) {
    bring_forward(*window);
    return {};
  }
  auto built = build_window(app);
  // A successful build is answered as is, without being brought forward here.
  if (built.ok()) return built;
  // Two calls that overlap both find no window, and the later build meets the label taken: the
  // window is there, which is all either call asked for. Only a build that left no window restarts.
  if (auto window = app.get_window(label)) {
    bring_forward(*window);
    return {};
  }
  // The label goes with the restart request, so the reopen knows which window to build.
  notes::request_restart(app, std::string(label));
  // The build's error is still answered even though a restart was requested.
  return built;
}

}  // namespace

shell::WindowOptions library_window_options() {
  auto options = framed_window(kLibraryLabel, "Wisplet — 전체 노트");
  options.inner_size = shell::LogicalSize{980, 640};
  options.min_inner_size = shell::LogicalSize{520, 360};
  return options;
}

shell::WindowOptions settings_window_options() {
  auto options = framed_window(kSettingsLabel, "Wisplet 설정");
  options.inner_size = shell::LogicalSize{440, 600};
  options.resizable = false;
  options.minimizable = false;
  options.maximizable = false;
  return options;
}

Result<void> build_library_window(shell::App& app) { return build(app, library_window_options()); }

Result<void> build_settings_window(shell::App& app) {
  return build(app, settings_window_options());
}

Result<void> show_library_window(shell::App& app) {
  return show_or_build(app, kLibraryLabel, &build_library_window);
}

Result<void> show_settings_window(shell::App& app) {
  return show_or_build(app, kSettingsLabel, &build_settings_window);
}

}  // namespace wisplet::app
