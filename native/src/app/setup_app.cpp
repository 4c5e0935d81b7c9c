#include "app/setup_app.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "app/app_hooks.h"
#include "app/app_windows.h"
#include "app/tray.h"
#include "notes/arrange_windows.h"
#include "shell/end_request.h"
#include "notes/note_commands.h"
#include "notes/note_rules.h"
#include "notes/note_window_layer.h"
#include "notes/note_windows.h"
#include "notes/rect_commands.h"
#include "notes/restack_windows.h"
#include "notes/restart_request.h"
#include "notes/snap_flag.h"
#include "store/note_record.h"
#include "store/notes_file.h"
#include "store/atomic_file.h"
#include "store/notes_store.h"
#include "store/settings_file.h"
#include "store/store_hooks.h"

namespace wisplet::app {

const std::string_view kWelcomeBody =
    "Wisplet에 오신 걸 환영해요\n"
    "메모마다 이런 작은 막대가 화면에 하나씩 떠 있어요.\n"
    "막대를 더블클릭하면 펼쳐지고, 위쪽 헤더를 더블클릭하면 다시 접혀요. 드래그해서 옮길 수 "
    "있어요.\n"
    "트레이 아이콘에서 새 메모 \u00b7 전체 노트 보기 \u00b7 종료를 할 수 있어요.";

namespace {

template <class F>
void fill(F& member, F value) {
  if (!member) member = std::move(value);
}

void connect_command_bodies(WindowCommandBodies& bodies) {
  fill<decltype(bodies.show_all_notes)>(bodies.show_all_notes, [](shell::App& app) -> Result<void> {
    notes::show_all_note_windows(app);
    return {};
  });
  fill<decltype(bodies.arrange_notes)>(bodies.arrange_notes, notes::arrange_note_windows);
  fill<decltype(bodies.note_rects)>(
      bodies.note_rects, [](shell::App& app) -> Result<std::string> { return notes::note_rects(app); });
  fill<decltype(bodies.move_notes)>(bodies.move_notes, notes::move_notes);
  fill<decltype(bodies.peel_note)>(bodies.peel_note, notes::peel_note);
  fill<decltype(bodies.show_note)>(bodies.show_note, notes::show_note);
  fill<decltype(bodies.show_tip)>(bodies.show_tip, notes::show_tip);
  fill<decltype(bodies.open_library)>(bodies.open_library, show_library_window);
  fill<decltype(bodies.open_settings)>(bodies.open_settings, show_settings_window);
  // snap_note is left empty: the snapping layer answers it (connect_snap_note).
}

void connect_snap_note(shell::App& app, WindowCommandBodies& bodies) {
  auto* layer = app.try_state<notes::NoteWindowLayer>();
  if (!layer || !layer->snap_note) return;
  fill<decltype(bodies.snap_note)>(bodies.snap_note,
                                   [snap = layer->snap_note](shell::App& on, const std::string& id) -> Result<void> {
                                     snap(on, id);
                                     return {};
                                   });
}

void connect_store_hooks(shell::App& app, store::StoreHooks& hooks) {
  fill<decltype(hooks.sync_note_windows)>(
      hooks.sync_note_windows,
      [&app](const std::vector<nlohmann::json>& notes, const std::optional<std::string>& expand_id,
             const notes::NotePlacement& placement) {
        return notes::sync_note_windows(app, notes, expand_id, placement);
      });
  fill<decltype(hooks.sync_changed_note_windows)>(
      hooks.sync_changed_note_windows,
      [&app](const std::vector<nlohmann::json>& changed, const std::vector<std::string>& removed,
             const std::optional<std::string>& expand_id, const notes::NotePlacement& placement) {
        return notes::sync_changed_note_windows(app, changed, removed, expand_id, placement);
      });
  fill<decltype(hooks.restart_app)>(hooks.restart_app,
                                    [&app] { notes::request_restart(app, std::nullopt); });
  fill<decltype(hooks.set_snap_enabled)>(hooks.set_snap_enabled,
                                         [](bool enabled) { notes::SNAP_ENABLED = enabled; });
  fill<decltype(hooks.settings_changing)>(
      hooks.settings_changing, [&app](const nlohmann::json& before, const nlohmann::json& after) {
        notes::restack_bars_for_size(app, notes::bar_size(before), notes::bar_size(after));
      });
}

// Starts a detached thread; a thread that cannot be started is an error of the hook, which ends
// the process.
Result<void> start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& failure) {
    return error(std::string("could not start a thread: ") + failure.what());
  }
}

Result<void> start_background_work(shell::App& app) {
  auto* layer = app.try_state<notes::NoteWindowLayer>();
  // Both are the snapping layer's; without it bars neither get re-lifted nor recover after a wake.
  if (layer && layer->topmost_watchdog)
    WISPLET_TRY(start_detached([&app, watchdog = layer->topmost_watchdog] { watchdog(app); }));
  if (layer && layer->set_wake_handler) layer->set_wake_handler(app);
  return {};
}

