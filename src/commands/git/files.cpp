// File and folder operations of git-folder sync. Each command is one
// file-system operation on the path the page gives; which failures reject and
// which answer `ok` false is fixed per command, and the page relies on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/git/internal.h"
#include "core/blocking_command.h"
#include "util/dirs.h"
#include "util/fd_io.h"
#include "util/os_error.h"
#include "util/process.h"
#include "util/utf8.h"

namespace tolvek::commands::git {
namespace {

json ok() { return json{{"ok", true}}; }
json ok(json data) { return json{{"data", std::move(data)}, {"ok", true}}; }
json failure(std::string text) { return json{{"error", std::move(text)}, {"ok", false}}; }

// The outcome of one system step: 0, or the errno it failed with.
using Err = int;

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The path as the commands use it: home folder expanded. A path with a NUL
// byte names nothing the system could open (it would be cut short).
std::optional<std::string> usable(const std::string& raw) {
  if (has_nul(raw)) return std::nullopt;
  return process::expand_home(raw);
}

Err read_whole(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const Err err = read_to_end(fd, out);
  ::close(fd);
  return err;
}

// Removes the folder `name` below `parent_fd` depth first, never following a
// link: a link inside the tree is removed, not what it points to.
Err remove_tree_at(int parent_fd, const char* name) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) return errno;
      break;
    }
    const std::string_view n(ent->d_name);
    if (n == "." || n == "..") continue;
    bool sub = ent->d_type == DT_DIR;
    if (ent->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      sub = S_ISDIR(st.st_mode);
    }
    if (sub) {
      if (Err e = remove_tree_at(fd, ent->d_name)) return e;
    } else if (::unlinkat(fd, ent->d_name, 0) != 0) {
      return errno;
    }
  }
  guard.reset();
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return errno;
  return 0;
}

Err remove_dir_all(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : errno;
  return remove_tree_at(AT_FDCWD, path.c_str());
}

std::optional<std::string> canonical(const std::string& path, Err& err) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) {
    err = errno;
    return std::nullopt;
  }
  return std::string(resolved.get());
}

