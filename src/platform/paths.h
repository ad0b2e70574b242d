#pragma once
#include <string>
#include <string_view>

namespace tolvek::platform {
// $XDG_DATA_HOME/com.tilgarden.tolvek, else ~/.local/share/com.tilgarden.tolvek.
// Throws std::runtime_error("unknown path") when no home folder can be found.
std::string app_data_dir();
// The one way to the application data folder for writing: the folder (and the
// folders `below` it, e.g. "artifacts/ab/cd") made private to the user, 0700.
// Throws std::runtime_error("unknown path") without a home folder, and
// std::system_error with the errno when a folder cannot be made.
std::string private_data_dir(std::string_view below = {});
// $XDG_CACHE_HOME/com.tilgarden.tolvek, else ~/.cache/com.tilgarden.tolvek: what can be
// thrown away (the web view's caches). Throws as app_data_dir does.
std::string app_cache_dir();
// The cache folder (and the folders `below` it) made private to the user, 0700; throws as
// private_data_dir does.
std::string private_cache_dir(std::string_view below = {});
// $TMPDIR, else /tmp.
std::string temp_dir();
}  // namespace tolvek::platform
