#include "shell/gtk/heap_collector.h"

#include <algorithm>
#include <cstdlib>

#include "shell/gtk/web_process/collect_message.h"

namespace wisplet::shell::gtk {
namespace {

using namespace std::chrono_literals;

// A burst of destroys (a purge of many notes, a sign-out) gets one request after it; a steady
// stream still gets one every so often.
constexpr auto kQuiet = 2s;
constexpr auto kLongest = 10s;

}  // namespace

HeapCollector::HeapCollector(ViewsPerProcess views)
    : views_(std::move(views)), schedule_(kQuiet, kLongest), cancellable_(g_cancellable_new()) {}

HeapCollector::~HeapCollector() {
  if (timer_) g_source_remove(timer_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void HeapCollector::window_destroyed() {
  schedule_.destroyed(CollectionSchedule::Clock::now());
  arm();
}

void HeapCollector::arm() {
  // One timer at a time: when it fires before a due moment that later destroys have moved, it
  // sets itself again for the rest.
  if (timer_) return;
  auto due = schedule_.due();
  if (!due) return;
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - CollectionSchedule::Clock::now());
  timer_ = g_timeout_add(static_cast<guint>(std::max<long long>(0, wait.count()) + 1), &HeapCollector::on_timer, this);
}

gboolean HeapCollector::on_timer(gpointer self) {
  auto* collector = static_cast<HeapCollector*>(self);
  collector->timer_ = 0;
  if (collector->schedule_.take_due(CollectionSchedule::Clock::now())) {
    collector->request_now();
  } else {
    collector->arm();
  }
  return G_SOURCE_REMOVE;
}

void HeapCollector::request_now() {
  for (WebKitWebView* view : views_()) {
    WebKitUserMessage* message = webkit_user_message_new(kCollectMessage.data(), nullptr);
    ++counts_.requested;
    webkit_web_view_send_message_to_page(view, message, cancellable_, &HeapCollector::on_reply, this);
  }
}

void HeapCollector::on_reply(GObject* view, GAsyncResult* result, gpointer self) {
  GError* failure = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &failure);
  if (!reply) {
    // Cancelled: the collector is gone. Otherwise the page closed first, or its process has no
    // module to answer; the request is simply not repeated.
    if (failure) g_error_free(failure);
    return;
  }
  auto* collector = static_cast<HeapCollector*>(self);
  GVariant* took = webkit_user_message_get_parameters(reply);
  if (took && g_variant_is_of_type(took, G_VARIANT_TYPE_STRING)) {
    const double ms = std::strtod(g_variant_get_string(took, nullptr), nullptr);
    if (ms >= 0) {
      ++collector->counts_.collected;
      collector->counts_.last_ms = ms;
    }
  }
  g_object_unref(reply);
}

}  // namespace wisplet::shell::gtk
