#include "shell/gtk/x11_desktop.h"

#include "shell/gtk/session_end.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace wisplet::shell::gtk {

// The atoms the stacking read uses, interned together: one round trip, once per connection.
struct StackingAtoms {
  xcb_atom_t client_list_stacking, current_desktop, frame_extents, wm_state, wm_desktop;
  xcb_atom_t hidden, above, sticky;
};

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using OwnedReply = std::unique_ptr<Reply, FreeReply>;

// The reply to `cookie`, waited for; nothing when the request failed (its error is dropped).
template <typename Reply, typename Cookie>
OwnedReply<Reply> reply_to(Reply* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                           xcb_connection_t* connection, Cookie cookie) {
  xcb_generic_error_t* failure = nullptr;
  OwnedReply<Reply> reply(wait(connection, cookie, &failure));
  std::free(failure);
  return reply;
}

StackingAtoms intern_stacking_atoms(xcb_connection_t* connection) {
  static constexpr const char* kNames[] = {
      "_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_FRAME_EXTENTS", "_NET_WM_STATE",
      "_NET_WM_DESKTOP", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"};
  xcb_intern_atom_cookie_t cookies[std::size(kNames)];
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(kNames[i])), kNames[i]);
  xcb_atom_t atoms[std::size(kNames)];
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    auto reply = reply_to(xcb_intern_atom_reply, connection, cookies[i]);
    atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
  return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type) {
  return xcb_get_property(connection, 0, window, property, type, 0, 4096);
}

// The 32-bit items of a property; empty when it is missing, of another type or format, or the
// window is gone.
std::vector<std::uint32_t> property_items(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
  auto reply = reply_to(xcb_get_property_reply, connection, cookie);
  std::vector<std::uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(items, items + xcb_get_property_value_length(reply.get()) / 4);
  }
  return values;
}

