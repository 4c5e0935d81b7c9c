#pragma once
// Commands that note pages call in the middle of a gesture or a menu action: peel a new note off
// a bar, bring one note onto the screen expanded, and show the Ctrl-drag tip beside a bar.
// Run on worker threads. The Store lock is held only around the notes file, never during window
// work or while an event is sent.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"
#include "store/notes_store.h"

namespace wisplet::notes {

// Appends `note` with the colour of the note `from` (copied whatever its JSON type), writes the
// notes and announces them. Answers the write.
Result<store::NotesWrite> add_peeled_note(shell::App& app, nlohmann::json note, const std::string& from);

// Clears `hidden` of the first note with this id when it is true (and stamps `updatedAt`), then
// writes and announces; any other note is left alone and nothing is written. Answers the write.
Result<store::NotesWrite> unhide_note(shell::App& app, const std::string& id);

// A new empty note with the colour of `from`, its bar built visible at the physical (x, y)
// without taking the focus. Answers the new id.
Result<std::string> peel_note(shell::App& app, const std::string& from, std::int32_t x,
                              std::int32_t y);

// Unhides the note and shows, focuses and expands its bar; a missing bar is built expanded (and a
// failed build restarts the program).
Result<void> show_note(shell::App& app, const std::string& id);

// Replaces the tip window with one showing `text` beside the bar of `id`; nothing when that bar
// does not exist.
Result<void> show_tip(shell::App& app, const std::string& id, const std::string& text);

}  // namespace wisplet::notes
