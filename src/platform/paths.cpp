#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "config/app_config.h"
#include "util/dirs.h"

namespace tolvek::platform {

std::string app_data_dir() {
  const std::string id(config::kIdentifier);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/" + id;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h)
    home = h;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
    home = pw->pw_dir;
  else
    throw std::runtime_error("unknown path");
  return home + "/.local/share/" + id;
}

std::string private_data_dir(std::string_view below) {
  const std::string root = app_data_dir();
  if (const int e = create_private_dir_all(root, below)) throw std::system_error(e, std::generic_category());
  if (below.empty()) return root;
  std::string path = root;
  path.append("/").append(below);
  return path;
}

std::string temp_dir() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  return "/tmp";
}

}  // namespace tolvek::platform
