// The set-up hook's real parts, kept apart so the hook itself builds and is tested without the
// tray and the process restart.

#include "app/lifecycle.h"
#include "app/setup_app.h"
#include "app/tray.h"
#include "notes/note_window_layer.h"

namespace wisplet::app {

SetupParts default_setup_parts() {
  SetupParts parts;
  parts.build_tray = [](shell::App& app) { return build_tray(app); };
  parts.restart_app = [](shell::App& app, const std::optional<std::string>& label) {
    restart_app(app, label);
  };
  parts.quit_app = [](shell::App& app) { quit_app(app); };
  parts.end_without_pages = end_without_pages;
  return parts;
}

Result<void> setup_app(shell::App& app) {
  // The real program snaps, recovers after a wake and watches the always-on-top band.
  notes::install_note_window_layer(app);
  return setup_app(app, default_setup_parts());
}

}  // namespace wisplet::app
