#include "commands/artifacts/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/paths.h"
#include "util/dirs.h"
#include "util/os_error.h"
#include "util/random.h"
#include "util/sha256.h"
#include "util/unique_fd.h"

namespace tolvek::artifacts {
namespace {

[[noreturn]] void reject_errno(int err) { throw Rejection(os_error_text(err)); }

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

void write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      reject_errno(errno);
    }
    if (n == 0) throw Rejection("failed to write whole buffer");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

int place(const std::string& from, const std::string& to);

// The two folder levels above an artifact ("ab/cd"), private like the rest of the store.
int make_id_dirs(const std::string& root, std::string_view id) {
  std::string below;
  below.append(id.substr(0, 2)).append("/").append(id.substr(2, 2));
  return create_private_dir_all(root, below);
}

// A file being filled in the store root. It lives on the store's file system
// (so the final rename is atomic) and outside the id folders (so the start-up
// scan never reports it). Removed unless committed.
struct TempFile {
  std::string path;
  int fd = -1;

  static TempFile create(const std::string& root) {
    TempFile t;
    t.path = root + "/.incoming-" + uuid_v4();
    t.fd = ::open(t.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) reject_errno(errno);
    hold_temp_file(t.fd);
    return t;
  }
  TempFile() = default;
  TempFile(TempFile&& o) noexcept : path(std::move(o.path)), fd(o.fd) { o.fd = -1, o.path.clear(); }
  TempFile& operator=(TempFile&& o) noexcept {
    if (this != &o) {
      discard();
      path = std::move(o.path);
      fd = o.fd;
      o.fd = -1;
      o.path.clear();
    }
    return *this;
  }
  ~TempFile() { discard(); }

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }

  // Moves the file to root/<id path> unless an artifact is already there; an
  // existing file is never replaced, whatever it holds.
  void commit(const std::string& root, const std::string& id) {
    const std::string target = artifact_path(root, id);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return discard();
    // Flushed before it gets its name, so a crash never leaves a partial file under an id.
    if (::fsync(fd) != 0 && errno != EINVAL) reject_errno(errno);
    const int fd_now = fd;
    fd = -1;
    if (::close(fd_now) != 0 && errno != EINTR) reject_errno(errno);
    if (const int e = make_id_dirs(root, id)) reject_errno(e);
    if (const int e = place(path, target)) {
      if (e == EEXIST) return discard();
      reject_errno(e);
    }
    path.clear();
  }
};

// Gives the file at `from` the name `to` unless something is there already:
// 0, EEXIST (an existing file is never replaced, whatever it holds) or the errno.
// On 0 the file is at `to` only; on EEXIST it is still at `from`.
int place(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // File systems without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return 0;
    }
    err = errno;
    if (err == EPERM || err == ENOTSUP) {
      if (::rename(from.c_str(), to.c_str()) == 0) return 0;
      err = errno;
    }
  }
  return err;
}

}  // namespace

void hold_temp_file(int fd) {
  // A lock on a fresh file nobody else has opened: it cannot be refused.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
}

namespace {

// Removes `dir`/`name` when it is a regular file of ours, old enough, that nobody holds.
void remove_if_stale(const std::string& dir, const char* name, std::chrono::seconds min_age) {
  const std::string path = dir + "/" + name;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  if (now - std::chrono::seconds(st.st_mtim.tv_sec) < min_age) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live process holds it
  // Still the file we locked: nothing else took the name meanwhile.
  struct stat named;
  if (::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
    ::unlink(path.c_str());
}

void sweep(const std::string& dir, std::string_view prefix, std::chrono::seconds min_age) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d))
    if (std::string_view(e->d_name).starts_with(prefix)) remove_if_stale(dir, e->d_name, min_age);
  ::closedir(d);
}

}  // namespace

void remove_stale_temp_files(std::chrono::seconds min_age) {
  sweep(platform::temp_dir(), "tolvek-artifact-", min_age);
  try {
    sweep(platform::app_data_dir() + "/artifacts", ".incoming-", min_age);
  } catch (const std::exception&) {
  }
}

