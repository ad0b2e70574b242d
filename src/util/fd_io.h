#pragma once
// Whole reads and writes on an open descriptor, retried when a signal interrupts them.
#include <string>
#include <string_view>

namespace tolvek {

// Appends everything up to the end of `fd` to `out`. Returns 0 or the errno of the failed read.
int read_to_end(int fd, std::string& out);

// Writes all of `bytes` to `fd`. Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes);

}  // namespace tolvek
