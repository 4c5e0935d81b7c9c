#pragma once
// Where `sync_note_windows` puts the bar of a note it builds.

#include <cstdint>
#include <string>

namespace wisplet::notes {

struct NotePlacement {
  enum class Kind {
    Compute,   // the shell looks for a free spot for the bar of `id` and shows it there
    At,        // the bar of `id` is built visible at (x, y), physical pixels
    Unplaced,  // every new bar is built hidden; its page places it
  };
  Kind kind = Kind::Unplaced;
  std::string id;
  std::int32_t x = 0;
  std::int32_t y = 0;

  static NotePlacement unplaced() { return {}; }
  static NotePlacement compute(std::string id) { return {Kind::Compute, std::move(id), 0, 0}; }
  static NotePlacement at(std::string id, std::int32_t x, std::int32_t y) {
    return {Kind::At, std::move(id), x, y};
  }
};

}  // namespace wisplet::notes
