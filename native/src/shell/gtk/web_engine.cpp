#include "shell/gtk/web_engine.h"

#include <EGL/egl.h>
#include <gio/gio.h>

#include <memory>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "assets/asset_serving.h"
#include "shell/gtk/page_bridge.h"

namespace wisplet::shell::gtk {
namespace {

// What a view's page calls and navigations go to: the window that holds the view now. A view
// handed from one window to the next is bound anew; between windows it answers nothing.
struct ViewBinding {
  BridgeMessageHandler on_message;
  std::function<bool(std::string_view uri)> allow_outside;
};

constexpr char kBindingKey[] = "wisplet-view-binding";

ViewBinding* binding_of(WebKitWebView* view) {
  return static_cast<ViewBinding*>(g_object_get_data(G_OBJECT(view), kBindingKey));
}

void free_binding(gpointer data, GClosure*) { delete static_cast<ViewBinding*>(data); }

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* binding = static_cast<ViewBinding*>(data);
  char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  PendingReply pending{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  if (!text) {
    pending.answer(R"({"ok":false,"error":"the bridge takes a JSON text"})");
    return TRUE;
  }
  std::string body(text);
  g_free(text);
  if (binding->on_message) {
    binding->on_message(std::move(body), pending);
  } else {
    pending.drop();  // a view between windows: its old page gets no answer
  }
  return TRUE;
}

// Pages of the program stay on its origin: anything else is refused here (outside links reach
// the system browser through the bridge's click rule instead), and no page opens a new view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& allow_outside = static_cast<ViewBinding*>(data)->allow_outside;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string_view address = uri ? uri : "";
  if (is_app_uri(address) || address == "about:blank" || address == "about:srcdoc" ||
      (allow_outside && allow_outside(address))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Each web-engine process measures its own footprint against the memory limit by parsing
// /proc/self/smaps, every 30 s by default; with fifty pages in one process that is a few
// thousand mappings, most of what that process spends while idle. Such a footprint
// is far below the limit, so a slower check loses nothing; system-wide memory pressure still
// reaches the processes at once through the UI process's monitor. Limit and thresholds keep
// the engine's defaults.
constexpr double kFootprintCheckSeconds = 300;

// Nothing in this process draws with GL, yet the engine brings up EGL here with the first page,
// to learn which graphics device to name to its web processes for the DMA-BUF renderer (off):
// with a software renderer, that loads mesa's driver and LLVM, about 10 MiB of this process's
// own memory. The GL vendor library reads its list of drivers once, at the first EGL call; made
// here with a list that names none, this process's EGL stays without a driver, while the web
// processes, started later with the environment as it was, draw with theirs. (Naming a device
// to the engine skips EGL as well, but also the engine's display set-up, which hands the
// desktop's theme and font settings to the pages.) A list of the user's own is left alone.
void leave_this_process_without_egl_drivers() {
  constexpr const char* kDriverList = "__EGL_VENDOR_LIBRARY_FILENAMES";
  if (g_getenv(kDriverList) || g_getenv("__EGL_VENDOR_LIBRARY_DIRS")) return;
  g_setenv(kDriverList, "/dev/null", TRUE);
  (void)eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  g_unsetenv(kDriverList);
}

WebKitMemoryPressureSettings* idle_friendly_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(settings, kFootprintCheckSeconds);
  return settings;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  return uri == kAppOrigin || (uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() &&
                               uri[kAppOrigin.size()] == '/');
}

std::string app_uri(std::string_view page) {
  std::string uri(kAppOrigin);
  if (!page.starts_with('/')) uri += '/';
  uri += page;
  return uri;
}

namespace {

constexpr char kEndedKey[] = "wisplet-view-ended";

void mark_ended(GtkWidget* view, gpointer) { g_object_set_data(G_OBJECT(view), kEndedKey, GINT_TO_POINTER(1)); }

void on_replaced(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  if (value) {
    g_object_unref(value);
    return;
  }
  const bool ended = g_object_get_data(source, kEndedKey) != nullptr;  // the script went with the view
  if (!ended) g_warning("the page did not replace itself with %s: %s", uri->c_str(), failure ? failure->message : "");
  if (failure) g_error_free(failure);
  if (!ended) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(source), uri->c_str());
}

}  // namespace

void load_in_place(WebKitWebView* view, std::string_view uri) {
  if (!g_signal_handler_find(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(&mark_ended), nullptr))
    g_signal_connect(view, "destroy", G_CALLBACK(mark_ended), nullptr);
  auto* address = new std::string(uri);
  // `location` cannot be redefined by the page, so its replace() is the engine's own.
  std::string script = "location.replace(" + nlohmann::json(*address).dump() + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, &on_replaced, address);
}

