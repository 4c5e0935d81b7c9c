#pragma once
// Moves the bars for a change of the bar size (see bar_restack.h), before their pages resize them.
//
// Threads: any; the save of the settings runs it on a worker thread. The window queries wait for
// the UI thread; the moves are posted to it.

#include "shell/app.h"
#include "shell/geometry.h"

namespace wisplet::notes {

// Every bar of the `before` size, shown or hidden, goes to its place at the `after` size (logical
// sizes; each monitor's bars are laid out on that monitor). Failed queries leave a bar out.
void restack_bars_for_size(shell::App& app, shell::LogicalSize before, shell::LogicalSize after);

}  // namespace wisplet::notes
