#pragma once
// The ends that come from outside, turned into the program's own quit (shell::EndRequest):
// SIGTERM, SIGHUP and SIGINT (taken in the main loop, not in a signal handler), logind's
// PrepareForShutdown (held back by a "delay" inhibitor until the notes are saved), and the X
// display going away (the loop keeps running without it, so the pages can still save). However the
// quit goes, the process ends within kEndBound of the first such end.
//
// Threads: made, used and destroyed on the UI thread.

#include <gio/gio.h>

#include <chrono>

struct _XDisplay;

namespace wisplet::shell::gtk {

class GtkShellApp;

// Makes a lost connection `display` (one the program opened besides GDK's) end the program the
// way a lost display does, instead of Xlib's exit with code 1. UI thread.
void watch_for_lost_display(_XDisplay* display);

// The flush wait of the quit path and a margin for the rest of it.
inline constexpr std::chrono::seconds kEndBound{15};

class SessionEnd {
 public:
  explicit SessionEnd(GtkShellApp& app);
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  enum class Pages { CanAnswer, Gone };
  // Runs the program's quit once; later calls do nothing. `why` goes to standard error.
  void end(const char* why, Pages pages = Pages::CanAnswer);

 private:
  void take_shutdown_inhibitor();

  GtkShellApp& app_;
  guint signal_sources_[3] = {0, 0, 0};
  GDBusConnection* system_bus_ = nullptr;
  guint shutdown_subscription_ = 0;
  int inhibitor_fd_ = -1;
  bool ending_ = false;
};

}  // namespace wisplet::shell::gtk
