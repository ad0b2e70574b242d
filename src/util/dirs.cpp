#include "util/dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/fd_io.h"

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

namespace {

// Creates `p` 0700, or narrows an existing folder to 0700. Something else in the
// way says what mkdir -p would: "not a directory" when more folders go below it.
int private_dir(const std::string& p, bool last) {
  if (::mkdir(p.c_str(), 0700) == 0) return 0;
  const int err = errno;
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err == EEXIST && !last ? ENOTDIR : err;
  if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), st.st_mode & 0700) != 0) return errno;
  return 0;
}

}  // namespace

int create_private_dir_all(const std::string& root, std::string_view below) {
  if (root.empty()) return ENOENT;
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  int e = private_dir(root, below.empty());
  if (e == ENOENT) {
    // Missing parents are the user's folders (~/.local/share): made as mkdir -p makes them.
    const std::string parent = parent_dir(root);
    if (parent.empty() || parent == root) return e;
    if (const int pe = create_dir_all(parent)) return pe;
    e = private_dir(root, below.empty());
  }
  if (e) return e;
  std::string path = root;
  while (!below.empty()) {
    const auto slash = below.find('/');
    const std::string_view part = below.substr(0, slash);
    below = slash == std::string_view::npos ? std::string_view{} : below.substr(slash + 1);
    if (part.empty()) continue;
    path.append("/").append(part);
    if (const int e = private_dir(path, below.empty())) return e;
  }
  return 0;
}

namespace {

// Writes all of `bytes` to `fd` and closes it, flushed to disk first when `sync`.
// Returns 0 or the errno.
int write_and_close(int fd, std::string_view bytes, bool sync) {
  if (const int err = write_all(fd, bytes)) {
    ::close(fd);
    return err;
  }
  if (sync && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace

int write_private_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // The umask may only narrow 0600; make sure of the mode all the same.
    ::fchmod(fd, 0600);
    const int err = write_and_close(fd, bytes, true);
    if (err) ::unlink(path.c_str());
    return err;
  }
  if (errno != EEXIST) return errno;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  std::string temp = path + ".XXXXXX";
  fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600, O_EXCL
  if (fd < 0) return errno;
  int err = write_and_close(fd, bytes, true);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) ::unlink(temp.c_str());
  return err;
}

int write_whole_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return write_and_close(fd, bytes, false);
}

}  // namespace tolvek
