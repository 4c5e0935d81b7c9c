#include "shell/gtk/session_end.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "shell/end_request.h"
#include "shell/gtk/gtk_app.h"

namespace wisplet::shell::gtk {
namespace {

SessionEnd* display_watcher = nullptr;  // the one SessionEnd that hears of a lost display

struct SignalSource {
  int number;
  const char* name;
};
constexpr SignalSource kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// Lets the end wait behind the input already sent: keys typed just before a signal are read from
// the X server and handed to the pages (ahead of "flush" on the same connection) first.
struct DeferredEnd {
  SessionEnd* self;
  const char* why;
};

gboolean end_when_idle(gpointer data) {
  auto* deferred = static_cast<DeferredEnd*>(data);
  deferred->self->end(deferred->why);
  delete deferred;
  return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data) {
  auto* source = static_cast<std::pair<SessionEnd*, const char*>*>(data);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  g_idle_add(end_when_idle, new DeferredEnd{source->first, source->second});
  return G_SOURCE_CONTINUE;
}

void on_prepare_for_shutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self) {
  gboolean starting = FALSE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &starting);
  if (starting) static_cast<SessionEnd*>(self)->end("the system is shutting down");
}

// Xlib calls this once the connection to the X server is gone. GDK's own handler ends the
// process on the spot; this one lets Xlib go on (every later call on the display does nothing)
// and asks for the quit, which needs no display: the pages save over the web engine's own
// connections.
int on_io_error(Display*) { return 0; }

void on_io_error_exit(Display*, void*) {
  if (display_watcher) display_watcher->end("the display was lost", SessionEnd::Pages::Gone);
}

}  // namespace

void watch_for_lost_display(Display* display) { XSetIOErrorExitHandler(display, on_io_error_exit, nullptr); }

SessionEnd::SessionEnd(GtkShellApp& app) : app_(app) {
  static std::pair<SessionEnd*, const char*> sources[std::size(kSignals)];
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sources[i] = {this, kSignals[i].name};
    signal_sources_[i] = g_unix_signal_add(kSignals[i].number, on_signal, &sources[i]);
  }
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) {
    display_watcher = this;
    XSetIOErrorHandler(on_io_error);
    watch_for_lost_display(GDK_DISPLAY_XDISPLAY(display));
  }
  system_bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (system_bus_) {
    shutdown_subscription_ = g_dbus_connection_signal_subscribe(
        system_bus_, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_shutdown, this, nullptr);
    take_shutdown_inhibitor();
  }
}

SessionEnd::~SessionEnd() {
  if (display_watcher == this) display_watcher = nullptr;
  for (guint source : signal_sources_)
    if (source) g_source_remove(source);
  if (system_bus_) {
    if (shutdown_subscription_) g_dbus_connection_signal_unsubscribe(system_bus_, shutdown_subscription_);
    g_object_unref(system_bus_);
  }
  if (inhibitor_fd_ >= 0) ::close(inhibitor_fd_);
}

// A "delay" inhibitor: logind waits (up to its InhibitDelayMaxSec) until this descriptor is
// closed, which happens when the process ends after its quit. Without logind there is none.
void SessionEnd::take_shutdown_inhibitor() {
  GUnixFDList* fds = nullptr;
  GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
      system_bus_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "Inhibit", g_variant_new("(ssss)", "shutdown", "Wisplet", "Saving the notes", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &fds, nullptr, nullptr);
  if (answer && fds) {
    gint32 index = 0;
    g_variant_get(answer, "(h)", &index);
    inhibitor_fd_ = g_unix_fd_list_get(fds, index, nullptr);
  }
  if (answer) g_variant_unref(answer);
  if (fds) g_object_unref(fds);
}

void SessionEnd::end(const char* why, Pages pages) {
  if (ending_) return;
  ending_ = true;
  std::fprintf(stderr, "ending: %s\n", why);
  // The quit waits for the pages, but never without end: a page or a window system that does not
  // answer must not keep a shutdown or a logout waiting.
  std::thread([] {
    std::this_thread::sleep_for(kEndBound);
    std::fflush(stderr);
    ::_exit(0);
  }).detach();
  auto* request = app_.try_state<EndRequest>();
  std::function<void(App&)> chosen;
  if (request) chosen = pages == Pages::Gone ? request->end_without_pages : request->end;
  if (chosen) chosen(app_);
  else app_.exit(0);
}

}  // namespace wisplet::shell::gtk
