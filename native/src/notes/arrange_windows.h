#pragma once
// Show all, hide all and arrange: the operations on every bar at once. None of them builds,
// destroys or resizes a window or writes a file.
//
// Threads: the commands run them on worker threads, the tray on the UI thread. The Store lock is
// held only while the notes are read, never during window work.

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/window.h"

namespace wisplet::notes {

// Shows every bar, hidden ones included, and lifts those whose note wants to stay on top into the
// topmost band. Never fails.
void show_all_note_windows(shell::App& app);

// Hides every bar; failures are ignored.
void hide_all_notes(shell::App& app);

// Lines the visible bars up by the `arrangeOrder` setting: mode "right", "left" or "below" (the
// anchor's bar first, the others below it); any other mode lays out as "right" with the bars
// left-aligned. Fails with the reader's or the window shell's text; bars moved before a failure
// stay where they went.
Result<void> arrange_note_windows(shell::App& app, const std::string& mode,
                                  const std::optional<std::string>& anchor);

// The visible bars of these ids, in order; ids without a bar and hidden bars drop out.
std::vector<std::shared_ptr<shell::Window>> next_visible_note_windows(
    shell::App& app, const std::vector<std::string>& ids);

}  // namespace wisplet::notes
