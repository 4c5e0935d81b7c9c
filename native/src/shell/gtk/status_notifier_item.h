#pragma once
// The tray icon as a StatusNotifierItem on the session bus, for desktops whose panel hosts such
// items (KDE, GNOME with the AppIndicator extension, most panels): the item object with its
// tooltip and icon, the menu exported through libdbusmenu, and the registration with the
// desktop's StatusNotifierWatcher. UI thread only.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "shell/menu.h"
#include "shell/tray.h"

namespace wisplet::shell::gtk {

inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

struct StatusNotifierOptions {
  std::string id;     // the item's stable id
  std::string title;  // title and tooltip text
  std::optional<Icon> icon;
  std::vector<MenuItem> menu;
  std::function<void(const std::string& menu_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  // The host asks the item to show its menu itself (hosts that do not read the exported menu).
  std::function<void()> on_context_menu;
};

// Whether a StatusNotifierWatcher runs on the session bus with a host registered to show items.
bool status_notifier_host_registered(GDBusConnection* bus);

// The label of a menu entry as the dbusmenu protocol carries it: underscores doubled, because a
// single one would mark the next character as an access key, and the menu has none.
std::string dbusmenu_label(const std::string& text);

// The item is exported at once; it is shown once register_with_watcher() has told the watcher.
class StatusNotifierItem {
 public:
  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus,
                                                             StatusNotifierOptions options);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }
  // Tells the watcher about the item (again, for a watcher that has just started).
  void register_with_watcher();

 private:
  explicit StatusNotifierItem(GDBusConnection* bus, StatusNotifierOptions options);

  GVariant* property(const char* name) const;

  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* name, GError** failure,
                                   gpointer self);

  GDBusConnection* bus_ = nullptr;
  StatusNotifierOptions options_;
  std::string bus_name_;
  std::vector<unsigned char> icon_argb_;  // ARGB32 in network byte order
  int icon_width_ = 0;
  int icon_height_ = 0;
  guint object_id_ = 0;
  GObject* menu_server_ = nullptr;  // DbusmenuServer
};

}  // namespace wisplet::shell::gtk