std::size_t read_at(int fd, char* buf, std::size_t len, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd, buf + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      reject_errno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

namespace {

}  // namespace

void adopt_upload_file(int fd, const std::string& path, const std::string& id) {
  struct Removal {
    const std::string& path;
    bool keep = false;
    ~Removal() {
      if (!keep) ::unlink(path.c_str());
    }
  } removal{path};
  const std::string root = artifacts_dir();
  const std::string target = artifact_path(root, id);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return;
  // The name must still be the file we wrote before it is moved anywhere.
  struct stat ours, named;
  if (::fstat(fd, &ours) != 0) reject_errno(errno);
  const bool same_file = ::lstat(path.c_str(), &named) == 0 && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
  if (same_file && ours.st_dev == (::stat(root.c_str(), &st) == 0 ? st.st_dev : ~dev_t{})) {
    if (::fsync(fd) != 0 && errno != EINVAL) reject_errno(errno);
    if (::fchmod(fd, 0600) != 0) reject_errno(errno);
    if (const int e = make_id_dirs(root, id)) reject_errno(e);
    const int e = place(path, target);
    if (e == 0) removal.keep = true;  // nothing left at `path`
    if (e == 0 || e == EEXIST) return;
    if (e != EXDEV) reject_errno(e);
  }
  // Another file system: copy it in.
  ArtifactWriter writer = ArtifactWriter::open();
  std::unique_ptr<char[]> buf(new char[kCopyPiece]);
  for (std::uint64_t offset = 0;;) {
    const std::size_t got = read_at(fd, buf.get(), kCopyPiece, offset);
    if (got == 0) break;
    offset += got;
    writer.write(std::string_view(buf.get(), got));
  }
  if (writer.finish() != id) throw Rejection("the upload changed while it was stored");
}

std::string artifacts_dir() {
  try {
    return platform::private_data_dir("artifacts");
  } catch (const std::system_error& e) {
    reject_errno(e.code().value());
  } catch (const std::exception& e) {
    throw Rejection(e.what());
  }
}

std::string artifact_path(const std::string& root, std::string_view id) {
  std::string p;
  p.reserve(root.size() + id.size() + 7);
  p.append(root).append("/").append(id.substr(0, 2)).append("/").append(id.substr(2, 2)).append("/").append(id);
  return p;
}

bool is_artifact_id(std::string_view id) {
  if (id.size() != 64) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string store_artifact(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  const std::string id = sha.hex();
  const std::string root = artifacts_dir();
  struct stat st;
  if (::stat(artifact_path(root, id).c_str(), &st) == 0) return id;
  TempFile temp = TempFile::create(root);
  write_all(temp.fd, bytes);
  temp.commit(root, id);
  return id;
}

struct ArtifactWriter::State {
  std::string root;
  TempFile temp;
  Sha256 sha;
  std::uint64_t size = 0;
  bool finished = false;
};

ArtifactWriter::ArtifactWriter(std::unique_ptr<State> s) : s_(std::move(s)) {}
ArtifactWriter::ArtifactWriter(ArtifactWriter&&) noexcept = default;
ArtifactWriter& ArtifactWriter::operator=(ArtifactWriter&&) noexcept = default;
ArtifactWriter::~ArtifactWriter() = default;

ArtifactWriter ArtifactWriter::open() {
  auto s = std::make_unique<State>();
  s->root = artifacts_dir();
  s->temp = TempFile::create(s->root);
  return ArtifactWriter(std::move(s));
}

void ArtifactWriter::write(std::string_view bytes) {
  if (!s_ || s_->finished) throw Rejection("artifact writer is closed");
  if (bytes.empty()) return;
  write_all(s_->temp.fd, bytes);
  s_->sha.update(bytes);
  s_->size += bytes.size();
}

std::uint64_t ArtifactWriter::size() const { return s_ ? s_->size : 0; }

std::string ArtifactWriter::finish() {
  if (!s_ || s_->finished) throw Rejection("artifact writer is closed");
  s_->finished = true;
  const std::string id = s_->sha.hex();
  s_->temp.commit(s_->root, id);
  return id;
}

std::string ArtifactWriter::take_back() {
  if (!s_) throw Rejection("artifact writer is closed");
  TempFile& t = s_->temp;
  if (t.path.empty()) throw Rejection("artifact writer is closed");
  int fd = t.fd;
  UniqueFd reopened;
  if (fd < 0) {  // finish closed it before the failing step
    reopened = UniqueFd(::open(t.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (reopened.get() < 0) reject_errno(errno);
    fd = reopened.get();
  }
  // Only what write() confirmed: a write that failed may have left part of its chunk behind.
  std::string bytes(static_cast<std::size_t>(s_->size), '\0');
  if (read_at(fd, bytes.data(), bytes.size(), 0) != bytes.size())
    throw Rejection("the stored part of the body is shorter than written");
  reopened.reset();
  t.discard();
  s_->finished = true;
  return bytes;
}

}  // namespace tolvek::artifacts
