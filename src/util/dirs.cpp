#include "util/dirs.h"

#include <sys/stat.h>

#include <cerrno>

namespace tolvek {
namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string parent_dir(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return "/";
  return std::string(parent);
}

int create_dir_all(const std::string& p, mode_t leaf_mode) {
  if (p.empty()) return 0;
  if (::mkdir(p.c_str(), leaf_mode) == 0) return 0;
  int err = errno;
  if (err != ENOENT) return is_dir(p) ? 0 : err;
  const std::string parent = parent_dir(p);
  if (parent.empty() || parent == p) return err;
  if (const int e = create_dir_all(parent, 0777)) return e;
  if (::mkdir(p.c_str(), leaf_mode) == 0) return 0;
  err = errno;
  return is_dir(p) ? 0 : err;  // someone may have made it meanwhile
}

}  // namespace tolvek
