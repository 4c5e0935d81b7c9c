#pragma once
// Which notes get a bar and how their bars behave, read from the untyped note and settings
// records. Only exact JSON values count: a `hidden` of "true" or 1 does not hide a note, and an
// `alwaysOnTop` of "false" leaves bars on top.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/geometry.h"

namespace wisplet::notes {

// Not deleted, purged or hidden (ids are not looked at; arrange sorts such notes too).
bool is_shown_note(const nlohmann::json& note);
// Shown and with a string id: such a note has a bar.
bool is_visible_note(const nlohmann::json& note);

// The `alwaysOnTop` setting when it is a bool, else true.
bool always_on_top_setting(const nlohmann::json& settings);
// The note's `onTop` when it is a bool, else the setting.
bool on_top_flag(const nlohmann::json& note, bool always_on_top);

struct VisibleNote {
  std::string id;
  bool on_top = true;
  friend bool operator==(const VisibleNote&, const VisibleNote&) = default;
};

// The visible notes in list order with their on-top flags.
std::vector<VisibleNote> visible_notes(const std::vector<nlohmann::json>& notes,
                                       bool always_on_top);

// The inner size of a new bar for the `barSize` setting (a string, compared byte for byte;
// anything unknown gives the "small" bar).
shell::LogicalSize bar_size(const nlohmann::json& settings);

}  // namespace wisplet::notes
