#pragma once
// What the headless backend keeps of everything that happened, for tests to read.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/geometry.h"

namespace wisplet::shell::headless {

struct EmittedEvent {
  std::optional<std::string> target;  // nullopt: sent to every window
  std::string event;
  nlohmann::json payload;
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

struct WindowMove {
  std::string label;
  PhysicalPosition position;
  friend bool operator==(const WindowMove&, const WindowMove&) = default;
};

// One item of work queued on the UI thread: what it was for ("destroy note-a", "show note-a",
// "work" for App::post and run_on_ui) and whether it was queued from the UI thread itself.
struct PostRecord {
  std::string what;
  bool from_ui_thread = false;
  friend bool operator==(const PostRecord&, const PostRecord&) = default;
};

// The queries a test can make fail.
enum class Query {
  IsVisible,
  IsMinimized,
  OuterPosition,
  OuterSize,
  InnerSize,
  Title,
  IsFocused,
  IsAlwaysOnTop,
  ScaleFactor,
  CurrentMonitor,
  PrimaryMonitor,
  NativeId,
};

}  // namespace wisplet::shell::headless
