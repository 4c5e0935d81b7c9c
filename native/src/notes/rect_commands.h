#pragma once
// The commands that let a note page see and move every bar: `note_rects` and `move_notes`.
// Physical pixels; nothing is snapped, clamped or resized. Run on worker threads; the queries wait
// for the UI thread, the moves are posted to it.

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::notes {

// The compact JSON text of an array of {id, x, y, w, h}, keys in that order, one per visible bar
// in the shell's window order. Never fails.
std::string note_rects(shell::App& app);

// Decodes every move first; a bad element fails the whole call with the argument error for
// `moves` and nothing moves. Then each bar found is moved; ids without a bar are skipped.
Result<void> move_notes(shell::App& app, const nlohmann::json& moves);

}  // namespace wisplet::notes
