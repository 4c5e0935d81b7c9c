/*
 * Gathers the desktop's wake signals: GDK's monitors-changed on the default screen, and D-Bus
 * signals on the system and session buses. Each handler calls wake() with its reason, and wake()
 * sends a Wake event to each live window. Every subscription keeps its own reference to its bus,
 * so the destructor can unsubscribe and then release it.
 */
#include "shell/gtk/wake_signals.h"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_app.h"

namespace wisplet::shell::gtk {
namespace {

void on_monitors_changed(GdkScreen*, gpointer self) {
  static_cast<WakeSignals*>(self)->wake(WakeReason::DisplayChanged);
}

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
  // Starts as asleep, so a body that is not one boolean wakes nothing; only
  // PrepareForSleep(false), the resume, does.
  gboolean going_to_sleep = TRUE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &going_to_sleep);
  if (!going_to_sleep) static_cast<WakeSignals*>(self)->wake(WakeReason::Resumed);
}

void on_session_unlock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer self) {
  static_cast<WakeSignals*>(self)->wake(WakeReason::SessionUnlocked);
}

void on_screen_saver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer self) {
  // As above, only ActiveChanged(false) counts as an unlock; a malformed body leaves the saver
  // counted as active.
  gboolean active = TRUE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &active);
  if (!active) static_cast<WakeSignals*>(self)->wake(WakeReason::SessionUnlocked);
}

}  // namespace

WakeSignals::WakeSignals(GtkShellApp& app) : app_(app) {
  if (GdkScreen* screen = gdk_screen_get_default())
    monitors_handler_ = g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
  // With no error out-parameter, a bus that cannot be reached gives null, and its signals are
  // simply not subscribed.
  if (GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)) {
    subscribe(system, "org.freedesktop.login1.Manager", "PrepareForSleep", &on_prepare_for_sleep);
    subscribe(system, "org.freedesktop.login1.Session", "Unlock", &on_session_unlock);
    g_object_unref(system);
  }
  if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    subscribe(session, "org.freedesktop.ScreenSaver", "ActiveChanged", &on_screen_saver);
    subscribe(session, "org.gnome.ScreenSaver", "ActiveChanged", &on_screen_saver);
    g_object_unref(session);
  }
}

WakeSignals::~WakeSignals() {
  // Zero means the handler was never connected, because there was no default screen.
  if (monitors_handler_) {
    if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handler_disconnect(screen, monitors_handler_);
  }
  for (const Subscription& s : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(s.bus, s.id);
    g_object_unref(s.bus);
  }
}

void WakeSignals::subscribe(GDBusConnection* bus, const char* interface, const char* member,
                            GDBusSignalCallback callback) {
  // No sender, path or argument filter: any sender on the bus that emits this interface's member
  // is heard.
  guint id = g_dbus_connection_signal_subscribe(bus, nullptr, interface, member, nullptr, nullptr,
                                                G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
  // The subscription keeps a reference of its own, because the constructor drops the one from
  // g_bus_get_sync right after subscribing.
  subscriptions_.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), id});
}

void WakeSignals::wake(WakeReason reason) {
  for (const auto& window : app_.gtk_windows()) {
    // Windows that are no longer alive get no event.
    if (!window->alive()) continue;
    WindowEvent event = WindowEvent::wake(reason);
    app_.dispatch_window_event(*window, event);
  }
}

}  // namespace wisplet::shell::gtk
