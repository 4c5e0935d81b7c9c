#pragma once
// The desktop's windows as the X11 window manager publishes them (EWMH), read over a connection
// of its own so any thread may ask without touching the UI thread's display. Thread-safe.

#include <memory>
#include <mutex>
#include <vector>

#include "base/result.h"
#include "shell/desktop.h"

typedef struct _XDisplay Display;

namespace wisplet::shell::gtk {

struct StackingAtoms;

class X11Desktop {
 public:
  X11Desktop();
  ~X11Desktop();

  // Every managed top-level window, topmost first (_NET_CLIENT_LIST_STACKING). The questions
  // about all windows go out together, so the read waits on the server a fixed few times however
  // many windows there are.
  Result<std::vector<DesktopWindow>> stacking();
  // Asks the window manager to keep `window` above others and raises it, without focusing it.
  Result<void> raise_to_topmost(NativeWindowId window);

 private:
  std::mutex mutex_;
  Display* display_ = nullptr;
  std::unique_ptr<StackingAtoms> atoms_;
};

}  // namespace wisplet::shell::gtk
