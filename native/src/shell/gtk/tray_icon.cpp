#include "shell/gtk/tray_icon.h"

#include <gio/gio.h>

#include "shell/app.h"
#include "shell/gtk/native_menu.h"
#include "shell/gtk/status_notifier_item.h"

namespace wisplet::shell::gtk {
namespace {

GdkPixbuf* pixbuf_of(const Icon& icon) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.png.data()), icon.png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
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
  TrayIcon* self = tray.get();
  tray->menu_ = build_menu(tray->options_.menu, [self](const std::string& id) { self->choose(id); });
  g_object_ref_sink(tray->menu_);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool hosted = status_notifier_host_registered(bus);
  if (hosted) {
    StatusNotifierOptions item;
    item.id = app.context().identifier;
    item.title = tray->options_.tooltip;
    item.icon = tray->options_.icon;
    item.menu = tray->options_.menu;
    item.on_menu = [self](const std::string& id) { self->choose(id); };
    item.on_icon_event = [self](const TrayIconEvent& event) { self->click(event); };
    item.on_context_menu = [self] { self->open_menu_from_host(); };
    auto created = StatusNotifierItem::create(bus, std::move(item));
    g_object_unref(bus);
    if (!created.ok()) return error(created.error());
    tray->item_ = std::move(created.value());
    return tray;
  }
  if (bus) g_object_unref(bus);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* status = gtk_status_icon_new();
  if (!status) return error("the tray icon could not be made");
  if (tray->options_.icon) {
    if (GdkPixbuf* pixbuf = pixbuf_of(*tray->options_.icon)) {
      gtk_status_icon_set_from_pixbuf(status, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  gtk_status_icon_set_tooltip_text(status, tray->options_.tooltip.c_str());
  gtk_status_icon_set_title(status, tray->options_.tooltip.c_str());
  gtk_status_icon_set_name(status, tray->options_.id.c_str());
  gtk_status_icon_set_visible(status, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(status, "activate", G_CALLBACK(on_status_activate), self);
  g_signal_connect(status, "popup-menu", G_CALLBACK(on_status_popup), self);
  tray->status_icon_ = status;
  return tray;
}

TrayIcon::~TrayIcon() {
  item_.reset();
  if (status_icon_) g_object_unref(status_icon_);
  if (menu_) g_object_unref(menu_);
}

void TrayIcon::choose(const std::string& menu_id) {
  if (options_.on_menu) options_.on_menu(app_, menu_id);
}

void TrayIcon::click(const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
      options_.menu_on_left_click) {
    gtk_menu_popup_at_pointer(menu_, nullptr);
  }
  if (options_.on_icon_event) options_.on_icon_event(app_, event);
}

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
