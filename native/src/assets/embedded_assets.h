#pragma once
// The web app this executable carries: the table that the build makes from the web build's output
// directory before linking (see assets.cmake and embed_assets_tool.cpp).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset_entry.h"
#include "assets/asset_table.h"

namespace wisplet::assets {

// Defined by the generated source; every entry's data is constant for the life of the process.
std::span<const AssetEntry> embedded_asset_entries();

// The table over those entries, made on first use. Thread-safe.
const AssetTable& embedded_assets();

// The exact-key lookup of the embedded table, in the form the window shell's context takes.
std::optional<std::string> find_embedded_asset(std::string_view key);

}  // namespace wisplet::assets
