#pragma once
// The builder options of the windows the note code makes: a note's bar, the hidden "sync" window
// and the tip. Options not set here keep the window shell's defaults.

#include <optional>
#include <string>
#include <string_view>

#include "shell/geometry.h"
#include "shell/window_options.h"

namespace wisplet::notes {

// Every window of the program gets these browser-engine arguments.
inline constexpr std::string_view kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--renderer-process-limit=1 --disable-gpu";

inline constexpr std::string_view kSyncLabel = "sync";
inline constexpr std::string_view kTipLabel = "tip";

struct BarRequest {
  std::string id;
  shell::LogicalSize size;
  // Set when the shell placed the bar; the bar is then built visible there.
  std::optional<shell::LogicalPosition> position;
  std::uint64_t slot = 0;
  bool expand = false;
  bool on_top = true;
  // A peeled bar must not take the focus from the drag that made it.
  bool focused = true;
};

shell::WindowOptions bar_window_options(const BarRequest& bar);
shell::WindowOptions sync_window_options();
// `text` is written into the tip page's global as a JSON string.
shell::WindowOptions tip_window_options(std::string_view text);

}  // namespace wisplet::notes
