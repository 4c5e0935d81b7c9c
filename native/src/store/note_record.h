#pragma once
// The note record as the shell sees it: an untyped JSON object whose keys are kept in byte order
// (nlohmann::json objects are std::maps) and never checked or dropped. Keys are read with
// defaults, so a bad value never fails a command.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wisplet::store {

using Note = nlohmann::json;
using NoteList = std::vector<nlohmann::json>;

// True only when `record` is an object and `key` holds the JSON value true.
bool read_bool(const nlohmann::json& record, std::string_view key);
// Any JSON number as a 64-bit float; 0 when missing or not a number.
double read_number(const nlohmann::json& record, std::string_view key);
// The string at `key`, or nullptr when missing or not a string. Points into `record`.
const std::string* read_string(const nlohmann::json& record, std::string_view key);

// One counter for the whole process, starting at 0; every note the shell makes draws one value.
extern std::atomic<std::uint64_t> NOTE_ID_COUNTER;

// Nanoseconds since 1970 as the unsigned 128-bit number the id is written from.
__extension__ typedef unsigned __int128 IdClockNanos;

// A note id from a clock reading (nanoseconds since 1970) and a counter value: the nanoseconds in
// lower-case hex without padding, then the counter's low 16 bits as four hex digits.
std::string format_note_id(IdClockNanos nanos_since_epoch, std::uint64_t counter_value);
// A fresh id: reads the clock, then draws one counter value.
std::string make_note_id();

// Whole milliseconds since 1970 (seconds × 1000 + nanoseconds ÷ 1,000,000); 0 before 1970.
double now_millis();

// A new note, not yet stored: exactly id, body, tags, pinned = false, deleted = false, createdAt
// and updatedAt (the same time).
Note make_note(const std::vector<std::string>& tags, std::string body);

}  // namespace wisplet::store
