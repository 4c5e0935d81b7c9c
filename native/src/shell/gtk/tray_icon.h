#pragma once
// The notification-area icon. Where a StatusNotifier host runs (the desktop's panel) it is a
// StatusNotifierItem of our own on the session bus: the host shows the exported menu, and its
// Activate (a left click) is reported as a left click. Elsewhere it is an XEmbed status icon
// (system trays such as trayer), which reports a left click and shows the menu on a right click.
// It moves between the two as a watcher with a host comes and goes. UI thread only.

#include <gtk/gtk.h>

#include <memory>

#include "base/result.h"
#include "shell/gtk/status_notifier_item.h"
#include "shell/tray.h"

namespace wisplet::shell::gtk {

class TrayIcon {
 public:
  static Result<std::unique_ptr<TrayIcon>> create(App& app, TrayOptions options);
  ~TrayIcon();

  // What a user's choice or click on the icon would do (automation uses them too).
  void choose(const std::string& menu_id);
  void click(const TrayIconEvent& event);
  bool is_status_notifier_item() const { return item_ != nullptr; }

 private:
  TrayIcon(App& app, TrayOptions options) : app_(app), options_(std::move(options)) {}

  // The host asked the item for its menu.
  void open_menu_from_host();
  // The icon as a StatusNotifierItem (the XEmbed one hidden), or as the XEmbed icon.
  Result<void> serve_item();
  Result<void> show_status_icon();
  // Serves the item when a watcher with a host is there; true when the item is served.
  bool serve_item_if_hosted();
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_host_registered(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant*, gpointer self);
  static void on_status_activate(GtkStatusIcon*, gpointer self);
  static void on_status_popup(GtkStatusIcon*, guint button, guint time, gpointer self);

  App& app_;
  TrayOptions options_;
  GtkMenu* menu_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint watch_id_ = 0;
  guint host_signal_id_ = 0;
  std::unique_ptr<StatusNotifierItem> item_;
  GtkStatusIcon* status_icon_ = nullptr;
};

}  // namespace wisplet::shell::gtk
