#pragma once
// The path hash of the embedded asset table. The build tool that lays the table out and the
// lookup at run time must hash alike, so both use this one definition.
#include <cstdint>
#include <string_view>

namespace tolvek::assets {

inline std::uint32_t hash_path(std::uint32_t seed, std::string_view s) {
  std::uint32_t h = 2166136261u ^ seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  // FNV's low bits depend only on the seed's low bits; mix the high bits down so every seed counts.
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

}  // namespace tolvek::assets
