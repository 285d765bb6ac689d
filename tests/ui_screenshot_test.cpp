// The client drawn for real: started off-screen under the test display against the loopback
// server, signed in from a stored session, it writes its screenshot every 2 s of input time.
// Later views reuse `shoot` to look at their pages: with OM_TEST_SHOT_DIR set the picture is
// kept there, and the OM_DEBUG_* variables given to the test reach the client.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "imaging.hpp"
#include "platform.hpp"
#include "session.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

extern char** environ;

using namespace testing_support;

namespace {

class Screenshot : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    server_.on("GET", "/api/auth/me",
               Reply::json(R"({"user":{"id":"u1","username":"zoé","createdAt":"2024-05-01"}})"));
    env_.set("ONMIRA_ORIGIN", server_.origin());
    session::StoredSession s{server_.origin(), "tok-123", "u1", "zoé", false};
    ASSERT_TRUE(session::write_sealed(session::desktop_session_path(), s, "Onmira"));
  }

  // Runs the client until the screenshot exists (or 20 s), then closes it.
  std::optional<imaging::Image> shoot(const std::string& size) {
    const std::string path = home() + "/shot.png";
    ::unlink(path.c_str());
    env_.set("OM_DEBUG_OFFSCREEN", size);
    env_.set("OM_DEBUG_SHOT", path);
    pid_t pid = 0;
    const char* argv[] = {OM_PROGRAM, nullptr};
    if (posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return std::nullopt;
    std::optional<imaging::Image> img;
    for (int i = 0; i < 200 && !img; ++i) {
      usleep(100000);
      // The file is written whole by one call; a read between two writes may still catch it
      // half-done, so only a decodable picture counts.
      img = imaging::decode(read_all(path));
    }
    // OM_TEST_SHOT_DIR keeps a copy to look at; OM_DEBUG_* variables of the test's own
    // environment reach the client, so one run can show any page.
    if (const char* keep = std::getenv("OM_TEST_SHOT_DIR"); keep && img)
      write_all(std::string(keep) + "/" + size + ".png", read_all(path));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    exit_ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return img;
  }

  TestServer server_;
  bool exit_ok_ = false;
};

TEST_F(Screenshot, WindowPictureHasItsSizeAndIsNotFlat) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Narrow (collapsed sidebar) and wide.
  for (auto [size, w, h] : {std::tuple{"900x600", 900, 600}, std::tuple{"1400x900", 1400, 900}}) {
    auto img = shoot(size);
    ASSERT_TRUE(img) << "no screenshot written at " << size;
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < img->rgba.size() && colours.size() < 3; i += 4)
      colours.insert(std::uint32_t(img->rgba[i]) << 16 | std::uint32_t(img->rgba[i + 1]) << 8 |
                     img->rgba[i + 2]);
    EXPECT_GE(colours.size(), 3u) << "one flat colour at " << size;
    EXPECT_TRUE(exit_ok_);
  }
  // Screenshot mode leaves the stored preferences alone.
  EXPECT_EQ(file_mode(config_dir() + "/desktop.json"), 0u);
}

}  // namespace
