#pragma once
// The scripts the shell places into the pages it builds, so that a page knows how to start before
// it can ask anything: a bar learns its slot, whether it is expanded or already placed, and the
// size its window was built at (so that it need not size a window that is the bar already); the
// tip window learns its text.

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/geometry.h"

namespace wisplet::notes {

// "window.__WISPLET__ = { slot: 2, expand: false, placed: true, width: 140, height: 18 };", the
// size in whole logical pixels.
std::string bar_init_script(std::uint64_t slot, bool expand, bool placed, shell::LogicalSize size);

// "window.__WISPLET_TIP__ = \"…\";" with the text as a JSON string literal, so any quote,
// backslash or line break in it stays inside the string.
std::string tip_init_script(std::string_view text);

}  // namespace wisplet::notes
