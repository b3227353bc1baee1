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

}  // namespace
}  // namespace bf::test
