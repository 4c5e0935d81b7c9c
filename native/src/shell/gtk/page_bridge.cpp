/*
 * Builds the bridge script by putting values in place of the placeholder tokens in a fixed script
 * template. Also builds the one-line scripts that hand events to that bridge. Strings go in as
 * JSON string literals, which JavaScript also reads as string literals, so quotes and backslashes
 * in a label or event name stay inside the literal.
 */
#include "shell/gtk/page_bridge.h"

#include <nlohmann/json.hpp>

namespace wisplet::shell::gtk {
namespace {

// Dumps on one line with ensure_ascii off, and invalid UTF-8 is replaced with U+FFFD instead of
// throwing. For example, the label main becomes "main", quotes included.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Answers arrive as JSON text {"ok": bool, "value" | "error"}; a refusal rejects with the plain
// error text, as the pages expect.
constexpr std::string_view kBridge = R"JS(
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.wisplet;
  if (!channel || window.__WISPLET_IPC__) return;
  var label = __LABEL__;
  var ipc = {
    invoke: function (cmd, args) {
      var message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined || args === null ? {} : args });
      } catch (e) {
        return Promise.reject(String((e && e.message) || e));
      }
      return channel.postMessage(message).then(function (text) {
        var answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      }, function (e) {
        throw String((e && e.message) || e);
      });
    },
    // The page's bridge module replaces this; until then events surface as a DOM event.
    deliver: function (event, payload) {
      window.dispatchEvent(new CustomEvent('wisplet-ipc-event', { detail: { event: event, payload: payload } }));
    }
  };
  Object.defineProperty(ipc, 'label', { value: label, enumerable: true });
  Object.defineProperty(ipc, 'windowsFaces', { value: __WINDOWS_FACES__, enumerable: true });
  Object.defineProperty(window, '__WISPLET_IPC__', { value: ipc, enumerable: false });
  if (__LINK_RULE__) {
    var outside = ['http:', 'https:', 'mailto:', 'tel:'];
    // Registered on window in the bubble phase, so it sees the click after the page's own handlers.
    window.addEventListener('click', function (e) {
      if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
      var path = e.composedPath ? e.composedPath() : [e.target];
      var link = null;
      for (var i = 0; i < path.length; i++) {
        var node = path[i];
        if (node && node.nodeType === 1 && node.localName === 'a' && typeof node.href === 'string' && node.href) {
          link = node;
          break;
        }
      }
      if (!link) return;
      var url;
      try { url = new URL(link.href, document.baseURI); } catch (err) { return; }
      if (outside.indexOf(url.protocol) < 0) return;
      if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
      e.preventDefault();
      ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
    });
  }
})();
)JS";

// The search resumes just past the inserted value, so a value that contains the token is not
// rescanned and the loop ends.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

}  // namespace

// The label is substituted last. A label containing text such as __LINK_RULE__ then stays as
// written, whereas substituting it first would let the later passes rewrite it.
std::string bridge_script(std::string_view label, bool link_click_rule, bool windows_faces) {
  std::string script(kBridge);
  replace_all(script, "__LINK_RULE__", link_click_rule ? "true" : "false");
  replace_all(script, "__WINDOWS_FACES__", windows_faces ? "true" : "false");
  replace_all(script, "__LABEL__", json_string(label));
  return script;
}

// payload_json is inserted verbatim and must already be valid JavaScript, such as JSON text. The
// leading check makes the script do nothing on a page without the bridge. For event saved and
// payload {"id":1}, the result ends in deliver("saved", {"id":1});
std::string deliver_script(std::string_view event, const std::string& payload_json) {
  return "window.__WISPLET_IPC__ && window.__WISPLET_IPC__.deliver(" + json_string(event) + ", " +
         payload_json + ");";
}

}  // namespace wisplet::shell::gtk
