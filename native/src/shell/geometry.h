#pragma once
// Positions, sizes, rectangles and monitors of the window shell. Physical values are device pixels
// (integers); logical values are physical ÷ scale factor (floating point), as the pages see them.

#include <cstdint>
#include <string>

namespace wisplet::shell {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Edges of a rectangle in physical pixels; right and bottom are exclusive.
struct PhysicalRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  static PhysicalRect from(PhysicalPosition position, PhysicalSize size) {
    return {position.x, position.y, position.x + static_cast<std::int32_t>(size.width),
            position.y + static_cast<std::int32_t>(size.height)};
  }
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

// The part of a monitor that windows may use (the screen less panels and docks), physical pixels.
struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  WorkArea work_area;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

}  // namespace wisplet::shell
