/*
 * Runs a test-only control channel: when WISPLET_AUTOMATION names a path, from_environment opens a
 * line socket there, and each received line is passed to the UI thread through run_on_ui, where
 * handle parses it as one JSON request. handle chooses a branch by the request's "op", reads
 * windows, monitors, the tray, the heap collector, the view pool or the wake signals of the
 * GtkShellApp, and answers through the same server and client. Operations the application
 * registers in AutomationOperations are tried last. stop closes the socket.
 */
#include "shell/gtk/automation.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "shell/automation_operations.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/heap_collector.h"
#include "shell/gtk/view_pool.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/wake_signals.h"

namespace wisplet::shell::gtk {
namespace {

using nlohmann::json;

json rect_json(PhysicalPosition position, PhysicalSize size) {
  return {{"x", position.x}, {"y", position.y}, {"w", size.width}, {"h", size.height}};
}

std::string text_of(const json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::unique_ptr<AutomationServer>> AutomationServer::from_environment(GtkShellApp& app) {
  const char* path = g_getenv("WISPLET_AUTOMATION");
  // An unset or empty variable gives a successful result holding a null pointer, so the caller can
  // tell "off" from a failure to listen.
  if (!path || !*path) return std::unique_ptr<AutomationServer>();
  std::unique_ptr<AutomationServer> automation(new AutomationServer(app));
  AutomationServer* raw = automation.get();
  auto listening = LineSocketServer::listen(path, [raw](LineSocketServer& server, int client, std::string line) {
    // The line is moved into the queued work because run_on_ui may post it to run later on the UI
    // thread rather than at once.
    raw->app_.run_on_ui([raw, &server, client, line = std::move(line)] { raw->handle(server, client, line); });
  });
  if (!listening.ok()) return error(listening.error());
  automation->server_ = std::move(listening.value());
  // Only while the switch is on may the application add operations of its own.
  app.manage(std::make_shared<AutomationOperations>());
  return automation;
}

void AutomationServer::stop() {
  if (server_) server_->stop();
}

void AutomationServer::handle(LineSocketServer& server, int client, const std::string& line) {
  // Parsing without exceptions turns malformed text into a discarded value, which is not an object
  // and is refused just below.
  json request = json::parse(line, nullptr, false);
  json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
  // The answer captures the id by value because the eval branch calls it later, from the engine's
  // callback; a request {"id":7,"op":"shown"} gets back {"id":7,"result":[...]}, and one without
  // an id gets "id":null.
  auto answer = [&server, client, id](bool ok, json value) {
    json reply{{"id", id}};
    reply[ok ? "result" : "error"] = std::move(value);
    // Compact dump keeps each reply on one line; the replace handler substitutes invalid UTF-8 in
    // titles or page text instead of throwing.
    server.send(client, reply.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  if (!request.is_object()) return answer(false, "a request is one JSON object");
  // A missing or non-string op reads as empty and ends at the unknown-op answer.
  std::string op = text_of(request, "op");

  if (op == "windows") {
    json all = json::array();
    const std::string only = text_of(request, "label");
    for (const auto& window : app_.gtk_windows()) {
      // An empty or missing label lists every window.
      if (!only.empty() && window->label() != only) continue;
      auto position = window->outer_position();
      auto size = window->outer_size();
      // A position or size that cannot be read is reported as zeros rather than failing the whole
      // request.
      json entry = rect_json(position.ok() ? *position : PhysicalPosition{}, size.ok() ? *size : PhysicalSize{});
      entry["label"] = window->label();
      entry["title"] = window->title_now();
      entry["visible"] = window->shown_now();
      entry["alwaysOnTop"] = window->always_on_top();
      entry["focused"] = window->has_focus();
      entry["redraws"] = window->redraws();
      all.push_back(std::move(entry));
    }
    return answer(true, std::move(all));
  }
  // Only the labels of the windows on screen: cheap enough to poll often while many windows start,
  // where "windows" asks the X server for every window's frame.
  if (op == "shown") {
    json labels = json::array();
    for (const auto& window : app_.gtk_windows()) {
      if (window->shown_now()) labels.push_back(window->label());
    }
    return answer(true, std::move(labels));
  }
  if (op == "monitors") {
    json all = json::array();
    std::optional<Monitor> primary = app_.primary_monitor_now();
    for (const Monitor& monitor : app_.monitors_now()) {
      json entry = rect_json(monitor.position, monitor.size);
      entry["workArea"] = rect_json(monitor.work_area.position, monitor.work_area.size);
      entry["scale"] = monitor.scale_factor;
      // The primary monitor is matched by comparing every field of the Monitor, as
      // primary_monitor_now builds it the same way.
      entry["primary"] = primary && *primary == monitor;
      entry["name"] = monitor.name;
      all.push_back(std::move(entry));
    }
    return answer(true, std::move(all));
  }
  if (op == "eval" || op == "navigate") {
    auto window = app_.gtk_window(text_of(request, "label"));
    // gtk_window passes over windows that are not alive or whose destroy is queued, so those count
    // as absent.
    if (!window) return answer(false, "no window `" + text_of(request, "label") + "`");
    if (op == "navigate") {
      window->load_uri_unchecked(text_of(request, "url"));
      return answer(true, nullptr);
    }
    // The answer is sent from the callback once the script ends; a result that is not valid JSON
    // is answered as null.
    window->evaluate(text_of(request, "script"), [answer](bool ok, std::string text) {
      if (!ok) return answer(false, text);
      json value = json::parse(text, nullptr, false);
      answer(true, value.is_discarded() ? json(nullptr) : std::move(value));
    });
    // No answer here: the evaluate callback sends it.
    return;
  }
  if (op == "tray" || op == "tray-click") {
    TrayIcon* tray = app_.tray_icon();
    if (!tray) return answer(false, "there is no tray icon");
    if (op == "tray") {
      tray->choose(text_of(request, "item"));
    } else {
      tray->click({TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up});
    }
    return answer(true, nullptr);
  }
  if (op == "collections") {
    HeapCollector* collector = app_.heap_collector();
    if (!collector) return answer(false, "no web engine");
    const auto& counts = collector->counts();
    return answer(true, {{"requested", counts.requested}, {"collected", counts.collected}, {"lastMs", counts.last_ms}});
  }
  if (op == "view-pool") {
    if (!app_.view_pool_) return answer(false, "no web engine");
    return answer(true, {{"kept", app_.view_pool_->kept()}, {"ready", app_.view_pool_->ready()}, {"reused", app_.view_pool_->reused()}});
  }
  if (op == "wake") {
    if (!app_.wake_signals_) return answer(false, "no wake signals");
    app_.wake_signals_->wake(WakeReason::DisplayChanged);
    return answer(true, nullptr);
  }
  // Names not built in are looked up among the operations the application registered, each run
  // with the app and answered with null.
  if (auto* extra = app_.try_state<AutomationOperations>()) {
    if (auto found = extra->run.find(op); found != extra->run.end()) {
      found->second(app_);
      return answer(true, nullptr);
    }
  }
  answer(false, "unknown op `" + op + "`");
}

}  // namespace wisplet::shell::gtk
