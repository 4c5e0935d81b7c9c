/*
 * Snaps bar windows against the work area and each other, from a list of registered bars with
 * cached outer rectangles and a single drag record. The shell's move and resize reports keep the
 * cached rectangles current. move_started refreshes them and stores the cursor's offset from the
 * window's corner. Each `moving` call then rebuilds the proposed rectangle from the live cursor
 * and that offset before snapping it through sys::snap_rect, and move_ended clears the record.
 * Other visible registered bars are targets unless Control is held.
 */
#include "notes/note_snapping.h"

#include <algorithm>
#include <optional>

#include "notes/snap_flag.h"
#include "sys/snap_rect.h"

namespace wisplet::notes {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalRect;

// Computed in uint32 so overflow wraps instead of being undefined: wrap_sub(INT32_MIN, 1) gives
// INT32_MAX.
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Empty when either the position or the size query fails.
std::optional<PhysicalRect> outer_rect(shell::Window& window) {
  auto position = window.outer_position();
  if (!position.ok()) return std::nullopt;
  auto size = window.outer_size();
  if (!size.ok()) return std::nullopt;
  return PhysicalRect::from(*position, *size);
}

PhysicalRect work_area_rect(const shell::WorkArea& area) {
  return PhysicalRect::from(area.position, area.size);
}

}  // namespace

// The native id must match, so a label that now names another window is not registered. Geometry
// is read before the lock is taken, and a failed read leaves that field empty until a report fills
// it. A window already in the list is not added twice.
void NoteSnapping::register_bar(shell::App& app, const std::string& label, shell::NativeWindowId id) {
  auto window = app.get_window(label);
  if (!window) return;
  auto native = window->native_id();
  if (!native.ok() || !(*native == id)) return;
  Entry added{window, label, std::nullopt, std::nullopt};
  if (auto position = window->outer_position(); position.ok()) added.position = *position;
  if (auto size = window->outer_size(); size.ok()) added.size = *size;
  std::lock_guard lock(bars_mutex_);
  for (const Entry& entry : bars_)
    if (entry.window.lock() == window) return;
  bars_.push_back(std::move(added));
}

void NoteSnapping::moved(const shell::Window& window, PhysicalPosition outer_position) {
  std::lock_guard lock(bars_mutex_);
  for (Entry& entry : bars_) {
    // Entries whose window has expired never match, since their lock yields null.
    if (entry.window.lock().get() != &window) continue;
    entry.position = outer_position;
  }
}

void NoteSnapping::resized(const shell::Window& window, shell::PhysicalSize outer_size) {
  std::lock_guard lock(bars_mutex_);
  for (Entry& entry : bars_) {
    if (entry.window.lock().get() != &window) continue;
    entry.size = outer_size;
  }
}

// Also drops every entry whose window has expired, whatever window is passed.
void NoteSnapping::forget(const shell::Window& window) {
  std::lock_guard lock(bars_mutex_);
  std::erase_if(bars_, [&](const Entry& entry) {
    auto live = entry.window.lock();
    return !live || live.get() == &window;
  });
}

bool NoteSnapping::is_registered(const shell::Window& window) const {
  std::lock_guard lock(bars_mutex_);
  return std::any_of(bars_.begin(), bars_.end(),
                     [&](const Entry& entry) { return entry.window.lock().get() == &window; });
}

std::vector<std::string> NoteSnapping::registered_labels() const {
  std::lock_guard lock(bars_mutex_);
  std::vector<std::string> labels;
  for (const Entry& entry : bars_) labels.push_back(entry.label);
  return labels;
}

// Live windows are copied under the lock, queried outside it, and their results stored under the
// lock again; a failed query keeps the old value.
void NoteSnapping::refresh_bar_rects() {
  std::vector<std::shared_ptr<shell::Window>> windows;
  {
    std::lock_guard lock(bars_mutex_);
    for (const Entry& entry : bars_)
      if (auto live = entry.window.lock()) windows.push_back(std::move(live));
  }
  for (const auto& window : windows) {
    auto position = window->outer_position();
    auto size = window->outer_size();
    std::lock_guard lock(bars_mutex_);
    for (Entry& entry : bars_) {
      if (entry.window.lock() != window) continue;
      if (position.ok()) entry.position = *position;
      if (size.ok()) entry.size = *size;
    }
  }
}