bool contains(const std::vector<std::uint32_t>& values, xcb_atom_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Every request about one client window, sent before any reply is awaited: with all windows'
// requests in flight at once, a read of the whole desktop costs two round trips, not a few per
// window.
struct ClientRequests {
  xcb_window_t client;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t position;
  xcb_get_property_cookie_t frame, states, desktop;
  std::optional<xcb_shape_get_rectangles_cookie_t> input_shape;
};

ClientRequests ask_about(xcb_connection_t* connection, xcb_window_t root, xcb_window_t client,
                         const StackingAtoms& atoms, bool has_shape) {
  ClientRequests asked{client,
                       xcb_get_window_attributes(connection, client),
                       xcb_get_geometry(connection, client),
                       xcb_translate_coordinates(connection, client, root, 0, 0),
                       ask_property(connection, client, atoms.frame_extents, XCB_ATOM_CARDINAL),
                       ask_property(connection, client, atoms.wm_state, XCB_ATOM_ATOM),
                       ask_property(connection, client, atoms.wm_desktop, XCB_ATOM_CARDINAL),
                       std::nullopt};
  if (has_shape) asked.input_shape = xcb_shape_get_rectangles(connection, client, XCB_SHAPE_SK_INPUT);
  return asked;
}

// The window as the watchdog sees it, from the replies to `asked`; nothing when the window is
// gone (it may vanish while it is read).
std::optional<DesktopWindow> read_client(xcb_connection_t* connection, const ClientRequests& asked,
                                         const StackingAtoms& atoms, const std::vector<std::uint32_t>& current) {
  auto attributes = reply_to(xcb_get_window_attributes_reply, connection, asked.attributes);
  auto geometry = reply_to(xcb_get_geometry_reply, connection, asked.geometry);
  auto position = reply_to(xcb_translate_coordinates_reply, connection, asked.position);
  std::vector<std::uint32_t> frame = property_items(connection, asked.frame);
  std::vector<std::uint32_t> states = property_items(connection, asked.states);
  std::vector<std::uint32_t> desktop = property_items(connection, asked.desktop);
  // A window whose input shape holds no rectangle lets every click through to what lies below.
  bool takes_no_input = false;
  if (asked.input_shape) {
    auto shape = reply_to(xcb_shape_get_rectangles_reply, connection, *asked.input_shape);
    takes_no_input = shape && xcb_shape_get_rectangles_rectangles_length(shape.get()) == 0;
  }
  if (!attributes || !geometry) return std::nullopt;

  DesktopWindow entry;
  entry.id = NativeWindowId{asked.client};
  const long x = position ? position->dst_x : 0;
  const long y = position ? position->dst_y : 0;
  const long left = frame.size() == 4 ? static_cast<long>(frame[0]) : 0;
  const long right = frame.size() == 4 ? static_cast<long>(frame[1]) : 0;
  const long top = frame.size() == 4 ? static_cast<long>(frame[2]) : 0;
  const long bottom = frame.size() == 4 ? static_cast<long>(frame[3]) : 0;
  entry.rect = {static_cast<std::int32_t>(x - left), static_cast<std::int32_t>(y - top),
                static_cast<std::int32_t>(x + geometry->width + right),
                static_cast<std::int32_t>(y + geometry->height + bottom)};
  entry.minimized = contains(states, atoms.hidden);
  entry.topmost = contains(states, atoms.above);
  entry.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !entry.minimized;
  // Sticky windows, and those on desktop 0xFFFFFFFF, are on every desktop.
  const bool everywhere = contains(states, atoms.sticky) || (!desktop.empty() && desktop[0] == 0xFFFFFFFFu);
  entry.other_desktop = !everywhere && !desktop.empty() && !current.empty() && desktop[0] != current[0];
  entry.click_through = takes_no_input;
  return entry;
}

// Windows of other programs may vanish while they are read; errors on this connection are
// expected and dropped, errors on any other (GTK's) go to the handler that was there before.
Display* g_own_display = nullptr;
XErrorHandler g_previous_handler = nullptr;

int filter_errors(Display* display, XErrorEvent* event) {
  if (display == g_own_display) return 0;
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

}  // namespace

X11Desktop::X11Desktop() {
  XInitThreads();
  display_ = XOpenDisplay(nullptr);
  if (display_) watch_for_lost_display(display_);
  if (display_ && !g_own_display) {
    g_own_display = display_;
    g_previous_handler = XSetErrorHandler(&filter_errors);
  }
}

X11Desktop::~X11Desktop() {
  if (!display_) return;
  if (g_own_display == display_) g_own_display = nullptr;
  XCloseDisplay(display_);
}

Result<std::vector<DesktopWindow>> X11Desktop::stacking() {
  std::lock_guard lock(mutex_);
  if (!display_) return error("no X display");
  xcb_connection_t* connection = XGetXCBConnection(display_);
  if (xcb_connection_has_error(connection)) return error("the X connection is lost");
  if (!atoms_) atoms_ = std::make_unique<StackingAtoms>(intern_stacking_atoms(connection));
  const StackingAtoms& atoms = *atoms_;
  const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display_));
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  const bool has_shape = shape && shape->present;

  auto clients_asked = ask_property(connection, root, atoms.client_list_stacking, XCB_ATOM_WINDOW);
  auto current_asked = ask_property(connection, root, atoms.current_desktop, XCB_ATOM_CARDINAL);
  std::vector<std::uint32_t> clients = property_items(connection, clients_asked);
  std::vector<std::uint32_t> current = property_items(connection, current_asked);

  std::vector<ClientRequests> asked;
  asked.reserve(clients.size());
  for (auto it = clients.rbegin(); it != clients.rend(); ++it)  // the list is bottom first
    asked.push_back(ask_about(connection, root, *it, atoms, has_shape));
  xcb_flush(connection);
  std::vector<DesktopWindow> windows;
  for (const ClientRequests& client : asked)
    if (auto entry = read_client(connection, client, atoms, current)) windows.push_back(*entry);
  return windows;
}

Result<void> X11Desktop::raise_to_topmost(NativeWindowId window) {
  std::lock_guard lock(mutex_);
  if (!display_) return error("no X display");
  ::Window root = DefaultRootWindow(display_);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = static_cast<::Window>(window.value);
  message.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // add
  message.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_ABOVE", False));
  message.xclient.data.l[3] = 2;  // from a pager-like source: no focus change
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  // _NET_RESTACK_WINDOW raises through the window manager, which owns the frame.
  XEvent restack{};
  restack.xclient.type = ClientMessage;
  restack.xclient.window = static_cast<::Window>(window.value);
  restack.xclient.message_type = XInternAtom(display_, "_NET_RESTACK_WINDOW", False);
  restack.xclient.format = 32;
  restack.xclient.data.l[0] = 2;
  restack.xclient.data.l[2] = Above;
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &restack);
  XFlush(display_);
  return {};
}

}  // namespace wisplet::shell::gtk
