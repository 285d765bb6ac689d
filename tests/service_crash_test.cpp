/*
 * Checks how crash dumps left in the logs folder are posted to a local test server, and how a
 * crashing process leaves its own record in the log. The upload tests share one flow: they drop
 * dump files into the folder, call crash::upload_now() and compare the requests the server
 * received, the .sent markers beside the dumps and the lines added to the log. The fixture has to
 * set the origin and start the log before that call. The stack overflow and the special-file reads
 * run in child processes, so a crash or a hang there cannot take the test runner down.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/applog.hpp"
#include "service/crash.hpp"
#include "base/platform.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace fs = std::filesystem;
using testing_support::read_all;
using testing_support::Reply;
using testing_support::write_all;

namespace {

class CrashTest : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", server.origin());
    applog::init(false);
    logs = data_dir() + "/logs";
    fs::create_directories(logs);
  }
  // Reads the whole log again on each call, so a caller sees the lines added since its last look.
  std::string log() { return read_all(logs + "/onmira_tavrel.log"); }
  testing_support::TestServer server;
  std::string logs;
};

TEST(Crash, Base64AndCappedReads) {
  EXPECT_EQ(crash::base64(""), "");
  // One byte left over gives two characters and two padding signs, two bytes give three and one.
  EXPECT_EQ(crash::base64("M"), "TQ==");
  EXPECT_EQ(crash::base64("MD"), "TUQ=");
  EXPECT_EQ(crash::base64("MDM"), "TURN");
  // The bits 111110 111111 111100 give 62, 63 and 60, so both symbols of the standard alphabet, +
  // and /, appear.
  EXPECT_EQ(crash::base64("\xfb\xff"), "+/8=");
}

TEST_F(CrashTest, SendsPendingDumpsInOrderAndMarksThem) {
  server.on("POST", "/api/desktop/crash-reports", Reply::json("{}", 201));
  const std::string big(crash::kDumpCap, 'x');
  write_all(logs + "/crash-a.dmp", "MDMP" + big.substr(4));  // exactly 8 MiB: sent
  write_all(logs + "/crash-a.txt", "note é");
  write_all(logs + "/crash-b.dmp", "MDMPdump");
  write_all(logs + "/crash-b.txt", std::string(crash::kNoteCap + 1, 'n'));  // past its cap: no note
  write_all(logs + "/crash-c.dmp", big + "y");               // one byte over: marked unread
  write_all(logs + "/crash-d.dmp", "ELF!");                  // not a minidump
  write_all(logs + "/crash-e.dmp", "MD");                    // too short
  write_all(logs + "/crash-f.dmp", "MDMPold");
  write_all(logs + "/crash-f.sent", "");                     // already sent
  // The suffix match respects case and must be at the end, and the crash- prefix is required. Had
  // one of these been picked up, the request count below would be above 2.
  for (const char* ignored : {"crash-g.DMP", "report.dmp", "crash-h.dmp.bak", ".dmp"})
    write_all(logs + "/" + ignored, "MDMP");
  applog::info("onmira_tavrel::test", "ligne de journal");
  crash::upload_now();

  const auto reqs = server.requests();
  // Of the six crash-*.dmp files, c, d and e fail the size or signature checks and f already has
  // its marker, which leaves a and b.
  ASSERT_EQ(reqs.size(), 2u);
  const auto a = nlohmann::json::parse(reqs[0].body);
  const auto b = nlohmann::json::parse(reqs[1].body);
  EXPECT_EQ(a["name"], "crash-a");
  EXPECT_EQ(a["note"], "note é");
  // Base64 writes 4 characters per started group of 3 bytes: 8388608 bytes make 2796203 groups, so
  // 11184812 characters.
  EXPECT_EQ(a["dump"].get<std::string>().size(), (crash::kDumpCap + 2) / 3 * 4);
  EXPECT_EQ(a["system"], "Linux (x86_64), Onmira Tavrel 1.1.0");
  EXPECT_EQ(a["version"], "1.1.0");
  EXPECT_NE(a["log"].get<std::string>().find("ligne de journal"), std::string::npos);
  EXPECT_EQ(b["name"], "crash-b");
  // A note over its cap is replaced by an empty one, not cut, and the dump still goes out.
  EXPECT_EQ(b["note"], "");
  EXPECT_EQ(b["dump"], crash::base64("MDMPdump"));
  EXPECT_EQ(reqs[1].header("content-type"), "application/json");
  EXPECT_FALSE(reqs[1].header("authorization").has_value());
  EXPECT_FALSE(reqs[1].header("accept").has_value());
  // Keys in alphabetical order.
  EXPECT_EQ(reqs[1].body.find("{\"dump\":"), 0u);

  // Dumps that cannot be sent get a marker too, so the next run skips them as it skips crash-f.
  for (const char* m : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(platform::exists(logs + "/crash-" + std::string(m) + ".sent")) << m;
  EXPECT_FALSE(platform::exists(logs + "/crash-g.sent"));
  EXPECT_TRUE(platform::exists(logs + "/crash-a.dmp"));  // dumps are kept
  const std::string l = log();
  EXPECT_NE(l.find("Rapport de plantage crash-a envoyé"), std::string::npos);
  EXPECT_NE(l.find("Rapport crash-c non envoyé : fichier illisible ou trop gros"), std::string::npos);
  EXPECT_NE(l.find("Rapport crash-e non envoyé : fichier illisible ou trop gros"), std::string::npos);
}

TEST_F(CrashTest, RefusalMarksButUnavailableStopsTheRun) {
  write_all(logs + "/crash-a.dmp", "MDMP1");
  write_all(logs + "/crash-b.dmp", "MDMP2");
  // A 400 is a final answer: both dumps are posted once and marked, so neither is sent again in
  // the rounds below.
  server.on("POST", "/api/desktop/crash-reports", Reply::json("{}", 400));
  crash::upload_now();
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(platform::exists(logs + "/crash-a.sent"));
  EXPECT_NE(log().find("Rapport crash-a refusé (400)"), std::string::npos);

  write_all(logs + "/crash-c.dmp", "MDMP3");
  write_all(logs + "/crash-d.dmp", "MDMP4");
  // These statuses mean "later". The run ends without marking anything, so the second round starts
  // from crash-c again, and before + 1 counts that single attempt.
  for (int status : {503, 429}) {
    server.on("POST", "/api/desktop/crash-reports", Reply::json("{}", status));
    const auto before = server.requests().size();
    crash::upload_now();
    EXPECT_EQ(server.requests().size(), before + 1) << status;  // stops at the first
    EXPECT_FALSE(platform::exists(logs + "/crash-c.sent"));
    EXPECT_FALSE(platform::exists(logs + "/crash-d.sent"));
  }
  EXPECT_NE(log().find("Rapport crash-c non envoyé : "), std::string::npos);
}

// Recursion that only ends by overflowing the stack.
[[gnu::noinline]] int overflow(int n) {
  // Being volatile, the array has to stay in memory, so each call uses at least 4 KiB; an 8 MiB
  // stack is full after about 2,000 calls.
  volatile char frame[4096];
  frame[0] = static_cast<char>(n);
  if (n < 0) return frame[0];
  // Adding to the result after the call keeps it from being a tail call, which could be turned
  // into a loop that uses no stack.
  return overflow(n + 1) + frame[0];
}

TEST_F(CrashTest, StackOverflowStillWritesTheCrashRecord) {
  // On the main thread and on a thread started by the client, in a child process of its own.
  for (const bool on_thread : {false, true}) {
    SCOPED_TRACE(on_thread ? "thread" : "main");
    applog::info("onmira_tavrel::test", "début");
    // Remembers the log's length so that the check looks at text added by this child, not at the
    // record of the previous pass.
    const std::size_t before = log().size();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The main thread sleeps while the other one overflows. Without pause() it would go on to
      // overflow its own stack and might log "main" first.
      if (on_thread) {
        (void)platform::spawn_thread("deep", [] { overflow(0); });
        ::pause();
      }
      overflow(0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must end by exit code 101, not by the signal. A handler running on the exhausted
    // stack would fault again and the signal would kill the process.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 101);
    const std::string text = log().substr(before);
    EXPECT_NE(text.find(on_thread ? "Plantage dans le fil « deep » : SIGSEGV"
                                  : "Plantage dans le fil « main » : SIGSEGV"),
              std::string::npos)
        << text;
  }
}

TEST_F(CrashTest, LogTail) {
  fs::remove(applog::log_path());
  EXPECT_EQ(crash::log_tail(), "");
  write_all(applog::log_path(), "0123456789");
  EXPECT_EQ(crash::log_tail(), "0123456789");
  std::string big(crash::kLogTail + 5, 'a');
  // The tail is the last kLogTail bytes, so index 5, right after BEGIN, is its first byte. 0xE9
  // announces a three-byte character but an 'a' follows, so that one byte is replaced.
  big[5] = '\xe9';  // invalid UTF-8 inside the tail
  big.replace(0, 5, "BEGIN");
  write_all(applog::log_path(), big);
  const std::string tail = crash::log_tail();
  EXPECT_EQ(tail.size(), crash::kLogTail - 1 + 3);  // one byte became U+FFFD
  EXPECT_EQ(tail.find("BEGIN"), std::string::npos);
  // No end to reach in a device or a pipe in the log's place: no tail at all. Read in a child
  // with a deadline and a memory bound, so that a reader that blocks or grows fails the test.
  for (const auto kind : {testing_support::Special::Zero, testing_support::Special::Random,
                          testing_support::Special::Pipe}) {
    SCOPED_TRACE(testing_support::special_name(kind));
    ASSERT_TRUE(testing_support::make_special(applog::log_path(), kind));
    // In this style the child starts the test program afresh and reaches the check by itself,
    // instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 for an empty tail, 1 for any content. One stopped
    // by its memory bound or deadline does not exit with 0, so it fails as well.
    EXPECT_EXIT(
        {
          testing_support::bound_child(std::size_t{64} << 20, 5);
          std::_Exit(crash::log_tail().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
