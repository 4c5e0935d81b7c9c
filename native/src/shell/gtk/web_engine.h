#pragma once
// The browser engine shared by every window: one WebKitWebContext whose custom URI scheme serves
// the embedded web app, so all windows load their page from one origin and share one storage,
// and related web views, so all pages share one web process. UI thread only.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace wisplet::shell::gtk {

// The origin of the program's own pages, and the address every window loads.
inline constexpr std::string_view kAppScheme = "wisplet";
inline constexpr std::string_view kAppOrigin = "wisplet://app";

// Whether `uri` belongs to the program's own origin.
bool is_app_uri(std::string_view uri);
// The address of a page of the asset table ("index.html" → "wisplet://app/index.html").
std::string app_uri(std::string_view page);

// One pending answer to a page call: the engine's reply object and the script context its value
// is made in. Answered and released exactly once, on the UI thread.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  // Sends `json_text` (a JSON document) to the page and releases the reply.
  void answer(const std::string& json_text);
  // Releases the reply without an answer.
  void drop();
};

// Loads `uri` in place of the view's current page, as the page's own location.replace() would:
// the view's back list keeps one item instead of growing by one with every load. A view that is
// handed from window to window (emptied, then given the next bar's page) would otherwise collect
// an item for every page it ever held, each with its state, in the program and the web process.
// Should the page not run the script, the address is loaded as a new item.
void load_in_place(WebKitWebView* view, std::string_view uri);

// What a web view's bridge reports: the message text as the page sent it, and its reply.
using BridgeMessageHandler = std::function<void(std::string message, PendingReply reply)>;

struct WebViewOptions {
  std::string label;
  std::optional<std::string> initialization_script;
  bool transparent = false;
  bool link_click_rule = false;
  bool windows_faces = true;  // see font_faces.h
  WebKitWebView* related = nullptr;  // the first view, whose web process every later one shares
  BridgeMessageHandler on_message;
  // Asked for a navigation that leaves the app origin; true lets it load (automation only).
  std::function<bool(std::string_view uri)> allow_outside_navigation;
};

class WebEngine {
 public:
  // `data_dir` keeps the pages' storage; `cache_dir` the engine's caches.
  WebEngine(const Context& context, const std::filesystem::path& data_dir,
            const std::filesystem::path& cache_dir);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // Sets the script engine's options for the web process, which takes them from the environment
  // it inherits. Call while the process has no other thread, before the first web view exists.
  static void prepare_process_environment();
  // Whether the engine's DMA-BUF renderer, the one that draws through GL, is off (the
  // environment's WEBKIT_DISABLE_DMABUF_RENDERER, which the above sets unless the user has).
  static bool dmabuf_renderer_off();

  // A new web view with the bridge and the initialisation script for the app origin's pages.
  // The handler lives as long as the view. Floating reference, as gtk widgets are.
  WebKitWebView* create_view(const WebViewOptions& options);
  // A view of create_view leaving its window: its page's calls go unanswered and its
  // navigations stay on the app origin until rebind_view gives it to the next window.
  static void unbind_view(WebKitWebView* view);
  // Gives a view of create_view, unbound and emptied, the scripts and handlers of `options` for
  // the next page it loads. `related` and `transparent` are the view's own and stay as they were.
  static void rebind_view(WebKitWebView* view, const WebViewOptions& options);
  WebKitWebContext* web_context() const { return web_context_; }

 private:
  static void add_page_scripts(WebKitUserContentManager* content, const WebViewOptions& options);
  static void serve_request(WebKitURISchemeRequest* request, gpointer self);

  const Context& context_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
};

}  // namespace wisplet::shell::gtk
