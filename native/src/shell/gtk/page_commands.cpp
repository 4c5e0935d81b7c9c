/*
 * Routes page commands named "plugin:<family>|<command>" to handlers that answer through the
 * request's responder. Window and app commands go to shared handlers. Event commands add listeners
 * on the page's window or emit events through the app. Menu commands parse menu descriptions, keep
 * them in PageMenus under a numeric id and later pop one up, and resources|close releases such an
 * id. A handler returns false for a command it does not know, leaving the request to others. It
 * returns true once it has answered or arranged an answer. A missing or mistyped argument is
 * rejected with a message naming the key and the command.
 */
#include "shell/gtk/page_commands.h"

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/native_menu.h"
#include "shell/app_commands.h"
#include "shell/window_commands.h"

namespace wisplet::shell::gtk {
namespace {

using nlohmann::json;

// Gives nullopt when args is not an object, or when the key is absent or not a string. Callers
// then reject instead of throwing.
std::optional<std::string> string_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// All or nothing: a single non-string element makes the whole result nullopt.
std::optional<std::vector<std::string>> string_list_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const json& item : *it) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

// Accepts only non-negative integers that fit in 32 bits. -1, 1.5 and 4294967296 give nullopt,
// while 4294967295 passes.
std::optional<std::uint32_t> id_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  auto value = it->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// For example, invalid("rid", "popup", "expected a number") gives: invalid args `rid` for command
// `popup`: expected a number
std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

// A missing payload, or args that are not an object, becomes JSON null, so an emit without a
// payload still goes out.
json payload_arg(const json& args) {
  if (!args.is_object()) return nullptr;
  auto it = args.find("payload");
  return it == args.end() ? json(nullptr) : *it;
}

}  // namespace

// A missing kind counts as "item". enabled and checked override the MenuItem defaults only when
// they are booleans. A submenu without items becomes an empty submenu. An error in a child ends
// the whole parse with that child's message.
Result<std::vector<MenuItem>> parse_menu_items(const json& items) {
  if (!items.is_array()) return error("expected an array of items");
  std::vector<MenuItem> parsed;
  for (const json& item : items) {
    if (!item.is_object()) return error("an item is not an object");
    std::string kind = item.value("kind", std::string("item"));
    MenuItem entry;
    if (auto it = item.find("enabled"); it != item.end() && it->is_boolean()) entry.enabled = it->get<bool>();
    if (kind == "separator") {
      entry.kind = MenuItem::Kind::Separator;
    } else if (kind == "submenu") {
      entry.kind = MenuItem::Kind::Submenu;
      entry.text = item.value("text", std::string());
      auto children = parse_menu_items(item.contains("items") ? item["items"] : json::array());
      if (!children.ok()) return error(children.error());
      entry.children = std::move(children.value());
    } else if (kind == "item" || kind == "check") {
      entry.kind = kind == "item" ? MenuItem::Kind::Item : MenuItem::Kind::Check;
      // Choosable items need a string id, because choosing one reports that id back.
      if (!item.contains("id") || !item["id"].is_string()) return error("an item has no string id");
      entry.id = item["id"].get<std::string>();
      entry.text = item.value("text", std::string());
      if (auto it = item.find("checked"); it != item.end() && it->is_boolean()) entry.checked = it->get<bool>();
    } else {
      return error("unknown item kind `" + kind + "`");
    }
    parsed.push_back(std::move(entry));
  }
  return parsed;
}

// For example, "plugin:menu|popup" gives family "menu" and command "popup". A name without the
// prefix or without a bar returns false, and so does an unknown family. The window and app
// handlers are given the whole request.
bool PageCommands::handle(PageRequest& request) {
  std::string_view name = request.command;
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view family = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  if (family == "window") return handle_window_command(app_, request);
  if (family == "event") return handle_event(command, request);
  if (family == "menu") return handle_menu(command, request);
  if (family == "resources") return handle_resources(command, request);
  if (family == "app") return handle_app_command(app_, request);
  return false;
}

