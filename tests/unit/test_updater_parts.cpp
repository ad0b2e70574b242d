// The updater's pieces on their own: versions, the feed, minisign signatures, unpacking and
// swapping a release in place, and the restart helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "commands/updater/feed.h"
#include "commands/updater/install.h"
#include "commands/updater/minisign.h"
#include "commands/updater/restart.h"
#include "commands/updater/semver.h"
#include "updater/updater_fixtures.h"

namespace tolvek::updater {
namespace {

namespace tu = tolvek::testing::updater;
namespace th = tolvek::testing::http;
namespace fs = std::filesystem;

TEST(UpdaterVersions, PrecedenceFollowsSemanticVersioning) {
  // Each line: a < b.
  const std::pair<const char*, const char*> ordered[] = {
      {"1.0.0", "2.0.0"},           {"2.0.0", "2.1.0"},           {"2.1.0", "2.1.1"},
      {"1.1.8", "1.1.10"},          {"1.0.0-alpha", "1.0.0"},     {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-alpha.beta", "1.0.0-beta"}, {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"}, {"1.0.0-rc.1", "1.0.0"},   {"0.9.99", "1.0.0-0"},
  };
  for (auto [a, b] : ordered) {
    auto va = parse_version(a), vb = parse_version(b);
    ASSERT_TRUE(va && vb) << a << " " << b;
    EXPECT_LT(compare(*va, *vb), 0) << a << " < " << b;
    EXPECT_GT(compare(*vb, *va), 0) << b << " > " << a;
  }
  EXPECT_EQ(compare(*parse_version("1.2.3+build.5"), *parse_version("1.2.3")), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                          "1.2.3+", "1.2.x", " 1.2.3", "1.2.3-é", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdaterFeed, AddressFromTheBaseWithItsSetupFailures) {
  const std::string path = "/releases/{{target}}/{{arch}}/latest.json";
  struct Case {
    std::optional<std::string> env;
    std::string builtin, want;
  } cases[] = {
      {std::nullopt, "https://cdn.example", "https://cdn.example" + path},
      {"https://cdn.example///", "https://other", "https://cdn.example" + path},
      {"  https://cdn.example/base/ \n", "", "https://cdn.example/base" + path},
      {"", "https://builtin.example", std::string(kEndpointMissingText)},  // present but empty: no fallback
      {" \t/// ", "https://builtin.example", std::string(kEndpointMissingText)},
      // Slashes go only after the blanks: what is left is not a URL.
      {" / // ", "https://builtin.example", "Invalid updater endpoint URL: relative URL without a base"},
      {"http://cdn.example", "", std::string(kInsecureText)},
      {"HTTPS://CDN.example", "", "HTTPS://CDN.example" + path},
      {"cdn.example", "", "Invalid updater endpoint URL: relative URL without a base"},
  };
  for (const auto& c : cases) {
    auto got = feed_address(c.env, c.builtin);
    const std::string text =
        std::holds_alternative<std::string>(got) ? std::get<std::string>(got) : std::get<SetupError>(got).text;
    EXPECT_EQ(text, c.want) << (c.env ? *c.env : "<absent>");
  }
  EXPECT_EQ(fill_placeholders("https://x/releases/{{target}}/{{arch}}/latest.json", "linux", "x86_64"),
            "https://x/releases/linux/x86_64/latest.json");
}

TEST(UpdaterFeed, PicksThisPlatformsDownloadAndComparesVersions) {
  const json platforms = {{"linux-x86_64", {{"url", "https://d/linux.tar.gz"}, {"signature", "c2ln"}}},
                          {"darwin-aarch64", {{"url", "https://d/mac.tar.gz"}, {"signature", "bWFj"}}}};
  struct Case {
    json doc;
    std::string want;  // "none", "error:<prefix>" or the chosen url
  } cases[] = {
      {{{"version", "1.2.0"}, {"notes", "n"}, {"platforms", platforms}}, "https://d/linux.tar.gz"},
      {{{"version", "1.2.0"}, {"url", "https://d/top.tar.gz"}, {"signature", "dG9w"}, {"platforms", platforms}},
       "https://d/linux.tar.gz"},
      {{{"version", "1.2.0"}, {"url", "https://d/top.tar.gz"}, {"signature", "dG9w"}}, "https://d/top.tar.gz"},
      {{{"version", "1.2.0"},
        {"url", "https://d/top.tar.gz"},
        {"signature", "dG9w"},
        {"platforms", {{"darwin-aarch64", platforms["darwin-aarch64"]}}}},
       "https://d/top.tar.gz"},
      {{{"version", "1.2.0"}, {"platforms", {{"darwin-aarch64", platforms["darwin-aarch64"]}}}},
       "error:The release feed has no download for the platform linux-x86_64"},
      {{{"version", "1.2.0"}, {"url", "https://d/top.tar.gz"}}, "error:The release feed's download"},
      {{{"version", "1.2.0"}, {"url", "http://d/top.tar.gz"}, {"signature", "dG9w"}}, "error:The release feed's download address"},
      {{{"version", "1.1.8"}, {"platforms", platforms}}, "none"},   // the running version itself
      {{{"version", "1.0.0"}, {"platforms", platforms}}, "none"},
      {{{"version", "1.1.9-rc.1"}, {"platforms", platforms}}, "https://d/linux.tar.gz"},
      {{{"version", "latest"}, {"platforms", platforms}}, "error:The release feed offers an invalid version: latest"},
      {{{"notes", "x"}}, "error:Could not fetch a valid release JSON from the remote"},
      {json::array(), "error:Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    auto got = read_feed(c.doc.dump(), "1.1.8", "linux-x86_64");
    std::string text;
    if (auto* e = std::get_if<CheckError>(&got))
      text = "error:" + e->text;
    else if (auto& o = std::get<std::optional<Offer>>(got); !o)
      text = "none";
    else
      text = o->url;
    EXPECT_TRUE(text.starts_with(c.want)) << c.doc.dump() << " -> " << text;
  }
  EXPECT_TRUE(std::holds_alternative<CheckError>(read_feed("{not json", "1.1.8", "linux-x86_64")));
  auto no_notes = read_feed(json{{"version", "2.0.0"}, {"platforms", platforms}}.dump(), "1.1.8", "linux-x86_64");
  EXPECT_FALSE(std::get<std::optional<Offer>>(no_notes)->notes.has_value());
}

class UpdaterSignatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new tu::KeyPair(tu::make_keys("a"));
    other_ = new tu::KeyPair(tu::make_keys("b"));
    file_ = new std::string(keys_->dir + "/release.tar.gz");
    th::write_file(*file_, std::string(100000, 'r') + "end");
  }
  static tu::KeyPair *keys_, *other_;
  static std::string* file_;
};
tu::KeyPair *UpdaterSignatures::keys_, *UpdaterSignatures::other_;
std::string* UpdaterSignatures::file_;

TEST_F(UpdaterSignatures, MinisignSignaturesBothFormats) {
  const std::string message = th::read_file(*file_);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string sig = tu::sign(*keys_, *file_, legacy);
    EXPECT_FALSE(verify(message, sig, keys_->pub_b64()));
    auto wrong_key = verify(message, sig, other_->pub_b64());
    ASSERT_TRUE(wrong_key);
    EXPECT_EQ(wrong_key->text, kWrongKeyText);
    std::string flipped = message;
    flipped[5000] ^= 1;
    auto bad = verify(flipped, sig, keys_->pub_b64());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->text, kBadSignatureText);
    EXPECT_TRUE(verify(message.substr(0, message.size() - 1), sig, keys_->pub_b64()));

