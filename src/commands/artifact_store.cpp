/*
 * Keeps byte blobs in a content-addressed store under the app data folder. Each blob is named by
 * the lowercase hex SHA-256 of its contents and filed under two folder levels taken from the id's
 * first four characters. Both ways in write to a hidden temp file in the store root and then
 * commit it. store_artifact hashes a whole buffer first and skips writing when that id already
 * exists. ArtifactWriter hashes as it writes and learns its id only at finish. Commit does not
 * replace an existing file under an id when it finds one there, so equal content ends up as one
 * file.
 */
#include "commands/artifact_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/paths.h"
#include "util/os_error.h"
#include "util/random.h"

namespace tolvek::artifacts {
namespace {

[[noreturn]] void reject_errno(int err) { throw Rejection(os_error_text(err)); }

// Strips trailing slashes, then the last component, then the slashes before it. For example,
// "/a/b//c/" gives "/a/b" and "/a" gives "/". A name with no slash, or a path of only slashes,
// gives "".
std::string parent_of(const std::string& p) {
  auto end = p.find_last_not_of('/');
  if (end == std::string::npos) return {};
  auto slash = p.find_last_of('/', end);
  if (slash == std::string::npos) return {};
  auto keep = p.find_last_not_of('/', slash);
  return keep == std::string::npos ? std::string("/") : p.substr(0, keep + 1);
}

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with 0777 (the umask narrows it); 0 or the errno of the failing step.
int make_dirs(const std::string& p) {
  if (is_dir(p)) return 0;
  if (::mkdir(p.c_str(), 0777) == 0) return 0;
  int err = errno;
  // Only a missing parent (ENOENT) leads to creating the ancestors first and then one more try.
  // The parent != p check stops the recursion at the root, and other errors fall through to the
  // final check.
  if (err == ENOENT) {
    const std::string parent = parent_of(p);
    if (!parent.empty() && parent != p) {
      if (const int e = make_dirs(parent)) return e;
      if (::mkdir(p.c_str(), 0777) == 0) return 0;
      err = errno;
    }
  }
  // Someone else may have created it meanwhile.
  return is_dir(p) ? 0 : err;
}

// Loops because write may store fewer bytes than asked. EINTR retries, other errors become a
// Rejection with the OS text, and a zero count counts as failure so the loop cannot spin.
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

// Owns one OpenSSL digest context and frees it once; copying is deleted so that no second owner
// can free it again.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw Rejection("SHA-256 is unavailable");
  }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes) {
    if (EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1) throw Rejection("SHA-256 failed");
  }
  // Finalizes the context, so each object yields one digest. Each byte becomes two lowercase
  // digits, high nibble first: 0x3f gives "3f". The 32 bytes of SHA-256 therefore give the 64
  // characters that is_artifact_id expects.
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, md, &len) != 1) throw Rejection("SHA-256 failed");
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
      out.push_back(digits[md[i] >> 4]);
      out.push_back(digits[md[i] & 15]);
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

// A file being filled in the store root. It lives on the store's file system
// (so the final rename is atomic) and outside the id folders (so the start-up
// scan never reports it). Removed unless committed.
struct TempFile {
  std::string path;
  int fd = -1;

  // The name is a dot-prefixed random uuid. O_EXCL with O_NOFOLLOW makes the open fail, rather
  // than reuse the file, if anything already has that name. The mode 0666 is narrowed by the
  // umask.
  static TempFile create(const std::string& root) {
    TempFile t;
    t.path = root + "/.incoming-" + uuid_v4();
    t.fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (t.fd < 0) reject_errno(errno);
    return t;
  }
  TempFile() = default;
  // The moved-from object keeps fd -1 and an empty path, so its destructor neither closes nor
  // unlinks what the new owner now holds.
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

  // Repeatable: afterwards fd is -1 and path is empty, so later calls and the destructor do
  // nothing. Commit clears path after a successful rename so that the file is not unlinked at its
  // new name.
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
    // A file already under this id has the same hash, so the temp file is dropped and the commit
    // counts as done.
    if (::stat(target.c_str(), &st) == 0) return discard();
    // Flushed before it gets its name, so a crash never leaves a partial file under an id.
    if (::fsync(fd) != 0 && errno != EINVAL) reject_errno(errno);
    // fd is set to -1 before close, so if close or a later step throws, discard unlinks the path
    // without closing the descriptor twice.
    const int fd_now = fd;
    fd = -1;
    if (::close(fd_now) != 0 && errno != EINTR) reject_errno(errno);
    if (const int e = make_dirs(parent_of(target))) reject_errno(e);
    // With RENAME_NOREPLACE, a target created meanwhile by another writer makes the rename fail
    // with EEXIST, and that case is treated as success below.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      path.clear();
      return;
    }
    int err = errno;
    if (err == EEXIST) return discard();
    // These errors mean the flag is unsupported, so the code links instead. After a successful
    // link, discard removes only the temp name and the artifact keeps the linked name.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // File systems without RENAME_NOREPLACE: a hard link never replaces either.
      if (::link(path.c_str(), target.c_str()) == 0) return discard();
      err = errno;
      if (err == EEXIST) return discard();
      if (err == EPERM || err == ENOTSUP) {
        if (::rename(path.c_str(), target.c_str()) == 0) {
          path.clear();
          return;
        }
        err = errno;
      }
    }
    reject_errno(err);
  }
};

}  // namespace

// Resolves and creates the root on every call. A failure from app_data_dir becomes a Rejection
// carrying its message.
std::string artifacts_dir() {
  std::string base;
  try {
    base = platform::app_data_dir();
  } catch (const std::exception& e) {
    throw Rejection(e.what());
  }
  std::string root = base + "/artifacts";
  if (const int e = make_dirs(root)) reject_errno(e);
  return root;
}

// For example, an id starting "abcd" gives root/ab/cd/abcd…; the extra 7 reserves room for three
// slashes and the two 2-character folders. The id is used as given, so callers holding outside ids
// check is_artifact_id first.
std::string artifact_path(const std::string& root, std::string_view id) {
  std::string p;
  p.reserve(root.size() + id.size() + 7);
  p.append(root).append("/").append(id.substr(0, 2)).append("/").append(id.substr(2, 2)).append("/").append(id);
  return p;
}

// Accepts exactly 64 characters from 0-9 and a-f; uppercase hex is refused.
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
  // An existing file means this content is already stored, so no temp file is created.
  if (::stat(artifact_path(root, id).c_str(), &st) == 0) return id;
  TempFile temp = TempFile::create(root);
  write_all(temp.fd, bytes);
  temp.commit(root, id);
  return id;
}

// Kept behind a pointer so the writer can move while the temp file and digest context stay in
// place. finished blocks further writes and a second finish.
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

// finished is set before commit, so a failed commit leaves the writer closed. The temp file is
// then unlinked when State is destroyed, because only a successful rename clears its path.
std::string ArtifactWriter::finish() {
  if (!s_ || s_->finished) throw Rejection("artifact writer is closed");
  s_->finished = true;
  const std::string id = s_->sha.hex();
  s_->temp.commit(s_->root, id);
  return id;
}

}  // namespace tolvek::artifacts
