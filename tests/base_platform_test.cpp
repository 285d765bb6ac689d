#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>

#include "base/platform.hpp"
#include "base/stored.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"

using namespace testing_support;

class Platform : public TestEnv {};

// How many hidden names a folder holds: temporaries of a save left behind.
int hidden_in(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename().string().starts_with(".");
  return n;
}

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
  int error = -1;
  platform::private_dir(d, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(file_mode(d), 0700u);
  std::string open = dir_ / "open";
  ::mkdir(open.c_str(), 0755);
  platform::private_dir(open);
  EXPECT_EQ(file_mode(open), 0700u);
}

// A configuration or data folder that is a link is the user's own arrangement: a link to a
// user's file or folder is never chmodded through, and the first failure is told, not the
// failure of whatever comes after it.
TEST_F(Platform, PrivateDirNeverChmodsThroughALinkAndTellsTheFirstFailure) {
  namespace fs = std::filesystem;
  write_all(dir_ / "notes.txt", "mine");
  ::chmod((dir_ / "notes.txt").c_str(), 0644);
  fs::create_directories(dir_ / "shared");
  ::chmod((dir_ / "shared").c_str(), 0755);
  fs::create_symlink("notes.txt", dir_ / "to-file");
  fs::create_symlink("shared", dir_ / "to-folder");
  int error = -1;
  platform::private_dir(dir_ / "to-file", &error);
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_EQ(file_mode(dir_ / "notes.txt"), 0644u);
  EXPECT_EQ(read_all(dir_ / "notes.txt"), "mine");
  platform::private_dir(dir_ / "to-folder", &error);
  EXPECT_EQ(error, 0);  // usable as it leads
  EXPECT_EQ(file_mode(dir_ / "shared"), 0755u);
  // A file where a folder of the path must be.
  platform::private_dir(dir_ / "notes.txt/downloads", &error);
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_EQ(stored::reason(ENOTDIR), "un élément du chemin n'est pas un dossier");
}

TEST_F(Platform, RuntimePathNames) {
  env_.set("ONMIRA_INSTANCE", "test");
  EXPECT_EQ(platform::runtime_path("sock"), runtime_dir() + "/onmira-tavrel-test.sock");
  env_.set("ONMIRA_INSTANCE", "");
  EXPECT_EQ(platform::runtime_path("lock"), runtime_dir() + "/onmira-tavrel.lock");
  env_.set("XDG_RUNTIME_DIR", dir_ / "missing");
  EXPECT_EQ(platform::runtime_path("lock"), config_dir() + "/onmira-tavrel.lock");
}

// The temporary sits beside the file under a hidden name of this process that a user's own
// file does not hold, fresh at each call, and short enough for the file system.
TEST_F(Platform, TempPathIsHiddenFreshAndBeside) {
  const std::string pid = "." + std::to_string(::getpid()) + ".";
  for (const std::string& path : {std::string("a/b/desktop.json"), std::string("desktop-session.dat")}) {
    const std::string tmp = platform::temp_path(path);
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string name = path.substr(folder.size());
    EXPECT_TRUE(tmp.starts_with(folder + "." + name + pid)) << tmp;
    EXPECT_TRUE(tmp.ends_with(".tmp")) << tmp;
    EXPECT_NE(tmp, platform::temp_path(path));
  }
  const std::string longest(255, 'n');
  EXPECT_LE(platform::temp_path("d/" + longest).size(), 2 + 255u);
}

