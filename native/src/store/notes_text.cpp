#include "store/notes_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "store/json_text.h"
#include "store/note_record.h"

namespace wisplet::store {

namespace {

// Bytes that end a plain run inside a string: the quote, the backslash and control characters.
constexpr auto kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = stops['\\'] = true;
  return stops;
}();

// Whether none of the eight bytes in `block` is a string stop; checks a whole word at once with
// the usual has-zero-byte arithmetic (it may report a stop that is not there, never the reverse).
bool no_string_stop(std::uint64_t block) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  bool below_space = ((block - kOnes * 0x20) & ~block & kHighs) != 0;
  return !below_space && !has_zero(block ^ (kOnes * '"')) && !has_zero(block ^ (kOnes * '\\'));
}

// Bytes that may belong to a number.
constexpr auto kNumberBytes = [] {
  std::array<bool, 256> allowed{};
  for (char c : std::string_view("-+0123456789.eE")) allowed[static_cast<unsigned char>(c)] = true;
  return allowed;
}();

// Checks that text is exactly the written form and, for the elements of the top-level array,
// notes where they are and their id and updatedAt. Every check answers false at the first
// departure from the form; the caller then reads the text the ordinary way.
class WrittenFormScanner {
 public:
  explicit WrittenFormScanner(std::string_view text) : text_(text) {}

  std::optional<NotesText> notes() {
    NotesText notes;
    if (!take('[')) return std::nullopt;
    if (take(']')) return at_end() ? std::optional(std::move(notes)) : std::nullopt;
    do {
      if (!line_break(1)) return std::nullopt;
      NotesText::Element element;
      std::size_t start = at_;
      if (!value(1, &element)) return std::nullopt;
      element.text = text_.substr(start, at_ - start);
      notes.elements.push_back(element);
    } while (take(','));
    if (!line_break(0) || !take(']') || !at_end()) return std::nullopt;
    return notes;
  }

 private:
  bool at_end() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // A line feed and the indent of nesting level `depth`.
  bool line_break(std::size_t depth) {
    static const std::string kSpaces((kMaxJsonDepth + 1) * 2, ' ');
    std::size_t spaces = depth * 2;
    if (text_.size() - at_ < spaces + 1 || text_[at_] != '\n') return false;
    if (std::memcmp(text_.data() + at_ + 1, kSpaces.data(), spaces) != 0) return false;
    at_ += spaces + 1;
    return true;
  }

  // `capture` is given for the elements of the top-level array.
  bool value(std::size_t depth, NotesText::Element* capture = nullptr) {
    if (at_end()) return false;
    switch (text_[at_]) {
      case '[': return array(depth);
      case '{': return object(depth, capture);
      case '"': return string(nullptr);
      case 't': return take("true");
      case 'f': return take("false");
      case 'n': return take("null");
      default: return number(nullptr);
    }
  }

  bool array(std::size_t depth) {
    if (depth >= kMaxJsonDepth) return false;
    ++at_;
    if (take(']')) return true;
    do {
      if (!line_break(depth + 1) || !value(depth + 1)) return false;
    } while (take(','));
    return line_break(depth) && take(']');
  }

  bool object(std::size_t depth, NotesText::Element* capture) {
    if (depth >= kMaxJsonDepth) return false;
    ++at_;
    if (take('}')) return true;
    std::string_view previous_key;
    bool first = true;
    do {
      std::string_view key;
      if (!line_break(depth + 1) || !string(&key)) return false;
      // Keys in strictly rising byte order: sorted, and no key twice.
      if (!first && !(previous_key < key)) return false;
      first = false;
      previous_key = key;
      if (!take(": ")) return false;
      if (capture != nullptr && key == "id" && at_ < text_.size() && text_[at_] == '"') {
        std::string_view id;
        if (!string(&id)) return false;
        capture->id = id;
      } else if (capture != nullptr && key == "updatedAt" && at_ < text_.size() &&
                 text_[at_] != '"' && text_[at_] != '[' && text_[at_] != '{' &&
                 text_[at_] != 't' && text_[at_] != 'f' && text_[at_] != 'n') {
        if (!number(&capture->updated_at)) return false;
      } else {
        if (capture != nullptr) note_flag(key, capture);
        if (!value(depth + 1)) return false;
      }
    } while (take(','));
    return line_break(depth) && take('}');
  }

