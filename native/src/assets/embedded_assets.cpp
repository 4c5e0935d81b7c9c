/*
 * Wraps the generated entries in one function-local static table, built on the first call, and
 * forwards lookups to it.
 */
#include "assets/embedded_assets.h"

namespace wisplet::assets {

const AssetTable& embedded_assets() {
  static const AssetTable table(embedded_asset_entries());
  return table;
}

std::optional<std::string> find_embedded_asset(std::string_view key) {
  return embedded_assets().find(key);
}

}  // namespace wisplet::assets
