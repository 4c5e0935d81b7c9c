#pragma once
// The desktop's signs that the windows may need a redraw: the monitors changed (GDK), the machine
// resumed from sleep (logind's PrepareForSleep(false) on the system bus) or the session was
// unlocked (logind's Unlock, or the screen saver's ActiveChanged(false) on the session bus). Each
// is reported to every window as a Wake event. UI thread only; a bus that is not there is skipped.

#include <gio/gio.h>

#include <vector>

#include "shell/window_event.h"

namespace wisplet::shell::gtk {

class GtkShellApp;

class WakeSignals {
 public:
  explicit WakeSignals(GtkShellApp& app);
  ~WakeSignals();
  WakeSignals(const WakeSignals&) = delete;
  WakeSignals& operator=(const WakeSignals&) = delete;

  // Sends Wake with this reason to every window now.
  void wake(WakeReason reason);

 private:
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  void subscribe(GDBusConnection* bus, const char* interface, const char* member, GDBusSignalCallback callback);

  GtkShellApp& app_;
  std::vector<Subscription> subscriptions_;
  gulong monitors_handler_ = 0;
};

}  // namespace wisplet::shell::gtk
