#pragma once
// A bar that the window set removes (its note was trashed, hidden or forgotten, here or on another
// device) may hold text its page has not stored yet. Before the bar is destroyed its page is sent
// "flush", as on quit, and the bar goes once the page has answered "flushed" or the bound has
// passed. Meanwhile the bar stays a live window: a run that finds its note visible again (the
// page's own save was newer and won the merge) keeps it, and the retirement is called off.
//
// Threads: any. The wait for the answer runs on a detached thread of its own.

#include <chrono>
#include <memory>
#include <string_view>

#include "shell/app.h"
#include "shell/window.h"

namespace wisplet::notes {

inline constexpr std::string_view kPageFlushEvent = "flush";
inline constexpr std::string_view kPageFlushedEvent = "flushed";
// How long a removed bar's page gets to store what it holds.
inline constexpr std::chrono::milliseconds kRetireBound{2000};

// Sends "flush" to the bar's page and destroys the bar once it has answered, or at `bound`. A page
// that does not listen to "flush" holds nothing to store, so its bar is destroyed at once. A bar
// that is retiring already is left to that retirement.
void retire_bar(shell::App& app, const std::shared_ptr<shell::Window>& bar,
                std::chrono::milliseconds bound = kRetireBound);

// The bar with this label stays after all: a retirement under way is called off.
void keep_bar(shell::App& app, std::string_view label);

// Whether the bar with this label is waiting for its page's answer.
bool is_retiring(shell::App& app, std::string_view label);

}  // namespace wisplet::notes
