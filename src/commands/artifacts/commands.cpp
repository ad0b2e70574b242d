// Artifact commands: chunked uploads into the content-addressed store, whole
// and sliced reads, deletion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "commands/artifacts/store.h"
#include "core/command_families.h"
#include "platform/paths.h"
#include "util/base64.h"
#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/random.h"
#include "util/utf8.h"

namespace tolvek {
namespace commands {
namespace {

// The options records of create and finish: read (so a wrong type is an
// argument error) and otherwise unused.
struct ArtifactOpts {
  std::optional<std::string> mimeType, filename;
};
struct ArtifactCreateOpts : ArtifactOpts {};
struct ArtifactFinishOpts : ArtifactOpts {};

// A string argument read in place: chunks are large and only decoded once.
struct TextRef {
  const std::string* text;
};

// encoding "base64" selects base64 output; any other value, or none, returns the bytes as lossy
// UTF-8 text.
struct ArtifactReadOpts {
  std::string artifactId;
  std::optional<std::string> encoding;
};
// Byte offsets with end exclusive: the slice length is end minus start after both are clamped to
// the file size.
struct ArtifactReadSliceOpts {
  std::string artifactId;
  std::uint64_t start = 0, end = 0;
  std::optional<std::string> encoding;
};

// Reads the two shared optional fields into whichever options type T is. The list given to
// RecordReader names the keys that record may hold.
template <class T>
T read_opts(const ValueRef& v, std::string_view record) {
  RecordReader r(v, record, {"mimeType", "filename"});
  T o;
  o.mimeType = r.optional<std::string>("mimeType");
  o.filename = r.optional<std::string>("filename");
  return o;
}

}  // namespace
}  // namespace commands

template <>
struct ArgTraits<commands::TextRef> {
  // Points into the argument value instead of copying it, so the pointer is valid only while the
  // call's arguments live. artifact_write_chunk therefore decodes it at once, in its own scope.
  static commands::TextRef read(const ValueRef& r) {
    if (!r.v.is_string()) throw_invalid_type(r.v, "a string");
    return {&r.v.get_ref<const std::string&>()};
  }
};
template <>
struct ArgTraits<commands::ArtifactCreateOpts> {
  static commands::ArtifactCreateOpts read(const ValueRef& v) {
    return commands::read_opts<commands::ArtifactCreateOpts>(v, "ArtifactCreateOpts");
  }
};
template <>
struct ArgTraits<commands::ArtifactFinishOpts> {
  static commands::ArtifactFinishOpts read(const ValueRef& v) {
    return commands::read_opts<commands::ArtifactFinishOpts>(v, "ArtifactFinishOpts");
  }
};
template <>
struct ArgTraits<commands::ArtifactReadOpts> {
  static commands::ArtifactReadOpts read(const ValueRef& v) {
    RecordReader r(v, "ArtifactReadOpts", {"artifactId", "encoding"});
    commands::ArtifactReadOpts o;
    o.artifactId = r.required<std::string>("artifactId");
    o.encoding = r.optional<std::string>("encoding");
    return o;
  }
};
template <>
struct ArgTraits<commands::ArtifactReadSliceOpts> {
  static commands::ArtifactReadSliceOpts read(const ValueRef& v) {
    RecordReader r(v, "ArtifactReadSliceOpts", {"artifactId", "start", "end", "encoding"});
    commands::ArtifactReadSliceOpts o;
    o.artifactId = r.required<std::string>("artifactId");
    o.start = r.required<std::uint64_t>("start");
    o.end = r.required<std::uint64_t>("end");
    o.encoding = r.optional<std::string>("encoding");
    return o;
  }
};

namespace commands {
namespace {

// 1 MiB, the size of each read when copying or reading an artifact.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

std::string unknown_token(const std::string& token) { return "No artifact with token: " + token; }

// Only well-formed ids ever become paths; anything else is refused before any file access.
std::string stored_path(const std::string& root, const std::string& id) {
  if (!artifacts::is_artifact_id(id)) throw Rejection("Invalid artifact id: " + id);
  return artifacts::artifact_path(root, id);
}

bool wants_base64(const std::optional<std::string>& encoding) { return encoding && *encoding == "base64"; }

// Base64 keeps the bytes exact. Otherwise utf8_lossy replaces invalid sequences, so a binary
// artifact read as text can differ from its stored bytes.
std::string as_text(std::string_view bytes, bool base64) {
  return base64 ? base64::encode(bytes) : utf8_lossy(bytes);
}

// The options are read only so that a wrong type is refused. The token is a random uuid naming
// both the session and its temp file. The file is opened for reading as well because finish may
// need to read it back.
Task<json> artifact_create(CommandContext& ctx) {
  auto opts = ctx.args().optional<ArtifactCreateOpts>("opts");
  (void)opts;
  const std::string token = uuid_v4();
  UploadSession session;
  session.temp_path = platform::temp_dir() + "/tolvek-artifact-" + token;
  session.file = std::make_shared<UploadSession::Handle>();
  // Private, fresh and never through a planted link.
  const int fd = ::open(session.temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Rejection(os_error_text(errno));
  artifacts::hold_temp_file(fd);  // a later start knows a live upload from one left by a killed process
  session.file->fd = fd;
  // The session becomes visible to chunk writes only here, once its file is open and registered.
  ctx.state.artifact_uploads.insert(token, std::move(session));
  co_return json{{"ok", true}, {"token", token}};
}

Task<json> artifact_write_chunk(CommandContext& ctx) {
  auto a = ctx.args();
  const std::string token = a.required<std::string>("token");
  std::string bytes;
  {
    // Decoding happens before any lookup or lock, so a malformed chunk is refused without touching
    // the session.
    auto decoded = base64::decode(*a.required<TextRef>("chunk").text);
    if (auto* err = std::get_if<base64::DecodeError>(&decoded)) throw Rejection(err->message);
    bytes = std::move(std::get<std::string>(decoded));
  }
  std::optional<std::string> failure;
  // Shared shard lock for lookup and write: finish and cancel wait for it.
  const bool found = ctx.state.artifact_uploads.with_shared(token, [&](UploadSession& s) {
    UploadSession::Handle& h = *s.file;
    std::lock_guard lock(h.lock);
    // The handle's own mutex serializes writes to one upload, so chunks arriving at once do not
    // interleave within the file.
    std::string_view left = bytes;
    while (!left.empty()) {
      const ssize_t n = ::write(h.fd, left.data(), left.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = os_error_text(errno);
        return;
      }
      if (n == 0) {
        failure = "failed to write whole buffer";
        return;
      }
      // Each write is hashed and counted only once it has reached the file. digest and written
      // therefore describe the file's prefix even when a later write fails and sets failure.
      h.digest.update(left.substr(0, static_cast<std::size_t>(n)));
      h.written += static_cast<std::uint64_t>(n);
      left.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  // Errors are thrown after the lambda has returned, outside the shard lock.
  if (!found) throw Rejection(unknown_token(token));
  if (failure) throw Rejection(*failure);
  co_return json{{"ok", true}};
}

// Moves the upload into the store without holding it in memory: renamed into
// place when its bytes are what was hashed on the way in, else streamed and hashed.
Task<json> artifact_finish(CommandContext& ctx) {
  auto a = ctx.args();
  const std::string token = a.required<std::string>("token");
  auto opts = a.optional<ArtifactFinishOpts>("opts");
  (void)opts;
  // Removing the session first means no later chunk or cancel can reach this upload, and a second
  // finish with the same token is refused as unknown.
  std::optional<UploadSession> session = ctx.state.artifact_uploads.remove(token);
  if (!session) throw Rejection(unknown_token(token));
  const std::string temp_path = session->temp_path;
  std::shared_ptr<UploadSession::Handle> file = std::move(session->file);
  // Only the shared handle is kept; file->fd still refers to the temp file.
  session.reset();

  // The usual case: the file holds exactly what was hashed on the way in.
  struct stat st;
  // For example, chunks of 4, 4 and 2 bytes give written 10. If fstat also reports 10, the running
  // digest is the file's hash and the file is adopted, not copied. A size mismatch or a failed
  // fstat takes the copying path.
  if (::fstat(file->fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == file->written) {
    const std::uint64_t size = file->written;
    const std::string id = file->digest.hex();
    artifacts::adopt_upload_file(file->fd, temp_path, id);
    co_return json{{"artifactId", id}, {"ok", true}, {"size", size}};
  }

  // Otherwise the file is the truth: hash it as it is now.
  std::optional<artifacts::ArtifactWriter> writer;
  // If the store cannot be opened, the upload's temp file is removed before the Rejection is
  // passed on.
  try {
    writer.emplace(artifacts::ArtifactWriter::open());
  } catch (const Rejection&) {
    ::unlink(temp_path.c_str());
    throw;
  }
  std::unique_ptr<char[]> buf(new char[kCopyPiece]);
  std::uint64_t offset = 0;
  for (;;) {
    // A read failure keeps the temp file where it is.
    const std::size_t got = artifacts::read_at(file->fd, buf.get(), kCopyPiece, offset);
    if (got == 0) break;
    offset += got;
    // A failed write to the store drops the handle and the upload's temp file. The writer's own
    // temp file goes when the writer is destroyed.
    try {
      writer->write(std::string_view(buf.get(), got));
    } catch (const Rejection&) {
      file.reset();
      ::unlink(temp_path.c_str());
      throw;
    }
  }
  // The upload's file is gone before the store commit, so a failing finish leaves nothing of the
  // upload behind.
  file.reset();
  ::unlink(temp_path.c_str());
  // The size is taken before finish, which closes the writer.
  const std::uint64_t size = writer->size();
  const std::string id = writer->finish();
  co_return json{{"artifactId", id}, {"ok", true}, {"size", size}};
}

// An unknown token still answers ok, so cancelling twice, or after finish, changes nothing.
Task<json> artifact_cancel(CommandContext& ctx) {
  const std::string token = ctx.args().required<std::string>("token");
  if (std::optional<UploadSession> session = ctx.state.artifact_uploads.remove(token)) {
    const std::string path = session->temp_path;
    session.reset();
    ::unlink(path.c_str());
  }
  co_return json{{"ok", true}};
}

Task<json> artifact_read(CommandContext& ctx) {
  const auto opts = ctx.args().required<ArtifactReadOpts>("opts");
  const std::string root = artifacts::artifacts_dir();
  const std::string path = stored_path(root, opts.artifactId);
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) throw Rejection(os_error_text(errno));
  std::string bytes;
  struct stat st;
  // fstat only sizes the reservation. The loop reads until read_at returns 0, using bytes.size()
  // as the next offset.
  if (::fstat(f.get(), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::unique_ptr<char[]> buf(new char[kCopyPiece]);
  for (;;) {
    const std::size_t got = artifacts::read_at(f.get(), buf.get(), kCopyPiece, bytes.size());
    if (got == 0) break;
    bytes.append(buf.get(), got);
  }
  const bool b64 = wants_base64(opts.encoding);
  const std::size_t size = bytes.size();
  std::string text = as_text(bytes, b64);
  // Frees the raw bytes before the json copies the text, so the raw bytes, the text and the json
  // are not all held at once.
  std::string().swap(bytes);
  // "body" gets a copy and "data" gets the moved text. Both hold the same string, which
  // MessageResponder sends once and then refers to by index.
  json out{{"body", text}, {"isBase64", b64}, {"ok", true}, {"size", size}};
  out["data"] = std::move(text);
  co_return out;
}

Task<json> artifact_read_slice(CommandContext& ctx) {
  const auto opts = ctx.args().required<ArtifactReadSliceOpts>("opts");
  const std::string root = artifacts::artifacts_dir();
  const std::string path = stored_path(root, opts.artifactId);
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) throw Rejection(os_error_text(errno));
  struct stat st;
  // A failed fstat reads as size 0, which makes every slice empty.
  const std::uint64_t size = ::fstat(f.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const std::uint64_t start = std::min(opts.start, size);
  // A range ending before its start reads as empty.
  const std::uint64_t end = std::max(std::min(opts.end, size), start);
  // For example, with size 100, start 40 and end 150: start is 40, end is 100, length is 60 and
  // done is true. With start 50 and end 30, end becomes 50, length is 0 and done is false.
  const bool done = std::min(opts.end, size) == size;
  const std::size_t length = static_cast<std::size_t>(end - start);
  std::string text;
  {
    // At least one byte is allocated, so an empty slice still has a valid buffer.
    std::unique_ptr<char[]> bytes(new char[length ? length : 1]);
    // A short read, such as from a file that shrank after fstat, is refused rather than returned
    // as fewer bytes.
    if (artifacts::read_at(f.get(), bytes.get(), length, start) != length) throw Rejection("failed to fill whole buffer");
    text = as_text(std::string_view(bytes.get(), length), wants_base64(opts.encoding));
  }
  json out{{"body", text}, {"done", done}, {"end", end}, {"length", length}, {"ok", true}, {"start", start}};
  out["data"] = std::move(text);
  co_return out;
}

Task<json> artifact_delete(CommandContext& ctx) {
  const auto ids = ctx.args().required<std::vector<std::string>>("ids");
  const std::string root = artifacts::artifacts_dir();
  for (const auto& id : ids) {
    // Malformed ids are skipped and unlink's result is not checked, so ids that are missing or
    // invalid still get an ok answer.
    if (!artifacts::is_artifact_id(id)) continue;
    ::unlink(artifacts::artifact_path(root, id).c_str());
  }
  co_return json{{"ok", true}};
}

// Maps each command name to its handler; artifacts_commands hands out this table.
constexpr CommandEntry kCommands[] = {
    {"artifact_create", artifact_create},
    {"artifact_write_chunk", artifact_write_chunk},
    {"artifact_finish", artifact_finish},
    {"artifact_cancel", artifact_cancel},
    {"artifact_read", artifact_read},
    {"artifact_read_slice", artifact_read_slice},
    {"artifact_delete", artifact_delete},
};

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const CommandEntry> artifacts_commands() { return kCommands; }

}  // namespace commands
}  // namespace tolvek
