#include "shell/gtk/x11_desktop.h"

#include "shell/gtk/session_end.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>

namespace wisplet::shell::gtk {
namespace {

std::vector<unsigned long> cardinals(Display* display, ::Window window, const char* name, Atom type) {
  Atom property = XInternAtom(display, name, False);
  Atom actual_type;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format, &count,
                         &remaining, &data) == Success &&
      data) {
    if (format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

// Windows of other programs may vanish while they are read; errors on this connection are
// expected and dropped, errors on any other (GTK's) go to the handler that was there before.
Display* g_own_display = nullptr;
XErrorHandler g_previous_handler = nullptr;

int filter_errors(Display* display, XErrorEvent* event) {
  if (display == g_own_display) return 0;
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

// A window whose input shape holds no rectangle lets every click through to what lies below.
bool takes_no_input(Display* display, ::Window window, bool has_shape) {
  if (!has_shape) return false;
  int count = 0, ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
  if (rectangles) XFree(rectangles);
  return count == 0;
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
  ::Window root = DefaultRootWindow(display_);
  std::vector<unsigned long> clients = cardinals(display_, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  std::vector<unsigned long> current = cardinals(display_, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
  Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
  Atom sticky = XInternAtom(display_, "_NET_WM_STATE_STICKY", False);
  int shape_event = 0, shape_error = 0;
  const bool has_shape = XShapeQueryExtension(display_, &shape_event, &shape_error);

  std::vector<DesktopWindow> windows;
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {  // the list is bottom first
    ::Window client = *it;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, client, &attributes)) continue;
    DesktopWindow entry;
    entry.id = NativeWindowId{client};
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(display_, client, root, 0, 0, &x, &y, &child);
    std::vector<unsigned long> frame = cardinals(display_, client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    long left = frame.size() == 4 ? static_cast<long>(frame[0]) : 0;
    long right = frame.size() == 4 ? static_cast<long>(frame[1]) : 0;
    long top = frame.size() == 4 ? static_cast<long>(frame[2]) : 0;
    long bottom = frame.size() == 4 ? static_cast<long>(frame[3]) : 0;
    entry.rect = {static_cast<std::int32_t>(x - left), static_cast<std::int32_t>(y - top),
                  static_cast<std::int32_t>(x + attributes.width + right),
                  static_cast<std::int32_t>(y + attributes.height + bottom)};
    std::vector<unsigned long> states = cardinals(display_, client, "_NET_WM_STATE", XA_ATOM);
    entry.minimized = std::find(states.begin(), states.end(), hidden) != states.end();
    entry.topmost = std::find(states.begin(), states.end(), above) != states.end();
    entry.visible = attributes.map_state == IsViewable && !entry.minimized;
    std::vector<unsigned long> desktop = cardinals(display_, client, "_NET_WM_DESKTOP", XA_CARDINAL);
    // Sticky windows, and those on desktop 0xFFFFFFFF, are on every desktop.
    const bool everywhere = std::find(states.begin(), states.end(), sticky) != states.end() ||
                            (!desktop.empty() && desktop[0] == 0xFFFFFFFFul);
    entry.other_desktop = !everywhere && !desktop.empty() && !current.empty() && desktop[0] != current[0];
    entry.click_through = takes_no_input(display_, client, has_shape);
    windows.push_back(entry);
  }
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