    // The trusted comment is covered by the global signature.
    std::string text = th::read_file(*file_ + ".minisig");
    auto at = text.find("file:release.tar.gz");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "file:evil.tar.gz");
    auto tampered = verify(message, base64::encode(text), keys_->pub_b64());
    ASSERT_TRUE(tampered);
    EXPECT_EQ(tampered->text, kBadSignatureText);
  }
}

TEST_F(UpdaterSignatures, AnotherKeyUnderTheSameKeyIdAndMalformedInput) {
  const std::string message = th::read_file(*file_);
  const std::string sig = tu::sign(*keys_, *file_);
  // A key that claims the signer's key id but is another key.
  ASSERT_GE(sodium_init(), 0);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string raw = *base64::try_decode(tu::first_line_after(th::read_file(keys_->pub), 1));
  raw.replace(10, 32, reinterpret_cast<const char*>(pk), 32);
  const std::string impostor = base64::encode("untrusted comment: impostor\n" + base64::encode(raw) + "\n");
  auto e = verify(message, sig, impostor);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, kBadSignatureText);

  for (const std::string& junk : {std::string("not base64!"), base64::encode("one line only"), std::string("")}) {
    EXPECT_TRUE(verify(message, junk, keys_->pub_b64())) << junk;
    EXPECT_TRUE(verify(message, sig, junk)) << junk;
  }
}

