/*
 * Answers page calls by name from a fixed table of sixteen commands. invoke_dispatcher finds the
 * entry on the calling thread and hands the call to a task. There run_command decodes the
 * arguments in table order, calls the store function or the registered window body, and turns the
 * Answer into one reject or resolve. Argument errors, body errors and thrown exceptions all become
 * a rejection with their text, and a window command whose body was never registered is rejected as
 * not found.
 */
#include "app/invoke_dispatcher.h"

#include <exception>
#include <utility>

#include "app/app_hooks.h"
#include "app/command_args.h"
#include "app/task_runtime.h"
#include "store/notes_commands.h"
#include "store/settings_commands.h"

namespace wisplet::app {
namespace {

using nlohmann::json;
using shell::App;

// What a command answers: its JSON value, or an error text; `missing` when its body is not there.
struct Answer {
  // With no arguments this is a successful JSON null with a body present; each helper below
  // overrides only what differs.
  Answer(Result<json> value = json(nullptr), bool absent = false,
         std::optional<std::string> text = std::nullopt)
      : result(std::move(value)), missing(absent), json_text(std::move(text)) {}
  Result<json> result;
  // Tested before anything else in run_command and set only through not_there. WINDOW_BODY returns
  // that before any argument is decoded, so a missing body wins over bad arguments.
  bool missing;
  std::optional<std::string> json_text;  // a value written as text already (keeps key order)
};

Answer value(Result<json> result) { return {std::move(result)}; }
// A successful body with no value answers JSON null to the page.
Answer done(Result<void> result) {
  if (!result.ok()) return {error(result.error())};
  return {json(nullptr)};
}
// The string travels as a JSON string value and is not parsed: a body returning {"a":1} as text
// reaches the page as that quoted text.
Answer text(Result<std::string> result) {
  if (!result.ok()) return {error(result.error())};
  return {json(std::move(result.value()))};
}
// Here the string is the JSON itself and goes out unparsed through resolve_json_text; result stays
// null and is not read.
Answer written(Result<std::string> json_text) {
  if (!json_text.ok()) return {error(json_text.error())};
  return {json(nullptr), false, std::move(json_text.value())};
}
Answer not_there() { return {json(nullptr), true}; }

// The window command bodies as the window code registered them; nullptr without registration.
const WindowCommandBodies* bodies(App& app) { return app.try_state<WindowCommandBodies>(); }

// Runs a window command body when it is there, with the arguments decoded first in table order.
#define WINDOW_BODY(field) \
  const WindowCommandBodies* window_bodies = bodies(app); \
  if (!window_bodies || !window_bodies->field) return not_there(); \
  const auto& body = window_bodies->field

// Decodes one argument into `name`, or ends the command with the decoding error.
#define ARG(name, read)                                \
  auto name##_arg = (read);                            \
  if (!name##_arg.ok()) return {error(name##_arg.error())}; \
  auto& name = name##_arg.value()

using CommandFn = Answer (*)(App&, const CommandArgs&);

// Lambdas without captures convert to plain function pointers, which lets kCommands be a constexpr
// array.
struct Command {
  std::string_view name;
  CommandFn run;
};

// One line per command: its name, the arguments it reads in order, and the body it calls.
constexpr Command kCommands[] = {
    {"load_notes", [](App& app, const CommandArgs& a) -> Answer { ARG(ids, a.optional_strings("ids")); ARG(first, a.optional_count("first")); ARG(purged, a.optional_boolean("purged")); return written(store::load_notes(app, ids, first, purged)); }},
    {"save_notes", [](App& app, const CommandArgs& a) -> Answer { ARG(notes, a.array("notes")); return value(store::save_notes(app, notes)); }},
    {"forget_notes", [](App& app, const CommandArgs& a) -> Answer { ARG(ids, a.strings("ids")); return value(store::forget_notes(app, ids)); }},
    {"new_note", [](App& app, const CommandArgs& a) -> Answer { ARG(tags, a.strings("tags")); ARG(open, a.boolean("open")); return value(store::new_note(app, tags, open)); }},
    {"load_settings", [](App& app, const CommandArgs&) { return value(store::load_settings(app)); }},
    {"save_settings", [](App& app, const CommandArgs& a) -> Answer { ARG(settings, a.any("settings")); return value(store::save_settings(app, settings)); }},
    {"show_all_notes", [](App& app, const CommandArgs&) -> Answer { WINDOW_BODY(show_all_notes); return done(body(app)); }},
    {"arrange_notes", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(arrange_notes); ARG(mode, a.string("mode")); ARG(anchor, a.optional_string("anchor")); return done(body(app, mode, anchor)); }},
    {"snap_note", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(snap_note); ARG(id, a.string("id")); return done(body(app, id)); }},
    {"note_rects", [](App& app, const CommandArgs&) -> Answer { WINDOW_BODY(note_rects); return written(body(app)); }},
    {"move_notes", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(move_notes); ARG(moves, a.array("moves")); return done(body(app, moves)); }},
    {"peel_note", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(peel_note); ARG(from, a.string("from")); ARG(x, a.int32("x")); ARG(y, a.int32("y")); return text(body(app, from, x, y)); }},
    {"show_note", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(show_note); ARG(id, a.string("id")); return done(body(app, id)); }},
    {"show_tip", [](App& app, const CommandArgs& a) -> Answer { WINDOW_BODY(show_tip); ARG(id, a.string("id")); ARG(text_arg, a.string("text")); return done(body(app, id, text_arg)); }},
    {"open_library", [](App& app, const CommandArgs&) -> Answer { WINDOW_BODY(open_library); return done(body(app)); }},
    {"open_settings", [](App& app, const CommandArgs&) -> Answer { WINDOW_BODY(open_settings); return done(body(app)); }},
};

#undef ARG
#undef WINDOW_BODY

// Linear scan with exact, whole-name comparison; nullptr for any other name, including a prefix or
// a different case.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void run_command(App& app, const Command& command, const shell::Invocation& invocation) {
  Answer answer;
  try {
    // Arguments are decoded only inside the entry's function, so the first argument that fails
    // ends the command and later ones are not read.
    answer = command.run(app, CommandArgs(command.name, invocation.args));
  } catch (const std::exception& failure) {
    // A body that throws must still answer its page, and must not take the process with it.
    answer = {error(failure.what())};
  }
  if (answer.missing)
    return invocation.respond.reject("Command " + std::string(command.name) + " not found");
  // Errors are checked before json_text, so a failed written() answer is rejected rather than
  // sent.
  if (!answer.result.ok()) return invocation.respond.reject(answer.result.error());
  if (answer.json_text) return invocation.respond.resolve_json_text(std::move(*answer.json_text));
  invocation.respond.resolve(std::move(answer.result.value()));
}

}  // namespace

bool is_app_command(std::string_view name) { return find_command(name) != nullptr; }

bool invoke_dispatcher(App& app, shell::Invocation& invocation) {
  const Command* command = find_command(invocation.command);
  if (!command) return false;
  // The call is moved into the task, leaving the caller's invocation moved-from after true. app is
  // captured by reference and must outlive the task, while command points into the static table.
  spawn_task([&app, command, invocation = std::move(invocation)] {
    run_command(app, *command, invocation);
  });
  return true;
}

}  // namespace wisplet::app