std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < p.size()) {
    const auto j = p.find('/', i);
    const auto end = j == std::string_view::npos ? p.size() : j;
    if (end > i) out.push_back(p.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Whole components: /a/repo2/x is not inside /a/repo.
bool inside(std::string_view file, std::string_view repo) {
  const auto f = components(file), r = components(repo);
  if (f.size() < r.size()) return false;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (f[i] != r[i]) return false;
  return true;
}

// ---- the operations (run on the blocking pool) ---------------------------

json dir_exists(const std::string& raw) {
  const auto path = usable(raw);
  struct stat st;
  return ok(path && ::stat(path->c_str(), &st) == 0);
}

json create_dir(const std::string& raw) {
  const auto path = usable(raw);
  if (!path) throw Rejection(os_error_text(EINVAL));
  if (Err e = create_dir_all(*path)) throw Rejection(os_error_text(e));
  return ok();
}

json write_file(const std::string& raw, const std::string& content) {
  const auto path = usable(raw);
  if (!path) throw Rejection(os_error_text(EINVAL));
  if (Err e = create_dir_all(parent_dir(*path))) throw Rejection(os_error_text(e));
  if (Err e = write_whole_file(*path, content)) throw Rejection(os_error_text(e));
  return ok();
}

json read_file(const std::string& raw) {
  const auto path = usable(raw);
  if (!path) return failure(os_error_text(EINVAL));
  std::string bytes;
  if (Err e = read_whole(*path, bytes)) return failure(os_error_text(e));
  if (!is_valid_utf8(bytes)) return failure("stream did not contain valid UTF-8");
  return ok(std::move(bytes));
}

json remove_dir(const std::string& raw) {
  const auto path = usable(raw);
  if (!path) return failure(os_error_text(EINVAL));
  if (Err e = remove_dir_all(*path)) return failure(os_error_text(e));
  return ok();
}

json delete_file(const std::string& raw_file, const std::string& raw_repo) {
  const auto file_path = usable(raw_file), repo_path = usable(raw_repo);
  Err err = EINVAL;
  const auto repo = repo_path ? canonical(*repo_path, err) : std::nullopt;
  if (!repo) return failure("Invalid repo path: " + os_error_text(err));
  err = EINVAL;
  const auto file = file_path ? canonical(*file_path, err) : std::nullopt;
  if (!file) return failure("Invalid file path: " + os_error_text(err));
  if (!inside(*file, *repo)) return failure("File path is outside the repository directory");
  if (::unlink(file->c_str()) != 0) return failure(os_error_text(errno));
  return ok();
}

json list_dir(const std::string& raw) {
  const auto path = usable(raw);
  if (!path) return failure(os_error_text(EINVAL));
  DIR* dir = ::opendir(path->c_str());
  if (!dir) return failure(os_error_text(errno));
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  json names = json::array();
  while (const dirent* ent = ::readdir(dir)) {
    const std::string_view n(ent->d_name);
    if (n == "." || n == "..") continue;
    if (!is_valid_utf8(n)) continue;  // no faithful text for such a name
    names.push_back(std::string(n));
  }
  return ok(std::move(names));
}

// The stamp the scan gives a file: its modification time to the nanosecond.
std::string stamp_of(const struct stat& st) {
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Every regular file below `raw`, as [relative path, size, modification stamp]:
// what the sync export needs to know which files changed since it last saw
// them, in one answer. Links are neither followed nor listed, ".git" folders
// are skipped, names that are not UTF-8 are left out.
constexpr std::size_t kScanLimit = 200000;
constexpr int kScanDepth = 64;

Err scan_at(int dir_fd, const std::string& prefix, int depth, json& out) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    const int err = errno;
    ::close(dir_fd);
    return err;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) return errno;
    const std::string_view n(ent->d_name);
    if (n == "." || n == ".." || n == ".git" || !is_valid_utf8(n)) continue;
    struct stat st;
    if (::fstatat(dir_fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const std::string rel = prefix.empty() ? std::string(n) : prefix + "/" + std::string(n);
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kScanDepth) return ELOOP;
      const int fd = ::openat(dir_fd, ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;  // replaced by a link or gone meanwhile
      if (Err e = scan_at(fd, rel, depth + 1, out)) return e;
    } else if (S_ISREG(st.st_mode)) {
      if (out.size() >= kScanLimit) return EFBIG;
      out.push_back(json::array({rel, static_cast<std::uint64_t>(st.st_size), stamp_of(st)}));
    }
  }
}

json scan_dir(const std::string& raw) {
  const auto path = usable(raw);
  if (!path) return failure(os_error_text(EINVAL));
  const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(os_error_text(errno));
  json files = json::array();
  if (Err e = scan_at(fd, "", 0, files)) return failure(os_error_text(e));
  return ok(std::move(files));
}

// A path of plain names below the folder: no empty, "." or ".." part, nothing
// that starts at the root, nothing inside a ".git" folder.
bool plain_relative(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.back() == '/' || !is_valid_utf8(rel)) return false;
  std::size_t i = 0;
  while (i <= rel.size()) {
    const auto j = std::min(rel.find('/', i), rel.size());
    const auto part = rel.substr(i, j - i);
    if (part.empty() || part == "." || part == ".." || part == ".git" || part.find('\0') != std::string_view::npos) return false;
    i = j + 1;
  }
  return true;
}

// Opens the folder holding `rel` below `root_fd` without following a link;
// `make` creates missing folders on the way. Answers the folder's descriptor
// (the caller closes it unless it is `root_fd`) or -1 with errno set.
int open_parent(int root_fd, std::string_view rel, bool make, std::string& leaf) {
  int dir = root_fd;
  std::size_t i = 0;
  for (std::size_t j; (j = rel.find('/', i)) != std::string_view::npos; i = j + 1) {
    const std::string name(rel.substr(i, j - i));
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) next = -1;
      else next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int err = errno;
    if (dir != root_fd) ::close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
  }
  leaf.assign(rel.substr(i));
  return dir;
}

// Reads `rel` below `root_fd`; a link anywhere on the way is not followed.
Err read_below(int root_fd, std::string_view rel, std::string& out) {
  std::string leaf;
  const int dir = open_parent(root_fd, rel, false, leaf);
  if (dir < 0) return errno;
  const int fd = ::openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int err = errno;
  if (dir != root_fd) ::close(dir);
  if (fd < 0) return err;
  const Err read_err = read_to_end(fd, out);
  ::close(fd);
  return read_err;
}

