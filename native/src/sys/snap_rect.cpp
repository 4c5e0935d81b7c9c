#include "sys/snap_rect.h"

#include <algorithm>
#include <cmath>

namespace wisplet::sys {
namespace {

using shell::PhysicalRect;

// Edges add and subtract on 32-bit values that wrap, as window rectangles do.
std::int32_t wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}
std::int32_t plus(std::int32_t a, std::int32_t b) { return wrap(static_cast<std::int64_t>(a) + b); }
std::int32_t minus(std::int32_t a, std::int32_t b) { return wrap(static_cast<std::int64_t>(a) - b); }

// The best candidate of one axis. A later offer replaces it only when strictly nearer.
class Axis {
 public:
  Axis(std::int32_t from, std::int32_t threshold) : from_(from), threshold_(threshold) {}

  void offer(std::int32_t value) {
    std::int64_t distance = std::abs(static_cast<std::int64_t>(value) - from_);
    if (distance > threshold_) return;
    if (taken_ && distance >= distance_) return;
    taken_ = true;
    value_ = value;
    distance_ = distance;
  }
  std::optional<std::int32_t> taken() const {
    return taken_ ? std::optional<std::int32_t>(value_) : std::nullopt;
  }

 private:
  std::int64_t from_;
  std::int64_t threshold_;
  bool taken_ = false;
  std::int32_t value_ = 0;
  std::int64_t distance_ = 0;
};

}  // namespace

std::int32_t snap_threshold(double scale_factor) {
  double dpi = std::isfinite(scale_factor) ? std::round(96.0 * scale_factor) : 0.0;
  dpi = std::clamp(dpi, 96.0, 96.0 * 64);
  return static_cast<std::int32_t>(dpi) * 12 / 96;
}

PhysicalRect snap_rect(const SnapRequest& request) {
  const PhysicalRect& in = request.rect;
  if (!request.enabled) return in;
  const std::int32_t w = minus(in.right, in.left);
  const std::int32_t h = minus(in.bottom, in.top);
  const std::int32_t t = request.threshold;
  Axis x(in.left, t);
  Axis y(in.top, t);

  if (const auto& area = request.work_area) {
    x.offer(area->left);
    x.offer(minus(area->right, w));
    y.offer(area->top);
    y.offer(minus(area->bottom, h));
  }
  if (!request.control_down) {
    for (const PhysicalRect& bar : request.other_bars) {
      if (in.top < plus(bar.bottom, t) && bar.top < plus(in.bottom, t)) {
        x.offer(bar.right);          // own left against its right
        x.offer(minus(bar.left, w));  // own right against its left
        x.offer(bar.left);           // left edges aligned
        x.offer(minus(bar.right, w));  // right edges aligned
      }
      if (in.left < plus(bar.right, t) && bar.left < plus(in.right, t)) {
        y.offer(bar.bottom);          // own top against its bottom
        y.offer(minus(bar.top, h));    // own bottom against its top
        y.offer(bar.top);             // tops aligned
        y.offer(minus(bar.bottom, h));  // bottoms aligned
      }
    }
  }

  PhysicalRect out = in;
  if (auto left = x.taken()) {
    out.left = *left;
    out.right = plus(*left, w);
  }
  if (auto top = y.taken()) {
    out.top = *top;
    out.bottom = plus(*top, h);
  }
  return out;
}

}  // namespace wisplet::sys
