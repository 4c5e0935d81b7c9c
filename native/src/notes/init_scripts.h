#pragma once
// The scripts the shell places into the pages it builds, so that a page knows how to start before
// it can ask anything: a bar learns its slot and whether it is expanded or already placed, the tip
// window learns its text.

#include <cstdint>
#include <string>
#include <string_view>

namespace wisplet::notes {

// "window.__WISPLET__ = { slot: 2, expand: false, placed: true };"
std::string bar_init_script(std::uint64_t slot, bool expand, bool placed);

// "window.__WISPLET_TIP__ = \"…\";" with the text as a JSON string literal, so any quote,
// backslash or line break in it stays inside the string.
std::string tip_init_script(std::string_view text);

}  // namespace wisplet::notes
