// The artifact store against real files in a scratch folder, through the dispatcher.
#include <dirent.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "commands/artifacts/store.h"
#include "app/background.h"
#include "platform/paths.h"
#include "support/test_app.h"
#include "util/base64.h"

namespace fs = std::filesystem;
using tolvek::json;
using tolvek::testing::TestApp;
namespace artifacts = tolvek::artifacts;
namespace base64 = tolvek::base64;

namespace {

// kEmptyId is the id that an upload with no bytes receives (checked at the first test), and
// kAbcdefId is shown equal to sha256_hex("abcdef"). Ids are 64 lowercase hex characters, and their
// first two pairs name the two folder levels above the file.
constexpr char kEmptyId[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcdefId[] = "bef57ec7f53a6d40beb640a780a639c83bc29ac8a9816f1fc6c5c6dcd93c4721";

// Lowercase hex with the high nibble first, two characters per digest byte, so the 32-byte digest
// gives 64 characters in the same form as artifact ids.
std::string sha256_hex(std::string_view bytes) {
  unsigned char md[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) out += {digits[md[i] >> 4], digits[md[i] & 15]};
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  // Creates missing parent folders first, so tests can plant stray files at any depth below the
  // store.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below `dir`, as paths relative to it.
std::set<std::string> files_under(const std::string& dir) {
  // A missing folder yields an empty set instead of an exception. Folders themselves are not
  // listed, so empty id folders left behind by deletes do not count, while symlinks do.
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// Produces deterministic bytes from n and seed, each taken from bits 16 to 23 of a running state.
// The same arguments always give the same bytes, so tests can recompute expected hashes.
std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

class Artifacts : public ::testing::Test {
 protected:
  // HOME, XDG_DATA_HOME and TMPDIR point into the scratch folder before TestApp is built, so the
  // store and the upload temp files land there.
  void SetUp() override {
    char tmpl[] = "/tmp/tolvek-artifacts-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    scratch = tmpl;
    fs::create_directories(scratch + "/home");
    fs::create_directories(scratch + "/data");
    fs::create_directories(scratch + "/tmp");
    ::setenv("HOME", (scratch + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    ::setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);
    app = std::make_unique<TestApp>();
  }
  void TearDown() override {
    // The app goes first, which stops its worker threads before the files they may touch are
    // removed.
    app.reset();
    fs::remove_all(scratch);
  }

  std::string root() const { return scratch + "/data/com.tilgarden.tolvek/artifacts"; }
  std::string tmp() const { return scratch + "/tmp"; }

  json ok(const std::string& name, const json& args) {
    auto r = app->call(name, args);
    EXPECT_TRUE(r.resolved) << name << ": " << r.text;
    // A rejection yields a null json so the test carries on after the failed expectation instead
    // of throwing in value().
    return r.resolved ? r.value() : json();
  }
  std::string rejected(const std::string& name, const json& args) {
    auto r = app->call(name, args);
    EXPECT_FALSE(r.resolved) << name << " resolved: " << r.text;
    return r.text;
  }
  std::string create() { return ok("artifact_create", json::object())["token"].get<std::string>(); }
  void chunk(const std::string& token, std::string_view bytes) {
    EXPECT_EQ(ok("artifact_write_chunk", {{"token", token}, {"chunk", base64::encode(bytes)}}), json({{"ok", true}}));
  }
  // One whole session: create, one write per element in order, then finish.
  json upload(const std::vector<std::string>& chunks) {
    const std::string token = create();
    for (const auto& c : chunks) chunk(token, c);
    return ok("artifact_finish", {{"token", token}});
  }
  std::string stored(std::string_view bytes) { return upload({std::string(bytes)})["artifactId"].get<std::string>(); }
  std::string path_of(const std::string& id) const { return artifacts::artifact_path(root(), id); }

  std::string scratch;
  std::unique_ptr<TestApp> app;
};

TEST_F(Artifacts, EmptyUploadStoresTheEmptyBody) {
  const std::string token = create();
  // The token is 36 characters long, and its temp file is created at once, with owner-only
  // permissions, before any chunk arrives.
  EXPECT_EQ(token.size(), 36u);
  EXPECT_TRUE(fs::exists(tmp() + "/tolvek-artifact-" + token));
  struct stat st;
  ASSERT_EQ(::stat((tmp() + "/tolvek-artifact-" + token).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const json r = ok("artifact_finish", {{"token", token}});
  EXPECT_EQ(r, json({{"artifactId", kEmptyId}, {"ok", true}, {"size", 0}}));
  EXPECT_EQ(path_of(kEmptyId), root() + "/e3/b0/" + kEmptyId);
  ASSERT_TRUE(fs::is_regular_file(path_of(kEmptyId)));
  EXPECT_EQ(fs::file_size(path_of(kEmptyId)), 0u);
  // Finishing consumes the temp file, and the store then holds only the one artifact file.
  EXPECT_FALSE(fs::exists(tmp() + "/tolvek-artifact-" + token));
  EXPECT_EQ(files_under(root()), std::set<std::string>{std::string("e3/b0/") + kEmptyId});
}

TEST_F(Artifacts, ChunksAppendInOrderAndHashTheirBytes) {
  const std::string token = create();
  chunk(token, "abc");
  // An empty chunk is accepted and adds nothing, so the id is still that of abcdef.
  EXPECT_EQ(ok("artifact_write_chunk", {{"token", token}, {"chunk", ""}}), json({{"ok", true}}));
  chunk(token, "def");
  const json r = ok("artifact_finish", {{"token", token}, {"opts", {{"mimeType", "text/plain"}}}});
  EXPECT_EQ(r, json({{"artifactId", kAbcdefId}, {"ok", true}, {"size", 6}}));
  EXPECT_EQ(read_file(path_of(kAbcdefId)), "abcdef");
  EXPECT_EQ(sha256_hex("abcdef"), kAbcdefId);
  // After finish the token is unknown to write and finish, yet cancel on it still resolves ok.
  EXPECT_EQ(app->call("artifact_finish", {{"token", token}}).text, "No artifact with token: " + token);
  EXPECT_EQ(app->call("artifact_write_chunk", {{"token", token}, {"chunk", "YWJj"}}).text,
            "No artifact with token: " + token);
  EXPECT_EQ(ok("artifact_cancel", {{"token", token}}), json({{"ok", true}}));
}

TEST_F(Artifacts, SameContentTwiceLeavesTheFirstFileUntouched) {
  const std::string id = stored("same bytes");
  const std::string p = path_of(id);
  // Back-date the file so that any rewrite would show in its times.
  const timespec old[2] = {{1000000, 0}, {1000000, 0}};
  // Setting the times also sets ctime, which is why ctime is compared with the later stat rather
  // than with a fixed value.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
  struct stat before, after;
  ASSERT_EQ(::stat(p.c_str(), &before), 0);

  // Storing the same bytes by upload, by store_artifact and by a streaming writer all give the
  // same id and leave inode, mtime and ctime as they were.
  EXPECT_EQ(stored("same bytes"), id);
  EXPECT_EQ(artifacts::store_artifact("same bytes"), id);
  auto w = artifacts::ArtifactWriter::open();
  w.write("same ");
  w.write("bytes");
  EXPECT_EQ(w.finish(), id);

  ASSERT_EQ(::stat(p.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(files_under(root()).size(), 1u);

  // A file found under the id stays as it is, whatever it holds.
  const std::string other = sha256_hex("other");
  // The planted file does not match its id; storing "other" does not check or replace what it
  // holds.
  write_file(path_of(other), "tampered");
  EXPECT_EQ(stored("other"), other);
  EXPECT_EQ(read_file(path_of(other)), "tampered");
}

TEST_F(Artifacts, ChunkDecodingErrorsComeBeforeTheTokenLookup) {
  const std::string token = create();
  chunk(token, "kept");
  struct Case {
    std::string chunk, text;
  };
  const std::vector<Case> cases = {
      {"!!!!", "Invalid symbol 33, offset 0."},
      {"YWJ!", "Invalid symbol 33, offset 3."},
      {"AAAAA", "Invalid input length: 5"},
      {"YWJ", "Invalid padding"},
      {"YR==", "Invalid last symbol 82, offset 1."},
  };
  for (const auto& c : cases) {
    // Each malformed chunk is tried with the live token and an unknown one. The text is the same
    // for both, which shows decoding fails before the token is looked up.
    for (const std::string& t : {token, std::string("no-such-token")}) {
      SCOPED_TRACE(c.chunk + " / " + t);
      EXPECT_EQ(rejected("artifact_write_chunk", {{"token", t}, {"chunk", c.chunk}}), c.text);
    }
  }
  // The session is unchanged by the failed chunks.
  EXPECT_EQ(ok("artifact_finish", {{"token", token}})["artifactId"], sha256_hex("kept"));
}

TEST_F(Artifacts, RejectionTable) {
  const std::string token = create();
  struct Case {
    std::string command;
    json args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"artifact_write_chunk", {{"token", "nope"}, {"chunk", "YWJj"}}, "No artifact with token: nope"},
      {"artifact_finish", {{"token", "nope"}}, "No artifact with token: nope"},
      {"artifact_create", {{"opts", {{"mimeType", 5}}}},
       "invalid args `opts` for command `artifact_create`: invalid type: integer `5`, expected a string"},
      {"artifact_finish", {{"token", token}, {"opts", {{"filename", true}}}},
       "invalid args `opts` for command `artifact_finish`: invalid type: boolean `true`, expected a string"},
      {"artifact_write_chunk", {{"token", token}, {"chunk", {97, 98}}},
       "invalid args `chunk` for command `artifact_write_chunk`: invalid type: sequence, expected a string"},
      {"artifact_read", {{"opts", {{"artifactId", "../../x"}}}}, "Invalid artifact id: ../../x"},
      {"artifact_read", {{"opts", {{"artifactId", "/etc/passwd"}}}}, "Invalid artifact id: /etc/passwd"},
      {"artifact_read", {{"opts", {{"artifactId", "ab"}}}}, "Invalid artifact id: ab"},
      {"artifact_read_slice", {{"opts", {{"artifactId", "../../../../etc/passwd"}, {"start", 0}, {"end", 10}}}},
       "Invalid artifact id: ../../../../etc/passwd"},
      {"artifact_read_slice", {{"opts", {{"artifactId", kEmptyId}, {"start", -1}, {"end", 10}}}},
       "invalid args `opts` for command `artifact_read_slice`: invalid value: integer `-1`, expected u64"},
      {"artifact_read_slice", {{"opts", {{"artifactId", kEmptyId}, {"start", 0.5}, {"end", 10}}}},
       "invalid args `opts` for command `artifact_read_slice`: invalid type: floating point `0.5`, expected u64"},
      {"artifact_read", {{"opts", {{"artifactId", kAbcdefId}}}}, "No such file or directory (os error 2)"},
      {"artifact_read_slice", {{"opts", {{"artifactId", kAbcdefId}, {"start", 0}, {"end", 1}}}},
       "No such file or directory (os error 2)"},
      {"artifact_delete", {{"ids", "x"}},
       "invalid args `ids` for command `artifact_delete`: invalid type: string \"x\", expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // The texts distinguish three layers: argument type errors name the argument and command, id
    // checks run before any file access, and file-system failures are passed through as the OS
    // text.
    EXPECT_EQ(rejected(c.command, c.args), c.text);
  }
  // The session survived the argument errors.
  EXPECT_EQ(ok("artifact_finish", {{"token", token}})["artifactId"], kEmptyId);
  // Options are read but not used; unknown fields are ignored.
  for (const json& opts : {json(nullptr), json::object(), json{{"mimeType", "application/json"}, {"suggestedMime", "text/plain"}}}) {
    const json r = ok("artifact_create", {{"opts", opts}});
    EXPECT_EQ(ok("artifact_cancel", {{"token", r["token"]}}), json({{"ok", true}}));
  }
  // Cancel of a token that never existed still resolves ok, so cancel can be repeated without
  // failing.
  EXPECT_EQ(ok("artifact_cancel", {{"token", "never-created"}}), json({{"ok", true}}));
  // Every session opened in this test has been finished or cancelled, so none remains in the
  // state.
  EXPECT_EQ(app->state.artifact_uploads.size(), 0u);
}

TEST_F(Artifacts, HostileIdsNeverReachOutsideTheStore) {
  const std::string id = stored("abc");
  std::string upper = id;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // Where these ids would land if they were turned into paths.
  const std::string victim = scratch + "/data/victim";
  write_file(victim, "keep me");
  const std::vector<std::string> hostile = {"../victim", "../../victim", "/etc/passwd", upper,
                                            id.substr(0, 63), id + "0", "../" + id.substr(3)};
  for (const auto& h : hostile) {
    SCOPED_TRACE(h);
    EXPECT_EQ(rejected("artifact_read", {{"opts", {{"artifactId", h}}}}), "Invalid artifact id: " + h);
  }
  EXPECT_EQ(ok("artifact_delete", {{"ids", hostile}}), json({{"ok", true}}));
  // Both the planted file beside the store and the real artifact survive the delete.
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(read_file(path_of(id)), "abc");
  EXPECT_FALSE(artifacts::is_artifact_id(upper));
  EXPECT_TRUE(artifacts::is_artifact_id(id));
}

TEST_F(Artifacts, CancelRemovesTheTempFile) {
  const std::string token = create();
  chunk(token, "bytes");
  const std::string temp = tmp() + "/tolvek-artifact-" + token;
  EXPECT_EQ(read_file(temp), "bytes");
  EXPECT_EQ(ok("artifact_cancel", {{"token", token}}), json({{"ok", true}}));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(rejected("artifact_finish", {{"token", token}}), "No artifact with token: " + token);
  EXPECT_TRUE(files_under(root()).empty());
}

TEST_F(Artifacts, MissingTempFolderRejectsCreate) {
  ::setenv("TMPDIR", (scratch + "/gone").c_str(), 1);
  // A failed create leaves no session behind.
  EXPECT_EQ(rejected("artifact_create", json::object()), "No such file or directory (os error 2)");
  EXPECT_EQ(app->state.artifact_uploads.size(), 0u);
  ::setenv("TMPDIR", tmp().c_str(), 1);
}

TEST_F(Artifacts, LinkPlantedUnderAnIdIsNeverWrittenThrough) {
  const std::string outside = scratch + "/outside";
  const std::string at = path_of(sha256_hex("abc"));
  fs::create_directories(fs::path(at).parent_path());
  // The link is dangling and points outside the store, at a path nobody has created.
  ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0);
  EXPECT_EQ(stored("abc"), sha256_hex("abc"));
  EXPECT_EQ(artifacts::store_artifact("abc"), sha256_hex("abc"));
  // Both the upload and store_artifact treat the existing link as the artifact: the id is
  // returned, the link stays, and nothing is created at its target.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(at));
  EXPECT_EQ(files_under(root()).size(), 1u);
}

TEST_F(Artifacts, StoreRootOccupiedByAFile) {
  fs::create_directories(fs::path(root()).parent_path());
  write_file(root(), "not a folder");
  const std::string token = create();
  chunk(token, "abcdef");
  // Even when finish fails, the session and its temp file are removed, so a failed upload cannot
  // be retried under its token.
  EXPECT_EQ(rejected("artifact_finish", {{"token", token}}), "File exists (os error 17)");
  // Session and temp file are gone; nothing else changed.
  EXPECT_FALSE(fs::exists(tmp() + "/tolvek-artifact-" + token));
  EXPECT_EQ(app->state.artifact_uploads.size(), 0u);
  EXPECT_EQ(read_file(root()), "not a folder");
  // Read and delete make the store folder first, so they hit the same error as finish.
  EXPECT_EQ(rejected("artifact_read", {{"opts", {{"artifactId", kAbcdefId}}}}), "File exists (os error 17)");
  EXPECT_EQ(rejected("artifact_delete", {{"ids", {kAbcdefId}}}), "File exists (os error 17)");
  try {
    artifacts::store_artifact("x");
    ADD_FAILURE() << "stored into a file";
  } catch (const tolvek::Rejection& r) {
    EXPECT_EQ(r.text(), "File exists (os error 17)");
  }
}

TEST_F(Artifacts, IdFolderOccupiedByAFileLeavesNoPartialArtifact) {
  // Creates the store root so that the stray file can sit beside the folders the store makes.
  artifacts::artifacts_dir();
  write_file(root() + "/be", "stray");  // where abcdef's first id folder goes
  const std::string token = create();
  chunk(token, "abc");
  chunk(token, "def");
  EXPECT_EQ(rejected("artifact_finish", {{"token", token}}), "Not a directory (os error 20)");
  EXPECT_EQ(files_under(root()), std::set<std::string>{"be"});
  // The failed finish left no partial artifact in the store and no temp file.
  EXPECT_TRUE(files_under(tmp()).empty());
}

// A full disk, as the file-size limit makes it (it binds root too).
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
  // process. Only the soft limit changes, keeping the hard one, so the destructor can restore the
  // old value; the signal setting is not restored.
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST_F(Artifacts, FullDiskNeverLeavesAHalfWrittenArtifact) {
  const std::string big = pattern(200000, 7);
  const std::string token = create();
  // 100000 bytes are written first. Under a limit of 150000, the next 100000-byte chunk can add
  // only 50000, so the temp file ends at exactly 150000.
  chunk(token, big.substr(0, 100000));
  {
    FileSizeLimit limit(150000);
    // The chunk that runs into the limit fails; what was written stays.
    EXPECT_EQ(rejected("artifact_write_chunk", {{"token", token}, {"chunk", base64::encode(big.substr(100000))}}),
              "File too large (os error 27)");
    EXPECT_EQ(fs::file_size(tmp() + "/tolvek-artifact-" + token), 150000u);
  }
  const std::string token2 = create();
  chunk(token2, big);
  const std::string other = pattern(200000, 8);
  {
    FileSizeLimit limit(1000);
    // On the store's own file system the upload is moved into place: nothing is written.
    const json r = ok("artifact_finish", {{"token", token2}});
    EXPECT_EQ(r["artifactId"], sha256_hex(big));
    try {
      artifacts::store_artifact(other);
      ADD_FAILURE() << "stored past the limit";
    } catch (const tolvek::Rejection& r) {
      EXPECT_EQ(r.text(), "File too large (os error 27)");
    }
  }
  EXPECT_EQ(read_file(path_of(sha256_hex(big))), big);
  EXPECT_FALSE(fs::exists(path_of(sha256_hex(other))));
  EXPECT_EQ(files_under(root()), std::set<std::string>{fs::relative(path_of(sha256_hex(big)), root()).string()});
  EXPECT_FALSE(fs::exists(tmp() + "/tolvek-artifact-" + token2));
  // The first session is still open and finishes with what it holds.
  const json r = ok("artifact_finish", {{"token", token}});
  EXPECT_EQ(r["artifactId"], sha256_hex(big.substr(0, 150000)));
  EXPECT_EQ(r["size"], 150000);
  EXPECT_EQ(read_file(path_of(sha256_hex(big.substr(0, 150000)))), big.substr(0, 150000));
}

TEST_F(Artifacts, MovedUploadsArePrivate) {
  const std::string token = create();
  chunk(token, "abc");
  chunk(token, "def");
  EXPECT_EQ(ok("artifact_finish", {{"token", token}})["artifactId"], kAbcdefId);
  struct stat st;
  ASSERT_EQ(::stat(path_of(kAbcdefId).c_str(), &st), 0);
  // The upload keeps its temp file's owner-only mode after it is moved into the store.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeping all of 07777 means the 0700 and 0600 checks also rule out setuid, setgid and sticky
  // bits.
  return st.st_mode & 07777;
}

// Whichever command makes the data folder first, nobody else can list it or read what it holds:
// the folder and every folder below it are 0700, every stored file 0600, whatever the umask.
TEST_F(Artifacts, TheDataFolderIsPrivateWhoeverMakesItFirst) {
  const std::string data = scratch + "/data/com.tilgarden.tolvek";
  // A umask of 002 would otherwise leave new folders group-writable, so passing here shows the
  // modes are set explicitly.
  const mode_t old_mask = ::umask(002);
  struct Case {
    const char* first;
    std::function<void()> run;
  } cases[] = {
      {"upload", [&] { stored("abcdef"); }},
      {"stored body", [&] { artifacts::store_artifact("abcdef"); }},
      {"streamed body", [&] {
         auto w = artifacts::ArtifactWriter::open();
         w.write("abcdef");
         w.finish();
       }},
      {"web view storage", [&] { tolvek::platform::private_data_dir("webview"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Each case starts with no data folder, so the command under test is the one that creates it.
    fs::remove_all(data);
    c.run();
    EXPECT_EQ(mode_of(data), 0700u);
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      const mode_t m = mode_of(e.path());
      EXPECT_EQ(m, e.is_directory() ? 0700u : 0600u) << e.path();
    }
  }
  ::umask(old_mask);
}

TEST_F(Artifacts, AWiderDataFolderIsNarrowed) {
  const std::string data = scratch + "/data/com.tilgarden.tolvek";
  fs::create_directories(root() + "/bb");
  ::chmod(data.c_str(), 0755);
  ::chmod(root().c_str(), 0775);
  ::chmod((root() + "/bb").c_str(), 0777);
  stored("abcdef");
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(root()), 0700u);
  // be/f5 are the folders for kAbcdefId, the id of the abcdef bytes stored above.
  EXPECT_EQ(mode_of(root() + "/be/f5"), 0700u);
  // A folder the store does not use now is left as it is; only the path to what it writes is narrowed.
  EXPECT_EQ(mode_of(root() + "/bb"), 0777u);
  EXPECT_EQ(mode_of(path_of(kAbcdefId)), 0600u);
}

TEST_F(Artifacts, ADataFolderThatCannotBeMadeIsAClearError) {
  const std::string data = scratch + "/data/com.tilgarden.tolvek";
  write_file(data, "a file where the folder should be");
  const std::string token = create();
  // The error comes at finish, where the store folder is first needed, not at create.
  EXPECT_EQ(rejected("artifact_finish", {{"token", token}}), "Not a directory (os error 20)");
}

TEST_F(Artifacts, AnUploadChangedBehindItsBackIsStoredAsItIsNow) {
  const std::string token = create();
  chunk(token, "abc");
  // Bytes appended directly to the temp file are included, so the id comes from the file's content
  // at finish time rather than from the chunks received.
  std::ofstream(tmp() + "/tolvek-artifact-" + token, std::ios::app | std::ios::binary) << "def";
  const json r = ok("artifact_finish", {{"token", token}});
  EXPECT_EQ(r["artifactId"], kAbcdefId);
  EXPECT_EQ(r["size"], 6);
  EXPECT_EQ(read_file(path_of(kAbcdefId)), "abcdef");
}

TEST_F(Artifacts, UploadsFromAnotherFileSystemAreCopiedIn) {
  struct stat shm, here;
  // /dev/shm is used as the temporary folder only when it is a different device from the scratch
  // folder; the test is skipped otherwise.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system for the temporary folder";
  char tmpl[] = "/dev/shm/tolvek-artifacts-tmp-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string other_tmp = tmpl;
  ::setenv("TMPDIR", other_tmp.c_str(), 1);
  const std::string big = pattern(300000, 9);
  const std::string token = create();
  chunk(token, big.substr(0, 123457));
  chunk(token, big.substr(123457));
  const json r = ok("artifact_finish", {{"token", token}});
  EXPECT_EQ(r["artifactId"], sha256_hex(big));
  EXPECT_EQ(read_file(path_of(sha256_hex(big))), big);
  // The source temp file on the other file system was removed after the copy.
  EXPECT_TRUE(files_under(other_tmp).empty());

  // A full disk while copying: rejected, and nothing is left behind on either side.
  const std::string token2 = create();
  chunk(token2, pattern(200000, 10));
  {
    FileSizeLimit limit(1000);
    // The copy fails under the 1000-byte limit. The store still holds only the first artifact, so
    // the partial copy was removed, and the source temp file is gone as well.
    EXPECT_EQ(rejected("artifact_finish", {{"token", token2}}), "File too large (os error 27)");
  }
  EXPECT_EQ(files_under(root()).size(), 1u);
  EXPECT_TRUE(files_under(other_tmp).empty());
  fs::remove_all(other_tmp);
}

TEST_F(Artifacts, EightParallelSessionsOfAHundredChunks) {
  // Keep two sessions that share a shard among the eight.
  std::vector<std::string> tokens;
  std::vector<std::string> spare;
  std::vector<std::size_t> shard_seen(tolvek::ShardedMap<int>::shard_count(), 0);
  std::optional<std::pair<std::string, std::string>> pair;
  std::map<std::size_t, std::string> first_in;
  // Tokens are created until two share a shard; this ends after at most one more token than there
  // are shards.
  while (!pair) {
    const std::string t = create();
    const auto s = tolvek::ShardedMap<tolvek::UploadSession>::shard_of(t);
    if (auto it = first_in.find(s); it != first_in.end()) pair.emplace(it->second, t);
    else first_in.emplace(s, t);
    spare.push_back(t);
  }
  tokens = {pair->first, pair->second};
  for (const auto& t : spare)
    if (tokens.size() < 8 && t != pair->first && t != pair->second) tokens.push_back(t);
  while (tokens.size() < 8) tokens.push_back(create());
  // Created tokens that are not among the eight are cancelled, so the count of open sessions at
  // the end is only about the eight.
  for (const auto& t : spare)
    if (std::find(tokens.begin(), tokens.end(), t) == tokens.end()) ok("artifact_cancel", {{"token", t}});

  std::vector<std::string> expected(8);
  std::vector<json> results(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slots of expected and results, so those vectors need no lock.
  // Each session sends chunks of 1000 to 1099 bytes, 104950 bytes in all.
  for (int s = 0; s < 8; ++s) {
    threads.emplace_back([&, s] {
      std::string all;
      for (int c = 0; c < 100; ++c) {
        const std::string bytes = pattern(1000 + c, s * 1000 + c);
        all += bytes;
        auto r = app->call("artifact_write_chunk", {{"token", tokens[s]}, {"chunk", base64::encode(bytes)}});
        if (!r.resolved) {
          // On a failure the expected text is replaced with the rejection, so the mismatch shows
          // up in the checks below.
          all = "failed: " + r.text;
          break;
        }
      }
      expected[s] = all;
      auto r = app->call("artifact_finish", {{"token", tokens[s]}});
      results[s] = r.resolved ? r.value() : json(r.text);
    });
  }
  for (auto& t : threads) t.join();
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    // A rejected finish leaves a string here, which this assert reports with its text.
    ASSERT_TRUE(results[s].is_object()) << results[s];
    EXPECT_EQ(results[s]["artifactId"], sha256_hex(expected[s]));
    EXPECT_EQ(results[s]["size"], expected[s].size());
    EXPECT_EQ(read_file(path_of(sha256_hex(expected[s]))), expected[s]);
  }
  EXPECT_EQ(app->state.artifact_uploads.size(), 0u);
  EXPECT_TRUE(files_under(tmp()).empty());
}

TEST_F(Artifacts, FinishNeverRacesARunningWrite) {
  // Every chunk that resolved is in the artifact; every chunk after the finish is refused.
  const std::string token = create();
  const std::string piece = pattern(4096, 3);
  const std::string text = base64::encode(piece);
  std::atomic<int> accepted{0}, refused{0}, other{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  // Four writers make 60 calls each, 240 in all. Every call is either accepted or refused with the
  // unknown-token text.
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 60; ++i) {
        auto r = app->call("artifact_write_chunk", {{"token", token}, {"chunk", text}});
        if (r.resolved) ++accepted;
        else if (r.text == "No artifact with token: " + token) ++refused;
        else ++other;
      }
    });
  }
  go = true;
  while (accepted < 40 && other == 0) std::this_thread::yield();
  const json r = ok("artifact_finish", {{"token", token}});
  for (auto& t : writers) t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(accepted + refused, 240);
  const std::uint64_t size = r["size"].get<std::uint64_t>();
  EXPECT_EQ(size % piece.size(), 0u);
  // The size is a whole number of 4096-byte pieces, equal to the accepted count; for example, 57
  // accepted gives 233472 bytes. No accepted chunk is missing and none is partial.
  EXPECT_EQ(size / piece.size(), static_cast<std::uint64_t>(accepted.load()));
  std::string all;
  for (std::uint64_t i = 0; i < size / piece.size(); ++i) all += piece;
  EXPECT_EQ(r["artifactId"], sha256_hex(all));
  EXPECT_EQ(read_file(path_of(sha256_hex(all))), all);
}

TEST_F(Artifacts, WholeReadsFollowTheEncodingRule) {
  const std::string id = stored("abc");
  struct Case {
    json encoding;
    std::string text;
    bool b64;
  };
  // Only the exact string base64 selects base64; the match is case-sensitive, and anything else,
  // including null, returns the bytes as text in both body and data.
  const std::vector<Case> cases = {{"base64", "YWJj", true},
                                   {"BASE64", "abc", false},
                                   {"utf8", "abc", false},
                                   {nullptr, "abc", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding.dump());
    json opts{{"artifactId", id}, {"encoding", c.encoding}};
    EXPECT_EQ(ok("artifact_read", {{"opts", opts}}),
              json({{"body", c.text}, {"data", c.text}, {"isBase64", c.b64}, {"ok", true}, {"size", 3}}));
  }
  const std::string bad = "a\xff" "b\xe2\x82";
  // Bytes that are not valid UTF-8 come back replaced rather than rejected, while size still
  // counts the five stored bytes.
  const json r = ok("artifact_read", {{"opts", {{"artifactId", stored(bad)}}}});
  EXPECT_EQ(r["body"], "a\xef\xbf\xbd" "b\xef\xbf\xbd");
  EXPECT_EQ(r["size"], 5);
  // Large enough to take several pieces.
  const std::string large = pattern(3 * 1024 * 1024 + 17, 11);
  const json big = ok("artifact_read", {{"opts", {{"artifactId", artifacts::store_artifact(large)}, {"encoding", "base64"}}}});
  EXPECT_EQ(big["size"], large.size());
  EXPECT_EQ(big["data"], base64::encode(large));
}

TEST_F(Artifacts, ReadingAMissingIdCreatesTheStoreRoot) {
  EXPECT_FALSE(fs::exists(root()));
  // Although the read fails, it has created the store root, unlike the scan checked below.
  EXPECT_EQ(rejected("artifact_read", {{"opts", {{"artifactId", kEmptyId}}}}), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(Artifacts, SlicesClampAndCutCharacters) {
  const std::string ten = stored("0123456789");
  auto slice = [&](const std::string& id, std::uint64_t start, std::uint64_t end, json encoding = nullptr) {
    return ok("artifact_read_slice", {{"opts", {{"artifactId", id}, {"start", start}, {"end", end}, {"encoding", encoding}}}});
  };
  auto expect = [](const json& r, const std::string& text, bool done, std::uint64_t end, std::uint64_t length,
                   std::uint64_t start) {
    EXPECT_EQ(r, json({{"body", text}, {"data", text}, {"done", done}, {"end", end}, {"length", length},
                       {"ok", true}, {"start", start}}));
  };
  // end is clamped to the size of 10, and length is 6. done is true because the slice reaches the
  // end.
  expect(slice(ten, 4, 14), "456789", true, 10, 6, 4);
  // A start past the end is clamped to 10, which gives an empty slice with done true.
  expect(slice(ten, 12, 20), "", true, 10, 0, 10);
  // An empty slice at 0 of a ten-byte artifact is not done, while the same slice of the empty
  // artifact is.
  expect(slice(ten, 0, 0), "", false, 0, 0, 0);
  ASSERT_EQ(stored(""), kEmptyId);
  expect(slice(kEmptyId, 0, 0), "", true, 0, 0, 0);
  expect(slice(ten, 0, 3, "base64"), "MDEy", false, 3, 3, 0);
  expect(slice(ten, 0, 3, "BASE64"), "012", false, 3, 3, 0);
  // A range ending before its start reads as empty.
  expect(slice(ten, 7, 2), "", false, 7, 0, 7);

  // é is C3 A9: a border between its bytes cuts it on both sides.
  const std::string text = stored("a\xc3\xa9z");
  // length counts stored bytes (2), not the bytes of the returned text. The character cut at byte
  // 2 is replaced on both sides, while the slice 1 to 3 holds it whole.
  expect(slice(text, 0, 2), "a\xef\xbf\xbd", false, 2, 2, 0);
  expect(slice(text, 2, 4), "\xef\xbf\xbdz", true, 4, 2, 2);
  expect(slice(text, 1, 3), "\xc3\xa9", false, 3, 2, 1);

  // Advancing by each answer's length visits every byte once.
  const std::string bytes = pattern(1000, 5);
  const std::string id = stored(bytes);
  std::string joined;
  std::uint64_t at = 0;
  int calls = 0;
  for (;;) {
    // Windows of 99 bytes over 1000 bytes take 11 calls: ten full ones reach 990, and the eleventh
    // reads the last 10 with done set.
    const json r = slice(id, at, at + 99, "base64");
    auto decoded = base64::try_decode(r["data"].get<std::string>());
    ASSERT_TRUE(decoded);
    joined += *decoded;
    at += r["length"].get<std::uint64_t>();
    ++calls;
    if (r["done"].get<bool>()) break;
    ASSERT_LT(calls, 100);
  }
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(calls, 11);
}

TEST_F(Artifacts, DeleteRemovesOnlyStoredIdsAndKeepsFolders) {
  const std::string id = stored("to delete");
  const std::string keep = stored("to keep");
  const std::string absent = sha256_hex("never stored");
  // An invalid id and an id never stored are skipped without error. The stored one is removed, but
  // its folders stay.
  EXPECT_EQ(ok("artifact_delete", {{"ids", {"ab", absent, id}}}), json({{"ok", true}}));
  EXPECT_FALSE(fs::exists(path_of(id)));
  EXPECT_TRUE(fs::is_directory(fs::path(path_of(id)).parent_path()));
  EXPECT_EQ(read_file(path_of(keep)), "to keep");

  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back(artifacts::store_artifact("item " + std::to_string(i)));
  many.push_back(keep);
  // 200 new artifacts plus the kept one make 201 files, all of which are removed by one delete.
  EXPECT_EQ(files_under(root()).size(), 201u);
  EXPECT_EQ(ok("artifact_delete", {{"ids", many}}), json({{"ok", true}}));
  EXPECT_TRUE(files_under(root()).empty());
  EXPECT_EQ(ok("artifact_delete", {{"ids", json::array()}}), json({{"ok", true}}));
  // Stored again later, the same bytes come back under the same id.
  EXPECT_EQ(stored("to delete"), id);
}

TEST_F(Artifacts, WriterStreamsAndCleansUp) {
  std::string all;
  {
    auto w = artifacts::ArtifactWriter::open();
    for (int i = 0; i < 5; ++i) {
      const std::string piece = pattern(300000, i);
      w.write(piece);
      all += piece;
    }
    EXPECT_EQ(w.size(), all.size());
    // Moving keeps the one temp file.
    auto moved = std::move(w);
    EXPECT_EQ(moved.finish(), sha256_hex(all));
    // After finish the writer refuses further writes with a Rejection.
    EXPECT_THROW(moved.write("x"), tolvek::Rejection);
  }
  EXPECT_EQ(read_file(path_of(sha256_hex(all))), all);
  {
    auto dropped = artifacts::ArtifactWriter::open();
    dropped.write("never finished");
    // The writer's temp file lives inside the store, not under TMPDIR.
    EXPECT_EQ(files_under(root()).size(), 2u);  // the artifact and the writer's temp file
  }
  // artifact_path with an empty root gives a path that starts with a slash, and substr(1) turns it
  // into the path relative to the store. Dropping the unfinished writer removed its temp file.
  EXPECT_EQ(files_under(root()), std::set<std::string>{artifacts::artifact_path("", sha256_hex(all)).substr(1)});
  EXPECT_FALSE(fs::exists(path_of(sha256_hex("never finished"))));
  struct stat st;
  ASSERT_EQ(::stat(path_of(sha256_hex(all)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A process killed during an upload or a large download leaves its file behind; a later start
// removes it, and never a file that a live process holds.
TEST_F(Artifacts, StaleUploadAndSpillFilesGoAtStartLiveOnesStay) {
  auto old = [](const std::string& path) {
    // Only mtime is set, an hour back, and atime is left alone; files without this remain young.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  const std::string left = tmp() + "/tolvek-artifact-left-by-a-killed-run";
  write_file(left, std::string(1000, 'x'));
  old(left);
  const std::string young = tmp() + "/tolvek-artifact-just-made";
  write_file(young, "y");
  const std::string other = tmp() + "/unrelated";
  write_file(other, "z");
  old(other);
  const std::string link = tmp() + "/tolvek-artifact-link";
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  const std::string live = create();  // our own open session
  // Our own open session is back-dated as well, so age alone does not decide what is removed.
  old(tmp() + "/tolvek-artifact-" + live);
  // Another process holds this one.
  const std::string held = tmp() + "/tolvek-artifact-held-elsewhere";
  write_file(held, "h");
  old(held);
  const pid_t holder = ::fork();
  // The child of this multi-threaded process only calls open, flock, pause and _exit before it is
  // killed.
  if (holder == 0) {
    const int fd = ::open(held.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    ::pause();
    ::_exit(0);
  }
  // Polls for up to about 2 s. flock locks belong to each open file description, so the parent's
  // separate open fails to lock once the child holds the lock.
  for (int i = 0; i < 200; ++i) {  // until the child holds it
    const int fd = ::open(held.c_str(), O_RDONLY);
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (taken) break;
    ::usleep(10000);
  }
  const std::string spill_left = root() + "/.incoming-left";
  write_file(spill_left, "s");
  old(spill_left);
  auto writer = artifacts::ArtifactWriter::open();  // a download being stored now
  writer.write("in progress");

  // Removes the old unheld upload file and the old spill file. It keeps the young one, the
  // unrelated name, the symlink, the file the child holds, our own session and the live writer's
  // spill file.
  artifacts::remove_stale_temp_files();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(spill_left));
  EXPECT_TRUE(fs::exists(young)) << "its owner may not hold it yet";
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(tmp() + "/tolvek-artifact-" + live));
  std::size_t incoming = 0;
  for (const auto& e : fs::directory_iterator(root())) incoming += e.path().filename().string().starts_with(".incoming-");
  EXPECT_EQ(incoming, 1u) << "the live spill file stays";
  // The session whose temp file was kept still accepts chunks and finishes.
  chunk(live, "abc");
  EXPECT_EQ(ok("artifact_finish", {{"token", live}})["size"], 3);
  EXPECT_EQ(writer.finish(), sha256_hex("in progress"));
}

TEST_F(Artifacts, ScanListsTheThirdLevelOnly) {
  // Before the store exists the scan returns nothing and does not create it.
  EXPECT_TRUE(artifacts::scan_artifact_store().empty());
  EXPECT_FALSE(fs::exists(root()));  // the scan never creates the store
  artifacts::artifacts_dir();
  EXPECT_TRUE(artifacts::scan_artifact_store().empty());

  const std::string a = stored("first"), b = stored("second");
  write_file(root() + "/12/34/stray-name", "x");
  write_file(root() + "/in-root", "x");
  write_file(root() + "/ab/in-first-level", "x");
  write_file(root() + "/ab/cd/ef/nested", "x");  // a folder at the third level is reported by its name
  write_file(root() + "/ab/cd/\xff\xfe", "x");    // not UTF-8: skipped
  const auto names = artifacts::scan_artifact_store();
  // Only entries at depth three are listed, by name and whatever their type. Files in the root, at
  // the first level, deeper down, or with names that are not UTF-8 are left out, and the multiset
  // also catches duplicates.
  EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
            (std::multiset<std::string>{a, b, "stray-name", "ef"}));
}

TEST_F(Artifacts, DiskScanEmitsOnceAfterStartUp) {
  const std::string a = stored("first"), b = stored("second");
  tolvek::start_artifact_disk_scan(app->runtime, app->shell);
  // Waits up to 20 s for the background scan. The payload is one array that holds exactly the two
  // stored ids, and it is emitted only once.
  ASSERT_TRUE(app->shell.wait_for_event("artifact:disk-scan", 1, std::chrono::seconds(20)));
  const auto events = app->shell.events();
  std::vector<json> scans;
  for (const auto& e : events)
    if (e.name == "artifact:disk-scan") scans.push_back(e.payload);
  ASSERT_EQ(scans.size(), 1u);
  ASSERT_TRUE(scans[0].is_array());
  std::set<std::string> got;
  for (const auto& v : scans[0]) got.insert(v.get<std::string>());
  EXPECT_EQ(got, (std::set<std::string>{a, b}));
  EXPECT_EQ(scans[0].size(), 2u);
}

}  // namespace
