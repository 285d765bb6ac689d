#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/platform.hpp"
#include "support/test_env.hpp"

using namespace testing_support;

class Platform : public TestEnv {};

TEST_F(Platform, XdgRulesAndFallbacks) {
  EXPECT_EQ(platform::xdg("XDG_CONFIG_HOME", ".config"), config_home() + "/onmira-tavrel");
  env_.set("XDG_CONFIG_HOME", "relative/dir");  // a relative value is ignored
  EXPECT_EQ(platform::xdg("XDG_CONFIG_HOME", ".config"), home() + "/.config/onmira-tavrel");
  env_.set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(platform::xdg("XDG_CONFIG_HOME", ".config"), home() + "/.config/onmira-tavrel");
  env_.unset("XDG_CONFIG_HOME");
  env_.set("HOME", "not/absolute");
  EXPECT_EQ(platform::xdg("XDG_CONFIG_HOME", ".config"), "/nonexistent/onmira-tavrel");
}

TEST_F(Platform, PrivateDirCreatesAndTightensMode) {
  std::string d = dir_ / "a/b/c";
  platform::private_dir(d);
  EXPECT_EQ(file_mode(d), 0700u);
  std::string open = dir_ / "open";
  ::mkdir(open.c_str(), 0755);
  platform::private_dir(open);
  EXPECT_EQ(file_mode(open), 0700u);
}

TEST_F(Platform, RuntimePathNames) {
  env_.set("ONMIRA_INSTANCE", "test");
  EXPECT_EQ(platform::runtime_path("sock"), runtime_dir() + "/onmira-tavrel-test.sock");
  env_.set("ONMIRA_INSTANCE", "");
  EXPECT_EQ(platform::runtime_path("lock"), runtime_dir() + "/onmira-tavrel.lock");
  env_.set("XDG_RUNTIME_DIR", dir_ / "missing");
  EXPECT_EQ(platform::runtime_path("lock"), config_dir() + "/onmira-tavrel.lock");
}

TEST_F(Platform, TempPathReplacesTheExtension) {
  EXPECT_EQ(platform::temp_path("a/b/state"), "a/b/state.tmp");
  EXPECT_EQ(platform::temp_path("a/b/state.json"), "a/b/state.tmp");
  EXPECT_EQ(platform::temp_path("a/b/x.tar.gz"), "a/b/x.tar.tmp");
  EXPECT_EQ(platform::temp_path("a.d/state"), "a.d/state.tmp");
  EXPECT_EQ(platform::temp_path("desktop-session.dat"), "desktop-session.tmp");
}

TEST_F(Platform, WriteAtomicReplacesWholeFileWithPrivateMode) {
  std::string p = dir_ / "new/dir/desktop.json";
  ASSERT_TRUE(platform::write_atomic(p, "{\"a\":1}"));
  EXPECT_EQ(read_all(p), "{\"a\":1}");
  EXPECT_EQ(file_mode(p), 0600u);
  EXPECT_FALSE(platform::exists(dir_ / "new/dir/desktop.tmp"));
  ASSERT_TRUE(platform::write_atomic(p, ""));
  EXPECT_EQ(read_all(p), "");
}

TEST_F(Platform, FailedRenameLeavesOldFileAndNoTemp) {
  // The target is a non-empty directory, so the rename fails.
  std::string p = dir_ / "target.json";
  std::filesystem::create_directories(p + "/inside");
  EXPECT_FALSE(platform::write_atomic(p, "x"));
  EXPECT_FALSE(platform::exists(dir_ / "target.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(p));
}

TEST_F(Platform, FailedWriteLeavesOldFileAndNoTemp) {
  // A file-size limit makes the write fail part-way, as a full disk would.
  std::string p = dir_ / "state.json";
  ASSERT_TRUE(platform::write_atomic(p, "old"));
  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool wrote = platform::write_atomic(p, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(platform::exists(dir_ / "state.tmp"));
  EXPECT_EQ(read_all(p), "old");
}

TEST_F(Platform, ConcurrentWritersOfOnePathNeverMix) {
  std::string p = dir_ / "race.json";
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      std::string body(100000, static_cast<char>('a' + i));
      for (int k = 0; k < 20; ++k) EXPECT_TRUE(platform::write_atomic(p, body));
    });
  for (auto& t : ts) t.join();
  std::string got = read_all(p);
  ASSERT_EQ(got.size(), 100000u);
  EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos);
}

TEST_F(Platform, MapFile) {
  EXPECT_FALSE(platform::map_file(dir_ / "missing"));
  write_all(dir_ / "empty", "");
  EXPECT_FALSE(platform::map_file(dir_ / "empty"));
  write_all(dir_ / "blob", "hello");
  auto v = platform::map_file(dir_ / "blob");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "hello");
}

TEST_F(Platform, UserDirs) {
  std::filesystem::create_directories(home() + "/Musique");
  std::filesystem::create_directories(dir_ / "dl");
  write_all(config_home() + "/user-dirs.dirs",
            "# comment\r\nXDG_MUSIC_DIR=\"$HOME/Musique\"\r\n  XDG_DOWNLOAD_DIR=\"" + (dir_ / "dl") +
                "\"\nXDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n");
  EXPECT_EQ(platform::user_dir("MUSIC", "Music"), home() + "/Musique");
  EXPECT_EQ(platform::user_dir("DOWNLOAD", "Downloads"), dir_ / "dl");
  // The line decides even when its folder is missing: no fallback then.
  std::filesystem::create_directories(home() + "/Videos");
  EXPECT_FALSE(platform::user_dir("VIDEOS", "Videos"));
  // No line: HOME/fallback when it exists.
  std::filesystem::create_directories(home() + "/Pictures");
  EXPECT_EQ(platform::user_dir("PICTURES", "Pictures"), home() + "/Pictures");
  env_.unset("HOME");
  EXPECT_FALSE(platform::user_dir("MUSIC", "Music"));
}

TEST_F(Platform, ServiceOriginFromEnvironment) {
  EXPECT_EQ(platform::service_origin(), OM_DEFAULT_ORIGIN);
  env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:8080/");
  EXPECT_EQ(platform::service_origin(), "http://127.0.0.1:8080");
}
