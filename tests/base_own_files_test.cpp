// The file layer's rules for what a program removes, renames and lists in its own folders: only
// regular files, never through a link, never over a name someone else holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// Exercises the file layer on a real directory tree, where one regular file sits among links, a
// folder and a pipe. The fixture rebuilds that tree before each of its tests, with a second folder
// beside it whose contents must come through untouched. The tests make a call, check its result
// and often errno, then look at the disk again to see that a refusal changed nothing. The last
// test judges names alone and so runs without the fixture.
class OwnFiles : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    fs::create_directories(dir);
    fs::create_directories(theirs);
    write_all(theirs + "/lettre.txt", "Chère Zoé");
    write_all(dir + "/a", "ours");
    fs::create_symlink(theirs + "/lettre.txt", dir + "/link");
    // The target is never created by the fixture, so finding it later would mean a write went
    // through the link.
    fs::create_symlink(theirs + "/nowhere", dir + "/dangling");
    fs::create_directory(dir + "/folder");
    ASSERT_TRUE(testing_support::make_special(dir + "/pipe", testing_support::Special::Pipe));
  }
  // Initialised while the fixture is constructed, before SetUp runs, so home() must already give
  // its final path by then.
  const std::string dir = home() + "/own";
  const std::string theirs = home() + "/theirs";
};

TEST_F(OwnFiles, OnlyRegularFilesAreListedRemovedOrRenamed) {
  // The filter accepts every name, so whatever is left out was left out for its type.
  const auto listed = platform::list_own(dir, [](std::string_view) { return true; });
  ASSERT_TRUE(listed);
  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "a");
  EXPECT_EQ(listed->front().size, 4u);

  for (const char* name : {"link", "dangling", "folder", "pipe"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::own_file(dir, name));
    EXPECT_FALSE(platform::remove_own(dir, name));
    EXPECT_FALSE(platform::rename_own(dir, name, "b"));  // not moved away
    // "a" must survive each refusal: the next round and the rename after the loop need it.
    EXPECT_FALSE(platform::rename_own(dir, "a", name));  // not replaced
    EXPECT_FALSE(platform::write_own(dir, name, "x"));   // not written through
    EXPECT_EQ(platform::open_own(dir, name), -1);       // not read through, no wait on the pipe
    // symlink_status looks at the link itself; following it would report "dangling" as missing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir + "/" + name)));
  }
  EXPECT_EQ(read_all(theirs + "/lettre.txt"), "Chère Zoé");
  EXPECT_FALSE(fs::exists(theirs + "/nowhere"));
  for (const char* name : {"../theirs/lettre.txt", "..", ""}) EXPECT_FALSE(platform::remove_own(dir, name)) << name;

  EXPECT_TRUE(platform::rename_own(dir, "a", "b"));
  EXPECT_TRUE(platform::remove_own(dir, "b"));
  EXPECT_FALSE(platform::remove_own(dir, "b"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(OwnFiles, AFolderReachedThroughALinkIsNotOurs) {
  fs::create_directories(dir + "/cache");
  fs::create_directory_symlink(theirs, dir + "/cache/images");
  EXPECT_FALSE(platform::own_dir(dir, "cache/images"));
  EXPECT_EQ(errno, ELOOP);
  // Here the link is in the folder argument itself, not in a path below it.
  EXPECT_FALSE(platform::list_own(dir + "/cache/images", [](std::string_view) { return true; }));
  EXPECT_FALSE(platform::remove_own(dir + "/cache/images", "lettre.txt"));
  EXPECT_FALSE(platform::remove_own_dir(dir, "cache/images"));
  EXPECT_EQ(read_all(theirs + "/lettre.txt"), "Chère Zoé");
  EXPECT_FALSE(platform::own_dir(dir, "a/x"));  // a file on the way
  EXPECT_EQ(errno, ENOTDIR);
  // Made when missing; an empty folder of its own goes, one holding anything stays.
  ASSERT_EQ(platform::own_dir(dir, "new/deep"), dir + "/new/deep");
  write_all(dir + "/new/deep/x", "x");
  EXPECT_FALSE(platform::remove_own_dir(dir, "new/deep"));
  fs::remove(dir + "/new/deep/x");
  EXPECT_TRUE(platform::remove_own_dir(dir, "new/deep"));
}

TEST_F(OwnFiles, AFinishedFileNeverTakesANameThatIsHeld) {
  write_all(dir + "/part", "new");
  // "dangling" counts as held although a check that follows links would find nothing there.
  for (const char* name : {"a", "link", "dangling"}) {
    EXPECT_FALSE(platform::rename_new(dir + "/part", dir + "/" + name)) << name;
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(read_all(dir + "/a"), "ours");
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_TRUE(platform::rename_new(dir + "/part", dir + "/free"));
  EXPECT_EQ(read_all(dir + "/free"), "new");
  EXPECT_FALSE(fs::exists(dir + "/part"));
}

TEST(OwnFileNames, StaleTemporariesOfOtherRuns) {
  // Looks at length only, so "notes" fails with 5 characters, while the "g" in a last field of 16
  // has to be refused by stale_temporary itself.
  auto hex16 = [](std::string_view n) { return n.size() == 16; };
  const std::string mine = std::to_string(::getpid());
  EXPECT_TRUE(platform::stale_temporary(".0123456789abcdef.1.0123456789abcdef.tmp", hex16));
  EXPECT_FALSE(platform::stale_temporary(".0123456789abcdef." + mine + ".0123456789abcdef.tmp", hex16));  // under way
  EXPECT_FALSE(platform::stale_temporary(".notes.1.0123456789abcdef.tmp", hex16));  // not of one of its files
  EXPECT_FALSE(platform::stale_temporary(".0123456789abcdef.1.0123456789abcdeg.tmp", hex16));
  EXPECT_FALSE(platform::stale_temporary("0123456789abcdef.1.0123456789abcdef.tmp", hex16));
  EXPECT_FALSE(platform::stale_temporary(".0123456789abcdef.x.0123456789abcdef.tmp", hex16));
  // The names write_atomic gives its temporaries: this run's is its own, another run's is stale.
  std::string tmp = platform::temp_path("/x/0123456789abcdef").substr(3);
  EXPECT_FALSE(platform::stale_temporary(tmp, hex16));
  // Searching with both dots keeps the process id from matching digits inside the hex fields; the
  // +2 replaces those dots too, so ".4321." (6 characters) becomes ".1.".
  tmp.replace(tmp.find("." + mine + "."), mine.size() + 2, ".1.");
  EXPECT_TRUE(platform::stale_temporary(tmp, hex16)) << tmp;
}

}  // namespace