// Writes `bytes` to `rel` below the open folder `root_fd`, making the folders on
// the way. No link is followed: a link where a folder should be fails the file,
// a link in the file's own place is replaced by the file. `st` gets the file's
// state right after the write.
Err write_below(int root_fd, std::string_view rel, std::string_view bytes, struct stat& st) {
  std::string leaf;
  const int dir = open_parent(root_fd, rel, true, leaf);
  if (dir < 0) return errno;
  int fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ELOOP && ::unlinkat(dir, leaf.c_str(), 0) == 0)
    fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int open_err = errno;
  if (dir != root_fd) ::close(dir);
  if (fd < 0) return open_err;
  if (const Err err = write_all(fd, bytes)) {
    ::close(fd);
    return err;
  }
  const int stat_err = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (::close(fd) != 0) return errno;
  return stat_err;
}

// Several files below one folder in one call, each answered apart: its text,
// or {"error": text}. A path that is not a plain relative path rejects the call.
json read_files(const std::string& raw_root, const std::vector<std::string>& paths) {
  for (const auto& p : paths)
    if (!plain_relative(p)) throw Rejection("Refusing a path outside the repository directory: " + p);
  const auto root = usable(raw_root);
  if (!root) throw Rejection(os_error_text(EINVAL));
  const int root_fd = ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) throw Rejection(os_error_text(errno));
  json out = json::array();
  for (const auto& p : paths) {
    std::string bytes;
    if (Err e = read_below(root_fd, p, bytes))
      out.push_back(json{{"error", os_error_text(e)}});
    else if (!is_valid_utf8(bytes))
      out.push_back(json{{"error", "stream did not contain valid UTF-8"}});
    else
      out.push_back(std::move(bytes));
  }
  ::close(root_fd);
  return ok(std::move(out));
}

// Several files below one folder in one call, each answered apart: [size,
// stamp] as the scan gives them, or {"error": text}. A path that is not a plain
// relative path rejects the whole call before anything is written.
json write_files(const std::string& raw_root, const std::vector<std::string>& paths, const std::vector<std::string>& contents) {
  if (paths.size() != contents.size()) throw Rejection("paths and contents differ in length");
  for (const auto& p : paths)
    if (!plain_relative(p)) throw Rejection("Refusing a path outside the repository directory: " + p);
  const auto root = usable(raw_root);
  if (!root) throw Rejection(os_error_text(EINVAL));
  if (Err e = create_dir_all(*root)) throw Rejection(os_error_text(e));
  const int root_fd = ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) throw Rejection(os_error_text(errno));
  json out = json::array();
  for (std::size_t k = 0; k < paths.size(); ++k) {
    struct stat st;
    if (Err e = write_below(root_fd, paths[k], contents[k], st))
      out.push_back(json{{"error", os_error_text(e)}});
    else
      out.push_back(json::array({static_cast<std::uint64_t>(st.st_size), stamp_of(st)}));
  }
  ::close(root_fd);
  return ok(std::move(out));
}

}  // namespace

Task<json> git_dir_exists(CommandContext& ctx) { return blocking_command<dir_exists, "dirPath">(ctx); }
Task<json> git_create_dir(CommandContext& ctx) { return blocking_command<create_dir, "dirPath">(ctx); }
Task<json> git_write_file(CommandContext& ctx) { return blocking_command<write_file, "filePath", "content">(ctx); }
Task<json> git_read_file(CommandContext& ctx) { return blocking_command<read_file, "filePath">(ctx); }
Task<json> git_remove_dir(CommandContext& ctx) { return blocking_command<remove_dir, "dirPath">(ctx); }
Task<json> git_delete_file(CommandContext& ctx) { return blocking_command<delete_file, "filePath", "repoPath">(ctx); }
Task<json> git_list_dir(CommandContext& ctx) { return blocking_command<list_dir, "dirPath">(ctx); }
Task<json> git_scan_dir(CommandContext& ctx) { return blocking_command<scan_dir, "dirPath">(ctx); }
Task<json> git_write_files(CommandContext& ctx) {
  return blocking_command<write_files, "repoPath", "paths", "contents">(ctx);
}
Task<json> git_read_files(CommandContext& ctx) { return blocking_command<read_files, "repoPath", "paths">(ctx); }

}  // namespace tolvek::commands::git
