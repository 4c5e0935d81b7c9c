#include "shell/gtk/native_menu.h"

#include <memory>

namespace wisplet::shell::gtk {
namespace {

using Chooser = std::function<void(const std::string&)>;

struct ItemData {
  std::string id;
  std::shared_ptr<Chooser> on_choose;
};

void free_item(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* item_data = static_cast<ItemData*>(data);
  // A check item toggles itself before it reports; the report is the same either way.
  (void)item;
  (*item_data->on_choose)(item_data->id);
}

void append_items(GtkMenuShell* shell, const std::vector<MenuItem>& items,
                  const std::shared_ptr<Chooser>& on_choose) {
  for (const MenuItem& item : items) {
    GtkWidget* widget = nullptr;
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        widget = gtk_separator_menu_item_new();
        break;
      case MenuItem::Kind::Submenu: {
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        GtkWidget* submenu = gtk_menu_new();
        append_items(GTK_MENU_SHELL(submenu), item.children, on_choose);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        break;
      }
      case MenuItem::Kind::Check:
        widget = gtk_check_menu_item_new_with_label(item.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
        break;
      case MenuItem::Kind::Item:
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        break;
    }
    // Labels are shown as written: no mnemonic underscores.
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget), FALSE);
    gtk_widget_set_sensitive(widget, item.enabled);
    if (item.kind == MenuItem::Kind::Item || item.kind == MenuItem::Kind::Check) {
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate),
                            new ItemData{item.id, on_choose}, &free_item, GConnectFlags(0));
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(shell, widget);
  }
}

struct PopupState {
  std::optional<std::string> chosen;
  std::function<void(std::optional<std::string>)> done;
  GtkWidget* menu = nullptr;
};

gboolean finish_popup(gpointer data) {
  std::unique_ptr<PopupState> state(static_cast<PopupState*>(data));
  gtk_widget_destroy(state->menu);
  state->done(state->chosen);
  return G_SOURCE_REMOVE;
}

void on_deactivate(GtkMenuShell*, gpointer data) {
  // The chosen item reports after the menu deactivates, so answer on the next turn of the loop.
  g_idle_add(&finish_popup, data);
}

}  // namespace

GtkMenu* build_menu(const std::vector<MenuItem>& items, Chooser on_choose) {
  GtkWidget* menu = gtk_menu_new();
  append_items(GTK_MENU_SHELL(menu), items, std::make_shared<Chooser>(std::move(on_choose)));
  return GTK_MENU(menu);
}

void popup_menu_at_pointer(GtkWidget* attach, const std::vector<MenuItem>& items,
                           std::function<void(std::optional<std::string>)> done) {
  auto* state = new PopupState{std::nullopt, std::move(done), nullptr};
  GtkMenu* menu = build_menu(items, [state](const std::string& id) { state->chosen = id; });
  state->menu = GTK_WIDGET(menu);
  g_object_ref_sink(menu);
  gtk_menu_attach_to_widget(menu, attach, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_deactivate), state);

  // Popping up needs an event with a device and time; the page's mouse event is gone by now,
  // so make one at the pointer.
  GdkDisplay* display = gtk_widget_get_display(attach);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  GdkWindow* window = gtk_widget_get_window(attach);
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 3;
  gdk_event_set_device(event, pointer);
  if (window) {
    double x = 0, y = 0;
    gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
    event->button.x = x;
    event->button.y = y;
    int root_x = 0, root_y = 0;
    gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
    event->button.x_root = root_x;
    event->button.y_root = root_y;
  }
  gtk_menu_popup_at_pointer(menu, event);
  gdk_event_free(event);
  if (!gtk_widget_get_visible(GTK_WIDGET(menu))) {
    // The menu could not take the pointer (another grab holds it): it counts as dismissed.
    g_signal_handlers_disconnect_by_data(menu, state);
    g_idle_add(&finish_popup, state);
  }
  g_object_unref(menu);
}

}  // namespace wisplet::shell::gtk
