#pragma once
// Where `sync_note_windows` puts the bar of a note it builds.

#include <string>

namespace wisplet::notes {

struct NotePlacement {
  enum class Kind {
    Compute,   // the shell looks for a free spot for the bar of `id` and shows it there
    At,        // the bar of `id` is built visible at (x, y), logical pixels
    Unplaced,  // every new bar is built hidden; its page places it
  };
  Kind kind = Kind::Unplaced;
  // The one note the placement applies to; every other new bar is unplaced.
  std::string id;
  // Kind At only: the logical position, unrounded (a peeled bar lands exactly where the page
  // asked, whatever the scale).
  double x = 0;
  double y = 0;

  static NotePlacement unplaced() { return {}; }
  static NotePlacement compute(std::string id) { return {Kind::Compute, std::move(id), 0, 0}; }
  static NotePlacement at(std::string id, double x, double y) {
    return {Kind::At, std::move(id), x, y};
  }
};

}  // namespace wisplet::notes