bool PageCommands::handle_event(std::string_view command, PageRequest& request) {
  const json& args = request.args;
  if (command == "listen" || command == "unlisten") {
    auto window = app_.gtk_window(request.window_label);
    // The comma expression rejects and then returns true, because the request has been answered.
    if (!window) return request.respond.reject("window `" + request.window_label + "` not found"), true;
    if (command == "listen") {
      // Several events at once (a page's listens of one turn) answer an id each, in their order.
      if (args.is_object() && args.contains("events")) {
        auto events = string_list_arg(args, "events");
        if (!events) return request.respond.reject(invalid("events", command, "expected an array of strings")), true;
        json ids = json::array();
        for (const std::string& event : *events) ids.push_back(window->listen(event));
        return request.respond.resolve(std::move(ids)), true;
      }
      auto event = string_arg(args, "event");
      if (!event) return request.respond.reject(invalid("event", command, "expected a string")), true;
      return request.respond.resolve(window->listen(*event)), true;
    }
    // unlisten is answered with null once the window's unlisten returns.
    auto id = id_arg(args, "eventId");
    if (!id) return request.respond.reject(invalid("eventId", command, "expected a number")), true;
    window->unlisten(*id);
    return request.respond.resolve(nullptr), true;
  }
  if (command == "emit") {
    auto event = string_arg(args, "event");
    if (!event) return request.respond.reject(invalid("event", command, "expected a string")), true;
    Result<void> sent = app_.emit(*event, payload_arg(args));
    // The comma binds loosest, so true is returned after either the resolve or the reject.
    return sent.ok() ? request.respond.resolve(nullptr) : request.respond.reject(sent.error()), true;
  }
  if (command == "emit_to") {
    auto event = string_arg(args, "event");
    if (!event) return request.respond.reject(invalid("event", command, "expected a string")), true;
    // The target is a label, or an object that carries one.
    std::optional<std::string> target = string_arg(args, "target");
    // When target is present but not a string, its label field is tried. A target that is neither
    // a string nor an object holding a string label reaches the reject below.
    if (!target && args.contains("target")) target = string_arg(args["target"], "label");
    if (!target) return request.respond.reject(invalid("target", command, "expected a window label")), true;
    Result<void> sent = app_.emit_to(*target, *event, payload_arg(args));
    return sent.ok() ? request.respond.resolve(nullptr) : request.respond.reject(sent.error()), true;
  }
  return false;
}

bool PageCommands::handle_menu(std::string_view command, PageRequest& request) {
  const json& args = request.args;
  if (command == "new") {
    const json* items = nullptr;
    // The items come from args.items, or else from args.options.items. With neither, the parse
    // gets an empty array and the menu is stored empty.
    if (args.is_object() && args.contains("items")) items = &args["items"];
    else if (args.is_object() && args.contains("options") && args["options"].is_object() &&
             args["options"].contains("items"))
      items = &args["options"]["items"];
    json none = json::array();
    auto parsed = parse_menu_items(items ? *items : none);
    if (!parsed.ok()) return request.respond.reject(invalid("items", command, parsed.error())), true;
    // The id is stored with the requesting window's label, so forget_window can drop the menu when
    // that window goes.
    const std::uint32_t rid = menus_.add(request.window_label, std::move(parsed.value()));
    return request.respond.resolve(rid), true;
  }
  if (command == "popup") {
    auto rid = id_arg(args, "rid");
    if (!rid) return request.respond.reject(invalid("rid", command, "expected a number")), true;
    const std::vector<MenuItem>* menu = menus_.find(*rid);
    if (!menu) return request.respond.reject("menu " + std::to_string(*rid) + " not found"), true;
    auto window = app_.gtk_window(request.window_label);
    if (!window) return request.respond.reject("window `" + request.window_label + "` not found"), true;
    // The responder is copied into the callback because the menu closes after handle has returned.
    // true is returned with the answer still pending. It later resolves with the chosen id, or
    // with null when the menu is dismissed.
    Responder respond = request.respond;
    popup_menu_at_pointer(GTK_WIDGET(window->web_view()), *menu,
                          [respond](std::optional<std::string> chosen) {
                            respond.resolve(chosen ? json(*chosen) : json(nullptr));
                          });
    return true;
  }
  return false;
}

bool PageCommands::handle_resources(std::string_view command, PageRequest& request) {
  // Only close is handled here. Any other resources command is left to other handlers.
  if (command != "close") return false;
  auto rid = id_arg(request.args, "rid");
  if (!rid) return request.respond.reject(invalid("rid", command, "expected a number")), true;
  // null is the answer after release, whatever release found for the id.
  menus_.release(*rid);
  return request.respond.resolve(nullptr), true;
}

}  // namespace wisplet::shell::gtk
