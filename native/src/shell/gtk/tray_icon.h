#pragma once
// The notification-area icon. Where a StatusNotifier host runs (the desktop's panel) it is an
// AppIndicator, which shows the menu on a click and reports no other pointer events; elsewhere it
// is an XEmbed status icon (system trays such as trayer), which reports a left click and shows
// the menu on a right click. UI thread only.

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "shell/tray.h"

namespace wisplet::shell::gtk {

class TrayIcon {
 public:
  // `icon_dir` receives the icon image as a file, which the AppIndicator protocol needs.
  static Result<std::unique_ptr<TrayIcon>> create(App& app, TrayOptions options,
                                                  const std::filesystem::path& icon_dir);
  ~TrayIcon();

  // What a user's choice or click on the icon would do (automation uses them too).
  void choose(const std::string& menu_id);
  void click(const TrayIconEvent& event);
  bool is_indicator() const { return indicator_ != nullptr; }

 private:
  TrayIcon(App& app, TrayOptions options) : app_(app), options_(std::move(options)) {}

  static void on_status_activate(GtkStatusIcon*, gpointer self);
  static void on_status_popup(GtkStatusIcon*, guint button, guint time, gpointer self);

  App& app_;
  TrayOptions options_;
  GtkMenu* menu_ = nullptr;
  GObject* indicator_ = nullptr;   // AppIndicator
  GtkStatusIcon* status_icon_ = nullptr;
};

}  // namespace wisplet::shell::gtk
