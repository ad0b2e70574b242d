#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "config/app_config.h"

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

std::string temp_dir() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  return "/tmp";
}

}  // namespace tolvek::platform
