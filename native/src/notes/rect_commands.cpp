/*
 * Reads the visible bars as JSON text and moves bars by note id. note_rect_of_window filters and
 * measures the windows, and bar_label turns each id into its window label.
 */
#include "notes/rect_commands.h"

#include "notes/bar_label.h"
#include "notes/note_geometry_records.h"
#include "notes/note_windows.h"

namespace wisplet::notes {

std::string note_rects(shell::App& app) {
  // ordered_json keeps the keys as inserted; the plain json type would sort them.
  nlohmann::ordered_json rects = nlohmann::ordered_json::array();
  for (const auto& window : app.windows()) {
    auto rect = note_rect_of_window(*window);
    if (!rect) continue;
    rects.push_back({{"id", rect->id}, {"x", rect->x}, {"y", rect->y}, {"w", rect->w},
                     {"h", rect->h}});
  }
  // An indent of -1 gives compact text, and the replace handler substitutes invalid UTF-8 instead
  // of throwing, which is what keeps this call from failing.
  return rects.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<void> move_notes(shell::App& app, const nlohmann::json& moves) {
  auto decoded = decode_note_moves(moves);
  if (!decoded.ok())
    return error("invalid args `moves` for command `move_notes`: " + decoded.error());
  for (const auto& move : *decoded) {
    auto window = app.get_window(bar_label(move.id));
    // A move whose id has no bar is skipped, and a failed set_position is ignored.
    if (!window) continue;
    (void)window->set_position({move.x, move.y});
  }
  return {};
}

}  // namespace wisplet::notes
