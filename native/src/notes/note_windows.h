#pragma once
// The set of bars: one window per visible note, kept in line with the notes by
// `sync_note_windows`, plus the hidden "sync" window made at start-up.
//
// Threads: every function may run on any thread (commands, the tray on the UI thread, the
// start-up retry thread); window work is carried out on the UI thread by the window shell. None
// of them takes the Store lock except `open_note_windows`, which holds it only while reading.
//
// Overlapping runs: runs are not serialised (a lock here would deadlock a run on the UI thread
// against a run on a worker that waits for the UI thread). The window shell refuses a second
// window under a label that is taken, and a run treats such a refused build as "the bar exists"
// when the label is live right afterwards, so two runs never leave two bars for one note and the
// loser does not report a failure.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "notes/note_geometry_records.h"
#include "notes/note_placement.h"
#include "shell/app.h"
#include "shell/window.h"
#include "shell/window_event.h"

namespace wisplet::notes {

// Re-flags every kept bar, removes the bars of notes that are no longer visible (each page first
// stores what it holds, bar_retirement.h) and builds a bar for every visible note without one. `notes` is the whole list in file order; the caller holds
// no Store lock. True when no build failed in this run.
bool sync_note_windows(shell::App& app, const std::vector<nlohmann::json>& notes,
                       const std::optional<std::string>& expand_id,
                       const NotePlacement& placement);

// The same after a write that changed only `changed` (those notes as now stored, in file order)
// and dropped `removed` from the file: only their bars are re-flagged, removed or built, and every
// other bar is left as it is. After a run in which a build failed, a run goes over every stored
// note instead, so the missing bar is tried again.
bool sync_changed_note_windows(shell::App& app, const std::vector<nlohmann::json>& changed,
                               const std::vector<std::string>& removed,
                               const std::optional<std::string>& expand_id,
                               const NotePlacement& placement);

// The start-up entry: reads the notes under the Store lock, syncs the bars and builds the "sync"
// window when it is missing. False asks the caller to try again later (unreadable notes, a bar
// or the "sync" window that could not be built).
bool open_note_windows(shell::App& app);

// The outer rectangle of a visible bar; nullopt for a hidden window, another window or any failed
// query.
std::optional<NoteRect> note_rect_of_window(shell::Window& window);

// The rectangles of all visible bars, in the shell's window order, as edges.
std::vector<shell::PhysicalRect> note_window_rects(shell::App& app);

// The window-event listener: hands every event to the note-window layer (snapping, wake), and
// a close request on a bar hides the bar instead. UI thread.
void on_note_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);

}  // namespace wisplet::notes
