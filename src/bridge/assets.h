#pragma once
// The embedded UI: every file of the page's build, Brotli-compressed, looked up
// by URL path through a perfect hash made at build time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/asset_hash.h"
#include "platform/page.h"

namespace tolvek::assets {

struct Entry {
  const char* path;
  std::uint32_t offset, size, raw_size;
};

struct Table {
  const Entry* entries;
  std::uint32_t count;
  const int* slots;
  std::uint32_t slot_count;
  std::uint32_t seed;
  const unsigned char* blob;
};

const Table& table();  // generated

const Entry* find(std::string_view path);
// Decompressed bytes of the asset at `path`, or nullopt when there is none.
std::optional<std::string> load(std::string_view path);
// MIME type from the extension.
std::string_view content_type(std::string_view path);

// The page's files as the shell serves them.
class EmbeddedAssets : public platform::AssetSource {
 public:
  std::optional<platform::Asset> load(std::string_view path) override;
};

}  // namespace tolvek::assets