// ---- unpacking and swapping -------------------------------------------------------

class UpdaterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = th::make_temp_dir("tolvek-install");
    dir_ = tu::make_installation(root_);
    before_ = tu::snapshot(root_);
  }
  void TearDown() override {
    set_write_fault_for_tests(nullptr);
    th::run_program({"rm", "-rf", root_});
  }
  std::optional<InstallError> install(const json& entries) {
    const std::string bytes = tu::make_archive(entries, root_ + "/../" + fs::path(root_).filename().string() + ".tar.gz");
    return install_archive(bytes, target());
  }
  InstallTarget target() const { return InstallTarget{dir_, "tolvek", 1ull << 30, 1000}; }
  // A failed install leaves the tree byte-identical and no temporary folder.
  void expect_untouched() {
    EXPECT_EQ(tu::snapshot(root_), before_);
    EXPECT_EQ(tu::temp_folders(root_), 0);
  }
  std::string root_, dir_;
  std::map<std::string, std::string> before_;
};

TEST_F(UpdaterInstall, SwapsTheReleaseInPlaceAndDropsSpecialModeBits) {
  json entries = tu::release_entries("tolvek-1.2.0");
  entries.push_back(tu::file_entry("tolvek-1.2.0/suid-helper", "x", "0o4755"));
  entries.push_back(json{{"name", "tolvek-1.2.0/share/link"}, {"type", "symlink"}, {"target", "readme.txt"}});
  entries.push_back(json{{"name", "tolvek-1.2.0/share/again"}, {"type", "hardlink"}, {"target", "tolvek-1.2.0/share/readme.txt"}});
  auto e = install(entries);
  ASSERT_FALSE(e) << e->text;
  EXPECT_EQ(th::read_file(dir_ + "/tolvek"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(th::read_file(dir_ + "/share/readme.txt"), "new readme\n");
  EXPECT_EQ(th::read_file(dir_ + "/share/link"), "new readme\n");
  EXPECT_EQ(th::read_file(dir_ + "/share/again"), "new readme\n");
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/suid-helper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(tu::temp_folders(root_), 0);
  // Only the installation folder itself is left beside the archive's scratch files.
  EXPECT_TRUE(fs::exists(dir_ + "/.tolvek-release"));
}

TEST_F(UpdaterInstall, RefusesHostileOrIncompleteArchivesAndInstallsNothing) {
  const std::string top = "tolvek-1.2.0";
  auto with = [&](json extra) {
    json e = tu::release_entries(top);
    e.push_back(std::move(extra));
    return e;
  };
  struct Case {
    const char* what;
    json entries;
    std::string text_start;
  } cases[] = {
      {"dot-dot", with(tu::file_entry(top + "/../x", "x")), "The update archive holds an unsafe path"},
      {"dot-dot at the start", with(tu::file_entry("../x", "x")), "The update archive holds an unsafe path"},
      {"absolute path", with(tu::file_entry("/tmp/tolvek-evil", "x")), "The update archive holds an unsafe path"},
      {"symlink leaving", with(json{{"name", top + "/out"}, {"type", "symlink"}, {"target", "../../etc"}}),
       "The update archive holds a link leaving its folder"},
      {"absolute symlink", with(json{{"name", top + "/out"}, {"type", "symlink"}, {"target", "/etc/passwd"}}),
       "The update archive holds a link leaving its folder"},
      {"hard link leaving", with(json{{"name", top + "/pw"}, {"type", "hardlink"}, {"target", "/etc/passwd"}}),
       "The update archive holds a link leaving its folder"},
      {"hard link up", with(json{{"name", top + "/pw"}, {"type", "hardlink"}, {"target", "../outside"}}),
       "The update archive holds a link leaving its folder"},
      {"character device", with(json{{"name", top + "/null"}, {"type", "chr"}}), "The update archive holds a special file"},
      {"block device", with(json{{"name", top + "/disk"}, {"type", "blk"}}), "The update archive holds a special file"},
      {"fifo", with(json{{"name", top + "/pipe"}, {"type", "fifo"}}), "The update archive holds a special file"},
      {"two top folders", with(tu::file_entry("other/x", "x")), "The update archive must hold exactly one top-level folder"},
      {"top-level file", json::array({tu::file_entry("tolvek", "x")}),
       "The update archive must hold exactly one top-level folder"},
      {"no marker", json::array({tu::dir_entry(top), tu::file_entry(top + "/tolvek", "x", "0o755")}),
       "The update archive has no release marker"},
      {"no executable", json::array({tu::dir_entry(top), tu::file_entry(top + "/.tolvek-release", "1")}),
       "The update archive has no executable tolvek"},
      {"executable not executable",
       json::array({tu::dir_entry(top), tu::file_entry(top + "/.tolvek-release", "1"), tu::file_entry(top + "/tolvek", "x")}),
       "The update archive has no executable tolvek"},
  };
  std::vector<std::pair<json, std::string>> jobs;
  for (const auto& c : cases) jobs.emplace_back(c.entries, root_ + "-" + std::to_string(jobs.size()) + ".tar.gz");
  const auto archives = tu::make_archives(jobs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    auto e = install_archive(archives[i], target());
    ::unlink(jobs[i].second.c_str());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->text.starts_with(c.text_start)) << e->text;
    expect_untouched();
  }
  EXPECT_FALSE(fs::exists("/tmp/tolvek-evil"));

  auto not_gzip = install_archive("plain text, not an archive", target());
  ASSERT_TRUE(not_gzip);
  expect_untouched();
  const std::string good = tu::make_archive(tu::release_entries(top), root_ + "/../good.tar.gz");
  auto cut = install_archive(std::string_view(good).substr(0, good.size() / 2), target());
  ASSERT_TRUE(cut);
  expect_untouched();
}

TEST_F(UpdaterInstall, LimitsAndWriteFailuresLeaveTheInstallationWhole) {
  json many = tu::release_entries("tolvek-1.2.0");
  for (int i = 0; i < 1001; ++i) many.push_back(tu::file_entry("tolvek-1.2.0/f" + std::to_string(i), "x"));
  auto e = install(many);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "The update archive holds too many entries");
  expect_untouched();

  const std::string bytes = tu::make_archive(tu::release_entries("tolvek-1.2.0", std::string(5000, 'x')), root_ + "/../big.tar.gz");
  auto small = target();
  small.max_unpacked = 4000;
  e = install_archive(bytes, small);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "The update archive unpacks to more than the allowed size");
  expect_untouched();

  // The disk fills up in the middle of the unpacking.
  set_write_fault_for_tests([](std::uint64_t written) -> std::optional<int> {
    if (written > 0) return ENOSPC;
    return std::nullopt;
  });
  e = install_archive(bytes, target());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "No space left on device (os error 28)");
  expect_untouched();
}

