/*
 * Delays destroying a bar window until its page answers a flush request or a time bound passes.
 * retire_bar stores a shared Retirement under the bar's label in a per-application table, emits
 * the flush event and starts a detached thread that waits on that Retirement. The page-event
 * listener sets `answered`, while keep_bar and the table's destructor set `called_off`. The thread
 * destroys the bar only if it can still remove its own Retirement from the table. So a retirement
 * that was called off, or replaced under the same label, destroys nothing.
 */
#include "notes/bar_retirement.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "shell/page_router.h"

namespace wisplet::notes {
namespace {

// One bar waiting for its page. Shared by the waiting thread and the table below, so the thread
// never reaches into the table once the application is gone.
struct Retirement {
  // Held weakly, so the waiting thread does not keep the window alive; a window already gone is
  // simply not destroyed.
  std::weak_ptr<shell::Window> bar;
  std::mutex mutex;
  std::condition_variable settled;
  bool answered = false;   // the page said "flushed"
  bool called_off = false;  // the bar stays, or the application is ending
};

// The per-application table kept as app state; `self` lets retire_bar give the waiting thread a
// weak reference that fails once the application drops the table.
struct RetiringBars {
  std::weak_ptr<RetiringBars> self;
  std::mutex mutex;
  // The transparent comparator lets lookups take a string_view without building a string.
  std::map<std::string, std::shared_ptr<Retirement>, std::less<>> by_label;

  // Calls off every pending wait, so detached threads wake and return without reaching the table
  // or the window.
  ~RetiringBars() {
    for (auto& [label, retirement] : by_label) settle(*retirement, &Retirement::called_off);
  }

  // Sets the chosen flag through the member pointer under the Retirement's lock, so the waiter's
  // predicate cannot miss it, then notifies after the lock is released.
  static void settle(Retirement& retirement, bool Retirement::*how) {
    {
      std::lock_guard lock(retirement.mutex);
      retirement.*how = true;
    }
    retirement.settled.notify_all();
  }

  // Takes the retirement of `label` out of the table, when it is `which` (or any when null).
  std::shared_ptr<Retirement> take(std::string_view label, const Retirement* which = nullptr) {
    std::lock_guard lock(mutex);
    auto it = by_label.find(label);
    // With `which` given, an entry that is now a different Retirement under the same label is left
    // in place and null is returned.
    if (it == by_label.end() || (which && it->second.get() != which)) return nullptr;
    auto taken = std::move(it->second);
    by_label.erase(it);
    return taken;
  }
};

// Creates the table and its listener on first use; the static mutex keeps two threads from both
// installing them.
RetiringBars& retiring_bars(shell::App& app) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!app.try_state<RetiringBars>()) {
    auto table = std::make_shared<RetiringBars>();
    table->self = table;
    std::weak_ptr<RetiringBars> weak = table;
    app.manage(table);
    // The listener only settles the entry and leaves it in the table; the waiting thread removes
    // it before destroying the bar.
    shell::add_page_event_listener(app, [weak](const std::string& label, const std::string& event) {
      if (event != kPageFlushedEvent) return;
      auto bars = weak.lock();
      if (!bars) return;
      std::lock_guard lock(bars->mutex);
      auto it = bars->by_label.find(label);
      if (it != bars->by_label.end()) RetiringBars::settle(*it->second, &Retirement::answered);
    });
  }
  return *app.try_state<RetiringBars>();
}

bool page_listens_to_flush(shell::App& app, const std::string& label) {
  const auto listening = app.listening_windows(kPageFlushEvent);
  return std::find(listening.begin(), listening.end(), label) != listening.end();
}

}  // namespace

void retire_bar(shell::App& app, const std::shared_ptr<shell::Window>& bar,
                std::chrono::milliseconds bound) {
  const std::string label = bar->label();
  // A page with no flush listener gets no wait; the bar is destroyed at once and the result of
  // destroy is ignored.
  if (!page_listens_to_flush(app, label)) {
    (void)bar->destroy();
    return;
  }
  RetiringBars& bars = retiring_bars(app);
  auto retirement = std::make_shared<Retirement>();
  retirement->bar = bar;
  {
    std::lock_guard lock(bars.mutex);
    // An entry under this label already exists: that retirement carries on, and no second flush is
    // sent.
    if (!bars.by_label.emplace(label, retirement).second) return;
  }
  (void)bar->emit(kPageFlushEvent, nullptr);
  std::thread([table = bars.self, retirement, label, bound] {
    {
      std::unique_lock lock(retirement->mutex);
      // The predicate handles spurious wakeups; with the default bound of 2000 ms and no answer,
      // the wait ends after 2000 ms and the bar is destroyed.
      retirement->settled.wait_for(lock, bound,
                                   [&] { return retirement->answered || retirement->called_off; });
      if (retirement->called_off) return;
    }
    auto bars = table.lock();
    // take fails when keep_bar removed this Retirement between the wait and here.
    if (!bars || !bars->take(label, retirement.get())) return;  // called off meanwhile
    if (auto window = retirement->bar.lock()) (void)window->destroy();
  }).detach();
}

void keep_bar(shell::App& app, std::string_view label) {
  // Checked first so that keep_bar never creates the table and listener just to find nothing.
  if (!app.try_state<RetiringBars>()) return;
  if (auto retirement = retiring_bars(app).take(label))
    RetiringBars::settle(*retirement, &Retirement::called_off);
}

bool is_retiring(shell::App& app, std::string_view label) {
  if (!app.try_state<RetiringBars>()) return false;
  RetiringBars& bars = retiring_bars(app);
  std::lock_guard lock(bars.mutex);
  return bars.by_label.contains(label);
}

}  // namespace wisplet::notes