void connect_tray_actions(TrayActions& actions) {
  fill<decltype(actions.new_note)>(actions.new_note, [](shell::App& app) {
    // A note that cannot be stored (the file is unreadable, say) is shown to the user where the
    // notes are: the library window tells what is wrong and where the file is.
    if (!store::create_note(app, {}, true).ok()) (void)show_library_window(app);
  });
  fill<decltype(actions.show_library)>(actions.show_library,
                                       [](shell::App& app) { (void)show_library_window(app); });
  fill<decltype(actions.show_all)>(actions.show_all, notes::show_all_note_windows);
  fill<decltype(actions.hide_all)>(actions.hide_all, notes::hide_all_notes);
  fill<decltype(actions.arrange)>(actions.arrange, [](shell::App& app) {
    (void)notes::arrange_note_windows(app, "right", std::nullopt);
  });
  fill<decltype(actions.show_settings)>(actions.show_settings,
                                        [](shell::App& app) { (void)show_settings_window(app); });
}

}  // namespace

void connect_window_hooks(shell::App& app, const SetupParts& parts) {
  if (!app.try_state<TrayActions>()) app.manage(std::make_shared<TrayActions>());
  connect_tray_actions(*app.try_state<TrayActions>());
  if (auto* hooks = app.try_state<WindowHooks>())
    fill<decltype(hooks->show_library_window)>(hooks->show_library_window, show_library_window);
  if (auto* bodies = app.try_state<WindowCommandBodies>()) {
    connect_command_bodies(*bodies);
    connect_snap_note(app, *bodies);
  }
  if (auto* hooks = app.try_state<store::StoreHooks>()) connect_store_hooks(app, *hooks);
  if (!app.try_state<shell::EndRequest>() && parts.quit_app)
    app.manage(std::make_shared<shell::EndRequest>(shell::EndRequest{parts.quit_app, parts.end_without_pages}));
  if (!app.try_state<notes::RestartRequest>() && parts.restart_app)
    app.manage(std::make_shared<notes::RestartRequest>(notes::RestartRequest{parts.restart_app}));
}

Result<void> write_welcome_note_if_missing(shell::App& app) {
  auto path = store::notes_path(app);
  if (!path.ok()) return error(path.error());
  // Only a file that does not exist is a first start. One that cannot be looked up (a link into a
  // folder not mounted yet) is left alone; the start-up windows then tell the user.
  auto found = store::look_up_file(*path);
  if (!found.ok() || *found == store::FileLookup::Present) return {};
  auto welcome = store::make_note({std::string(kWelcomeTag)}, std::string(kWelcomeBody));
  // No command can run yet, so the first write needs no Store lock, and no window hears of it.
  return store::write_json_atomic(*path, store::NoteList{std::move(welcome)});
}

void reopen_marked_window(shell::App& app, const SetupParts& parts) {
  auto path = store::notes_path(app);
  if (!path.ok()) return;
  const auto marker = path->parent_path() / "reopen";
  std::ifstream file(marker, std::ios::binary);
  if (!file) return;
  const std::string label((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return;
  file.close();
  // Deleted before it is obeyed, so a window that keeps failing cannot loop restarts.
  std::error_code ignored;
  std::filesystem::remove(marker, ignored);

  Result<void> built;
  if (label == kSettingsLabel)
    built = build_settings_window(app);
  else if (label == kLibraryLabel)
    built = build_library_window(app);
  if (!built.ok()) parts.report("reopen " + label + " failed: " + built.error());
}

void startup_retry_thread(shell::App& app, SetupParts parts) {
  for (int attempt = 0; attempt < parts.retry_attempts; ++attempt) {
    parts.retry_pause();
    if (notes::open_note_windows(app)) {
      reopen_marked_window(app, parts);
      return;
    }
  }
  parts.report("could not create windows; giving up until the next attempt");
}

static void remove_stale_temporaries(shell::App& app) {
  auto path = store::notes_path(app);
  if (!path.ok()) return;
  for (const char* name : {"notes.json", "settings.json"})
    store::remove_stale_temporaries(path->parent_path(), name);
}

Result<void> open_startup_windows(shell::App& app, const SetupParts& parts) {
  if (notes::open_note_windows(app)) {
    reopen_marked_window(app, parts);
    return {};
  }
  // Notes that cannot be read leave no bar to show: the library window tells the user at once
  // what is wrong and where the file is, while the retries wait for the file to be mended.
  if (!store::load_notes_locked(app).ok() && !app.get_window(kLibraryLabel)) {
    if (auto built = build_library_window(app); !built.ok())
      parts.report("cannot open the library window: " + built.error());
  }
  return start_detached([&app, parts] { startup_retry_thread(app, parts); });
}

Result<void> setup_app(shell::App& app, const SetupParts& parts) {
  connect_window_hooks(app, parts);
  // No command runs yet, and the program holds the data directory's writer lock: temporaries of
  // a write that was killed are nobody's.
  remove_stale_temporaries(app);
  WISPLET_TRY(write_welcome_note_if_missing(app));
  notes::SNAP_ENABLED = store::snap_setting(store::read_settings(app));
  WISPLET_TRY(parts.build_tray(app));
  WISPLET_TRY(open_startup_windows(app, parts));
  return start_background_work(app);
}

}  // namespace wisplet::app