TEST_F(UpdaterInstall, RealFullDiskOnASmallTmpfs) {
  const std::string mnt = root_ + "/small";
  fs::create_directories(mnt);
  if (th::run_program({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}) != 0)
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
  const std::string dir = tu::make_installation(mnt);
  const auto before = tu::snapshot(mnt);
  std::string big(400000, '\0');
  randombytes_buf(big.data(), big.size());  // does not compress
  json entries = tu::release_entries("tolvek-1.2.0");
  entries.push_back(tu::file_entry("tolvek-1.2.0/blob", ""));
  // The blob goes in as a file built from random bytes (JSON cannot carry them: base64 text).
  entries.back()["data"] = base64::encode(big);
  const std::string bytes = tu::make_archive(entries, root_ + "/full.tar.gz");
  auto e = install_archive(bytes, InstallTarget{dir, "tolvek", 1ull << 30, 1000});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "No space left on device (os error 28)");
  EXPECT_EQ(tu::snapshot(mnt), before);
  EXPECT_EQ(tu::temp_folders(mnt), 0);
  th::run_program({"umount", mnt});
}

TEST_F(UpdaterInstall, TheReleaseScriptsArchiveInstallsAndItsSignatureVerifies) {
  const std::string build = root_ + "/../" + fs::path(root_).filename().string() + "-build";
  fs::create_directories(build);
  th::write_file(build + "/tolvek", "#!/bin/sh\necho packaged\n");
  ::chmod((build + "/tolvek").c_str(), 0755);
  const tu::KeyPair keys = tu::make_keys("package");
  const std::string out = build + "/out";
  ASSERT_EQ(th::run_program({std::string(TOLVEK_UPDATER_TEST_DIR) + "/../../scripts/package.sh", "--build-dir", build,
                             "--out", out, "--version", "1.2.0", "--key", keys.sec, "--base-url", "https://cdn.example"}),
            0);
  std::string archive_path, feed_path;
  for (auto& e : fs::recursive_directory_iterator(out)) {
    if (e.path().string().ends_with(".tar.gz")) archive_path = e.path().string();
    if (e.path().filename() == "latest.json") feed_path = e.path().string();
  }
  ASSERT_FALSE(archive_path.empty());
  ASSERT_FALSE(feed_path.empty());
  const std::string archive = th::read_file(archive_path);
  const json feed = json::parse(th::read_file(feed_path));
  const std::string platform = feed["platforms"].begin().key();
  EXPECT_TRUE(platform.starts_with("linux-"));
  EXPECT_FALSE(verify(archive, feed["platforms"][platform]["signature"].get<std::string>(), keys.pub_b64()));
  auto e = install_archive(archive, target());
  ASSERT_FALSE(e) << e->text;
  EXPECT_EQ(th::read_file(dir_ + "/tolvek"), "#!/bin/sh\necho packaged\n");
  EXPECT_EQ(th::read_file(dir_ + "/.tolvek-release"), "1.2.0\n");
  th::run_program({"rm", "-rf", build, keys.dir});
}