  // The list's flags of a top-level element, read before its value is checked.
  void note_flag(std::string_view key, NotesText::Element* capture) const {
    bool* flag = key == "pinned"    ? &capture->pinned
                 : key == "deleted" ? &capture->deleted
                 : key == "purged"  ? &capture->purged
                                    : nullptr;
    if (flag) *flag = text_.substr(at_, 4) == "true";
  }

  // A string as the writer escapes it. `plain`, when given, receives the content and the string
  // must then have no escapes at all (keys and ids are compared as written).
  bool string(std::string_view* plain) {
    ++at_;
    std::size_t start = at_;
    while (at_ < text_.size()) {
      if (text_.size() - at_ >= 8) {
        std::uint64_t block;
        std::memcpy(&block, text_.data() + at_, 8);
        if (no_string_stop(block)) {
          at_ += 8;
          continue;
        }
      }
      auto c = static_cast<unsigned char>(text_[at_]);
      if (!kStringStops[c]) {
        ++at_;
        continue;
      }
      if (c == '"') {
        if (plain != nullptr) *plain = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      // A backslash: the only stop left besides the quote and control characters.
      if (plain != nullptr || !escape()) return false;
    }
    return false;
  }

  // One escape as the writer makes it: \" \\ \b \f \n \r \t, or \u00xx (lower-case hex) for the
  // other control characters.
  bool escape() {
    if (text_.size() - at_ < 2) return false;
    char kind = text_[at_ + 1];
    if (std::strchr("\"\\bfnrt", kind) != nullptr && kind != '\0') {
      at_ += 2;
      return true;
    }
    if (kind != 'u' || text_.size() - at_ < 6 || text_.substr(at_ + 2, 2) != "00") return false;
    auto hex = [](char h) { return (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1; };
    int high = hex(text_[at_ + 4]), low = hex(text_[at_ + 5]);
    if (high < 0 || low < 0) return false;
    int code = high * 16 + low;
    if (code >= 0x20 || code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t')
      return false;
    at_ += 6;
    return true;
  }

  // A number exactly as the writer would print the value it reads as.
  bool number(double* value) {
    std::size_t start = at_;
    bool is_float = false;
    for (; at_ < text_.size() && kNumberBytes[static_cast<unsigned char>(text_[at_])]; ++at_)
      is_float = is_float || text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E';
    std::string_view span = text_.substr(start, at_ - start);
    if (span.empty()) return false;
    return is_float ? float_number(span, value) : integer_number(span, value);
  }

  // Written from a 64-bit integer: no sign but a minus, no leading zero, no "-0", in range.
  static bool integer_number(std::string_view span, double* value) {
    bool negative = span.front() == '-';
    std::string_view digits = span.substr(negative ? 1 : 0);
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || negative))) return false;
    const char* last = span.data() + span.size();
    if (negative) {
      std::int64_t parsed;
      auto [end, code] = std::from_chars(span.data(), last, parsed);
      if (code != std::errc() || end != last) return false;
      if (value) *value = static_cast<double>(parsed);
    } else {
      std::uint64_t parsed;
      auto [end, code] = std::from_chars(span.data(), last, parsed);
      if (code != std::errc() || end != last) return false;
      if (value) *value = static_cast<double>(parsed);
    }
    return true;
  }

