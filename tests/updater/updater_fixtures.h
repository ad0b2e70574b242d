#pragma once
// Keys, signatures, archives and installation folders for the updater tests.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/support/http_servers.h"
#include "util/base64.h"
#include "util/json.h"

namespace tolvek::testing::updater {

namespace th = tolvek::testing::http;
namespace fs = std::filesystem;

inline std::string first_line_after(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// A minisign key pair made by minisign itself (no password).
struct KeyPair {
  std::string dir, pub, sec;
  std::string pub_b64() const { return base64::encode(th::read_file(pub)); }
};

inline KeyPair make_keys(const std::string& name) {
  KeyPair k;
  k.dir = th::make_temp_dir("tolvek-keys-" + name);
  k.pub = k.dir + "/key.pub";
  k.sec = k.dir + "/key.sec";
  if (th::run_program({"minisign", "-G", "-W", "-f", "-p", k.pub, "-s", k.sec}) != 0) throw std::runtime_error("minisign -G");
  return k;
}

// The minisign signature file of `file`, as base64 (what a feed carries).
inline std::string sign(const KeyPair& k, const std::string& file, bool legacy = false,
                        const std::string& trusted = "timestamp:1700000000\tfile:release.tar.gz") {
  const std::string sig = file + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", k.sec, "-m", file, "-x", sig, "-t", trusted};
  if (legacy) argv.push_back("-l");
  if (th::run_program(argv) != 0) throw std::runtime_error("minisign -S");
  return base64::encode(th::read_file(sig));
}

// Writes a .tar.gz from entries (see make_archive.py); returns its bytes.
inline std::string make_archive(const json& entries, const std::string& out) {
  const std::string entries_file = out + ".json";
  th::write_file(entries_file, entries.dump());
  if (th::run_program({"python3", std::string(TOLVEK_UPDATER_TEST_DIR) + "/make_archive.py", entries_file, out}) != 0)
    throw std::runtime_error("make_archive.py");
  return th::read_file(out);
}

// Several archives in one go: {entries, out} pairs; returns their bytes in order.
inline std::vector<std::string> make_archives(const std::vector<std::pair<json, std::string>>& jobs) {
  json batch = json::array();
  for (const auto& [entries, out] : jobs) batch.push_back(json{{"entries", entries}, {"out", out}});
  const std::string entries_file = jobs.front().second + ".batch.json";
  th::write_file(entries_file, batch.dump());
  if (th::run_program({"python3", std::string(TOLVEK_UPDATER_TEST_DIR) + "/make_archive.py", entries_file}) != 0)
    throw std::runtime_error("make_archive.py");
  std::vector<std::string> bytes;
  for (const auto& job : jobs) bytes.push_back(th::read_file(job.second));
  return bytes;
}

inline json file_entry(const std::string& name, const std::string& data, const std::string& mode = "0o644") {
  return json{{"name", name}, {"type", "file"}, {"data", data}, {"mode", mode}};
}
inline json dir_entry(const std::string& name) { return json{{"name", name}, {"type", "dir"}}; }

// What a release archive holds: one top folder with the marker and the executable.
inline json release_entries(const std::string& top, const std::string& exe_body = "#!/bin/sh\necho new\n") {
  return json::array({dir_entry(top), file_entry(top + "/.tolvek-release", "1\n"),
                      file_entry(top + "/tolvek", exe_body, "0o755"), dir_entry(top + "/share"),
                      file_entry(top + "/share/readme.txt", "new readme\n")});
}

// An installed release: <root>/tolvek-1.1.8 with marker, executable and a data file.
inline std::string make_installation(const std::string& root) {
  const std::string dir = root + "/tolvek-1.1.8";
  fs::create_directories(dir + "/share");
  th::write_file(dir + "/.tolvek-release", "1\n");
  th::write_file(dir + "/tolvek", "#!/bin/sh\necho old\n");
  ::chmod((dir + "/tolvek").c_str(), 0755);
  th::write_file(dir + "/share/readme.txt", "old readme\n");
  return dir;
}

// Every path under `root` with its type, mode and contents: two equal snapshots mean an unchanged tree.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    std::string v = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) v += ":" + th::read_file(e.path());
    if (S_ISLNK(st.st_mode)) v += ":" + fs::read_symlink(e.path()).string();
    out[fs::relative(e.path(), root).string()] = v;
  }
  return out;
}

// Leftover temporary folders of an install next to the installation.
inline int temp_folders(const std::string& root) {
  int n = 0;
  for (auto& e : fs::directory_iterator(root)) n += e.path().filename().string().starts_with(".tolvek-update-");
  return n;
}

}  // namespace tolvek::testing::updater
