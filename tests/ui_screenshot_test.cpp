// The client drawn for real: started off-screen under the test display against the loopback
// server, signed in from a stored session, it writes its screenshot every 2 s of input time.
// Later views reuse `shoot` to look at their pages: with OM_TEST_SHOT_DIR set the picture is
// kept there, and the OM_DEBUG_* variables given to the test reach the client.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "imaging.hpp"
#include "platform.hpp"
#include "session.hpp"
#include "textutil.hpp"
#include "support/media.hpp"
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

  // Runs the client until the screenshot exists (or 20 s), then closes it. With commands, each
  // is sent as a debug link once the first picture exists, and the picture kept is one drawn
  // after them (`settle` more pictures later).
  std::optional<imaging::Image> shoot(const std::string& size, const std::vector<std::string>& commands = {},
                                      int settle = 0, const std::string& keep_as = "") {
    const std::string path = home() + "/shot.png";
    ::unlink(path.c_str());
    env_.set("OM_DEBUG_OFFSCREEN", size);
    env_.set("OM_DEBUG_SHOT", path);
    pid_t pid = 0;
    const char* argv[] = {OM_PROGRAM, nullptr};
    if (posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return std::nullopt;
    auto next_picture = [&](std::int64_t after) {
      std::optional<imaging::Image> img;
      for (int i = 0; i < 200 && !img; ++i) {
        usleep(100000);
        if (file_mtime_ns(path) <= after) continue;
        // The file is written whole by one call; a read between two writes may still catch it
        // half-done, so only a decodable picture counts.
        img = imaging::decode(read_all(path));
      }
      return img;
    };
    std::optional<imaging::Image> img = next_picture(0);
    if (img && (!commands.empty() || settle > 0)) {
      if (const char* wait = std::getenv("OM_TEST_DJ_WAIT")) usleep(static_cast<useconds_t>(std::atof(wait) * 1e6));
      for (const std::string& c : commands) {
        const std::string link = "onmira://debug:" + c;
        const char* second[] = {OM_PROGRAM, link.c_str(), nullptr};
        pid_t p2 = 0;
        if (posix_spawn(&p2, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(second), environ) == 0) {
          int st = 0;
          waitpid(p2, &st, 0);
        }
      }
      for (int i = 0; i <= settle && img; ++i) img = next_picture(file_mtime_ns(path));
    }
    // OM_TEST_SHOT_DIR keeps a copy to look at; OM_DEBUG_* variables of the test's own
    // environment reach the client, so one run can show any page.
    if (const char* keep = std::getenv("OM_TEST_SHOT_DIR"); keep && img)
      write_all(std::string(keep) + "/" + (keep_as.empty() ? size : keep_as) + ".png", read_all(path));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    exit_ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return img;
  }

  static std::int64_t file_mtime_ns(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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

// The DJ console of the debug page "dj": two liked tracks on the decks, started by debug links;
// the window shows the console's own dark background instead of the pages.
TEST_F(Screenshot, DjConsoleReplacesThePages) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  server_.on("GET", "/api/liked", Reply::json(R"([
    {"id":"dj-1","title":"Soleil d'hiver sur la Croisette","artist":"Léa Martin","durationMs":8000},
    {"id":"dj-2","title":"東京ナイト 🌙","artist":"Yuki & Zoé","durationMs":8000}])"));
  // OM_TEST_DJ_AUDIO: a file of one's own to look at real waveforms.
  const char* own = std::getenv("OM_TEST_DJ_AUDIO");
  const std::string audio = own ? read_all(own) : media("tone8s.wav");
  for (const char* id : {"dj-1", "dj-2"})
    server_.on("GET", std::string("/api/stream/") + id, Reply::text(audio, 200, own ? "audio/wav" : media_type("tone8s.wav")));
  env_.set("OM_DEBUG_PAGE", "dj");
  std::vector<std::string> commands;
  if (const char* c = std::getenv("OM_TEST_DJ_COMMANDS"))
    for (auto part : textutil::split(c, ';')) commands.emplace_back(part);
  else
    commands = {"dj:a.play", "dj:b.play"};
  const char* size = std::getenv("OM_TEST_DJ_SIZE");
  const std::string sz = size ? size : "1400x900";
  auto img = shoot(sz, commands, 1, std::string("dj-") + (std::getenv("OM_TEST_DJ_NAME") ? std::getenv("OM_TEST_DJ_NAME") : sz));
  ASSERT_TRUE(img);
  if (std::getenv("OM_TEST_DJ_COMMANDS")) return;  // a look of one's own: nothing to compare
  std::size_t dark = 0;
  for (std::size_t i = 0; i + 3 < img->rgba.size(); i += 4)
    if (img->rgba[i] == 0x0a && img->rgba[i + 1] == 0x0b && img->rgba[i + 2] == 0x0e) ++dark;
  EXPECT_GT(dark, img->rgba.size() / 4 / 20) << "the console background covers little of the window";
  EXPECT_TRUE(exit_ok_);
}

}  // namespace
