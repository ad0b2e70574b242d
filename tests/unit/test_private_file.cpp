// Files that carry secrets (page downloads such as the vault key and backups) are
// written private to the user whatever was at the path before.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "util/dirs.h"

namespace {

// Owns a fresh directory made by mkdtemp, which overwrites the trailing X characters of its
// template in place; that is why the template is a writable string. The destructor removes the
// directory and everything under it.
struct TempDir {
  std::string path;
  TempDir() {
    std::string t = "/tmp/tolvek-private-XXXXXX";
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string at(const std::string& name) const { return path + "/" + name; }
  // Lists every entry except "." and ".." in the order readdir yields them. The tests use it to
  // prove that no temporary or stray file was left beside the result.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR* d = ::opendir(path.c_str());
    while (dirent* e = ::readdir(d))
      if (std::string n = e->d_name; n != "." && n != "..") out.push_back(n);
    ::closedir(d);
    return out;
  }
};

std::string read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so for a symbolic link it reports the link itself rather than its target. The link
// test depends on this to see that a regular file now stands where the link was.
mode_t mode_of(const std::string& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

// Sets the mode with chmod after writing, so the file's final permissions do not depend on the
// process umask.
void put(const std::string& p, const std::string& text, mode_t mode) {
  std::ofstream(p) << text;
  ::chmod(p.c_str(), mode);
}

TEST(PrivateFile, NewFileIsPrivateEvenUnderAnOpenUmask) {
  TempDir dir;
  // With the umask cleared, a file created with default permissions would be readable by others,
  // so a 0600 result shows that the function sets the mode itself. The old umask is restored
  // before any assertion can end the test.
  const mode_t old = ::umask(0);
  // The content is built with an explicit length of 7 so that it keeps its embedded NUL byte. This
  // checks that the bytes are written by length and not cut at the first zero.
  const int err = tolvek::write_private_file(dir.at("key.txt"), std::string("abc\0def", 7));
  ::umask(old);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(mode_of(dir.at("key.txt")) & 0777, 0600u);
  EXPECT_EQ(read(dir.at("key.txt")), std::string("abc\0def", 7));
}

TEST(PrivateFile, WhatStoodAtThePathIsReplacedNotReused) {
  TempDir dir;
  // A readable file of the same name: replaced whole, its mode not kept.
  put(dir.at("backup.json"), "an older and much longer content", 0644);
  ASSERT_EQ(tolvek::write_private_file(dir.at("backup.json"), "new"), 0);
  EXPECT_EQ(read(dir.at("backup.json")), "new");
  EXPECT_EQ(mode_of(dir.at("backup.json")) & 0777, 0600u);

  // A link in its place: the link is replaced; the file it pointed to is untouched.
  put(dir.at("elsewhere"), "keep me", 0644);
  ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("link.json").c_str()), 0);
  ASSERT_EQ(tolvek::write_private_file(dir.at("link.json"), "secret"), 0);
  EXPECT_TRUE(S_ISREG(mode_of(dir.at("link.json"))));
  EXPECT_EQ(read(dir.at("link.json")), "secret");
  EXPECT_EQ(read(dir.at("elsewhere")), "keep me");
  EXPECT_EQ(mode_of(dir.at("elsewhere")) & 0777, 0644u);
  // The three entries are backup.json, elsewhere and link.json, so no temporary file may remain.
  EXPECT_EQ(dir.names().size(), 3u) << "no file left beside them";
}

TEST(PrivateFile, FailuresLeaveNothingBehind) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.at("folder").c_str(), 0755), 0);
  EXPECT_EQ(tolvek::write_private_file(dir.at("folder"), "x"), EISDIR);
  EXPECT_EQ(tolvek::write_private_file(dir.at("missing/x.json"), "x"), ENOENT);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
  // Root ignores directory permission bits, so this case runs only for other users. Mode 0500
  // forbids creating entries in the directory, and 0700 is restored afterwards so the destructor
  // can delete it.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.path.c_str(), 0500), 0);
    EXPECT_EQ(tolvek::write_private_file(dir.at("y.json"), "x"), EACCES);
    ::chmod(dir.path.c_str(), 0700);
  }
}

}  // namespace
