#pragma once
// The embedded web app: a read-only table of Brotli-compressed files looked up by exact key.
// Thread-safe: the table is immutable and every lookup decompresses into its own buffer.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_entry.h"

namespace wisplet::assets {

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries);

  // The decompressed bytes of the entry whose key is exactly `key`, or nullopt when the table has
  // no such entry (or, which a built executable never has, an entry that does not decompress).
  std::optional<std::string> find(std::string_view key) const;
  bool contains(std::string_view key) const;
  // Every key, sorted.
  std::vector<std::string_view> keys() const;

 private:
  const AssetEntry* entry(std::string_view key) const;

  std::vector<AssetEntry> sorted_;  // by key, for binary search
};

}  // namespace wisplet::assets