// No file of the user's is ever removed or replaced by a save: not the one named like an old
// temporary beside the file, nor beside a link's target; a link to a folder is refused before
// anything is made. Only the files the save meant are left in the folders.
TEST_F(Platform, WriteAtomicLeavesEveryNeighbourAlone) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "conf");
  fs::create_directories(dir_ / "dots/box.d");
  write_all(dir_ / "conf/state.tmp", "mine 1");
  write_all(dir_ / "dots/notes.tmp", "mine 2");
  write_all(dir_ / "dots/box.tmp", "mine 3");
  write_all(dir_ / "dots/notes.txt", "old");
  fs::create_symlink("../dots/notes.txt", dir_ / "conf/desktop.json");
  fs::create_symlink("../dots/box.d", dir_ / "conf/box.json");
  ASSERT_TRUE(platform::write_atomic(dir_ / "conf/state.json", "plain"));
  ASSERT_TRUE(platform::write_atomic(dir_ / "conf/desktop.json", "linked"));
  errno = 0;
  EXPECT_FALSE(platform::write_atomic(dir_ / "conf/box.json", "folder"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(read_all(dir_ / "conf/state.json"), "plain");
  EXPECT_EQ(read_all(dir_ / "dots/notes.txt"), "linked");
  EXPECT_TRUE(fs::is_symlink(dir_ / "conf/desktop.json"));
  EXPECT_EQ(read_all(dir_ / "conf/state.tmp"), "mine 1");
  EXPECT_EQ(read_all(dir_ / "dots/notes.tmp"), "mine 2");
  EXPECT_EQ(read_all(dir_ / "dots/box.tmp"), "mine 3");
  EXPECT_TRUE(fs::is_empty(dir_ / "dots/box.d"));
  auto names = [](const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
    return out;
  };
  EXPECT_EQ(names(dir_ / "conf"), (std::set<std::string>{"box.json", "desktop.json", "state.json", "state.tmp"}));
  EXPECT_EQ(names(dir_ / "dots"), (std::set<std::string>{"box.d", "box.tmp", "notes.tmp", "notes.txt"}));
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

// A settings file kept in a dotfiles folder and linked into place stays linked: the save goes
// to the file at the end of the chain, through a temporary file beside it.
TEST_F(Platform, WriteAtomicWritesThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "conf");
  fs::create_directories(dir_ / "dots/deeper");
  write_all(dir_ / "dots/deeper/desktop.json", "old");
  ::chmod((dir_ / "dots/deeper/desktop.json").c_str(), 0640);
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  // link → target, as written
    std::string file;                                        // what the save must replace
  } cases[] = {
      {"relative, from the link's folder", {{"conf/a.json", "../dots/deeper/desktop.json"}}, "dots/deeper/desktop.json"},
      {"absolute", {{"conf/b.json", dir_ / "dots/deeper/desktop.json"}}, "dots/deeper/desktop.json"},
      // The second link's relative target is read from its own folder, not from the first's.
      {"a chain", {{"conf/c.json", "../dots/hop.json"}, {"dots/hop.json", "deeper/desktop.json"}},
       "dots/deeper/desktop.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir_ / link);
    const std::string path = dir_ / c.links.front().first;
    ASSERT_TRUE(platform::write_atomic(path, c.what));
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
      EXPECT_EQ(fs::read_symlink(dir_ / link), target) << link;
    }
    EXPECT_EQ(read_all(dir_ / c.file), c.what);
    EXPECT_EQ(read_all(path), c.what);
    EXPECT_EQ(file_mode(dir_ / c.file), 0640u);  // the user's file keeps its mode
    for (const char* folder : {"conf", "dots", "dots/deeper"}) EXPECT_EQ(hidden_in(dir_ / folder), 0) << folder;
  }
  // A pipe at the end is no file to replace (nor would a device be: never tried on a real one).
  ASSERT_EQ(::mkfifo((dir_ / "dots/pipe").c_str(), 0600), 0);
  fs::create_symlink("../dots/pipe", dir_ / "conf/p.json");
  EXPECT_FALSE(platform::write_atomic(dir_ / "conf/p.json", "x"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "dots/pipe"));
  EXPECT_EQ(hidden_in(dir_ / "dots"), 0);
  // A loop has no file at its end: nothing is written, the links stay.
  fs::create_symlink("loop2.json", dir_ / "conf/loop1.json");
  fs::create_symlink("loop1.json", dir_ / "conf/loop2.json");
  EXPECT_FALSE(platform::write_atomic(dir_ / "conf/loop1.json", "x"));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir_ / "conf/loop1.json"));
  EXPECT_FALSE(fs::exists(dir_ / "conf/loop1.tmp"));
}

// A link that leads nowhere names no file of ours: nothing is written through it and no folder
// is made out there, whether its target's folder exists or not.
TEST_F(Platform, WriteAtomicNeverWritesThroughALinkToNothing) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "data/crashes");
  fs::create_directories(dir_ / "dots");
  fs::create_symlink("../../elsewhere/deep/x.sent", dir_ / "data/crashes/crash-1.sent");
  fs::create_symlink("../dots/fresh.json", dir_ / "data/fresh.json");
  for (const char* link : {"data/crashes/crash-1.sent", "data/fresh.json"}) {
    SCOPED_TRACE(link);
    errno = 0;
    EXPECT_FALSE(platform::write_atomic(dir_ / link, "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
  }
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "dots/fresh.json"));
  EXPECT_EQ(hidden_in(dir_ / "dots"), 0);
  EXPECT_EQ(hidden_in(dir_ / "data/crashes"), 0);
}

