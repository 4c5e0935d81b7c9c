#pragma once
// One file of the embedded web app as the build step writes it into the executable. Plain data
// with no behaviour, so the generated source needs nothing but this header.

#include <cstddef>
#include <string_view>

namespace wisplet::assets {

struct AssetEntry {
  // The file's path below the web build's output directory, "/"-separated with a leading "/".
  std::string_view key;
  // The file's bytes compressed with Brotli.
  const unsigned char* compressed = nullptr;
  std::size_t compressed_size = 0;
  // The length of the file before compression, so decompression needs one exact allocation.
  std::size_t original_size = 0;
};

}  // namespace wisplet::assets
