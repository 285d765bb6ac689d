/*
 * Runs the log against a data folder of the test's own and reads the written file back to see
 * which lines arrived and in what form. `init` sets the filter and comes before the logging calls
 * in each test that writes. Rotation, unusable paths and a fatal error are covered too; the cases
 * that end the process or might hang run in a child, and the parent inspects what is left on disk.
 */
#include <sys/stat.h>

#include <filesystem>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"

using namespace testing_support;

class AppLog : public TestEnv {
 protected:
  std::string log_file() { return data_dir() + "/logs/onmira_tavrel.log"; }
};

TEST_F(AppLog, LineFormatAndLevelNames) {
  ScopedEnv tz;
  tz.set("TZ", "UTC");
  // The C library may keep the zone it read earlier; tzset makes it take up the changed TZ.
  tzset();
  // Nanoseconds are cut to milliseconds, not rounded: 41999999 gives .041. In the next case a time
  // before 1970 becomes the epoch itself, where -5 would otherwise read 23:59:55 of the day
  // before.
  EXPECT_EQ(applog::format_line(applog::Level::Info, "bonjour", 1741338302, 41999999),
            "2025-03-07 09:05:02.041 [INFO] bonjour\n");
  EXPECT_EQ(applog::format_line(applog::Level::Warn, "m", -5, 3), "1970-01-01 00:00:00.000 [ATTENTION] m\n");
  EXPECT_STREQ(applog::level_name(applog::Level::Error), "ERREUR");
  EXPECT_STREQ(applog::level_name(applog::Level::Trace), "DEBUG");
}

TEST_F(AppLog, FilterWithoutDebugLog) {
  applog::init(false);
  applog::info("onmira_tavrel::app", "own info");
  applog::debug("onmira_tavrel::app", "own debug");
  applog::error("libfoo", "library error");
  applog::warn("onmira_tavrel::api", "own warning");
  // Read straight after the last call, with no flush or wait: a line has to be in the file by the
  // time the logging call returns.
  std::string s = read_all(log_file());
  EXPECT_NE(s.find("[INFO] own info\n"), std::string::npos);
  EXPECT_NE(s.find("[ATTENTION] own warning\n"), std::string::npos);
  EXPECT_EQ(s.find("own debug"), std::string::npos);
  // Without the debug log, other libraries are silent even at error level.
  EXPECT_EQ(s.find("library error"), std::string::npos);
  EXPECT_EQ(applog::log_path(), log_file());
}

TEST_F(AppLog, FilterWithDebugLog) {
  applog::init(true);
  applog::debug("onmira_tavrel::app", "own debug");
  applog::log(applog::Level::Trace, "onmira_tavrel::app", "own trace");
  applog::error("libfoo", "library error");
  applog::info("libfoo", "library info");
  std::string s = read_all(log_file());
  EXPECT_NE(s.find("[DEBUG] own debug\n"), std::string::npos);
  EXPECT_NE(s.find("[ERREUR] library error\n"), std::string::npos);
  // The debug log adds own debug lines and errors of other libraries; trace lines and a library's
  // info lines stay out.
  EXPECT_EQ(s.find("own trace"), std::string::npos);
  EXPECT_EQ(s.find("library info"), std::string::npos);
}

TEST_F(AppLog, RotationThreshold) {
  std::filesystem::create_directories(data_dir() + "/logs");
  // Exactly 2 MiB is not yet too large. The first `rotate` leaves the file alone, and the one line
  // added next takes it over the threshold.
  write_all(log_file(), std::string(2097152, 'a'));
  applog::init(false);
  applog::rotate();
  EXPECT_FALSE(platform::exists(log_file() + ".1"));
  applog::info("onmira_tavrel", "x");
  EXPECT_GT(std::filesystem::file_size(log_file()), 2097152u);
  write_all(log_file() + ".1", "old generation");
  applog::rotate();
  // The size shows that the full log took the place of the 14 bytes of "old generation"; one older
  // file is kept under this name.
  EXPECT_GT(std::filesystem::file_size(log_file() + ".1"), 2097152u);
  applog::info("onmira_tavrel", "after");
  // Date, time and "[INFO" fill positions 0 to 28, so the bracket at 29 means this line is the
  // first in a new file.
  EXPECT_EQ(read_all(log_file()).find("] after\n"), 29u);
}

TEST_F(AppLog, UnwritableDataDirectoryStillRuns) {
  // No folder can be created under /proc, not even by root, so opening the log is sure to fail.
  // The path is still reported as if it had worked.
  env_.set("XDG_DATA_HOME", "/proc/nope");
  env_.set("HOME", "/proc/nope");
  applog::init(false);
  applog::info("onmira_tavrel", "nowhere");
  EXPECT_EQ(applog::log_path(), "/proc/nope/onmira-tavrel/logs/onmira_tavrel.log");
}

TEST(AppLogFill, Templates) {
  EXPECT_EQ(applog::fill("Lecture de {} impossible : {}", {"/api/x", "y"}),
            "Lecture de /api/x impossible : y");
  // Too few arguments leave the remaining braces as text; an argument without a place is dropped.
  EXPECT_EQ(applog::fill("{} et {}", {"a"}), "a et {}");
  EXPECT_EQ(applog::fill("aucun", {"a"}), "aucun");
}

TEST_F(AppLog, LocalDateIsTheLocalDay) {
  ScopedEnv tz;
  tz.set("TZ", "Pacific/Kiritimati");  // UTC+14: the local day is ahead of UTC
  tzset();
  std::string d = applog::local_date();
  ASSERT_EQ(d.size(), 10u);
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char buf[11];
  strftime(buf, sizeof buf, "%Y-%m-%d", &t);
  EXPECT_EQ(d, buf);
}

TEST_F(AppLog, FatalOnOtherThreadLogsOnlyTheRecord) {
  // `fatal` on a second thread must end the whole process with code 101, and the pattern "^$"
  // requires that nothing goes to standard error. The record is then read from the file, since the
  // child's memory is gone.
  EXPECT_EXIT(
      {
        applog::init(false);
        std::thread([] {
          platform::set_thread_name("crash-reports");
          applog::fatal("boum");
        }).join();
      },
      ::testing::ExitedWithCode(101), "^$");
  std::string s = read_all(log_file());
  EXPECT_NE(s.find("[ERREUR] Plantage dans le fil « crash-reports » : boum\n"), std::string::npos);
}

// A pipe or a link to a device in the log file's place: the client starts at once and logs
// nowhere, and the pipe stays. The start runs in a child with a deadline, so that an open that
// waits for a reader fails the test instead of hanging it.
TEST_F(AppLog, APipeOrADeviceInTheLogsPlaceIsNoLog) {
  for (const Special kind : {Special::Pipe, Special::Zero}) {
    SCOPED_TRACE(special_name(kind));
    ASSERT_TRUE(make_special(log_file(), kind));
    // In this style the child starts the test program afresh and runs this test again up to the
    // statement below, instead of going on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          bound_child(std::size_t{64} << 20, 5);
          applog::init(false);
          for (int i = 0; i < 1000; ++i) applog::info("onmira_tavrel::app", "ligne");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The path must still hold the same kind of file: neither start nor logging may replace it
    // with a regular one.
    EXPECT_TRUE(still_special(log_file(), kind));
  }
}
