/*
 * Reads note fields with fallbacks and makes new notes with their ids. Each reader goes through
 * one lookup that yields nothing for a non-object or a missing key. An id joins the clock's
 * nanoseconds in hex to four hex digits drawn from the process-wide counter.
 */
#include "store/note_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace wisplet::store {

std::atomic<std::uint64_t> NOTE_ID_COUNTER{0};

namespace {

const nlohmann::json* member(const nlohmann::json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// Time since 1970 from the system clock, or zero for a clock set before 1970.
std::chrono::nanoseconds since_epoch() {
  auto elapsed = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  return nanos.count() < 0 ? std::chrono::nanoseconds{0} : nanos;
}

}  // namespace

bool read_bool(const nlohmann::json& record, std::string_view key) {
  const nlohmann::json* value = member(record, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

double read_number(const nlohmann::json& record, std::string_view key) {
  const nlohmann::json* value = member(record, key);
  if (value == nullptr || !value->is_number()) return 0;
  // Unsigned is tested first because nlohmann counts unsigned numbers as integers too; this branch
  // keeps values above the int64 range from turning negative.
  if (value->is_number_unsigned()) return static_cast<double>(value->get<std::uint64_t>());
  if (value->is_number_integer()) return static_cast<double>(value->get<std::int64_t>());
  return value->get<double>();
}

const std::string* read_string(const nlohmann::json& record, std::string_view key) {
  const nlohmann::json* value = member(record, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::string format_note_id(IdClockNanos nanos_since_epoch, std::uint64_t counter_value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // A 128-bit value has at most 32 hex digits, so the buffer holds them all; a zero reading still
  // yields the single digit "0" through the do-while.
  char reversed[32];
  int count = 0;
  do {
    reversed[count++] = kDigits[static_cast<unsigned>(nanos_since_epoch & 0xf)];
    nanos_since_epoch >>= 4;
  } while (nanos_since_epoch != 0);
  std::string id(reversed, reversed + count);
  std::reverse(id.begin(), id.end());
  char suffix[5];
  // Example: nanos 0x1a2b and counter 0x12345 give "1a2b" then "2345", so "1a2b2345"; the
  // five-byte buffer fits four digits and the terminator.
  std::snprintf(suffix, sizeof suffix, "%04x", static_cast<unsigned>(counter_value & 0xffff));
  return id + suffix;
}

std::string make_note_id() {
  auto nanos = static_cast<IdClockNanos>(since_epoch().count());
  return format_note_id(nanos, NOTE_ID_COUNTER.fetch_add(1));
}

double now_millis() {
  auto nanos = since_epoch().count();
  auto seconds = nanos / 1'000'000'000;
  auto sub_second = nanos % 1'000'000'000;
  // Example: 1,500,123,456,789 ns gives 1500 s and 123,456,789 ns, so 1,500,000 + 123 = 1,500,123
  // ms; the part below a millisecond is dropped.
  return static_cast<double>(seconds * 1000 + sub_second / 1'000'000);
}

Note make_note(const std::vector<std::string>& tags, std::string body) {
  double created = now_millis();
  return Note{{"id", make_note_id()},      {"body", std::move(body)}, {"tags", tags},
              {"pinned", false},           {"deleted", false},        {"createdAt", created},
              {"updatedAt", created}};
}

}  // namespace wisplet::store
