/*
 * Shows the program's tray icon in whichever form the desktop displays. When a
 * StatusNotifierWatcher has a host registered, a StatusNotifierItem is served; otherwise the
 * deprecated GtkStatusIcon (XEmbed) is used. Watches on the watcher's name and on its
 * StatusNotifierHostRegistered signal switch between the two as panels start and stop. Both forms
 * send their clicks and menu choices through click() and choose(), which pass them on to the
 * options' callbacks together with the app. One GtkMenu, built once, is what both forms pop up.
 */
#include "shell/gtk/tray_icon.h"

#include <gio/gio.h>

#include "shell/app.h"
#include "shell/gtk/native_menu.h"
#include "shell/gtk/status_notifier_item.h"

namespace wisplet::shell::gtk {
namespace {

// Returns a new reference the caller must release, or nullptr when the PNG does not load. The
// loader is closed on both paths before it is released.
GdkPixbuf* pixbuf_of(const Icon& icon) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.png.data()), icon.png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands back, so a reference is taken to keep it alive after the
    // loader goes.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(App& app, TrayOptions options) {
  std::unique_ptr<TrayIcon> tray(new TrayIcon(app, std::move(options)));
  // The callbacks capture this raw pointer. Moving the unique_ptr out does not move the object, so
  // the pointer stays valid until the tray is destroyed.
  TrayIcon* self = tray.get();
  tray->menu_ = build_menu(tray->options_.menu, [self](const std::string& id) { self->choose(id); });
  // Takes ownership of the menu, which may come back floating; the destructor releases it.
  g_object_ref_sink(tray->menu_);

  // Errors are discarded, so bus_ may be null. The host check then returns false, the XEmbed icon
  // is used, and no watches are set up.
  tray->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (status_notifier_host_registered(tray->bus_)) {
    WISPLET_TRY(tray->serve_item());
  } else {
    WISPLET_TRY(tray->show_status_icon());
  }
  if (tray->bus_) {
    // Panels start, restart and stop while the program runs (at login the program may be first):
    // the icon follows the watcher, so it is always where the desktop looks for it.
    tray->watch_id_ = g_bus_watch_name_on_connection(tray->bus_, kStatusNotifierWatcher,
                                                     G_BUS_NAME_WATCHER_FLAGS_NONE, &on_watcher_appeared,
                                                     &on_watcher_vanished, self, nullptr);
    tray->host_signal_id_ = g_dbus_connection_signal_subscribe(
        tray->bus_, kStatusNotifierWatcher, kStatusNotifierWatcher, "StatusNotifierHostRegistered",
        "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_host_registered, self, nullptr);
  }
  return tray;
}

// Does nothing when the item already exists. The status icon is only hidden, not freed, so
// show_status_icon() can bring it back without building it again.
Result<void> TrayIcon::serve_item() {
  if (item_) return {};
  StatusNotifierOptions item;
  item.id = app_.context().identifier;
  item.title = options_.tooltip;
  item.icon = options_.icon;
  item.menu = options_.menu;
  // These lambdas capture this; they are safe because item_ belongs to the tray and is reset in
  // its destructor.
  item.on_menu = [this](const std::string& id) { choose(id); };
  item.on_icon_event = [this](const TrayIconEvent& event) { click(event); };
  item.on_context_menu = [this] { open_menu_from_host(); };
  auto created = StatusNotifierItem::create(bus_, std::move(item));
  if (!created.ok()) return error(created.error());
  item_ = std::move(created.value());
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_) gtk_status_icon_set_visible(status_icon_, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return {};
}

Result<void> TrayIcon::show_status_icon() {
  // Dropping the item unexports it and releases its bus name, so only one form of the icon is
  // offered at a time.
  item_.reset();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!status_icon_) {
    GtkStatusIcon* status = gtk_status_icon_new();
    if (!status) return error("the tray icon could not be made");
    if (options_.icon) {
      if (GdkPixbuf* pixbuf = pixbuf_of(*options_.icon)) {
        gtk_status_icon_set_from_pixbuf(status, pixbuf);
        g_object_unref(pixbuf);
      }
    }
    gtk_status_icon_set_tooltip_text(status, options_.tooltip.c_str());
    gtk_status_icon_set_title(status, options_.tooltip.c_str());
    gtk_status_icon_set_name(status, options_.id.c_str());
    g_signal_connect(status, "activate", G_CALLBACK(on_status_activate), this);
    g_signal_connect(status, "popup-menu", G_CALLBACK(on_status_popup), this);
    status_icon_ = status;
  }
  gtk_status_icon_set_visible(status_icon_, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return {};
}

// Returns true only when an item exists afterwards. If a host is present but the item cannot be
// made, the XEmbed icon is shown instead.
bool TrayIcon::serve_item_if_hosted() {
  if (item_) return true;
  // An item nobody shows would leave no icon at all; the XEmbed one stays until a host is there.
  if (!status_notifier_host_registered(bus_)) return false;
  if (serve_item().ok()) return true;
  (void)show_status_icon();
  return false;
}

void TrayIcon::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
  // Also called once right after the watch starts, when the watcher is there already.
  auto* tray = static_cast<TrayIcon*>(self);
  if (tray->serve_item_if_hosted()) tray->item_->register_with_watcher();
}

// Switches only when the item was in use, since an XEmbed icon that is already showing needs
// nothing.
void TrayIcon::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  if (tray->item_) (void)tray->show_status_icon();
}

void TrayIcon::on_host_registered(GDBusConnection*, const char*, const char*, const char*, const char*,
                                  GVariant*, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  // Handles the case where the watcher appeared before any host did: the item is served once the
  // first host registers.
  if (!tray->item_ && tray->serve_item_if_hosted()) tray->item_->register_with_watcher();
}

TrayIcon::~TrayIcon() {
  // The signal subscription and the name watch go first, so no callback reaches the tray while its
  // members are being freed. The bus is released last, after the item that uses it.
  if (host_signal_id_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_id_);
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  item_.reset();
  if (status_icon_) g_object_unref(status_icon_);
  if (menu_) g_object_unref(menu_);
  if (bus_) g_object_unref(bus_);
}

void TrayIcon::choose(const std::string& menu_id) {
  if (options_.on_menu) options_.on_menu(app_, menu_id);
}

void TrayIcon::click(const TrayIconEvent& event) {
  // A left click pops up the menu only when menu_on_left_click is set. The event is passed to
  // on_icon_event in every case.
  if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
      options_.menu_on_left_click) {
    gtk_menu_popup_at_pointer(menu_, nullptr);
  }
  if (options_.on_icon_event) options_.on_icon_event(app_, event);
}

// Called when the host sends ContextMenu. The menu opens at the pointer, and the host's request is
// reported as a right-button release.
void TrayIcon::open_menu_from_host() {
  gtk_menu_popup_at_pointer(menu_, nullptr);
  if (options_.on_icon_event) {
    options_.on_icon_event(app_, {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right,
                                  TrayIconEvent::ButtonState::Up});
  }
}

void TrayIcon::on_status_activate(GtkStatusIcon*, gpointer self) {
  // GTK reports the primary button's release over the icon as "activate".
  static_cast<TrayIcon*>(self)->click({TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left,
                                       TrayIconEvent::ButtonState::Up});
}

void TrayIcon::on_status_popup(GtkStatusIcon* status, guint button, guint time, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(tray->menu_, nullptr, nullptr, gtk_status_icon_position_menu, status, button, time);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (tray->options_.on_icon_event) {
    tray->options_.on_icon_event(tray->app_, {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right,
                                              TrayIconEvent::ButtonState::Up});
  }
}

}  // namespace wisplet::shell::gtk
