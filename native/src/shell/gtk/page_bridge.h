#pragma once
// The script that every page of the app origin gets at document start in its main frame: the
// global window.__WISPLET_IPC__ (docs/page-bridge.md) and, when the URL opener asks for it, the
// click rule that sends outside links to the system browser.

#include <string>
#include <string_view>

namespace wisplet::shell::gtk {

// The name of the engine's script-message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "wisplet";

// The bridge for a page in the window `label`; `windows_faces` says whether the system has the
// Windows faces the style sheet names first (see font_faces.h).
std::string bridge_script(std::string_view label, bool link_click_rule, bool windows_faces);

// The script that hands an event to the page's bridge.
std::string deliver_script(std::string_view event, const std::string& payload_json);

}  // namespace wisplet::shell::gtk
