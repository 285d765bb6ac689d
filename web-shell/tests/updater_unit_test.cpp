// The updater's decisions: versions, release records, download checks and update.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core.hpp"
#include "support/test_env.hpp"
#include "updater.hpp"

namespace {

using testing_support::read_all;
using testing_support::TempDir;
using testing_support::write_all;

// Runs during static initialization, before gtest starts a test, and the final 1 overwrites an
// inherited value, so the download checks below see this host whatever the environment holds.
const int origin_set = setenv("ONMIRA_ORIGIN", "https://onmira.test", 1);

TEST(UpdaterVersion, ComparesFieldByField) {
  (void)origin_set;
  // The rows pin the running version: 2.8.5 is not newer but 2.8.6 is, so they must move with it.
  // Fields compare as numbers from the left: 2.8.10 beats 2.8.5 although it sorts lower as text,
  // and 2.7.150 loses on its second field.
  struct Case {
    const char* text;
    bool readable;
    bool newer;
  } cases[] = {
      {"v2.9.0", true, true},   {"2.8.5", true, false},  {"3", true, true},
      {"2.7.150", true, false}, {"2.8.6", true, true},   {"2.8.10", true, true},
      {"2.10", true, true},     {"2.8", true, false},    {"version 2.9", true, true},
      {"abc", false, false},    {"", false, false},      {"1.99.99", true, false},
  };
  for (const Case& c : cases) {
    auto v = updater::ParseVersion(c.text);
    EXPECT_EQ(v.has_value(), c.readable) << c.text;
    // Unreadable text gives no version to compare, so the newer value in those rows is never used.
    if (v) {
      EXPECT_EQ(updater::IsNewer(*v), c.newer) << c.text;
    }
  }
  // A leading v and a trailing suffix are dropped, and absent fields count as zero.
  EXPECT_EQ(updater::ParseVersion("v2.9.0"), (updater::Version{2, 9, 0}));
  EXPECT_EQ(updater::ParseVersion("3"), (updater::Version{3, 0, 0}));
  EXPECT_EQ(updater::ParseVersion("2.7.150-beta"), (updater::Version{2, 7, 150}));
}

TEST(UpdaterRelease, NeedsUrlAndVersionTexts) {
  auto r = updater::ParseRelease(R"({"url":"https://onmira.test/dl","version":"2.9.0","sha256":"AB"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, "https://onmira.test/dl");
  // The digest is lowercased on parsing, which matches the lowercase hex GLib produces.
  EXPECT_EQ(r->sha256, "ab");
  EXPECT_FALSE(updater::ParseRelease(R"({"version":"9.0.0"})"));
  EXPECT_FALSE(updater::ParseRelease(R"({"url":"https://onmira.test/dl"})"));
  EXPECT_FALSE(updater::ParseRelease(R"({"url":5,"version":"9"})"));
  EXPECT_FALSE(updater::ParseRelease(R"(["https://onmira.test/dl"])"));
  EXPECT_FALSE(updater::ParseRelease("<html>502</html>"));
  EXPECT_FALSE(updater::ParseRelease(""));
}

TEST(UpdaterRelease, DownloadsComeOnlyFromTheServiceOverHttps) {
  EXPECT_TRUE(updater::IsAllowedDownload("https://onmira.test/releases/on-mira"));
  EXPECT_FALSE(updater::IsAllowedDownload("http://onmira.test/releases/on-mira"));
  EXPECT_FALSE(updater::IsAllowedDownload("https://evil.example/on-mira"));
  // The allowed host is a prefix of this one, so comparing only the start of the address would let
  // it through.
  EXPECT_FALSE(updater::IsAllowedDownload("https://onmira.test.evil.example/on-mira"));
  EXPECT_FALSE(updater::IsAllowedDownload("https://onmira.test/a b"));
  EXPECT_FALSE(updater::IsAllowedDownload("file:///tmp/on-mira"));
}

TEST(UpdaterDownload, MustBeElfAndMatchTheDigest) {
  TempDir dir;
  std::string elf = dir / "elf", html = dir / "html";
  // The literal is split because \x7f would otherwise take the E as another hex digit.
  write_all(elf, std::string("\x7f" "ELF\x02\x01\x01", 7) + "rest of the file");
  write_all(html, "<html><body>Erreur 500</body></html>");
  gchar* d = g_compute_checksum_for_string(G_CHECKSUM_SHA256, read_all(elf).c_str(), -1);
  std::string digest = d;
  g_free(d);
  std::string why;
  // An empty digest skips the hash comparison but not the ELF check, which is why the HTML page
  // below still fails without one.
  EXPECT_TRUE(updater::VerifyDownload(elf, "", &why));
  EXPECT_TRUE(updater::VerifyDownload(elf, digest, &why));
  EXPECT_FALSE(updater::VerifyDownload(elf, std::string(64, '0'), &why));
  EXPECT_NE(why.find("SHA-256"), std::string::npos);
  EXPECT_FALSE(updater::VerifyDownload(elf, "-", &why));
  EXPECT_FALSE(updater::VerifyDownload(html, "", &why));
  EXPECT_EQ(why, "[Updater] Le fichier reçu n'est pas un exécutable Linux : mise à jour ignorée.");
  EXPECT_FALSE(updater::VerifyDownload(dir / "missing", "", &why));
}

// The script runs for real: paths with spaces, quotes and a "$(...)" survive it, it waits
// for the process to end, replaces the executable and starts the new one.
TEST(UpdaterScript, ReplacesTheExecutableWhatTheNamesHold) {
  TempDir dir;
  std::string folder = dir / "upd 'x' $(touch pwned)";
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);
  std::string exe_dir = dir / "my \"apps\"; rm -rf ~";
  ASSERT_EQ(g_mkdir_with_parents(exe_dir.c_str(), 0700), 0);
  std::string exe = exe_dir + "/on mira";
  std::string downloaded = folder + "/onmira";
  std::string marker = dir / "started";
  // The "new version": writes a marker when started.
  const std::string fresh = "#!/bin/sh\necho started > '" + marker + "'\n";
  write_all(downloaded, fresh);
  write_all(exe, "old");
  // The "old process" lives until the test closes its pipe, however slow the machine is.
  int gate[2];
  // Both forks copy the write end, and the waiter sees end of file only once every copy is closed.
  // The shell's copy goes at exec; if it stayed open, script and waiter would wait on each other
  // forever.
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);  // the script must not hold it open
  pid_t waiter = fork();
  if (waiter == 0) {
    // With its own write end open, the waiter's read would never return 0.
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) != 0 && errno == EINTR) {}
    // Skips the parent's exit handlers and destructors, so the child cannot delete the shared
    // temporary folder.
    _exit(0);
  }
  close(gate[0]);
  std::string script = dir / "update.sh";
  write_all(script, updater::UpdateScript(waiter, downloaded, exe, folder));
  pid_t sh = fork();
  if (sh == 0) {
    execl("/bin/sh", "sh", script.c_str(), nullptr);
    // Reached only if exec fails; 127 then fails the exit status check below.
    _exit(127);
  }
  // While the old process lives, nothing is touched.
  usleep(100 * 1000);
  EXPECT_EQ(read_all(exe), "old");
  close(gate[1]);
  int status = 0;
  // Reaped first, because an exited child keeps its pid until then and could still look alive to
  // the script. The second call leaves the script's own status in the variable.
  waitpid(waiter, &status, 0);
  waitpid(sh, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_all(exe), fresh);
  // Read without polling, so the new program must have written its marker by the time the script's
  // process ends.
  EXPECT_EQ(read_all(marker), "started\n");
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((dir / "pwned").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(exe.c_str(), G_FILE_TEST_IS_EXECUTABLE));
}

}  // namespace