  // Written from a double. Times are whole numbers, written as their digits and ".0"; with at
  // most 15 digits such a number is exact as a double, so its text is settled without a
  // conversion. Anything else is converted and printed again to compare.
  bool float_number(std::string_view span, double* value) {
    bool negative = span.front() == '-';
    std::string_view digits = span.substr(negative ? 1 : 0);
    std::size_t point = digits.size() >= 3 ? digits.size() - 2 : 0;
    if (point > 0 && point <= 15 && digits.substr(point) == ".0" &&
        (digits.front() != '0' || point == 1)) {
      std::uint64_t whole = 0;
      bool all_digits = true;
      for (char d : digits.substr(0, point)) {
        all_digits = all_digits && d >= '0' && d <= '9';
        whole = whole * 10 + static_cast<std::uint64_t>(d - '0');
      }
      if (all_digits) {
        double parsed = static_cast<double>(whole);
        if (value) *value = negative ? -parsed : parsed;
        return true;
      }
    }
    double parsed;
    const char* last = span.data() + span.size();
    auto [end, code] = std::from_chars(span.data(), last, parsed);
    if (code != std::errc() || end != last) return false;
    written_.clear();
    append_json_double(written_, parsed);
    if (written_ != span) return false;
    if (value) *value = parsed;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string written_;  // scratch for number checks
};

// A slot of the merged list: a stored element kept as written, or an incoming value.
struct Slot {
  std::string_view text;
  const nlohmann::json* value = nullptr;
  std::optional<std::string_view> id;
  double updated_at = 0;
};

// Finds the first slot with an id. A save usually brings one or two notes, and hashing every id
// of a large file would cost more than scanning it that often, so the index is built only once
// the look-ups add up.
class SlotFinder {
 public:
  explicit SlotFinder(const std::vector<Slot>& slots) : slots_(slots) {}

  std::optional<std::size_t> find(std::string_view id) {
    if (!indexed_ && ++scans_ > kScansBeforeIndex) build_index();
    if (indexed_) {
      auto found = position_of_.find(id);
      return found == position_of_.end() ? std::nullopt : std::optional(found->second);
    }
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].id == id) return i;
    return std::nullopt;
  }
  // Call after a slot was appended.
  void appended() {
    if (indexed_ && slots_.back().id) position_of_.emplace(*slots_.back().id, slots_.size() - 1);
  }

 private:
  static constexpr int kScansBeforeIndex = 8;
  void build_index() {
    position_of_.reserve(slots_.size() * 2);
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].id) position_of_.emplace(*slots_[i].id, i);
    indexed_ = true;
  }

  const std::vector<Slot>& slots_;
  std::unordered_map<std::string_view, std::size_t> position_of_;
  bool indexed_ = false;
  int scans_ = 0;
};

}  // namespace

std::optional<NotesText> split_written_notes(std::string_view text) {
  return WrittenFormScanner(text).notes();
}

Result<std::optional<std::string>> merge_into_text(const NotesText& stored,
                                                   const nlohmann::json& incoming,
                                                   std::vector<std::string>* changed_ids) {
  if (!incoming.is_array()) return std::optional<std::string>{};
  std::vector<Slot> slots;
  slots.reserve(stored.elements.size() + incoming.size());
  for (const NotesText::Element& element : stored.elements)
    slots.push_back({element.text, nullptr, element.id, element.updated_at});
  SlotFinder finder(slots);

  // The same rules as merge_into. Ids of incoming values point into `incoming`, which outlives
  // the merge; a replacement keeps its slot's id, which is the same text.
  bool changed = false;
  std::vector<bool> slot_changed(slots.size(), false);
  for (const nlohmann::json& value : incoming) {
    const std::string* id = read_string(value, "id");
    if (id == nullptr) continue;
    double updated_at = read_number(value, "updatedAt");
    std::optional<std::size_t> found = finder.find(*id);
    if (!found) {
      slots.push_back({{}, &value, std::string_view(*id), updated_at});
      finder.appended();
      slot_changed.push_back(false);
      found = slots.size() - 1;
    } else if (updated_at > slots[*found].updated_at) {
      slots[*found].value = &value;
      slots[*found].updated_at = updated_at;
    } else {
      continue;
    }
    changed = true;
    if (changed_ids && !slot_changed[*found]) changed_ids->emplace_back(*id);
    slot_changed[*found] = true;
  }
  if (!changed) return std::optional<std::string>{};

  std::string out;
  std::size_t stored_bytes = 0;
  for (const NotesText::Element& element : stored.elements) stored_bytes += element.text.size() + 4;
  out.reserve(stored_bytes + incoming.size() * 1024 + 4);
  out.push_back('[');
  for (std::size_t i = 0; i < slots.size(); ++i) {
    out.append(i == 0 ? "\n  " : ",\n  ");
    if (slots[i].value == nullptr) out.append(slots[i].text);
    else WISPLET_TRY(append_pretty_json(out, *slots[i].value, 1));
  }
  out.append("\n]");
  return std::optional<std::string>(std::move(out));
}

}  // namespace wisplet::store
