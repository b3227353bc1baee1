// Local files: what a write that fails says about why, and the removal of what killed
// writes left, which must never take the file of a write still going on.
#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/virtual_host.h"

namespace bf::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LocalFilesTest, WhatKilledWritesLeftIsRemovedAndNothingElse) {
  TempDir dir;
  LocalFiles files;
  struct Case {
    const char* name;
    bool stale;
  } cases[] = {
      {"tovan.INI.tmp-Ab12Cd", true},   {"TOVAN.INI.tmp-zzzzzz", true},
      {"tovan.INI.tmp-abc", false},     {"tovan.INI.tmp-abcdefg", false},
      {"tovan.dat.tmp-abcdef", false},  {"xtovan.INI.tmp-abcdef", false},
      {"tovan.INI", false},             {"tovan.INI.tmp", false},
  };
  std::vector<std::string> kept;
  for (const Case& c : cases) {
    dir.Write(c.name, "x");
    if (!c.stale) kept.push_back(c.name);
  }
  // A write going on in another process holds its file's lock.
  dir.Write("tovan.INI.tmp-live01", "half");
  const int live = ::open((dir.path() + "tovan.INI.tmp-live01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  kept.push_back("tovan.INI.tmp-live01");
  std::sort(kept.begin(), kept.end());

  files.RemoveStaleTemporaries(dir.path() + "tovan.INI");
  EXPECT_EQ(Names(dir.path()), kept);

  ::close(live);  // its writer is gone now
  files.RemoveStaleTemporaries(dir.path() + "tovan.INI");
  EXPECT_FALSE(fs::exists(dir.path() + "tovan.INI.tmp-live01"));
}

TEST(LocalFilesTest, AWriteLeavesOnlyItsFileAndAFailedOneSaysWhy) {
  TempDir dir;
  LocalFiles files;
  ASSERT_TRUE(files.WriteAll(dir.path() + "tovan.INI", {'a'}));
  ASSERT_TRUE(files.WriteAll(dir.path() + "tovan.INI", {'b'}));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tovan.INI"});
  EXPECT_EQ(dir.Read("tovan.INI"), "b");

  const WriteResult missing = files.WriteAll(dir.path() + "gone/tovan.INI", {'a'});
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(files.WriteAll(dir.path() + "gone/tovan.dat", {'a'}).error, missing.error)
      << "the same folder, the same reason";

  fs::create_directory(dir.path() + "tovan.dat");
  const WriteResult folder = files.WriteAll(dir.path() + "tovan.dat", {'a'});
  EXPECT_FALSE(folder);
  EXPECT_NE(folder.error, missing.error);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"tovan.INI", "tovan.dat"}))
      << "a failed write leaves no temporary file";
}

// A settings file kept elsewhere through a link (a dotfiles folder): a write goes
// through the link to its target, in the target's folder, and the file written keeps
// the mode it had; an owner-only file is 0600 whatever it was.
TEST(LocalFilesTest, AWriteThroughALinkReplacesItsTargetAndKeepsItsMode) {
  TempDir dir;
  LocalFiles files;
  fs::create_directories(dir.path() + "conf");
  fs::create_directories(dir.path() + "dots/deeper");
  auto mode = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::all; };
  auto chmod = [](const std::string& p, fs::perms m) { fs::permissions(p, m, fs::perm_options::replace); };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms rwr = rw | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    const char* what;
    std::string link;    // relative to the link's folder, or absolute
    std::string target;  // where the bytes must land
    bool targetExists;
    fs::perms before;
    bool ownerOnly;
    fs::perms after;
  } cases[] = {
      {"relative link, 600 kept", "../dots/ini", "dots/ini", true, rw, false, rw},
      {"absolute link, 644 kept", dir.path() + "dots/ini2", "dots/ini2", true, rwr, false, rwr},
      {"owner-only through a link", "../dots/dat", "dots/dat", true, rwr, true, rw},
      {"a link to a link", "../dots/hop", "dots/deeper/end", true, rw, false, rw},
      {"a dangling link makes its target", "../dots/new", "dots/new", false, {}, false, rwr},
  };
  fs::create_symlink("deeper/end", dir.path() + "dots/hop");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = dir.path() + "conf/tovan.INI";
    fs::remove(link);
    fs::create_symlink(c.link, link);
    const std::string target = dir.path() + c.target;
    if (c.targetExists) {
      dir.Write(c.target, "old");
      chmod(target, c.before);
    }
    ASSERT_TRUE(files.WriteAll(link, {'n', 'e', 'w'}, c.ownerOnly));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
    EXPECT_EQ(dir.Read(c.target), "new");
    EXPECT_EQ(mode(target), c.after);
    EXPECT_EQ(Names(dir.path() + "conf"), std::vector<std::string>{"tovan.INI"});
  }
  // A plain file keeps its mode too.
  dir.Write("conf/plain", "x");
  chmod(dir.path() + "conf/plain", rw);
  ASSERT_TRUE(files.WriteAll(dir.path() + "conf/plain", {'y'}));
  EXPECT_EQ(mode(dir.path() + "conf/plain"), rw);
  // A loop of links is refused, and nothing is written.
  fs::create_symlink("loop-b", dir.path() + "conf/loop-a");
  fs::create_symlink("loop-a", dir.path() + "conf/loop-b");
  EXPECT_EQ(files.WriteAll(dir.path() + "conf/loop-a", {'z'}).error, std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "conf/loop-a"));
  // What a killed write through the link left lies beside the target, and goes.
  fs::remove(dir.path() + "conf/tovan.INI");
  fs::create_symlink("../dots/ini", dir.path() + "conf/tovan.INI");
  dir.Write("dots/ini.tmp-Ab12Cd", "half");
  files.RemoveStaleTemporaries(dir.path() + "conf/tovan.INI");
  EXPECT_FALSE(fs::exists(dir.path() + "dots/ini.tmp-Ab12Cd"));
}

}  // namespace
}  // namespace bf::test
