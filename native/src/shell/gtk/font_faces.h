#pragma once
// Which of the faces the pages' style sheet names first the system has: the sheet starts with the
// Windows faces (Segoe UI, Malgun Gothic), which the web engine looks up again, in vain, for every
// size and weight a page uses where they are missing.

namespace wisplet::shell::gtk {

// True when fontconfig gives Segoe UI or Malgun Gothic a face of its own (installed, or aliased to
// an installed one) rather than the fallback every unknown family gets. Reads the configuration.
bool windows_faces_present();

}  // namespace wisplet::shell::gtk
