/*
 * main points HOME, XDG_DATA_HOME and TMPDIR into a scratch tree. It then builds 16 base64 blocks
 * and the SHA-256 of the body they form when cycled. Each run creates a token, writes the chunks,
 * finishes, and requires the returned artifactId to equal that hex hash. It then reads slices
 * until done, re-hashes them, times the anchor on the stored file and deletes the artifact. Peak
 * memory is taken per stage by resetting the high-water mark before the stage and reading VmHWM
 * after it. Per-run lines are followed by medians over all runs.
 */
#include <malloc.h>
// Artifact store throughput through the dispatcher (no page): upload in 1 MiB
// base64 chunks and finish, then read back in 2 MiB base64 slices. The anchor
// is `sha256sum` + `cp` of the stored file, timed in the same run.
//
// usage: artifacts_bench [runs=3] [size_mib=256]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/artifacts/store.h"
#include "support/test_app.h"
#include "util/base64.h"
#include "util/sha256.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tolvek::Sha256;
// kChunk is the raw size of one write call; its base64 form is 1398104 characters. kSlice is the
// span each read asks for.
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kChunk = kMiB, kSlice = 2 * kMiB, kBlocks = 16;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Returns the number after "key:" in /proc/self/status, in KiB for the memory keys, or -1 when the
// key is absent.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::strtol(line.c_str() + k.size(), nullptr, 10);
  return -1;
}

