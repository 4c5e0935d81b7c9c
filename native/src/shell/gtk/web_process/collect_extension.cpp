// Loaded by the web engine into each of its web processes. The shell asks a page of a process for
// a full collection of the script heap once windows have been destroyed: a closed page's
// documents are kept by their script wrappers until such a collection, which the engine's own
// heuristics leave undone for as long as the process stays quiet.

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <chrono>
#include <cstring>
#include <string>

#include "shell/gtk/web_process/collect_message.h"

// Exported by JavaScriptCore beside its public interface: a full collection, done before it
// returns (JSGarbageCollect only hastens the next one, which then still waits for allocation).
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

using wisplet::shell::gtk::kCollectMessage;

// Milliseconds the collection took, as text, for the reply.
std::string collect(WebKitWebPage* page) {
  // The engine's plain script context of the page: what JavaScriptCore's C interface takes.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!context) return "-1";
  const auto started = std::chrono::steady_clock::now();
  // Every page of the process shares one script heap, so one page's context collects them all.
  JSSynchronousGarbageCollectForDebugging(context);
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
  return std::to_string(took.count());
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kCollectMessage.data()) != 0) return FALSE;
  const std::string took = collect(page);
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(kCollectMessage.data(), g_variant_new_string(took.c_str())));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
