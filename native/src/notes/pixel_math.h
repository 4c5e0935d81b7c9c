#pragma once
// Conversions from scaled floating-point pixels to the signed 32-bit integers that window
// geometry is done in. Both saturate at the ends of the 32-bit range and map NaN to 0, so a
// strange scale factor can never wrap a coordinate around.

#include <cstdint>

namespace wisplet::notes {

// Nearest integer, halves away from zero (2.5 → 3, −2.5 → −3).
std::int32_t round_to_i32(double value);
// Toward zero (7.5 → 7, −7.5 → −7).
std::int32_t truncate_to_i32(double value);

// Two's-complement wrap of a wider result, as 32-bit window arithmetic does on overflow.
constexpr std::int32_t wrap_i32(std::int64_t value) { return static_cast<std::int32_t>(value); }
constexpr std::int32_t as_i32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace wisplet::notes
