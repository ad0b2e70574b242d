#pragma once
// Installing a verified release archive in place of the running installation.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvek::updater {

// Every release archive carries this file in its one top-level folder.
inline constexpr std::string_view kReleaseMarker = ".tolvek-release";
inline constexpr std::string_view kNotAReleaseText =
    "This copy of Tolvek was not installed from a release archive; it cannot update itself.";

struct InstallTarget {
  std::string install_dir;      // the folder of the installed executable
  std::string executable_name;  // its file name inside that folder
  std::uint64_t max_unpacked = 0;
  std::uint64_t max_entries = 0;
};

struct InstallError {
  std::string text;
};

// nullopt when `dir` holds the release marker.
std::optional<InstallError> check_release_installation(const std::string& dir);

// Unpacks the gzip-compressed tar `archive` into a sibling folder of the installation, checks it,
// and swaps it in. On any failure the installation is left as it was and no temporary folder remains.
std::optional<InstallError> install_archive(std::string_view archive, const InstallTarget& target);

// Test seam of the one file writer: called before each block is written with the bytes the
// archive has written so far; a returned error number makes that write fail with it.
void set_write_fault_for_tests(std::function<std::optional<int>(std::uint64_t written)> fault);

}  // namespace tolvek::updater
