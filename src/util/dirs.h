#pragma once
// Folder creation shared by the commands that write into user folders.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace tolvek {

// Everything before the last component, trailing slashes ignored: "a/b/" -> "a",
// "/x" -> "/", "x" -> "".
std::string parent_dir(std::string_view path);

// mkdir -p. Missing parents get 0777 and the folder itself `leaf_mode`, both
// narrowed by the umask. An existing folder (or a link to one) is success;
// anything else in the way fails. Returns 0 or the errno of the failing step.
int create_dir_all(const std::string& path, mode_t leaf_mode = 0777);

// Makes `root` and the folders `below` it (a relative path such as "ab/cd") private
// to the user: each is created 0700 when missing and narrowed to 0700 when found
// with group or other bits. Missing parents of `root` are made as create_dir_all
// makes them. Returns 0 or the errno of the failing step.
int create_private_dir_all(const std::string& root, std::string_view below = {});

// Creates or truncates the file (0666 narrowed by the umask) and writes all of
// `bytes`. Returns 0 or the errno of the failing step.
int write_whole_file(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to a file only the user can read (0600), for files that
// carry secrets. A new file is created with O_EXCL and without following a link;
// an existing one is replaced whole by a 0600 file written beside it and renamed
// over it, so neither its old mode nor a link in its place is kept. On failure
// nothing is left behind. Returns 0 or the errno of the failing step.
int write_private_file(const std::string& path, std::string_view bytes);

}  // namespace tolvek