// Example: cursor (500, 300) and origin (450, 290) give the offset (50, 10). If the origin cannot
// be read, the previous record, including its active flag, stays as it was.
void NoteSnapping::move_started(shell::Window& window, PhysicalPosition cursor) {
  refresh_bar_rects();
  auto origin = window.outer_position();
  if (!origin.ok()) return;  // the record stays as it was
  std::lock_guard lock(drag_mutex_);
  drag_ = {true, window.label(), {wrap_sub(cursor.x, origin->x), wrap_sub(cursor.y, origin->y)}};
}

void NoteSnapping::move_ended() {
  std::lock_guard lock(drag_mutex_);
  drag_.active = false;
}

// The drag record is copied under its own lock, so that lock is never held during the window
// queries that follow.
void NoteSnapping::moving(shell::App& app, shell::Window& window, PhysicalRect& proposed) {
  DragRecord drag;
  {
    std::lock_guard lock(drag_mutex_);
    drag = drag_;
  }
  if (drag.active && drag.label == window.label()) {
    // Always from the cursor, never from the last snapped place, so a snapped bar comes off as
    // soon as the cursor is farther than the threshold from every edge.
    if (auto cursor = app.cursor_position(); cursor.ok()) {
      // Width and height come from the proposed rectangle. Continuing the example, a cursor at
      // (620, 410) with a 140 × 18 bar gives left 570, top 400, right 710, bottom 418.
      const std::int32_t w = wrap_sub(proposed.right, proposed.left);
      const std::int32_t h = wrap_sub(proposed.bottom, proposed.top);
      proposed.left = wrap_sub(cursor->x, drag.offset.x);
      proposed.top = wrap_sub(cursor->y, drag.offset.y);
      proposed.right = wrap_add(proposed.left, w);
      proposed.bottom = wrap_add(proposed.top, h);
    }
  }
  proposed = snapped(app, window, proposed);
}

// Skips the window itself and entries whose position or size is still unknown; a bar whose
// visibility query fails is not a target.
std::vector<PhysicalRect> NoteSnapping::other_bar_rects(const shell::Window& window) const {
  std::vector<std::pair<std::shared_ptr<shell::Window>, PhysicalRect>> others;
  {
    // Copied first: no window is queried under the lock.
    std::lock_guard lock(bars_mutex_);
    for (const Entry& entry : bars_) {
      auto live = entry.window.lock();
      if (live && live.get() != &window && entry.position && entry.size)
        others.emplace_back(std::move(live), PhysicalRect::from(*entry.position, *entry.size));
    }
  }
  std::vector<PhysicalRect> rects;
  rects.reserve(others.size());
  for (const auto& [other, rect] : others) {
    auto visible = other->is_visible();
    if (visible.ok() && *visible) rects.push_back(rect);
  }
  return rects;
}

PhysicalRect NoteSnapping::snapped(shell::App& app, shell::Window& window, PhysicalRect rect) {
  // With the snap flag off, the rectangle passes through unchanged.
  if (!SNAP_ENABLED.load()) return rect;
  sys::SnapRequest request;
  request.rect = rect;
  auto scale = window.scale_factor();
  // A scale that cannot be read is passed as 0.0 to snap_threshold.
  request.threshold = sys::snap_threshold(scale.ok() ? *scale : 0.0);
  // With no monitor found, the request keeps its default work area.
  if (auto monitor = app.monitor_from_rect(rect); monitor.ok() && monitor->has_value())
    request.work_area = work_area_rect((*monitor)->work_area);
  auto control = app.control_key_down();
  request.control_down = control.ok() && *control;
  std::vector<PhysicalRect> others;
  if (!request.control_down) others = other_bar_rects(window);
  request.other_bars = others;
  return sys::snap_rect(request);
}

void NoteSnapping::snap_window_now(shell::App& app, shell::Window& window) {
  refresh_bar_rects();
  auto rect = outer_rect(window);
  if (!rect) return;
  PhysicalRect target = snapped(app, window, *rect);
  // Only left and top are compared; a snap that changes only the size moves nothing.
  if (target.left == rect->left && target.top == rect->top) return;
  (void)window.set_position({target.left, target.top});
}

}  // namespace wisplet::notes
