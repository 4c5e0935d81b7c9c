/*
 * Keeps a sorted copy of the entries, finds one by binary search on its key, and decompresses it
 * with Brotli into a fresh string for each call.
 */
#include "assets/asset_table.h"

#include <algorithm>

#include <brotli/decode.h>

namespace wisplet::assets {

// Only the entry structs are copied. Their byte pointers and key views still refer to the caller's
// data, which must outlive the table.
AssetTable::AssetTable(std::span<const AssetEntry> entries) : sorted_(entries.begin(), entries.end()) {
  std::sort(sorted_.begin(), sorted_.end(),
            [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

const AssetEntry* AssetTable::entry(std::string_view key) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first key not less than `key`; the equality test rejects a neighbour, so
  // "/a" never answers for "/a.html".
  return it != sorted_.end() && it->key == key ? &*it : nullptr;
}

bool AssetTable::contains(std::string_view key) const { return entry(key) != nullptr; }

std::optional<std::string> AssetTable::find(std::string_view key) const {
  const AssetEntry* found = entry(key);
  if (!found) return std::nullopt;
  // The buffer is sized exactly to original_size. decoded_size goes in as its capacity and comes
  // back as the written length, and a failed decode or a short result gives nullopt rather than a
  // partial file.
  std::string bytes(found->original_size, '\0');
  size_t decoded_size = bytes.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      found->compressed_size, found->compressed, &decoded_size,
      reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != bytes.size()) return std::nullopt;
  return bytes;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> all;
  all.reserve(sorted_.size());
  for (const AssetEntry& e : sorted_) all.push_back(e.key);
  return all;
}

}  // namespace wisplet::assets
