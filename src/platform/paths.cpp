/*
 * Locates the per-user data and cache folders from the XDG variables, falling back to folders
 * under the home directory, and creates them on demand through create_private_dir_all; the
 * temporary folder comes from TMPDIR, else /tmp.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "config/app_config.h"
#include "util/dirs.h"

namespace tolvek::platform {
namespace {

// $<variable>/<identifier> when the variable holds an absolute path, else <home>/<fallback>/<identifier>.
std::string app_dir(const char* variable, const char* fallback) {
  const std::string id(config::kIdentifier);
  // Only an absolute value counts: with XDG_DATA_HOME empty or relative and HOME=/home/u,
  // app_data_dir gives /home/u/.local/share/ followed by the identifier.
  if (const char* x = std::getenv(variable); x && *x == '/') return std::string(x) + "/" + id;
  std::string home;
  // An empty or unset HOME falls through to the password database; with neither, no path can be
  // built and this throws.
  if (const char* h = std::getenv("HOME"); h && *h)
    home = h;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
    home = pw->pw_dir;
  else
    throw std::runtime_error("unknown path");
  return home + "/" + fallback + "/" + id;
}

std::string private_dir(const std::string& root, std::string_view below) {
  // A nonzero result is taken as an errno value and thrown; with below "ab/cd" and root R the
  // answer is R/ab/cd.
  if (const int e = create_private_dir_all(root, below)) throw std::system_error(e, std::generic_category());
  if (below.empty()) return root;
  std::string path = root;
  path.append("/").append(below);
  return path;
}

}  // namespace

std::string app_data_dir() { return app_dir("XDG_DATA_HOME", ".local/share"); }

std::string private_data_dir(std::string_view below) { return private_dir(app_data_dir(), below); }

std::string app_cache_dir() { return app_dir("XDG_CACHE_HOME", ".cache"); }

std::string private_cache_dir(std::string_view below) { return private_dir(app_cache_dir(), below); }

std::string temp_dir() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
  return "/tmp";
}

}  // namespace tolvek::platform
