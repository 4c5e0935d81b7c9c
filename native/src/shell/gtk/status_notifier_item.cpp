/*
 * Puts the tray icon on the session bus as a StatusNotifierItem. create() builds the item in a
 * fixed order: the interface description, the icon decoded to ARGB, the object exported at
 * kItemPath with the item as user data, a libdbusmenu server at kMenuPath holding the menu, and
 * finally a per-process well-known bus name. Hosts then read properties through on_get_property
 * and property(), and call methods through on_method_call, which hands them to the callbacks in
 * options_. The destructor undoes each step that succeeded, and register_with_watcher() is what
 * makes a watcher show the item.
 */
#include "shell/gtk/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <atomic>

namespace wisplet::shell::gtk {
namespace {

// The well-known name of the watcher and its interface are the same string, so kWatcherName serves
// as both the destination and the interface of the calls to it.
constexpr const char* kWatcherName = kStatusNotifierWatcher;
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

constexpr const char* kItemXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The XML is parsed once, on the first call, and the node is kept for the life of the process. The
// interface info returned points into that node, so it needs no freeing. If the XML did not parse,
// nullptr is returned and create() fails.
GDBusInterfaceInfo* item_interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
}

// The PNG decoded into the protocol's pixel form: ARGB32, each pixel's bytes A, R, G, B.
bool decode_icon(const Icon& icon, std::vector<unsigned char>* argb, int* width, int* height) {
  // The loader is fed the whole PNG at once. It is closed even when the write fails, and its
  // pixbuf is used only when both steps succeeded.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.png.data()),
                                         icon.png.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  bool decoded = false;
  // Only 8-bit samples are converted. On any other result the function returns false and leaves
  // argb, width and height as they were, so create() keeps an empty icon and IconPixmap becomes an
  // empty array.
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    *width = gdk_pixbuf_get_width(pixbuf);
    *height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Rows may be padded, so each row starts at y * stride rather than at y * width * channels.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    argb->clear();
    argb->reserve(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4);
    for (int y = 0; y < *height; ++y) {
      for (int x = 0; x < *width; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        // The byte order is reordered from GdkPixbuf's R, G, B(, A). For example, an RGBA pixel
        // 10,20,30,40 becomes 40,10,20,30, and an RGB pixel 10,20,30 becomes 255,10,20,30 (fully
        // opaque). A 22×22 icon gives 1936 bytes.
        argb->insert(argb->end(), {alpha ? p[3] : guchar(255), p[0], p[1], p[2]});
      }
    }
    decoded = true;
  }
  g_object_unref(loader);
  return decoded;
}

// An empty a(iiay), for properties that carry no image and for an icon that did not decode.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One (width, height, bytes) entry. The byte array is built as a fixed array of one-byte elements,
// and the "@ay" form puts that ready-made value into the tuple.
GVariant* pixmaps(const std::vector<unsigned char>& argb, int width, int height) {
  if (argb.empty()) return no_pixmaps();
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", width, height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// The user data of one menu entry's activation handler. on_menu points at options_.on_menu inside
// the heap-allocated item, so it stays valid for as long as the item and its menu live.
struct MenuChoice {
  std::function<void(const std::string&)>* on_menu;
  std::string id;
};

void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto* choice = static_cast<MenuChoice*>(data);
  // An empty std::function is skipped, so a menu built without an on_menu callback still works
  // when clicked.
  if (*choice->on_menu) (*choice->on_menu)(choice->id);
}

// Runs as the destroy notify of the signal connection, freeing the MenuChoice when the handler
// goes away with its entry.
void free_choice(gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }

// Builds the dbusmenu tree recursively from the shell's MenuItem list. A separator carries only
// its type. A submenu gets its children and no activation handler. Every other entry gets a
// handler that reports its id.
void append_items(DbusmenuMenuitem* parent, const std::vector<MenuItem>& items,
                  std::function<void(const std::string&)>* on_menu) {
  for (const MenuItem& item : items) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    if (item.kind == MenuItem::Kind::Separator) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(item.text).c_str());
      dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      if (item.kind == MenuItem::Kind::Check) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                        : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      if (item.kind == MenuItem::Kind::Submenu) {
        append_items(entry, item.children, on_menu);
      } else {
        g_signal_connect_data(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                              new MenuChoice{on_menu, item.id}, free_choice, GConnectFlags(0));
      }
    }
    dbusmenu_menuitem_child_append(parent, entry);
    g_object_unref(entry);  // the parent holds it now
  }
}

}  // namespace

// Each underscore is doubled, for example "save_as" becomes "save__as"; every other character is
// copied unchanged.
std::string dbusmenu_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

