#pragma once
// Asks the web processes for a full collection of their script heaps a little after windows have
// been destroyed (see CollectionSchedule): the engine keeps a closed page's documents until such
// a collection, which it does not start on its own while the process is quiet. A request goes to
// the module the engine loads into each web process (web_process/), through one live page of
// each process. No timer runs while nothing is destroyed. UI thread only.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "shell/collection_schedule.h"

namespace wisplet::shell::gtk {

class HeapCollector {
 public:
  // One live web view of each web process, asked for when a request is sent.
  using ViewsPerProcess = std::function<std::vector<WebKitWebView*>()>;

  explicit HeapCollector(ViewsPerProcess views);
  ~HeapCollector();
  HeapCollector(const HeapCollector&) = delete;
  HeapCollector& operator=(const HeapCollector&) = delete;

  // A window has been destroyed.
  void window_destroyed();

  // For automation: requests sent to pages, collections reported done, and the milliseconds
  // the last one took in its web process.
  struct Counts {
    int requested = 0;
    int collected = 0;
    double last_ms = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  void arm();
  void request_now();
  static gboolean on_timer(gpointer self);
  static void on_reply(GObject* view, GAsyncResult* result, gpointer self);

  ViewsPerProcess views_;
  CollectionSchedule schedule_;
  guint timer_ = 0;
  GCancellable* cancellable_ = nullptr;
  Counts counts_;
};

}  // namespace wisplet::shell::gtk
