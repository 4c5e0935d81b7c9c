/*
 * Each kept view sits in `entries_` with a pool reference and two handlers. keep() connects the
 * handlers and starts the blank load, on_load_changed() marks the entry emptied once that load
 * commits and finishes, and take() hands out an emptied view that matches the process group and
 * background. A web process that ends takes its views out through discard().
 */
#include "shell/gtk/view_pool.h"

#include "shell/gtk/web_engine.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string_view>

namespace wisplet::shell::gtk {
namespace {

constexpr char kBlank[] = "about:blank";

}  // namespace

ViewPool::~ViewPool() {
  for (Entry& entry : entries_) destroy(entry.view);
}

void ViewPool::destroy(WebKitWebView* view) {
  // The pool's handlers go first, so none of its callbacks runs on a view that is being destroyed.
  g_signal_handlers_disconnect_by_data(view, this);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

bool ViewPool::keep(WebKitWebView* view, unsigned process_group, bool transparent) {
  // A full pool takes no reference and connects nothing, so the view stays wholly the caller's.
  if (entries_.size() >= capacity_) return false;
  g_object_ref(view);
  entries_.push_back({view, process_group, transparent});
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // The old document ends with this load; its scripts, timers and pending calls with it.
  load_in_place(view, kBlank);
  return true;
}

WebKitWebView* ViewPool::take(unsigned process_group, bool transparent) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.emptied && e.process_group == process_group && e.transparent == transparent;
  });
  if (found == entries_.end()) return nullptr;
  WebKitWebView* view = found->view;
  entries_.erase(found);
  ++reused_;
  // The pool's reference goes to the caller with the view; no pool callback may touch it after
  // this.
  g_signal_handlers_disconnect_by_data(view, this);
  return view;
}

std::size_t ViewPool::ready() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.emptied; }));
}

void ViewPool::discard(WebKitWebView* view) {
  // The entry leaves the vector before its view is destroyed, so no entry points at a freed view.
  std::erase_if(entries_, [view](const Entry& e) { return e.view == view; });
  destroy(view);
}

void ViewPool::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self) {
  auto* pool = static_cast<ViewPool*>(self);
  auto entry = std::find_if(pool->entries_.begin(), pool->entries_.end(), [view](const Entry& e) { return e.view == view; });
  if (entry == pool->entries_.end()) return;
  // The end of the old page's own load may come first; only the blank document's commit counts.
  if (load == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    // Each commit sets the flag again: a commit of any other address clears it, so that load's
    // finish marks nothing, and only a finish after the blank commit empties the view.
    entry->blank_committed = uri && std::string_view(uri) == kBlank;
  } else if (load == WEBKIT_LOAD_FINISHED && entry->blank_committed) {
    entry->emptied = true;
  }
}

void ViewPool::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<ViewPool*>(self)->discard(view);
}

}  // namespace wisplet::shell::gtk