void PendingReply::answer(const std::string& json_text) {
  if (!reply) return;
  JSCValue* value = jsc_value_new_string(context, json_text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  drop();
}

void PendingReply::drop() {
  if (reply) webkit_script_message_reply_unref(reply);
  if (context) g_object_unref(context);
  reply = nullptr;
  context = nullptr;
}

void WebEngine::prepare_process_environment() {
  // Every bar runs its start-up code once, yet the engine compiles whatever has run a few hundred
  // times to machine code, once per page: about a megabyte a bar. Code that stays hot (a search
  // over thousands of notes, the editor's typing) still passes these counts in a moment. A value
  // already in the environment wins.
  g_setenv("JSC_thresholdForJITAfterWarmUp", "20000", FALSE);
  g_setenv("JSC_thresholdForJITSoon", "20000", FALSE);
  // The pages are drawn in software (no hardware acceleration, below), so the DMA-BUF renderer
  // buys nothing; yet choosing it sets up EGL in this process and compiles its shaders before the
  // first page can start: about a fifth of a second of a bar's start-up without a GPU.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (dmabuf_renderer_off()) leave_this_process_without_egl_drivers();
}

bool WebEngine::dmabuf_renderer_off() {
  const char* off = g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  return off && std::string_view(off) != "0";
}

WebEngine::WebEngine(const Context& context, const std::filesystem::path& data_dir,
                     const std::filesystem::path& cache_dir)
    : context_(context) {
  // Before the first data manager: the network process takes its settings from there.
  WebKitMemoryPressureSettings* pressure = idle_friendly_memory_pressure_settings();
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
                                                 "website-data-manager", data,
                                                 "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  // One web process serves every window, as one browser process did on the original platform.
  // Every bar loads the same script and style sheet; a model that keeps a resource once its page
  // has taken it lets later pages load it from the engine's memory instead of asking the shell
  // again, a request each page would wait for behind every other page's.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);

  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(),
                                         &WebEngine::serve_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure, so the pages get secure-context features; CORS-enabled, so module scripts loaded
  // with crossorigin are allowed.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());

  settings_ = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings_, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings_, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings_, FALSE);
  // No page of ours goes back in its history; a kept document would only hold a pooled view's
  // old page, script state and all, where going back could bring it to the next window.
  webkit_settings_set_enable_page_cache(settings_, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings_, g_getenv("WISPLET_CONSOLE") != nullptr);
}

WebEngine::~WebEngine() {
  if (settings_) g_object_unref(settings_);
  if (web_context_) g_object_unref(web_context_);
}

void WebEngine::serve_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* engine = static_cast<WebEngine*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<assets::ServedAsset> served;
  if (uri && is_app_uri(uri)) served = assets::serve_asset(engine->context_.assets, path ? path : "");
  if (!served) {
    GError* failure = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the asset table: %s",
                                  path ? path : "");
    webkit_uri_scheme_request_finish_error(request, failure);
    g_error_free(failure);
    return;
  }
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // The content type also goes out as a header, so the page's fetch() sees what the loader saw.
  // No security-policy header: none is configured.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void WebEngine::add_page_scripts(WebKitUserContentManager* content, const WebViewOptions& options) {
  const char* allow[] = {"wisplet://app/*", nullptr};
  std::string bridge = bridge_script(options.label, options.link_click_rule, options.windows_faces);
  WebKitUserScript* bridge_script_object = webkit_user_script_new(
      bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allow, nullptr);
  webkit_user_content_manager_add_script(content, bridge_script_object);
  webkit_user_script_unref(bridge_script_object);
  if (options.initialization_script) {
    WebKitUserScript* init = webkit_user_script_new(
        options.initialization_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, init);
    webkit_user_script_unref(init);
  }
}

WebKitWebView* WebEngine::create_view(const WebViewOptions& options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_page_scripts(content, options);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandlerName).c_str(), nullptr);
  // The content manager lives as long as the view; the binding as long as the manager.
  auto* binding = new ViewBinding{options.on_message, options.allow_outside_navigation};
  g_signal_connect_data(content, "script-message-with-reply-received::wisplet",
                        G_CALLBACK(on_script_message), binding, &free_binding, GConnectFlags(0));

  GObject* view = options.related
                      ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", options.related,
                                              "settings", settings_, "user-content-manager", content,
                                              nullptr))
                      : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "settings", settings_, "user-content-manager", content,
                                              nullptr));
  g_object_unref(content);
  auto* web_view = WEBKIT_WEB_VIEW(view);
  g_object_set_data(view, kBindingKey, binding);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), binding);
  g_signal_connect(web_view, "create", G_CALLBACK(on_create), nullptr);
  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view, &clear);
  }
  return web_view;
}

void WebEngine::unbind_view(WebKitWebView* view) {
  if (ViewBinding* binding = binding_of(view)) *binding = ViewBinding{};
}

void WebEngine::rebind_view(WebKitWebView* view, const WebViewOptions& options) {
  // Scripts changed now reach the web process before the next load does: both go down the
  // page's one connection, in order.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_remove_all_scripts(content);
  add_page_scripts(content, options);
  if (ViewBinding* binding = binding_of(view))
    *binding = ViewBinding{options.on_message, options.allow_outside_navigation};
}

}  // namespace wisplet::shell::gtk
