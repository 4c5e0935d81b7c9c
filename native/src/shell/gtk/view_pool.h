#pragma once
// A few web views of destroyed windows, kept out of any window for the next window that is built,
// so the engine does not build a page again in both processes for every bar that comes and goes.
// A kept view is emptied first (its page replaced by a blank one) and is handed out only once the
// blank page has loaded: whatever the old page sent before that has been delivered, unanswered.
// UI thread only.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <vector>

namespace wisplet::shell::gtk {

class ViewPool {
 public:
  explicit ViewPool(std::size_t capacity) : capacity_(capacity) {}
  ~ViewPool();
  ViewPool(const ViewPool&) = delete;
  ViewPool& operator=(const ViewPool&) = delete;

  // Takes a reference to `view`, which has left its window and is unbound; false when the pool is
  // full, and the view is the caller's to destroy.
  bool keep(WebKitWebView* view, unsigned process_group, bool transparent);
  // An emptied view of that web process and background, with a full reference, or null.
  WebKitWebView* take(unsigned process_group, bool transparent);

  // For automation: views kept now, those of them emptied and ready, and views handed out so far.
  std::size_t kept() const { return entries_.size(); }
  std::size_t ready() const;
  std::size_t reused() const { return reused_; }

 private:
  struct Entry {
    WebKitWebView* view = nullptr;
    unsigned process_group = 0;
    bool transparent = false;
    bool blank_committed = false;
    bool emptied = false;
  };

  void discard(WebKitWebView* view);
  // Ends a view the pool holds a reference to, and the pool's signal handlers on it.
  void destroy(WebKitWebView* view);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);

  const std::size_t capacity_;
  std::vector<Entry> entries_;
  std::size_t reused_ = 0;
};

}  // namespace wisplet::shell::gtk
