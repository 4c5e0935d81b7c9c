/*
 * Runs the commands that note pages call. Each edit goes through store::edit_notes_locked with a
 * callback that changes the notes vector and returns a NotesChange naming what changed. announce
 * then passes a successful write to announce_notes_changed, and sync_written rebuilds the affected
 * bars, or every bar when the change is marked `all`. peel_note and show_note edit and announce
 * before any window work. show_tip works only from an existing bar's geometry and writes nothing.
 */
#include "notes/note_commands.h"

#include "notes/bar_label.h"
#include "notes/note_windows.h"
#include "notes/restart_request.h"
#include "notes/tip_geometry.h"
#include "notes/window_builders.h"
#include "store/note_record.h"
#include "store/notes_file.h"

namespace wisplet::notes {
namespace {

using Notes = std::vector<nlohmann::json>;

// Answers the first object whose "id" is a string equal to `id`; entries that are not objects or
// lack a string id are skipped, and null means no match.
nlohmann::json* find_note(Notes& notes, std::string_view id) {
  for (auto& note : notes) {
    if (!note.is_object()) continue;
    auto it = note.find("id");
    if (it != note.end() && it->is_string() && it->get_ref<const std::string&>() == id)
      return &note;
  }
  return nullptr;
}

// A failed edit is handed back as its error and nothing is announced.
Result<store::NotesWrite> announce(shell::App& app, Result<store::NotesWrite> edited) {
  if (!edited.ok()) return error(edited.error());
  WISPLET_TRY(store::announce_notes_changed(app, *edited));
  return edited;
}

// Runs the window set for what `write` changed: only those bars, unless the shell cannot tell.
bool sync_written(shell::App& app, const store::NotesWrite& write, const std::optional<std::string>& expand_id,
                  const NotePlacement& placement) {
  // A change marked `all` syncs every listed note; a failed listing counts as a failed sync.
  if (write.change.all) {
    auto all = write.list();
    return all.ok() && sync_note_windows(app, *all, expand_id, placement);
  }
  auto changed = write.changed_notes();
  // Otherwise only the changed notes are synced, together with the removed ids so their bars can
  // be retired.
  return changed.ok() && sync_changed_note_windows(app, *changed, write.change.removed, expand_id, placement);
}

}  // namespace

// Expects `note` to carry a string id. The colour is copied before push_back, because the pointer
// from find_note can be invalidated once the vector grows. Only the new id is reported as changed.
Result<store::NotesWrite> add_peeled_note(shell::App& app, nlohmann::json note, const std::string& from) {
  const std::string id = note["id"].get<std::string>();
  return announce(app, store::edit_notes_locked(app, [&](Notes& notes) {
                    if (const nlohmann::json* source = find_note(notes, from)) {
                      auto color = source->find("color");
                      if (color != source->end()) note["color"] = *color;
                    }
                    notes.push_back(std::move(note));
                    return store::NotesChange{false, {id}, {}};
                  }));
}

Result<store::NotesWrite> unhide_note(shell::App& app, const std::string& id) {
  return announce(app, store::edit_notes_locked(app, [&](Notes& notes) {
                    store::NotesChange change;
                    nlohmann::json* note = find_note(notes, id);
                    // No such note, or its `hidden` is not the boolean true: the empty change is
                    // returned and nothing is written.
                    if (!note) return change;
                    auto hidden = note->find("hidden");
                    if (hidden == note->end() || !hidden->is_boolean() || !hidden->get<bool>())
                      return change;
                    (*note)["hidden"] = false;
                    (*note)["updatedAt"] = store::now_millis();
                    change.ids.push_back(id);
                    return change;
                  }));
}

Result<std::string> peel_note(shell::App& app, const std::string& from, std::int32_t x,
                              std::int32_t y) {
  nlohmann::json note = store::make_note({}, "");
  const std::string id = note["id"].get<std::string>();
  // Falls back to 1 when the source bar is missing or its scale cannot be read. Example: x=300,
  // y=150 at scale 1.5 gives the logical (200, 100) passed to NotePlacement::at.
  double scale = 1;
  if (auto source = app.get_window(bar_label(from))) {
    auto factor = source->scale_factor();
    if (factor.ok()) scale = *factor;
  }
  auto notes = add_peeled_note(app, std::move(note), from);
  if (!notes.ok()) return error(notes.error());
  // The note is stored either way; a bar that fails here is built by the next sync.
  (void)sync_written(app, *notes, std::nullopt, NotePlacement::at(id, x / scale, y / scale));
  return id;
}

Result<void> show_note(shell::App& app, const std::string& id) {
  auto notes = unhide_note(app, id);
  if (!notes.ok()) return error(notes.error());
  auto window = app.get_window(bar_label(id));
  if (!window) {
    // An unhidden note is among what changed; one that was not hidden is not, and its missing bar
    // is built by a run over every note.
    bool built = notes->written ? sync_written(app, *notes, id, NotePlacement::unplaced()) : false;
    if (!notes->written) {
      auto all = notes->list();
      built = all.ok() && sync_note_windows(app, *all, id, NotePlacement::unplaced());
    }
    // Neither sync built the bar, so a restart is requested and the command still succeeds.
    if (!built) request_restart(app, std::nullopt);
    return {};
  }
  (void)window->show();
  (void)window->set_focus();
  return app.emit_to(window->label(), "expand", nullptr);
}

Result<void> show_tip(shell::App& app, const std::string& id, const std::string& text) {
  auto note_window = app.get_window(bar_label(id));
  // No bar for `id`: success, and any tip already shown stays.
  if (!note_window) return {};
  // The old tip is destroyed before any geometry is read, so a later failure leaves no tip at all.
  if (auto old_tip = app.get_window(kTipLabel)) (void)old_tip->destroy();

  auto position = note_window->outer_position();
  if (!position.ok()) return error(position.error());
  auto size = note_window->outer_size();
  if (!size.ok()) return error(size.error());
  auto monitor = note_window->current_monitor();
  // A monitor query that fails, or finds no monitor, both end as "no monitor".
  if (!monitor.ok() || !monitor->has_value()) return error("no monitor");
  const shell::Monitor& screen = **monitor;
  const TipPlacement tip =
      place_tip(*position, size->height, screen.work_area, screen.scale_factor);

  auto built = app.build_window(tip_window_options(text));
  if (!built.ok()) return error(built.error());
  auto& window = **built;
  (void)window.set_size({kTipWidth, kTipHeight});
  (void)window.set_position(tip.position);
  (void)window.show();
  return {};
}

}  // namespace wisplet::notes
