/*
 * Decides whether one particular process is itself listening on a TCP port, using Linux /proc
 * alone. wait_for_own_listener polls every 10 ms until the limit runs out. On each pass it first
 * checks that the process is alive and not a zombie. It then collects the inodes of listening
 * sockets on the port from both the IPv4 and IPv6 tables, and looks for one of those inodes among
 * the process's open descriptors. A socket held by another process on the same port does not
 * count, and a dead process ends the wait at once with false.
 */
#include "support/listener.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace tolvek::testing {
namespace {

// The socket inodes listening on `port`, from the kernel's tables.
std::set<std::string> listening_inodes(int port) {
  std::set<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      // State 0A is the listening state. The local field is hex address:port, so for example
      // ":1F90" gives port 8080.
      if (colon == std::string::npos || state != "0A") continue;  // 0A: listening
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) out.insert(inode);
    }
  }
  return out;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  // The state letter sits two characters after the last ")". rfind is used because the process
  // name itself may contain ")", and 'Z' marks a zombie.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool holds_one_of(pid_t pid, const std::set<std::string>& inodes) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    char target[128];
    const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<std::size_t>(n));
    // Socket links read "socket:[inode]"; the substr drops the 8-character prefix and the closing
    // bracket.
    if (link.rfind("socket:[", 0) == 0 && inodes.count(link.substr(8, link.size() - 9))) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

bool wait_for_own_listener(pid_t pid, int port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!alive(pid)) return false;
    if (const auto inodes = listening_inodes(port); !inodes.empty() && holds_one_of(pid, inodes)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tolvek::testing