bool status_notifier_host_registered(GDBusConnection* bus) {
  if (!bus) return false;
  GError* failure = nullptr;
  // This reads the watcher's IsStatusNotifierHostRegistered property through the standard
  // Properties.Get call. NO_AUTO_START keeps the bus from starting a watcher just to answer, and
  // the 1000 ms timeout bounds how long the UI thread waits.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &failure);
  if (!reply) {
    g_error_free(failure);
    return false;  // no watcher (or none that answers): the XEmbed tray is the one to use
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // A reply whose value is not a boolean counts as no host.
  bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

// Takes its own reference on the connection, which the destructor releases last.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, StatusNotifierOptions options)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), options_(std::move(options)) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus,
                                                                        StatusNotifierOptions options) {
  if (!bus) return error("no session bus");
  GDBusInterfaceInfo* info = item_interface_info();
  if (!info) return error("the StatusNotifierItem interface could not be described");
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, std::move(options)));
  // The decode runs before the object is exported, so the first IconPixmap read already sees the
  // icon. Its result is not checked, because a failed decode simply leaves an item with no pixmap.
  if (item->options_.icon)
    decode_icon(*item->options_.icon, &item->icon_argb_, &item->icon_width_, &item->icon_height_);

  // The property setter slot is null because every property in kItemXml is read-only.
  static const GDBusInterfaceVTable vtable = {&on_method_call, &on_get_property, nullptr, {}};
  GError* failure = nullptr;
  // The raw item pointer becomes the user data of both callbacks. The object is unregistered in
  // the destructor before the item is gone.
  item->object_id_ = g_dbus_connection_register_object(bus, kItemPath, info, &vtable, item.get(), nullptr,
                                                       &failure);
  if (!item->object_id_) {
    std::string text = failure ? failure->message : "unknown error";
    if (failure) g_error_free(failure);
    return error("the tray item could not be exported: " + text);
  }

  // The menu is exported at kMenuPath, the same path the Menu property reports. The server keeps
  // the root, so the local reference is dropped right after.
  DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  append_items(root, item->options_.menu, &item->options_.on_menu);
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  item->menu_server_ = G_OBJECT(server);

  // The well-known name the protocol gives items: one per process and item.
  static std::atomic<int> next_item{1};
  // For example, the first item in process 4321 is named org.kde.StatusNotifierItem-4321-1. The
  // atomic counter keeps a second item in the same process from asking for the same name.
  item->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                    std::to_string(next_item++);
  // This is a synchronous call, waiting up to 2000 ms. If it fails, the item returned so far is
  // destroyed, and its destructor unexports the object and the menu.
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", item->bus_name_.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &failure);
  if (!owned) {
    std::string text = failure ? failure->message : "unknown error";
    if (failure) g_error_free(failure);
    return error("the tray item's bus name could not be taken: " + text);
  }
  g_variant_unref(owned);

  return item;
}

// Teardown follows the reverse of create(). Each step is guarded by whether its resource was set,
// so an item that failed partway through create() is also torn down correctly.
StatusNotifierItem::~StatusNotifierItem() {
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (menu_server_) g_object_unref(menu_server_);
  if (!bus_name_.empty()) {
    // Fire-and-forget: no reply is awaited, so destruction does not block on the bus.
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  g_object_unref(bus_);
}

// The reply is ignored, so a watcher that refuses or never answers leaves the item exported but
// unshown. TrayIcon calls this again whenever a watcher appears.
void StatusNotifierItem::register_with_watcher() {
  // Asynchronous: a watcher that does not answer must not hold up the UI thread.
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         5000, nullptr, nullptr, nullptr);
}

// Returns a new value for a known property and nullptr otherwise. The item is described only by a
// pixmap: every icon name is empty, Status is always Active, and WindowId is 0.
GVariant* StatusNotifierItem::property(const char* name) const {
  std::string_view key = name;
  auto text = [](const std::string& value) { return g_variant_new_string(value.c_str()); };
  if (key == "Category") return g_variant_new_string("ApplicationStatus");
  if (key == "Id") return text(options_.id);
  if (key == "Title") return text(options_.title);
  if (key == "Status") return g_variant_new_string("Active");
  if (key == "WindowId") return g_variant_new_int32(0);
  if (key == "IconName" || key == "IconThemePath" || key == "OverlayIconName" ||
      key == "AttentionIconName" || key == "AttentionMovieName")
    return g_variant_new_string("");
  if (key == "IconPixmap") return pixmaps(icon_argb_, icon_width_, icon_height_);
  if (key == "OverlayIconPixmap" || key == "AttentionIconPixmap") return no_pixmaps();
  // The tooltip is (icon name, icon pixmaps, title, body): an empty icon name, the same pixmap as
  // IconPixmap, the title as its heading, and an empty body.
  if (key == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(icon_argb_, icon_width_, icon_height_),
                         options_.title.c_str(), "");
  if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (key == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* name, GError** failure, gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name);
  if (!value)
    g_set_error(failure, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant*, GDBusMethodInvocation* invocation,
                                        gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  std::string_view name = method;
  // Answered first: what the handlers open may take a while, and the host waits for the reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  using Event = TrayIconEvent;
  // The x and y arguments are not used. Activate is reported as a left-button click and
  // SecondaryActivate as a middle-button click, both as a release. Scroll is answered but does
  // nothing.
  if (name == "Activate" && item->options_.on_icon_event) {
    item->options_.on_icon_event({Event::Kind::Click, Event::Button::Left, Event::ButtonState::Up});
  } else if (name == "SecondaryActivate" && item->options_.on_icon_event) {
    item->options_.on_icon_event({Event::Kind::Click, Event::Button::Middle, Event::ButtonState::Up});
  } else if (name == "ContextMenu" && item->options_.on_context_menu) {
    item->options_.on_context_menu();
  }
}

}  // namespace wisplet::shell::gtk
