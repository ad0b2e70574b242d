/*
 * Loops the raw read and write calls until end of file or until every byte has gone out, retrying
 * on EINTR, since one call may move fewer bytes than asked.
 */
#include "util/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace tolvek {

int read_to_end(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

int write_all(int fd, std::string_view bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After a short write, off advances by the bytes sent and the loop sends the rest.
    off += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace tolvek
