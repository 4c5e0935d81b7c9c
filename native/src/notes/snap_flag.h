#pragma once
// Whether dragged bars snap. Written by the set-up hook and after every saved settings change
// (the "snap" setting when it is a bool, else true); read by the snapping code on the UI thread.

#include <atomic>

namespace wisplet::notes {

inline std::atomic<bool> SNAP_ENABLED{true};

}  // namespace wisplet::notes