// Resets the peak-RSS mark to the current RSS.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Spawns the program through PATH with stdout on /dev/null and returns wall seconds from just
// before the spawn to the reap, process start included. It throws if the spawn fails, on a nonzero
// exit, or on death by a signal.
double run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const auto t = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = seconds_since(t);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // An even count averages the two middle values, e.g. {1,2,3,4} gives 2.5.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Finds the first "key": anywhere in the reply, with no regard to nesting. A quoted value comes
// back without its quotes and unescaped. Any other value runs to the next comma or brace, so
// "done":true} gives "true". It throws with the first 200 characters when the key is missing.
std::string field(const std::string& text, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto at = text.find(k);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + text.substr(0, 200));
  const auto start = at + k.size();
  if (text[start] == '"') return text.substr(start + 1, text.find('"', start + 1) - start - 1);
  return text.substr(start, text.find_first_of(",}", start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  // The same heap settings as the application's start-up.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Each chunk is 1 MiB, so 256 chunks make 268435456 bytes, which mb reports in decimal as 268.4
  // MB.
  const std::size_t chunks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
  const double mb = static_cast<double>(chunks * kChunk) / 1e6;

  std::string scratch = (fs::temp_directory_path() / "tolvek-artifacts-bench-XXXXXX").string();
  // mkdtemp fills the XXXXXX in place in scratch's own buffer.
  if (!::mkdtemp(scratch.data())) throw std::runtime_error("mkdtemp failed");
  for (const char* d : {"home", "data", "tmp"}) fs::create_directories(scratch + "/" + d);
  ::setenv("HOME", (scratch + "/home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);

  // 16 distinct 1 MiB blocks, cycled; the expected id of the whole body.
  std::vector<std::string> blocks, encoded;
  // A fixed seed yields the same bytes, and so the same expected id, on every run and invocation.
  // Each byte is the state shifted right 16 and truncated to char.
  unsigned x = 12345;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    std::string s(kChunk, '\0');
    for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    encoded.push_back(tolvek::base64::encode(s));
    blocks.push_back(std::move(s));
  }
  Sha256 whole;
  // The hash follows the same i % 16 order the writes use, so 20 chunks would hash blocks 0 to 15,
  // then 0 to 3.
  for (std::size_t i = 0; i < chunks; ++i) whole.update(blocks[i % kBlocks]);
  const std::string expected_id = whole.hex();
  // Only the encoded blocks stay alive, about 21 MiB, and they are already in RSS before any
  // measurement.
  blocks.clear();

  std::vector<double> finish_mbs, finish_ratio, finish_rss, write_mbs, read_mbs, write_rss, read_rss, anchor_s, write_ratio, read_ratio;
  {
    tolvek::testing::TestApp app;
    for (int run = 0; run < runs; ++run) {
      // ---- upload ----
      auto created = app.call("artifact_create", tolvek::json::object());
      if (!created.resolved) throw std::runtime_error(created.text);
      const std::string token = created.value()["token"].get<std::string>();
      std::vector<std::string> args;
      // The arguments are built before the peak reset and the rss_before read, so their copies of
      // the chunks are not counted as upload growth.
      for (const auto& e : encoded) args.push_back("{\"token\":\"" + token + "\",\"chunk\":\"" + e + "\"}");
      const std::string finish_args = "{\"token\":\"" + token + "\"}";
      reset_peak();
      const long rss_before = status_kib("VmRSS");
      const auto t_write = Clock::now();
      for (std::size_t i = 0; i < chunks; ++i) {
        auto r = app.call_raw("artifact_write_chunk", args[i % kBlocks]);
        if (!r.resolved) throw std::runtime_error(r.text);
      }
      // t_write keeps running through finish, so finish alone is write_s minus chunks_s.
      const double chunks_s = seconds_since(t_write);
      const long chunks_peak = status_kib("VmHWM");
      // The reset lets finish's own growth be measured against its own starting RSS.
      reset_peak();
      const long rss_before_finish = status_kib("VmRSS");
      // Finish gets a 10-minute wait, where the other calls use call_raw's default.
      auto fin = app.call_raw("artifact_finish", finish_args, std::chrono::minutes(10));
      const double write_s = seconds_since(t_write);
      const long finish_peak = status_kib("VmHWM");
      // Upload growth is the higher of the two stage peaks, measured against the RSS before the
      // first chunk.
      const long write_peak = std::max(chunks_peak, finish_peak);
      args.clear();
      if (!fin.resolved) throw std::runtime_error(fin.text);
      const std::string id = field(fin.text, "artifactId");
      if (id != expected_id) throw std::runtime_error("wrong id " + id);

      // ---- read back ----
      reset_peak();
      const long rss_before_read = status_kib("VmRSS");
      double read_s = 0;
      Sha256 back;
      std::uint64_t at = 0;
      // Each request asks for [at, at + 2 MiB), and at advances by the length the reply reports,
      // so a short slice skips no bytes. The loop ends only when done is true.
      for (;;) {
        const std::string a = "{\"opts\":{\"artifactId\":\"" + id + "\",\"start\":" + std::to_string(at) +
                              ",\"end\":" + std::to_string(at + kSlice) + ",\"encoding\":\"base64\"}}";
        const auto t = Clock::now();
        auto r = app.call_raw("artifact_read_slice", a);
        read_s += seconds_since(t);
        if (!r.resolved) throw std::runtime_error(r.text);
        // Checking is not timed.
        auto bytes = tolvek::base64::try_decode(field(r.text, "data"));
        if (!bytes) throw std::runtime_error("bad base64 slice");
        back.update(*bytes);
        at += std::stoull(field(r.text, "length"));
        if (field(r.text, "done") == "true") break;
      }
      const long read_peak = status_kib("VmHWM");
      // The body must match in both hash and length, e.g. 256 chunks must give back 268435456
      // bytes.
      if (back.hex() != expected_id || at != chunks * kChunk) throw std::runtime_error("read back differs");

      // ---- anchor on the same file ----
      const std::string path = tolvek::artifacts::artifact_path(tolvek::artifacts::artifacts_dir(), id);
      const std::string copy = scratch + "/copy";
      // The anchor is the two programs' wall times added, each including its process start.
      const double anchor = run_program({"sha256sum", path}) + run_program({"cp", path, copy});
      fs::remove(copy);
      auto del = app.call("artifact_delete", {{"ids", {id}}});
      if (!del.resolved) throw std::runtime_error(del.text);

      write_mbs.push_back(mb / write_s);
      read_mbs.push_back(mb / read_s);
      write_rss.push_back((write_peak - rss_before) / 1024.0);
      finish_rss.push_back((finish_peak - rss_before_finish) / 1024.0);
      // Finish throughput divides the whole body by finish's time alone.
      finish_mbs.push_back(mb / (write_s - chunks_s));
      // A ratio below 1 means faster than the anchor, e.g. a 0.5 s finish against a 1.0 s anchor
      // gives 0.5.
      finish_ratio.push_back((write_s - chunks_s) / anchor);
      read_rss.push_back((read_peak - rss_before_read) / 1024.0);
      anchor_s.push_back(anchor);
      write_ratio.push_back(write_s / anchor);
      read_ratio.push_back(read_s / anchor);
      std::printf("run %d: write %.0f MB/s (%.2f s: chunks %.2f s, finish %.2f s; peak RSS +%.1f MiB, finish alone +%.1f MiB)  "
                  "read %.0f MB/s (%.2f s, peak RSS +%.1f MiB)  anchor sha256sum+cp %.2f s\n",
                  run + 1, write_mbs.back(), write_s, chunks_s, write_s - chunks_s, write_rss.back(), finish_rss.back(),
                  read_mbs.back(),
                  read_s, read_rss.back(), anchor);
      std::fflush(stdout);
    }
  }
  // This runs after the block above has closed, so the TestApp is already destroyed when its
  // scratch tree is removed.
  fs::remove_all(scratch);
  std::printf("\nmedians over %d runs, %.0f MB body, 1 MiB chunks, 2 MiB slices:\n", runs, mb);
  std::printf("  upload+finish  %6.0f MB/s   peak RSS growth %5.1f MiB (one chunk: 1.0 MiB bytes, 1.3 MiB base64)\n",
              median(write_mbs), median(write_rss));
  std::printf("  finish alone   %6.0f MB/s   peak RSS growth %5.1f MiB (fsync and move the hashed upload into the store)\n",
              median(finish_mbs), median(finish_rss));
  std::printf("  slice reads    %6.0f MB/s   peak RSS growth %5.1f MiB\n", median(read_mbs), median(read_rss));
  std::printf("  anchor sha256sum + cp: %.2f s (%.0f MB/s)\n", median(anchor_s), mb / median(anchor_s));
  // The target is only printed; main returns 0 whatever the ratios.
  std::printf("  ratio to anchor: upload %.2f, read %.2f, finish alone %.2f (target <= 2)\n", median(write_ratio),
              median(read_ratio), median(finish_ratio));
  return 0;
}
