#pragma once
// Small UTF-8 helpers for the notes file and the title rule.

#include <cstddef>
#include <optional>
#include <string_view>

namespace wisplet::store {

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (overlong
// forms, surrogates and code points above U+10FFFF are ill-formed), or nullopt for valid text.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// Whether the code point is in the Unicode White_Space set.
bool is_unicode_white_space(char32_t code_point);

// `text` without Unicode White_Space at either end. Ill-formed bytes count as non-space.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace wisplet::store
