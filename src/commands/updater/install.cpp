/*
 * Unpacks a gzip-compressed tar held in memory into a fresh folder beside the installation. It
 * then checks that the unpacked tree has the release marker and the executable, and swaps it with
 * the installed folder. extract passes every entry through path, link, type, permission, count and
 * size checks before libarchive writes it under the temporary folder. TempDir removes that folder
 * on every return, so after a swap the previous tree goes with it. The test hook in g_fault is
 * shared process state; extract reads it before each data block.
 */
#include "commands/updater/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "util/os_error.h"

namespace tolvek::updater {
namespace {

namespace fs = std::filesystem;

// Guards g_fault, so that a test setting the hook never races the extract loop reading it.
std::mutex g_fault_mutex;
std::function<std::optional<int>(std::uint64_t)> g_fault;

// Returns nullopt when no hook is set; otherwise it returns whatever the hook answers for the
// current byte count.
std::optional<int> injected_fault(std::uint64_t written) {
  std::lock_guard lock(g_fault_mutex);
  return g_fault ? g_fault(written) : std::nullopt;
}

// Each guard frees its libarchive handle on every return from extract; the handle can be null if
// allocation failed, which extract checks first.
struct ReadGuard {
  archive* a = archive_read_new();
  ~ReadGuard() { archive_read_free(a); }
};
struct WriteGuard {
  archive* a = archive_write_disk_new();
  ~WriteGuard() { archive_write_free(a); }
};

// Removes the temporary folder however the install ends, unless released.
struct TempDir {
  std::string path;
  // An empty path means there is nothing to remove; the error_code overload keeps the destructor
  // from throwing.
  ~TempDir() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Splits on '/' and drops empty and "." parts, so "a//./b/" gives {"a","b"}; ".." is kept for
// callers to judge. The views point into p, so p must outlive the result.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  while (!p.empty()) {
    auto slash = p.find('/');
    auto c = p.substr(0, slash);
    if (!c.empty() && c != ".") out.push_back(c);
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return out;
}

// An entry path: relative, no "..", the parts joined by "/".
std::optional<std::vector<std::string_view>> safe_parts(std::string_view p) {
  // A path made only of "." or slashes, such as "./", has no parts and is refused.
  if (p.empty() || p.front() == '/') return std::nullopt;
  auto parts = components(p);
  if (parts.empty()) return std::nullopt;
  for (auto c : parts)
    if (c == "..") return std::nullopt;
  return parts;
}

// A symbolic link at `entry` (parts) whose target stays inside the top folder.
bool link_stays_inside(const std::vector<std::string_view>& entry, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Resolve lexically from the link's folder; the first part is the top folder.
  std::vector<std::string_view> at(entry.begin(), entry.end() - 1);
  for (auto c : components(target)) {
    if (c == "..") {
      // Popping the last remaining part would climb above the top folder.
      if (at.size() <= 1) return false;
      at.pop_back();
    } else {
      at.push_back(c);
    }
  }
  return true;
}

// The parts come from safe_parts, so the result is always a path under base.
std::string join(const std::string& base, const std::vector<std::string_view>& parts) {
  std::string out = base;
  for (auto c : parts) {
    out.push_back('/');
    out.append(c);
  }
  return out;
}

// The listed error numbers come from the file system, so the user sees the system's own wording
// for them. Any other code gets `what`, plus libarchive's message when there is one.
std::string archive_text(archive* a, std::string_view what) {
  const char* s = archive_error_string(a);
  int e = archive_errno(a);
  // File-system failures read as the system's text; the unpacker's own refusals keep theirs.
  switch (e) {
    case ENOSPC: case EDQUOT: case EROFS: case EACCES: case EPERM: case EIO: case ENOTDIR: case EISDIR:
    case ENAMETOOLONG: case EMLINK: case ENOMEM:
      return os_error_text(e);
    default:
      break;
  }
  return std::string(what) + (s ? std::string(": ") + s : std::string());
}

// top is set by the first entry, and every later entry must share it; callers pass it in empty.
std::optional<InstallError> extract(std::string_view bytes, const std::string& dest, const InstallTarget& t,
                                    std::string& top) {
  ReadGuard r;
  WriteGuard w;
  if (!r.a || !w.a) return InstallError{"Could not set up the archive reader"};
  archive_read_support_filter_gzip(r.a);
  archive_read_support_format_tar(r.a);
  // Permissions and times are restored, libarchive's own symlink and ".." checks stay on, and
  // existing files are not replaced.
  archive_write_disk_set_options(w.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  // The archive is read in place, so `bytes` must stay alive until extract returns.
  if (archive_read_open_memory(r.a, bytes.data(), bytes.size()) != ARCHIVE_OK)
    return InstallError{archive_text(r.a, "The update archive cannot be read")};

  std::uint64_t entries = 0, unpacked = 0, written = 0;
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(r.a, &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return InstallError{archive_text(r.a, "The update archive is damaged")};
    // The count rises before any check, so max_entries 0 refuses the very first entry.
    if (++entries > t.max_entries) return InstallError{"The update archive holds too many entries"};

    const char* raw = archive_entry_pathname(e);
    // A missing path becomes "", which safe_parts refuses.
    const std::string name = raw ? raw : "";
    auto parts = safe_parts(name);
    if (!parts) return InstallError{"The update archive holds an unsafe path: " + name};
    if (top.empty()) top = std::string((*parts)[0]);
    if ((*parts)[0] != top) return InstallError{"The update archive must hold exactly one top-level folder"};

    const mode_t type = archive_entry_filetype(e);
    const char* hard = archive_entry_hardlink(e);
    // A hard link's target is rewritten to its full path under dest, and it must lie in the same
    // top folder.
    if (hard) {
      auto hp = safe_parts(hard);
      if (!hp || (*hp)[0] != top) return InstallError{"The update archive holds a link leaving its folder: " + name};
      archive_entry_set_hardlink(e, join(dest, *hp).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(e);
      if (!target || !link_stays_inside(*parts, target))
        return InstallError{"The update archive holds a link leaving its folder: " + name};
    } else if (type != AE_IFDIR && type != AE_IFREG) {
      return InstallError{"The update archive holds a special file: " + name};
    }
    // The only entry allowed at the top level is the folder itself; a file named like the top
    // folder is refused.
    if (parts->size() == 1 && type != AE_IFDIR)
      return InstallError{"The update archive must hold exactly one top-level folder"};

    // No set-user-ID, set-group-ID or sticky bits; owners are ours.
    archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
    // Directories always get owner rwx, so their later entries can be written; for example 0555
    // becomes 0755.
    if (type == AE_IFDIR) archive_entry_set_perm(e, (archive_entry_perm(e) | 0700) & 0777);
    // Sizes stated in the headers are summed before any data is written; a negative size counts as
    // 0. The bytes actually written are counted separately, below.
    if (archive_entry_size_is_set(e)) {
      unpacked += static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)));
      if (unpacked > t.max_unpacked) return InstallError{"The update archive unpacks to more than the allowed size"};
    }
    // Every entry is written under dest by its full path, never relative to the working directory.
    archive_entry_set_pathname(e, join(dest, *parts).c_str());

    if (archive_write_header(w.a, e) != ARCHIVE_OK) return InstallError{archive_text(w.a, "Could not unpack " + name)};
    // Only regular files that are not hard links carry data to copy.
    if (!hard && type == AE_IFREG) {
      const void* buf;
      size_t size;
      la_int64_t offset;
      for (;;) {
        rc = archive_read_data_block(r.a, &buf, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return InstallError{archive_text(r.a, "The update archive is damaged")};
        // The hook is asked before each block, with the bytes written so far across the whole
        // archive.
        if (auto fault = injected_fault(written)) return InstallError{os_error_text(*fault)};
        if (archive_write_data_block(w.a, buf, size, offset) != ARCHIVE_OK)
          return InstallError{archive_text(w.a, "Could not unpack " + name)};
        written += size;
        // Catches archives whose data runs past the sizes their headers stated.
        if (written > t.max_unpacked) return InstallError{"The update archive unpacks to more than the allowed size"};
      }
    }
    if (archive_write_finish_entry(w.a) != ARCHIVE_OK)
      return InstallError{archive_text(w.a, "Could not unpack " + name)};
  }
  // Closing the writer can still fail, and that failure is reported like any other.
  if (archive_write_close(w.a) != ARCHIVE_OK) return InstallError{archive_text(w.a, "Could not unpack the update")};
  // An archive with no entries reaches EOF at once and leaves top empty.
  if (top.empty()) return InstallError{"The update archive is empty"};
  return std::nullopt;
}

bool is_regular(const std::string& p, bool executable) {
  struct stat st;
  // lstat treats a symlink as not regular. Only the owner's execute bit is checked.
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !executable || (st.st_mode & S_IXUSR);
}

}  // namespace

// Passing an empty function clears the hook.
void set_write_fault_for_tests(std::function<std::optional<int>(std::uint64_t)> fault) {
  std::lock_guard lock(g_fault_mutex);
  g_fault = std::move(fault);
}

std::optional<InstallError> check_release_installation(const std::string& dir) {
  if (!is_regular(dir + "/" + std::string(kReleaseMarker), false)) return InstallError{std::string(kNotAReleaseText)};
  return std::nullopt;
}

std::optional<InstallError> install_archive(std::string_view archive, const InstallTarget& t) {
  // Refuses before anything is created on disk.
  if (auto e = check_release_installation(t.install_dir)) return e;
  // Resolved, so that the unpacker's check for links in the path sees only our own folders.
  std::error_code ec;
  fs::path install = fs::weakly_canonical(fs::path(t.install_dir), ec);
  if (ec) return InstallError{os_error_text(ec.value())};
  // The temporary folder is a sibling, so both renames stay on one file system; the root's empty
  // parent becomes "/".
  std::string parent = install.parent_path().string();
  if (parent.empty()) parent = "/";

  std::string pattern = parent + "/.tolvek-update-XXXXXX";
  // mkdtemp rewrites the X's in place, so pattern ends up holding the created folder's name.
  if (!::mkdtemp(pattern.data())) return InstallError{os_error_text(errno)};
  // From here, every return removes the temporary folder and whatever it holds.
  TempDir temp{pattern};

  std::string top;
  if (auto e = extract(archive, temp.path, t, top)) return e;
  const std::string fresh = temp.path + "/" + top;
  if (!is_regular(fresh + "/" + std::string(kReleaseMarker), false))
    return InstallError{"The update archive has no release marker"};
  if (!is_regular(fresh + "/" + t.executable_name, true))
    return InstallError{"The update archive has no executable " + t.executable_name};

  // Swap the folders in one step where the file system can; else two renames with a way back.
  const std::string installed = install.string();
  // RENAME_EXCHANGE swaps the two paths in one step; afterwards `fresh` holds the old tree.
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    // Only "not supported" errors fall back to two renames; any other error leaves the
    // installation untouched.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return InstallError{os_error_text(err)};
    // The old tree moves into the temporary folder, so it is deleted along with it.
    const std::string old = temp.path + "/previous";
    if (::rename(installed.c_str(), old.c_str()) != 0) return InstallError{os_error_text(errno)};
    // If the second rename fails, the old tree is moved back before reporting the error.
    if (::rename(fresh.c_str(), installed.c_str()) != 0) {
      const int e2 = errno;
      ::rename(old.c_str(), installed.c_str());
      return InstallError{os_error_text(e2)};
    }
  }
  // The previous tree now sits in the temporary folder, which goes with it.
  return std::nullopt;
}

}  // namespace tolvek::updater
