// The keychain commands against a real Secret Service: gnome-keyring on a
// private session bus (tests/keychain/with_keyring.sh sets it up and marks the
// run with TOLVEK_KEYRING_READY=1). Outside that wrapper the keyring tests skip;
// the no-bus texts run everywhere, in a child process of their own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/test_app.h"
#include "util/random.h"

// The process environment, which run_child copies and edits to build the child's environment.
extern char** environ;

using namespace tolvek;
using tolvek::testing::TestApp;
namespace fs = std::filesystem;

namespace {

// The exact refusal text for an empty key. It is shared by get, set and delete, and by the
// whole-index commands when the index holds an empty string.
const std::string kEmptyKey = "Attribute user is invalid: cannot be empty";
// The folder under XDG_DATA_HOME that holds the keychain index.
const std::string kAppFolder = "com.tilgarden.tolvek";

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates the file and writes exactly the given bytes, adding no newline, so the tests control
// the index text byte for byte.
void write_file(const std::string& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// Returns the raw std::system status; the tests compare it with 0 for success.
int run_shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// Captures only stdout; each command string routes stderr itself. If popen fails, the result is
// empty.
std::string shell_out(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Points XDG_DATA_HOME at a fresh directory for its lifetime. On destruction it restores the
// earlier value, or unsets the variable if there was none, and then removes the directory tree.
class TempDataHome {
 public:
  TempDataHome() {
    char tmpl[] = "/tmp/tolvek-keychain-XXXXXX";
    // mkdtemp fills in the XXXXXX of the buffer in place, and root copies the resulting path.
    root = ::mkdtemp(tmpl);
    // The optional tells an unset variable from one that is set but empty.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  ~TempDataHome() {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string app_dir() const { return root + "/" + kAppFolder; }
  std::string index() const { return app_dir() + "/keychain-index.json"; }

  // Public so that tests can place files beside the app folder.
  std::string root;

 private:
  std::optional<std::string> old_;
};

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips unless the wrapper set the marker; a skipped SetUp means the test body never runs.
    const char* ready = std::getenv("TOLVEK_KEYRING_READY");
    if (!ready || std::string(ready) != "1")
      GTEST_SKIP() << "needs the keyring session of tests/keychain/with_keyring.sh (ctest -R keychain_)";
    // A fresh data home for each test, so every test starts with no index.
    data.emplace();
    // A random prefix per test keeps keys apart from those of other tests and runs. Keyring items
    // persist after TearDown, which resets only the data home.
    prefix = "test-" + uuid_v4() + "-";
  }
  void TearDown() override { data.reset(); }

  // Expects the call to resolve and returns its value. If it does not resolve, a null json is
  // returned, so later comparisons fail instead of reading a missing value.
  json call_ok(const std::string& cmd, const json& args = json::object()) {
    auto r = app.call(cmd, args);
    EXPECT_TRUE(r.resolved) << cmd << " " << args.dump() << ": " << r.text;
    return r.resolved ? r.value() : json();
  }
  // set expects exactly the {"data":true,"ok":true} reply.
  void set(const std::string& key, const std::string& value) {
    EXPECT_EQ(call_ok("keychain_set", {{"key", key}, {"value", value}}), json({{"data", true}, {"ok", true}}));
  }
  json get(const std::string& key) { return call_ok("keychain_get", {{"key", key}}); }
  // Writes index text directly, without the commands, to test how they handle what they find.
  void write_index(const std::string& text) {
    fs::create_directories(data->app_dir());
    write_file(data->index(), text);
  }
  // secret-tool speaks to the same service: the store as other programs see it.
  static std::string tool_lookup(const std::string& key) {
    // Prints the stored secret; the output is empty when the item is missing, since stderr is
    // discarded.
    return shell_out("secret-tool lookup service tolvek account '" + key + "' 2>/dev/null");
  }

  std::optional<TempDataHome> data;
  std::string prefix;
  TestApp app;
};

// A get of an unknown key resolves with null data rather than being refused, and it creates no
// data folder.
TEST_F(KeychainTest, GetOfAKeyNeverStored) {
  EXPECT_EQ(app.call("keychain_get", {{"key", prefix + "never"}}).text, R"({"data":null,"ok":true})");
  EXPECT_FALSE(fs::exists(data->app_dir())) << "get does not touch the index";
}

// Checks that a second set of the same key replaces the value, both as the commands see it and as
// secret-tool sees it, and that the index lists the key once.
TEST_F(KeychainTest, SetReplacesTheValueAndIndexesTheKeyOnce) {
  const std::string key = prefix + "vault-key";
  set(key, "first");
  EXPECT_EQ(get(key), json({{"data", "first"}, {"ok", true}}));
  set(key, "second \xe2\x9c\x93");
  EXPECT_EQ(get(key), json({{"data", "second \xe2\x9c\x93"}, {"ok", true}}));
  EXPECT_EQ(tool_lookup(key), "second \xe2\x9c\x93");
  // Replaced in place, not added beside the first.
  const std::string found = shell_out("secret-tool search --all service tolvek account '" + key + "' 2>&1");
  // Counts the matches of the account attribute line, one per item found. The position advances
  // past each match, so overlapping finds cannot be counted twice.
  std::size_t items = 0;
  for (std::size_t at = 0; (at = found.find("attribute.account = ", at)) != std::string::npos; ++at) ++items;
  EXPECT_EQ(items, 1u) << found;

  // The index is written as compact JSON with no spaces and no trailing newline.
  EXPECT_EQ(read_file(data->index()), "[\"" + key + "\"]");
  EXPECT_EQ(call_ok("keychain_list_keys"), json({{"data", {key}}, {"ok", true}}));

  // The folder is the user's alone, and so is the file: it names what the keychain holds for us.
  struct stat st;
  ASSERT_EQ(::stat(data->app_dir().c_str(), &st), 0);
  // 0700 on the folder and 0600 on the file: no group or other permission bits are set.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(data->index().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The keys are set in an order that is not sorted. They include a multi-byte UTF-8 key, an
// upper-case key and one that needs JSON escapes.
TEST_F(KeychainTest, IndexKeepsFirstStoredOrderAndUtf8) {
  const std::vector<std::string> keys = {prefix + "b", prefix + "a", prefix + "\xc3\xbc", prefix + "A",
                                         prefix + "quote\"back\\slash"};
  for (const auto& k : keys) set(k, "v:" + k);
  std::string expected = "[";
  for (std::size_t i = 0; i < keys.size(); ++i)
    expected += (i ? "," : "") + json(keys[i]).dump(-1, ' ', false, json::error_handler_t::strict);
  expected += "]";
  // The index keeps the order in which the keys were first stored, not a sorted order.
  EXPECT_EQ(read_file(data->index()), expected);
  EXPECT_NE(read_file(data->index()).find("\xc3\xbc"), std::string::npos) << "non-ASCII stays UTF-8";

  auto r = app.call("keychain_read_all");
  ASSERT_TRUE(r.resolved) << r.text;
  // Comparing json objects ignores key order, so the order is checked separately on the raw reply
  // text below.
  json expected_all = json::object();
  for (const auto& k : keys) expected_all[k] = "v:" + k;
  EXPECT_EQ(r.value(), json({{"data", expected_all}, {"ok", true}}));
  // Keys leave in ascending byte order: A < a < b < quote < ü.
  const auto pos = [&](const std::string& k) { return r.text.find(json(k).dump()); };
  EXPECT_LT(pos(prefix + "A"), pos(prefix + "a"));
  EXPECT_LT(pos(prefix + "a"), pos(prefix + "b"));
  EXPECT_LT(pos(prefix + "b"), pos(prefix + "quote\"back\\slash"));
  EXPECT_LT(pos(prefix + "quote\"back\\slash"), pos(prefix + "\xc3\xbc"));
}

// With no data folder at all, both whole-index commands succeed on an empty set.
TEST_F(KeychainTest, MissingIndexIsAnEmptyList) {
  EXPECT_EQ(app.call("keychain_read_all").text, R"({"data":{},"ok":true})");
  EXPECT_EQ(app.call("keychain_list_keys").text, R"({"data":[],"ok":true})");
}

TEST_F(KeychainTest, DeleteRemovesItemAndEveryIndexEntry) {
  const std::string a = prefix + "a", b = prefix + "b";
  set(a, "1");
  set(b, "2");
  // Writes the index by hand with a duplicated, so the delete must drop every copy and not only
  // the first.
  write_index("[\"" + a + "\",\"" + b + "\",\"" + a + "\"]");
  EXPECT_EQ(call_ok("keychain_delete", {{"key", a}}), json({{"data", true}, {"ok", true}}));
  EXPECT_EQ(get(a), json({{"data", nullptr}, {"ok", true}}));
  EXPECT_EQ(tool_lookup(a), "");
  // After the delete, the index is rewritten compactly with only the remaining key.
  EXPECT_EQ(read_file(data->index()), "[\"" + b + "\"]");

  // Neither stored nor indexed: success, and the index is written as it was.
  write_index(" [ \"" + b + "\" ]\n");
  EXPECT_EQ(call_ok("keychain_delete", {{"key", prefix + "unknown"}}), json({{"data", true}, {"ok", true}}));
  EXPECT_EQ(read_file(data->index()), "[\"" + b + "\"]");
  // With the index file removed, a delete still succeeds and leaves a new, empty index.
  fs::remove(data->index());
  EXPECT_EQ(call_ok("keychain_delete", {{"key", prefix + "unknown"}}), json({{"data", true}, {"ok", true}}));
  EXPECT_EQ(read_file(data->index()), "[]");
}

TEST_F(KeychainTest, ClearAllDeletesEveryIndexedItem) {
  const std::string a = prefix + "a", b = prefix + "b", outsider = prefix + "stored-by-someone-else";
  set(a, "1");
  set(b, "2");
  // Stores an item directly with secret-tool under the same service attributes. It is in the store
  // but absent from the index.
  ASSERT_EQ(run_shell("printf other | secret-tool store --label=x service tolvek account '" + outsider + "'"), 0);
  EXPECT_EQ(call_ok("keychain_clear_all"), json({{"data", true}, {"ok", true}}));
  // clear_all leaves the index empty; the items it deleted read back as null.
  EXPECT_EQ(read_file(data->index()), "[]");
  EXPECT_EQ(get(a)["data"], nullptr);
  EXPECT_EQ(get(b)["data"], nullptr);
  // Not in the index: not ours to clear.
  EXPECT_EQ(get(outsider)["data"], "other");
  // Removes the outsider item so it does not stay in the shared keyring.
  EXPECT_EQ(call_ok("keychain_delete", {{"key", outsider}})["ok"], true);
}

// An item removed by another program is left out of read_all, but list_keys reads only the index
// and still names it.
TEST_F(KeychainTest, ItemRemovedBehindOurBackStaysIndexed) {
  const std::string a = prefix + "a", b = prefix + "b";
  set(a, "1");
  set(b, "2");
  ASSERT_EQ(run_shell("secret-tool clear service tolvek account '" + b + "'"), 0);
  EXPECT_EQ(call_ok("keychain_read_all"), json({{"data", {{a, "1"}}}, {"ok", true}}));
  EXPECT_EQ(call_ok("keychain_list_keys"), json({{"data", {a, b}}, {"ok", true}}));
  EXPECT_EQ(get(b), json({{"data", nullptr}, {"ok", true}}));
}

TEST_F(KeychainTest, DataThatIsNotUtf8) {
  const std::string bad = prefix + "latin1", good = prefix + "fine";
  // Stores, through secret-tool, a value whose last byte is not valid UTF-8, so the command must
  // decode bytes it did not write itself.
  ASSERT_EQ(run_shell("printf 'caf\\351' | secret-tool store --label=x service tolvek account '" + bad + "'"), 0);
  set(good, "ok");
  // A value that cannot be decoded resolves with ok false and an error text; it is not a rejected
  // call.
  EXPECT_EQ(get(bad), json({{"error", "Data is not UTF-8 encoded"}, {"ok", false}}));
  write_index("[\"" + bad + "\",\"" + good + "\"]");
  // read_all skips the undecodable item and returns the rest instead of failing as a whole.
  EXPECT_EQ(call_ok("keychain_read_all"), json({{"data", {{good, "ok"}}}, {"ok", true}}));
  // Delete still removes the undecodable item, which also cleans it out of the keyring.
  EXPECT_EQ(call_ok("keychain_delete", {{"key", bad}})["ok"], true);
}

// Empty keys are refused as unresolved calls with kEmptyKey, unlike the store failures that
// resolve with ok false.
TEST_F(KeychainTest, RefusedKeys) {
  for (const char* cmd : {"keychain_get", "keychain_delete"}) {
    auto r = app.call(cmd, {{"key", ""}});
    EXPECT_FALSE(r.resolved) << cmd;
    EXPECT_EQ(r.text, kEmptyKey);
  }
  auto r = app.call("keychain_set", {{"key", ""}, {"value", "v"}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, kEmptyKey);
  // The refused set never reaches the index, so no index file exists.
  EXPECT_FALSE(fs::exists(data->index()));
  // A NUL would cut the key short and alias a shorter one.
  r = app.call("keychain_set", {{"key", std::string("a\0b", 3)}, {"value", "v"}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "Attribute user is invalid: cannot contain NUL characters");

  // An empty key inside the index.
  const std::string a = prefix + "a";
  set(a, "1");
  // Places an empty string in the index beside a real key.
  write_index("[\"" + a + "\",\"\"]");
  r = app.call("keychain_read_all");
  // read_all refuses the whole call on the empty entry instead of skipping it.
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, kEmptyKey);
  r = app.call("keychain_clear_all");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, kEmptyKey);
  // What was deleted before the refusal stays deleted; the index is unchanged.
  EXPECT_EQ(get(a)["data"], nullptr);
  EXPECT_EQ(read_file(data->index()), "[\"" + a + "\",\"\"]");
  // list_keys does not validate the entries and returns the empty key as it stands.
  EXPECT_EQ(call_ok("keychain_list_keys"), json({{"data", {a, ""}}, {"ok", true}}));
}

TEST_F(KeychainTest, MalformedIndexStopsEverythingButGet) {
  const std::string key = prefix + "k";
  // Each case pairs a malformed index text with a substring its error must contain.
  struct Case {
    std::string text, error_part;
  } cases[] = {
      {"{}", "invalid type: map, expected a sequence"},
      {"[1]", "invalid type: integer `1`, expected a string"},
      {"[\"a\"] x", "parse error"},
      {"", "parse error"},
      {"[\"a\",]", "parse error"},
      {"null", "invalid type: null, expected a sequence"},
      {"[\"caf\xe9\"]", "parse error"},
  };
  // Each malformed text is tried against all five index-touching commands in turn. Each command
  // must be refused, and the file must be left as written.
  for (const auto& c : cases) {
    write_index(c.text);
    for (const auto& [cmd, args] :
         std::vector<std::pair<std::string, json>>{{"keychain_set", {{"key", key}, {"value", "v"}}},
                                                   {"keychain_read_all", json::object()},
                                                   {"keychain_clear_all", json::object()},
                                                   {"keychain_list_keys", json::object()},
                                                   {"keychain_delete", {{"key", key}}}}) {
      auto r = app.call(cmd, args);
      EXPECT_FALSE(r.resolved) << cmd << " on " << c.text;
      EXPECT_NE(r.text.find(c.error_part), std::string::npos) << cmd << ": " << r.text;
      // set stored its secret before the index stopped it (and delete removed
      // it before); get never reads the index.
      if (cmd == "keychain_set") {
        EXPECT_EQ(get(key), json({{"data", "v"}, {"ok", true}})) << c.text;
      }
      if (cmd == "keychain_delete") {
        EXPECT_EQ(get(key), json({{"data", nullptr}, {"ok", true}})) << c.text;
      }
    }
    // Even after set, delete and clear_all were tried, the malformed bytes are still the file's
    // content.
    EXPECT_EQ(read_file(data->index()), c.text) << "a malformed index is never overwritten";
  }
  // Blanks of JSON around and inside are fine.
  write_index(" \t[ \"x\" ,\r\n \"y\" ]\n");
  // Whitespace anywhere JSON allows it is accepted.
  EXPECT_EQ(call_ok("keychain_list_keys"), json({{"data", {"x", "y"}}, {"ok", true}}));
}

// The keychain may be the first to make the data folder, or find one another command made wider.
TEST_F(KeychainTest, TheIndexFolderIsPrivateFreshOrFoundWider) {
  // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set
  // either.
  struct stat st;
  set(prefix + "fresh", "v");
  ASSERT_EQ(::stat(data->app_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(data->index().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ::chmod(data->app_dir().c_str(), 0755);
  set(prefix + "again", "v");
  ASSERT_EQ(::stat(data->app_dir().c_str(), &st), 0);
  // The second set narrows an existing wider folder back to 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Deletes both items, since keyring items outlive the per-test data home.
  call_ok("keychain_delete", {{"key", prefix + "fresh"}});
  call_ok("keychain_delete", {{"key", prefix + "again"}});
}

TEST_F(KeychainTest, IndexFolderThatCannotBeMade) {
  // Points XDG_DATA_HOME at a regular file, so making the app folder under it fails with ENOTDIR.
  write_file(data->root + "/file", "");
  ::setenv("XDG_DATA_HOME", (data->root + "/file").c_str(), 1);
  for (const char* cmd : {"keychain_list_keys", "keychain_read_all", "keychain_clear_all"}) {
    auto r = app.call(cmd);
    EXPECT_FALSE(r.resolved);
    // The error is the OS error text in this exact form, identical for all three index commands.
    EXPECT_EQ(r.text, "Not a directory (os error 20)") << cmd;
  }
  // set stores the secret before it touches the index, so it reports the folder error yet leaves
  // the value stored.
  auto r = app.call("keychain_set", {{"key", prefix + "k"}, {"value", "v"}});
  EXPECT_EQ(r.text, "Not a directory (os error 20)");
  EXPECT_EQ(get(prefix + "k")["data"], "v") << "the secret stays stored";
  ::setenv("XDG_DATA_HOME", data->root.c_str(), 1);
  EXPECT_EQ(call_ok("keychain_delete", {{"key", prefix + "k"}})["ok"], true);
}

// Twenty-four sets of distinct keys run at once. Each one updates the shared index, and the count
// checks below show that no entry was lost.
TEST_F(KeychainTest, ConcurrentSetsLoseNoIndexEntry) {
  constexpr int kCalls = 24;
  std::vector<std::future<tolvek::testing::Outcome>> calls;
  for (int i = 0; i < kCalls; ++i)
    calls.push_back(std::async(std::launch::async, [this, i] {
      return app.call("keychain_set", {{"key", prefix + std::to_string(i)}, {"value", std::to_string(i)}});
    }));
  // Every future is collected before the index is read, so all the sets have finished.
  for (auto& c : calls) EXPECT_EQ(c.get().text, R"({"data":true,"ok":true})");
  auto keys = call_ok("keychain_list_keys")["data"];
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kCalls));
  auto all = call_ok("keychain_read_all")["data"];
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kCalls));
  // Removes the twenty-four items from the keyring.
  EXPECT_EQ(call_ok("keychain_clear_all")["ok"], true);
}

// A plain TEST, so it runs without the keyring session. call_raw passes the JSON text unparsed,
// and argument errors come back as unresolved texts naming the argument and the command.
TEST(KeychainArgs, ArgumentErrorsRejectBeforeTheStore) {
  TestApp app;
  auto r = app.call_raw("keychain_set", R"({"key":"k"})");
  EXPECT_EQ(r.text, "invalid args `value` for command `keychain_set`: command keychain_set missing required key value");
  r = app.call_raw("keychain_get", R"({"key":7})");
  EXPECT_EQ(r.text, "invalid args `key` for command `keychain_get`: invalid type: integer `7`, expected a string");
}

// ---- without a session bus -----------------------------------------------------

// Runs this test binary again, one test only, with the environment changed.
int run_child(const std::string& filter, const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  // Copies every environment entry except those named in env, then adds back the named ones that
  // have a value. A nullopt value therefore removes the variable.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = false;
    // rfind at position 0 is a prefix test. Including the "=" keeps a name from matching a longer
    // variable name that begins with it.
    for (const auto& [name, _] : env) replaced = replaced || v.rfind(name + "=", 0) == 0;
    if (!replaced) vars.push_back(v);
  }
  for (const auto& [name, value] : env)
    if (value) vars.push_back(name + "=" + *value);
  std::vector<char*> envp;
  // envp points into the strings held by vars, which must outlive posix_spawn.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  // /proc/self/exe gives the path of this very test binary.
  std::string exe = fs::read_symlink("/proc/self/exe").string(), arg = "--gtest_filter=" + filter;
  char* argv[] = {exe.data(), arg.data(), nullptr};
  pid_t pid;
  // -1 stands for a failed spawn or an abnormal child exit; otherwise the child's exit status is
  // returned, and the child run exits 0 when its tests pass.
  if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs InChild twice: once with a bus address whose socket path does not exist, and once with no
// bus address and no DISPLAY. Each run gets its own data folder, so the second sees no index left
// by the first.
TEST(KeychainNoBus, FailureTexts) {
  TempDataHome data;
  const std::string run = data.root + "/run", first = data.root + "/first", second = data.root + "/second";
  for (const auto& d : {run, first, second}) fs::create_directories(d);
  // A bus address that leads nowhere, and no address at all (nor a display to autolaunch one).
  EXPECT_EQ(run_child("KeychainNoBus.InChild", {{"TOLVEK_NO_BUS_CHILD", "1"},
                                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + data.root + "/no-bus"},
                                                {"XDG_DATA_HOME", first}}),
            0);
  // The second child gets a private XDG_RUNTIME_DIR, and its removed variables give the library no
  // bus to find.
  EXPECT_EQ(run_child("KeychainNoBus.InChild", {{"TOLVEK_NO_BUS_CHILD", "1"},
                                                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                                {"DISPLAY", std::nullopt},
                                                {"XDG_RUNTIME_DIR", run},
                                                {"XDG_DATA_HOME", second}}),
            0);
}

// Runs only when launched by FailureTexts with the marker set; a normal run skips it.
TEST(KeychainNoBus, InChild) {
  const char* child = std::getenv("TOLVEK_NO_BUS_CHILD");
  if (!child || std::string(child) != "1") GTEST_SKIP() << "started by KeychainNoBus.FailureTexts";
  const std::string family = "Couldn't access platform secure storage: ";
  TestApp app;

  // An unreachable store makes get resolve with ok false and an error, not an unresolved call.
  auto r = app.call("keychain_get", {{"key", "k"}});
  ASSERT_TRUE(r.resolved) << r.text;
  auto v = r.value();
  EXPECT_EQ(v["ok"], false);
  const std::string text = v["error"];
  // rfind at 0 returning 0 means the text starts with the shared prefix; the size check below
  // requires detail after it.
  EXPECT_EQ(text.rfind(family, 0), 0u) << text;
  EXPECT_GT(text.size(), family.size());
  // Prints the platform's text so the log shows what each environment produced.
  std::printf("no-bus text: %s\n", text.c_str());

  // Unlike get and delete, a set that cannot reach the store is refused outright, and it leaves no
  // index file.
  r = app.call("keychain_set", {{"key", "k"}, {"value", "v"}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text.rfind(family, 0), 0u) << r.text;
  EXPECT_FALSE(fs::exists(std::string(std::getenv("XDG_DATA_HOME")) + "/" + kAppFolder + "/keychain-index.json"))
      << "a failed store leaves the index alone";

  r = app.call("keychain_delete", {{"key", "k"}});
  ASSERT_TRUE(r.resolved) << r.text;
  EXPECT_EQ(r.value()["ok"], false);
  EXPECT_EQ(r.value()["error"].get<std::string>().rfind(family, 0), 0u);

  // The whole-index commands leave unreadable items out and ignore failed deletes.
  const std::string dir = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kAppFolder;
  fs::create_directories(dir);
  write_file(dir + "/keychain-index.json", "[\"a\",\"b\"]");
  // read_all leaves out items it cannot read, list_keys returns the index as written, and
  // clear_all succeeds and empties the index despite failed deletes.
  EXPECT_EQ(app.call("keychain_read_all").text, R"({"data":{},"ok":true})");
  EXPECT_EQ(app.call("keychain_list_keys").text, R"({"data":["a","b"],"ok":true})");
  EXPECT_EQ(app.call("keychain_clear_all").text, R"({"data":true,"ok":true})");
  EXPECT_EQ(read_file(dir + "/keychain-index.json"), "[]");
}

// ---- a locked collection ----------------------------------------------------------

TEST(KeychainLocked, FailureTexts) {
  // The path is needed to find the wrapper script.
  const char* src = std::getenv("TOLVEK_SOURCE_DIR");
  if (!src) GTEST_SKIP() << "needs TOLVEK_SOURCE_DIR (set by ctest)";
  // command -v checks that both programs are installed.
  if (run_shell("command -v gnome-keyring-daemon >/dev/null && command -v dbus-run-session >/dev/null") != 0)
    GTEST_SKIP() << "no gnome-keyring";
  // A keyring session of its own: locking must not reach the other tests.
  const std::string wrapper = std::string(src) + "/tests/keychain/with_keyring.sh";
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  // Runs only the InChild test under the wrapper with TOLVEK_LOCKED_CHILD=1, in a session separate
  // from the other keychain tests.
  EXPECT_EQ(run_shell("TOLVEK_LOCKED_CHILD=1 '" + wrapper + "' '" + exe + "' --gtest_filter=KeychainLocked.InChild"),
            0);
}

TEST(KeychainLocked, InChild) {
  const char* child = std::getenv("TOLVEK_LOCKED_CHILD");
  if (!child || std::string(child) != "1") GTEST_SKIP() << "started by KeychainLocked.FailureTexts";
  const std::string family = "Couldn't access platform secure storage: ";
  TempDataHome data;
  TestApp app;
  // Stores an item while the collection is still unlocked.
  ASSERT_EQ(app.call("keychain_set", {{"key", "stored"}, {"value", "v"}}).text, R"({"data":true,"ok":true})");
  // Calls the Secret Service Lock method with an array of one object path, the login collection.
  ASSERT_EQ(run_shell("busctl --user call org.freedesktop.secrets /org/freedesktop/secrets "
                      "org.freedesktop.Secret.Service Lock ao 1 /org/freedesktop/secrets/collection/login >/dev/null"),
            0);
  // Unlocking would need a prompt, and there is no one to answer it.
  auto r = app.call("keychain_set", {{"key", "new"}, {"value", "v"}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text.rfind(family, 0), 0u) << r.text;
  std::printf("locked set: %s\n", r.text.c_str());
  // get on a locked item resolves with ok false, while set is refused outright.
  r = app.call("keychain_get", {{"key", "stored"}});
  std::printf("locked get: %s\n", r.text.c_str());
  EXPECT_EQ(r.value()["ok"], false) << r.text;
  EXPECT_EQ(r.value()["error"].get<std::string>().rfind(family, 0), 0u) << r.text;
  r = app.call("keychain_delete", {{"key", "stored"}});
  std::printf("locked delete: %s\n", r.text.c_str());
  EXPECT_EQ(r.value()["ok"], false) << r.text;
  // list_keys reads only the index, so it still names the stored key while the collection is
  // locked.
  EXPECT_EQ(app.call("keychain_list_keys").text, R"({"data":["stored"],"ok":true})");
  EXPECT_EQ(app.call("keychain_read_all").text, R"({"data":{},"ok":true})") << "a locked item is left out";
}

}  // namespace