TEST_F(UpdaterInstall, OnlyAReleaseInstallationIsReplaced) {
  ::unlink((dir_ + "/.tolvek-release").c_str());
  before_ = tu::snapshot(root_);
  auto e = install(tu::release_entries("tolvek-1.2.0"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, kNotAReleaseText);
  expect_untouched();
}

// ---- restart ----------------------------------------------------------------------

TEST(UpdaterRestart, HelperWaitsForTheOldProcessThenStartsTheExecutableWithItsArguments) {
  const std::string dir = th::make_temp_dir("tolvek-restart");
  const std::string stub = dir + "/tolvek";
  th::write_file(stub, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" \"$TOLVEK_MARK\" > \"" + dir + "/argv.tmp\"\nmv \"" + dir +
                           "/argv.tmp\" \"" + dir + "/argv\"\n");
  ::chmod(stub.c_str(), 0755);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t old = ::fork();
  if (old == 0) {
    ::usleep(600 * 1000);
    ::_exit(0);
  }
  RestartPlan plan{stub, {stub, "--data-dir=/x y", ""}, {"TOLVEK_MARK=kept", "PATH=/usr/bin:/bin"}, old,
                   std::chrono::milliseconds(10000)};
  ASSERT_GT(start_restart_helper(plan), 0);
  ::usleep(300 * 1000);
  EXPECT_FALSE(fs::exists(dir + "/argv")) << "started before the old process ended";
  int status;
  ::waitpid(old, &status, 0);
  for (int i = 0; i < 200 && !fs::exists(dir + "/argv"); ++i) ::usleep(20 * 1000);
  ASSERT_TRUE(fs::exists(dir + "/argv"));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(600));
  EXPECT_EQ(th::read_file(dir + "/argv"), stub + "\n--data-dir=/x y\n\nkept\n");

  // An old process that does not end in time: nothing is started.
  const pid_t stuck = ::fork();
  if (stuck == 0) {
    ::pause();
    ::_exit(0);
  }
  ::unlink((dir + "/argv").c_str());
  plan.wait_for_pid = stuck;
  plan.wait_limit = std::chrono::milliseconds(200);
  start_restart_helper(plan);
  ::usleep(700 * 1000);
  EXPECT_FALSE(fs::exists(dir + "/argv"));
  ::kill(stuck, SIGKILL);
  ::waitpid(stuck, &status, 0);
  ::usleep(200 * 1000);
  EXPECT_FALSE(fs::exists(dir + "/argv"));
  th::run_program({"rm", "-rf", dir});
}

}  // namespace
}  // namespace tolvek::updater
