/*
 * Closes an upload's file descriptor once its last shared owner lets the handle go.
 */
#include "state/app_state.h"

#include <unistd.h>

namespace tolvek {
UploadSession::Handle::~Handle() {
  if (fd >= 0) ::close(fd);
}
}  // namespace tolvek
