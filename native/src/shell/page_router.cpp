/*
 * Sorts a page call by its name. Plain commands need a page served locally and go to the invoke
 * handler. "plugin:" commands must first pass the context's access check, are then split at the
 * first '|' into family and command, and go to the families answered here before the backend's
 * handler. Page event listeners live in a state object kept on the App, made on first use, and are
 * told of emits before the family is dispatched.
 */
#include "shell/page_router.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/app.h"

namespace wisplet::shell {
namespace {

using nlohmann::json;

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string not_supported(std::string_view command) {
  return std::string(command) + " is granted but not supported by this program";
}

// The value of `key` when it is a string.
std::optional<std::string> string_arg(const json& args, const char* key) {
  // A missing key and a value that is not a string both read as absent, so each caller rejects
  // with its own argument text.
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::uint16_t> port_value(const json& value) {
  // Only JSON integers count, so 8080.0 or "8080" is refused. The range check then refuses -1 and
  // 70000, while 0 passes.
  if (!value.is_number_integer()) return std::nullopt;
  auto port = value.get<std::int64_t>();
  if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

template <class T>
void answer(const Responder& respond, Result<T> result) {
  if (!result.ok()) return respond.reject(result.error());
  // A void result resolves with JSON null; any other value goes through nlohmann's json
  // constructor, so Result<bool> resolves true or false and Result<std::uint16_t> resolves a
  // number.
  if constexpr (std::is_void_v<T>) {
    respond.resolve(nullptr);
  } else {
    respond.resolve(json(result.value()));
  }
}

bool handle_autostart(App& app, std::string_view command, PageRequest& request) {
  Autostart* autostart = app.autostart();
  // Without the plugin the family reports false, so route offers the call to the backend handler
  // and, failing that, answers "not supported".
  if (!autostart) return false;
  // Each matched command answers through the comma expression and then returns true, which tells
  // route the call is handled.
  if (command == "is_enabled") return answer(request.respond, autostart->is_enabled()), true;
  if (command == "enable") return answer(request.respond, autostart->enable()), true;
  if (command == "disable") return answer(request.respond, autostart->disable()), true;
  return false;
}

bool handle_opener(App& app, std::string_view command, PageRequest& request) {
  UrlOpener* opener = app.url_opener();
  if (!opener) return false;
  if (command == "open_url") {
    auto url = string_arg(request.args, "url");
    if (!url) return request.respond.reject("invalid args `url` for command `open_url`"), true;
    // A page naming the program to open the address with would choose what runs on the machine;
    // addresses open with the desktop's default handler only.
    if (request.args.contains("with") && !request.args["with"].is_null())
      return request.respond.reject("open_url opens addresses with the default handler only"), true;
    // The opener is handed nullopt for `with`, whatever the page sent, once the check above has
    // passed.
    return answer(request.respond, opener->open_url(*url, std::nullopt)), true;
  }
  if (command == "reveal_item_in_dir") {
    auto path = string_arg(request.args, "path");
    if (!path) return request.respond.reject("invalid args `path` for command `reveal_item_in_dir`"), true;
    return answer(request.respond, opener->reveal_item_in_dir(*path)), true;
  }
  return false;
}

bool handle_oauth(App& app, std::string_view command, PageRequest& request) {
  OAuthListener* listener = app.oauth_listener();
  if (!listener) return false;
  if (command == "start") {
    OAuthListener::Config config;
    // contains is checked first because operator[] on this non-const json would otherwise insert a
    // null "config" key.
    const json* given = request.args.is_object() && request.args.contains("config")
                            ? &request.args["config"]
                            : nullptr;
    // A missing or non-object config leaves the default Config: no ports, meaning any free port,
    // and no response page.
    if (given && given->is_object()) {
      if (auto ports = given->find("ports"); ports != given->end() && ports->is_array()) {
        for (const json& value : *ports) {
          auto port = port_value(value);
          // One bad entry rejects the whole start, for example ports [8080, "x"] or [70000]. A
          // ports value that is not an array is ignored.
          if (!port) return request.respond.reject("invalid args `config` for command `start`"), true;
          config.ports.push_back(*port);
        }
      }
      config.response = string_arg(*given, "response");
    }
    App* app_ptr = &app;
    auto started = listener->start(config, [app_ptr](const std::string& url) {
      (void)app_ptr->emit("oauth://url", url);
    });
    return answer(request.respond, std::move(started)), true;
  }
  if (command == "cancel") {
    std::optional<std::uint16_t> port;
    if (request.args.is_object() && request.args.contains("port"))
      port = port_value(request.args["port"]);
    // A missing port, a non-integer, 70000 and -1 all get this same rejection.
    if (!port) return request.respond.reject("invalid args `port` for command `cancel`"), true;
    return answer(request.respond, listener->cancel(*port)), true;
  }
  return false;
}

// Answers the families whose plugins the program adds; false for every other family.
bool handle_plugin_family(App& app, std::string_view family, std::string_view command,
                          PageRequest& request) {
  if (family == "autostart") return handle_autostart(app, command, request);
  if (family == "opener") return handle_opener(app, command, request);
  if (family == "oauth") return handle_oauth(app, command, request);
  return false;
}

// The listeners to the pages' events, shared application state made on first use.
struct PageEventListeners {
  std::mutex mutex;
  std::vector<PageEventListener> listeners;
};

PageEventListeners& page_event_listeners(App& app) {
  // This static mutex is shared by every App and makes the check-then-manage step atomic, so two
  // first callers cannot both add state.
  static std::mutex making;
  std::lock_guard lock(making);
  if (!app.try_state<PageEventListeners>()) app.manage(std::make_shared<PageEventListeners>());
  return *app.try_state<PageEventListeners>();
}

}  // namespace

void add_page_event_listener(App& app, PageEventListener listener) {
  PageEventListeners& all = page_event_listeners(app);
  std::lock_guard lock(all.mutex);
  all.listeners.push_back(std::move(listener));
}

void tell_page_event_listeners(App& app, const std::string& from_label, const std::string& event) {
  PageEventListeners& all = page_event_listeners(app);
  // Listeners are copied under the lock and called after it is released. A listener may therefore
  // add another listener without blocking, and one added during the call is not told of this
  // event.
  std::vector<PageEventListener> listeners;
  {
    std::lock_guard lock(all.mutex);
    listeners = all.listeners;
  }
  for (const auto& listener : listeners) listener(from_label, event);
}

PageRouter::PageRouter(InvokeHandler invoke_handler, BackendCommandHandler backend_handler)
    : invoke_handler_(std::move(invoke_handler)), backend_handler_(std::move(backend_handler)) {}

void PageRouter::route(App& app, PageRequest request) const {
  std::string_view name = request.command;
  if (!name.starts_with(kPluginPrefix)) {
    // Pages from another origin never get the bridge; should one call anyway, it gets nothing.
    if (!request.origin_is_local)
      return request.respond.reject(request.command + " not allowed on window " +
                                    request.window_label);
    // Only args is moved out of the request; command and window_label are copied, so the rejection
    // below can still name the command.
    Invocation invocation{request.command, std::move(request.args), request.window_label,
                          request.respond};
    // A missing invoke handler, or one that returns false, answers "Command <name> not found".
    if (!invoke_handler_ || !invoke_handler_(app, invocation))
      invocation.respond.reject(not_found(request.command));
    return;
  }

  std::optional<std::string> url;
  // Only opener|open_url hands its url to the access check; every other command is judged by name,
  // window and origin alone.
  if (name == "plugin:opener|open_url") url = string_arg(request.args, "url");
  AccessRequest access{name, request.window_label, request.origin_is_local,
                       url ? std::optional<std::string_view>(*url) : std::nullopt};
  const AccessCheck& check = app.context().check_access;
  // A context without an access check refuses every plugin command with the same text a
  // foreign-origin page gets for plain commands.
  if (!check) return request.respond.reject(request.command + " not allowed on window " +
                                            request.window_label);
  if (Result<void> allowed = check(access); !allowed.ok())
    return request.respond.reject(allowed.error());

  std::string_view rest = name.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  // "plugin:opener|open_url" gives family "opener" and command "open_url". "plugin:foo", which has
  // no bar, gives family "foo" and an empty command.
  std::string_view family = bar == std::string_view::npos ? rest : rest.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  // An emit without a string `event` is not reported but still goes on to the handlers below.
  if (family == "event" && (command == "emit" || command == "emit_to")) {
    if (auto event = string_arg(request.args, "event"))
      tell_page_event_listeners(app, request.window_label, *event);
  }
  // A family handled here that does not know the command, for example "autostart|toggle", returns
  // false and so also reaches the backend handler.
  if (handle_plugin_family(app, family, command, request)) return;
  if (backend_handler_ && backend_handler_(app, request)) return;
  // Granted, so the page may ask, but this shell has nothing to do for it: say so plainly.
  request.respond.reject(not_supported(request.command));
}

}  // namespace wisplet::shell
