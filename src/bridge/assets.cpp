/*
 * Serves the embedded page files from the generated table. find hashes the path with the table's
 * seed and masks the hash to a slot. It then checks the one candidate entry against the path. load
 * Brotli-decompresses that entry's bytes, and EmbeddedAssets::load pairs them with a type from
 * content_type.
 */
#include "bridge/assets.h"

#include <brotli/decode.h>

#include <cstring>

namespace tolvek::assets {

const Entry* find(std::string_view path) {
  const Table& t = table();
  if (t.count == 0) return nullptr;
  // The mask requires slot_count to be a power of two. A negative slot marks an empty one.
  const int i = t.slots[hash_path(t.seed, path) & (t.slot_count - 1)];
  if (i < 0) return nullptr;
  const Entry& e = t.entries[i];
  // An unknown path can land on an occupied slot, so the stored path must match exactly.
  if (std::strlen(e.path) != path.size() || std::memcmp(e.path, path.data(), path.size()) != 0) return nullptr;
  return &e;
}

std::optional<std::string> load(std::string_view path) {
  const Entry* e = find(path);
  if (!e) return std::nullopt;
  std::string out(e->raw_size, '\0');
  std::size_t n = out.size();
  const auto rc = BrotliDecoderDecompress(e->size, table().blob + e->offset, &n,
                                          reinterpret_cast<uint8_t*>(out.data()));
  // A failed decode, or an output size other than raw_size, is reported as a missing asset.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || n != e->raw_size) return std::nullopt;
  return out;
}

std::optional<platform::Asset> EmbeddedAssets::load(std::string_view path) {
  auto bytes = assets::load(path);
  if (!bytes) return std::nullopt;
  return platform::Asset{std::move(*bytes), std::string(content_type(path))};
}

std::string_view content_type(std::string_view path) {
  const auto dot = path.rfind('.');
  // Only the text after the last dot counts: "a.tar.gz" gives "gz", which maps to
  // application/octet-stream, and a path with no dot gives an empty extension.
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  struct M {
    std::string_view ext, type;
  };
  static constexpr M kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"png", "image/png"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},     {"woff2", "font/woff2"},
      {"woff", "font/woff"},        {"ttf", "font/ttf"},         {"wasm", "application/wasm"},
      {"txt", "text/plain"},        {"map", "application/json"}, {"jpg", "image/jpeg"},
      {"webp", "image/webp"},
  };
  for (const auto& m : kTypes)
    if (m.ext == ext) return m.type;
  return "application/octet-stream";
}

}  // namespace tolvek::assets
