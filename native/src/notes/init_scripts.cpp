#include "notes/init_scripts.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace wisplet::notes {

namespace {
const char* bool_text(bool value) { return value ? "true" : "false"; }
}  // namespace

std::string bar_init_script(std::uint64_t slot, bool expand, bool placed, shell::LogicalSize size) {
  return "window.__WISPLET__ = { slot: " + std::to_string(slot) + ", expand: " +
         bool_text(expand) + ", placed: " + bool_text(placed) + ", width: " +
         std::to_string(std::lround(size.width)) + ", height: " + std::to_string(std::lround(size.height)) + " };";
}

std::string tip_init_script(std::string_view text) {
  // Invalid UTF-8 cannot reach here from a parsed argument; replacing it keeps the literal valid
  // should it ever come from elsewhere.
  const std::string literal = nlohmann::json(std::string(text))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.__WISPLET_TIP__ = " + literal + ";";
}

}  // namespace wisplet::notes
