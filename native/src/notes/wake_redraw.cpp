/*
 * Keeps the single wake handler and passes wake-type messages to it through the wake clock; apart
 * from that, redraws the web view of each visible bar.
 */
#include "notes/wake_redraw.h"

#include "notes/bar_label.h"

namespace wisplet::notes {

void WakeHandlerSlot::set(Handler handler) {
  std::call_once(once_, [&] {
    handler_ = std::move(handler);
    filled_.store(true, std::memory_order_release);
  });
}

void WakeHandlerSlot::message(std::uint64_t now_ms) {
  auto elapsed = clock_.message(now_ms);
  // The clock moves even while the slot is empty. The acquire load pairs with the release store in
  // set(), so a handler seen as filled has been fully written before it is called.
  if (!elapsed || !filled_.load(std::memory_order_acquire)) return;
  handler_(*elapsed);
}

void refresh_note_webviews(shell::App& app) {
  for (const auto& window : app.windows()) {
    if (!is_bar_label(window->label())) continue;
    auto visible = window->is_visible();
    if (!visible.ok() || !*visible) continue;
    (void)window->redraw_web_view();
  }
}

}  // namespace wisplet::notes
