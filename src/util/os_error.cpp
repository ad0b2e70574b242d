#include "util/os_error.h"

#include <cstring>

namespace tolvek {
std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns the message pointer, which may not be buf.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}
}  // namespace tolvek
