#pragma once
// Redrawing the bars after a wake: a display change, a resume from sleep or a session unlock can
// leave a web view blank, so the first such message after a quiet spell of 3 s has every visible
// bar's web view drawn afresh a little later.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "shell/app.h"
#include "sys/wake_rule.h"

namespace wisplet::notes {

// The process-wide wake handler slot with the time of the last wake-type message.
class WakeHandlerSlot {
 public:
  using Handler = std::function<void(std::uint64_t elapsed_ms)>;

  // Fills the slot once; later calls are ignored.
  void set(Handler handler);
  // One wake-type message to a bar at `now_ms`: calls the handler when it fires and the slot is
  // filled. Before the slot is filled the message only moves the clock.
  void message(std::uint64_t now_ms);

 private:
  sys::WakeClock clock_;
  std::once_flag once_;
  std::atomic<bool> filled_{false};
  Handler handler_;
};

// Asks each visible bar's web view to draw itself afresh (posted to the UI thread, not waited
// for). Hidden bars and failed queries are skipped.
void refresh_note_webviews(shell::App& app);

}  // namespace wisplet::notes
