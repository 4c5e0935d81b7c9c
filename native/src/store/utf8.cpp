#include "store/utf8.h"

#include <cstdint>
#include <cstring>

namespace wisplet::store {

namespace {

// The length of the well-formed sequence that starts at `at`, or 0 when it is ill-formed.
// Follows the table of well-formed byte sequences in the Unicode standard (chapter 3).
std::size_t sequence_length(std::string_view text, std::size_t at, char32_t* decoded = nullptr) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t rest = text.size() - at - 1;
  auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xbf) {
    return byte(at + i) >= low && byte(at + i) <= high;
  };
  if (lead < 0x80) {
    if (decoded) *decoded = lead;
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) {
    if (rest < 1 || !continuation(1)) return 0;
    if (decoded) *decoded = (char32_t(lead & 0x1f) << 6) | (byte(at + 1) & 0x3f);
    return 2;
  }
  if (lead >= 0xe0 && lead <= 0xef) {
    unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
    unsigned char high = lead == 0xed ? 0x9f : 0xbf;  // no surrogates
    if (rest < 2 || !continuation(1, low, high) || !continuation(2)) return 0;
    if (decoded)
      *decoded = (char32_t(lead & 0x0f) << 12) | (char32_t(byte(at + 1) & 0x3f) << 6) |
                 (byte(at + 2) & 0x3f);
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    unsigned char low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong forms
    unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing above U+10FFFF
    if (rest < 3 || !continuation(1, low, high) || !continuation(2) || !continuation(3)) return 0;
    if (decoded)
      *decoded = (char32_t(lead & 0x07) << 18) | (char32_t(byte(at + 1) & 0x3f) << 12) |
                 (char32_t(byte(at + 2) & 0x3f) << 6) | (byte(at + 3) & 0x3f);
    return 4;
  }
  return 0;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Notes are mostly ASCII: skip eight plain bytes at a time.
    if (text.size() - at >= 8) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + at, 8);
      if ((block & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    std::size_t length = sequence_length(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    std::size_t length = sequence_length(text, begin, &c);
    if (length == 0 || !is_unicode_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    char32_t c = 0;
    std::size_t length = sequence_length(text, start, &c);
    if (length != end - start || !is_unicode_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace wisplet::store
