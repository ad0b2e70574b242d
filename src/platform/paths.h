#pragma once
#include <string>

namespace tolvek::platform {
// $XDG_DATA_HOME/com.tilgarden.tolvek, else ~/.local/share/com.tilgarden.tolvek.
// Throws std::runtime_error("unknown path") when no home folder can be found.
std::string app_data_dir();
// $TMPDIR, else /tmp.
std::string temp_dir();
}  // namespace tolvek::platform