// Only regular files are read, to a cap: a pipe in a settings file's place never blocks the
// reader, a link to a device that never ends never fills the memory, and each is an error that
// holds the file. The reads run in a child with a deadline and a memory bound, so that a reader
// that blocks or grows without end fails the test instead of hanging it or the machine.
TEST_F(Platform, ReadWholeTakesOnlyFilesAndStopsAtItsCap) {
  namespace fs = std::filesystem;
  ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.json");
  fs::create_symlink("/dev/urandom", dir_ / "random.json");
  fs::create_directories(dir_ / "folder.json");
  write_all(dir_ / "ten.json", "0123456789");
  // A socket cannot be opened at all: it is worded like the pipe, not as the system's ENXIO.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = dir_ / "sock.json";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string file;
    std::size_t cap;
    int error;  // 0: read whole
  };
  const std::vector<Case> cases = {
      {"fifo.json", stored::kSettingsCap, stored::kNotAFile},
      {"zero.json", stored::kSettingsCap, stored::kNotAFile},
      {"random.json", stored::kSettingsCap, stored::kNotAFile},
      {"folder.json", stored::kSettingsCap, EISDIR},
      {"ten.json", 9, EFBIG},
      {"ten.json", 10, 0},
      {"sock.json", stored::kSettingsCap, stored::kNotAFile},
  };
  // The count of reads that went wrong, told on the standard error.
  auto child = [&]() -> int {
    bound_child(std::size_t{256} << 20, 10);
    int wrong = 0;
    for (const Case& c : cases) {
      const stored::Bytes got = stored::read_whole(dir_ / c.file, c.cap);
      if (got.error != c.error || got.bytes.has_value() != (c.error == 0)) {
        std::fprintf(stderr, "%s (cap %zu): error %d, want %d\n", c.file.c_str(), c.cap, got.error, c.error);
        ++wrong;
      }
    }
    // The platform's reader for other files and the tail reader take the same way.
    int e = 0;
    if (platform::read_file(dir_ / "fifo.json", 10, &e) || e != stored::kNotAFile) ++wrong;
    for (const char* file : {"fifo.json", "zero.json", "random.json"})
      if (stored::read_tail(dir_ / file, 10).error != stored::kNotAFile) ++wrong;
    if (stored::read_tail(dir_ / "ten.json", 4).bytes != "6789") ++wrong;
    if (stored::read_tail(dir_ / "ten.json", 40).bytes != "0123456789") ++wrong;
    // Each is a file that is there: held.
    for (const char* file : {"fifo.json", "zero.json"}) {
      if (stored::read(dir_ / file).bytes || stored::held(dir_ / file) != stored::kNotAFile) ++wrong;
    }
    std::fflush(stderr);
    return wrong;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(stored::reason(stored::kNotAFile), "ce n'est pas un fichier ordinaire");
  EXPECT_EQ(stored::reason(EFBIG), "fichier trop gros");
  EXPECT_EQ(stored::reason(EISDIR), "un dossier porte ce nom");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.json"));
  ::close(sock);
}

TEST(StoredReason, EverySystemErrorInOurWords) {
  EXPECT_EQ(stored::reason(ENOENT), "fichier ou dossier introuvable");
  EXPECT_EQ(stored::reason(ENOSPC), "disque plein");
  // A device without its driver is no more a file than a socket is.
  EXPECT_EQ(stored::reason(ENODEV), "ce n'est pas un fichier ordinaire");
  // Whatever the value, never the system's English text.
  for (int e = 1; e < 140; ++e) EXPECT_NE(stored::reason(e), std::strerror(e)) << e;
  EXPECT_EQ(stored::reason(EHOSTDOWN), "erreur système " + std::to_string(EHOSTDOWN));
}

TEST_F(Platform, FailedRenameLeavesOldFileAndNoTemp) {
  // A name one byte past the system's 255: the temporary (its name cut) is made and written,
  // and only the rename, the first call to take the whole name, refuses it. The temporary goes
  // and the file beside it stays.
  write_all(dir_ / "state.json", "old");
  const std::string p = dir_ / std::string(256, 'n');
  errno = 0;
  EXPECT_FALSE(platform::write_atomic(p, "x"));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(hidden_in(dir_.path()), 0);
  EXPECT_EQ(read_all(dir_ / "state.json"), "old");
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
  EXPECT_EQ(hidden_in(dir_.path()), 0);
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
  // Past its cap the file is not read: the fallback, as for no file.
  std::filesystem::create_directories(home() + "/Music");
  write_all(config_home() + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musique\"\n#" + std::string(64 << 10, ' '));
  EXPECT_EQ(platform::user_dir("MUSIC", "Music"), home() + "/Music");
  env_.unset("HOME");
  EXPECT_FALSE(platform::user_dir("MUSIC", "Music"));
}

TEST_F(Platform, ServiceOriginFromEnvironment) {
  EXPECT_EQ(platform::service_origin(), OM_DEFAULT_ORIGIN);
  env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:8080/");
  EXPECT_EQ(platform::service_origin(), "http://127.0.0.1:8080");
}
