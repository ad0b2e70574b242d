#pragma once
// The content-addressed store of large bodies: one file per body under the
// application data folder, named by the SHA-256 of its bytes. Shared by the
// artifact commands and the HTTP engine (bodies over 10 MiB).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/rejection.h"

namespace tolvek::artifacts {

// The store root "<app data>/artifacts", created with any missing parents.
// Throws Rejection("unknown path") or Rejection(os error text).
std::string artifacts_dir();

// root/<id[0..2]>/<id[2..4]>/<id>. Callers check is_artifact_id first.
std::string artifact_path(const std::string& root, std::string_view id);

// 64 lower-case hexadecimal digits: the only ids ever turned into paths.
bool is_artifact_id(std::string_view id);

// Stores `bytes` unless its id is already present; returns the id.
// Throws Rejection(text).
std::string store_artifact(std::string_view bytes);

// Reads from `fd` at `offset` until `len` bytes or the end of the file; the count read.
// Throws Rejection(os error text).
std::size_t read_at(int fd, char* buf, std::size_t len, std::uint64_t offset);

// Moves a finished upload's file into the store under `id` (the SHA-256 of the
// bytes written to it): renamed into place on the store's file system, copied
// otherwise. The file at `path` is removed in every case. Throws Rejection(text).
void adopt_upload_file(int fd, const std::string& path, const std::string& id);

// Marks a fresh upload or spill file as held by this process for as long as `fd` is open.
void hold_temp_file(int fd);

// Removes the upload files in the temporary folder and the spill files in the store that no
// running process holds: what a process that was killed mid-way left behind. A file younger
// than `min_age` is left alone, since its owner may be about to hold it.
void remove_stale_temp_files(std::chrono::seconds min_age = std::chrono::seconds(60));

// Names found at the third level of the store, in listing order. Never creates
// the store; empty when it is missing or unreadable.
std::vector<std::string> scan_artifact_store();

// Streaming: bytes are hashed while written to a temp file in the store; finish() renames it into place
// (or drops it when the id already exists) and returns the id. Destruction without finish removes the temp file.
class ArtifactWriter {
 public:
  static ArtifactWriter open();                     // throws Rejection
  void write(std::string_view bytes);               // throws Rejection (os error text; "failed to write whole buffer")
  std::uint64_t size() const;
  std::string finish();                             // throws Rejection
  // After a failed write or finish: the bytes written so far, read back, and the temp file
  // removed, so a body that could not be stored is not lost. Throws Rejection.
  std::string take_back();
  ArtifactWriter(ArtifactWriter&&) noexcept;
  ArtifactWriter& operator=(ArtifactWriter&&) noexcept;
  ~ArtifactWriter();

 private:
  struct State;
  explicit ArtifactWriter(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace tolvek::artifacts
