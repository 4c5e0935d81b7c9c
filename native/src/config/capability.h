#pragma once
// Which window-shell and plugin commands the pages may call, and on which windows. Constant data;
// the program's own sixteen commands are outside it and open to every window of the program.

#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "shell/context.h"

namespace wisplet::config {

// Labels of the windows the grants apply to; "*" matches any run of characters, none included.
std::span<const std::string_view> capability_window_patterns();
// Every allowed command by its full name, "plugin:<family>|<command>".
std::span<const std::string_view> capability_commands();
// Addresses the URL opener may open; "*" as above.
std::span<const std::string_view> opener_url_scope();

// Whether `text` matches `pattern`, where "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// The access check: refuses a command that is not granted, a window whose label matches no
// pattern, a page that is not the program's own, and for open_url an address outside the scope
// (or none). The refusal text is "<command> not allowed on window <label>", or for an address
// "url not allowed by the opener's scope: <url>".
Result<void> check_access(const shell::AccessRequest& request);

}  // namespace wisplet::config
