#pragma once
// The client drawn for real: started off-screen under the test display against the loopback
// server, signed in from a stored session as "zoé" (id u1), it writes its screenshot every 2 s
// of input time. Views reuse `shoot` to look at their pages: with OM_TEST_SHOT_DIR set the
// picture is kept there, and the OM_DEBUG_* variables given to the test reach the client.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/imaging.hpp"
#include "base/platform.hpp"
#include "service/session.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

extern char** environ;

namespace testing_support {

// The picture's colours, counted until there are `enough`, over every `stride`-th pixel: a
// flat or empty page has few.
inline std::size_t distinct_colours(const imaging::Image& img, std::size_t enough, std::size_t stride = 1) {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i + 3 < img.rgba.size() && seen.size() < enough; i += 4 * stride)
    seen.insert(std::uint32_t(img.rgba[i]) << 16 | std::uint32_t(img.rgba[i + 1]) << 8 | img.rgba[i + 2]);
  return seen.size();
}

class Screenshot : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    server_.on("GET", "/api/auth/me",
               Reply::json(R"({"user":{"id":"u1","username":"zoé","createdAt":"2024-05-01"}})"));
    // The library's lists, reloaded on start, are empty rather than failing with a toast: on a
    // loaded machine the toast comes late and lies over what the picture is for.
    for (const char* path : {"/api/liked-albums", "/api/pinned-artists"}) server_.on("GET", path, Reply::json("[]"));
    env_.set("ONMIRA_ORIGIN", server_.origin());
    session::StoredSession s{server_.origin(), "tok-123", "u1", "zoé", false};
    ASSERT_TRUE(session::write_sealed(session::desktop_session_path(), s, "Onmira"));
  }

  // Called once the client has started, before its first picture is awaited: a test answers
  // its live channels there.
  std::function<void()> started;
  // Pictures written sooner after the start do not count: the replies may still be on their
  // way.
  std::chrono::milliseconds not_before{0};
  // Texts the picture is for: later pictures are taken, for up to kWaitLimit, until one shows
  // them all, so that a reply still on its way does not decide what the test reads.
  std::vector<std::string> wait_for;

  // Runs the client until the screenshot exists (or kWaitLimit, or the client's end), then
  // closes it. With commands, each is sent as a debug link once the first picture exists, and
  // the picture kept is one drawn after them (`settle` more pictures later).
  std::optional<imaging::Image> shoot(const std::string& size, const std::vector<std::string>& commands = {},
                                      int settle = 0, const std::string& keep_as = "") {
    const std::string path = home() + "/shot.png";
    ::unlink(path.c_str());
    ::unlink((home() + "/shot.txt").c_str());
    env_.set("OM_DEBUG_OFFSCREEN", size);
    env_.set("OM_DEBUG_SHOT", path);
    pid_t pid = 0;
    const char* argv[] = {OM_PROGRAM, nullptr};
    const std::int64_t start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch()).count();
    if (posix_spawn(&pid, OM_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return std::nullopt;
    if (started) started();
    // A client started among many others, each drawing in software, may take long over its
    // first frame: the wait ends with the picture, so its limit costs nothing, but a client
    // that ended without one is not waited for.
    int status = 0;
    bool ended = false;
    auto next_picture = [&](std::int64_t after) {
      std::optional<imaging::Image> img;
      const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
      while (!img && !ended && std::chrono::steady_clock::now() < give_up) {
        usleep(100000);
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (file_mtime_ns(path) <= after) continue;
        // The file is written whole by one call; a read between two writes may still catch it
        // half-done, so only a decodable picture counts.
        img = imaging::decode(read_all(path));
      }
      return img;
    };
    std::optional<imaging::Image> img =
        next_picture(not_before.count() > 0 ? start_ns + std::chrono::nanoseconds(not_before).count() : 0);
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
    auto shows_all = [&] {
      const std::vector<Shown> texts = read_shown(home() + "/shot.txt");
      for (const std::string& w : wait_for)
        if (std::none_of(texts.begin(), texts.end(), [&](const Shown& t) { return t.text == w; })) return false;
      return true;
    };
    // Waited by time, not by pictures: a spinner repaints every frame, and ten frames are far
    // shorter than a reply on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (img && !shows_all() && std::chrono::steady_clock::now() < until) {
      auto next = next_picture(file_mtime_ns(path));
      if (!next) break;
      img = std::move(next);
    }
    shown_ = img ? read_shown(home() + "/shot.txt") : std::vector<Shown>{};
    // OM_TEST_SHOT_DIR keeps a copy to look at; OM_DEBUG_* variables of the test's own
    // environment reach the client, so one run can show any page.
    if (const char* keep = std::getenv("OM_TEST_SHOT_DIR"); keep && img)
      write_all(std::string(keep) + "/" + (keep_as.empty() ? size : keep_as) + ".png", read_all(path));
    const auto asked = std::chrono::steady_clock::now();
    quit_cpu_.reset();
    if (!ended) {
      const auto cpu_before = cpu_time(pid);
      kill(pid, SIGTERM);
      // A client that does not end within the limit is hung: it is killed, and fails.
      rusage used{};
      bool killed = false;
      while (wait4(pid, &status, WNOHANG, &used) != pid) {
        if (!killed && std::chrono::steady_clock::now() - asked > kWaitLimit) {
          kill(pid, SIGKILL);
          killed = true;
        }
        usleep(2000);
      }
      if (cpu_before) {
        const auto total = std::chrono::seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           std::chrono::microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
        quit_cpu_ = std::chrono::duration_cast<std::chrono::milliseconds>(total - *cpu_before);
      }
    }
    quit_took_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    exit_ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return img;
  }

  // The processor time a running child has used so far, all its threads and the children it
  // waited for, as /proc counts it (in clock ticks).
  static std::optional<std::chrono::microseconds> cpu_time(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream in(line.substr(close + 1));
    std::string field;
    long long ticks = 0;
    // After the name: the state is the first field, utime, stime, cutime and cstime the 12th
    // to the 15th.
    for (int i = 0; i < 15 && in >> field; ++i)
      if (i >= 11) ticks += std::stoll(field);
    if (!in) return std::nullopt;
    return std::chrono::microseconds(ticks * 1000000 / sysconf(_SC_CLK_TCK));
  }

  // `shoot`, then checks the picture: the window's size, more than a flat page (16 colours at
  // least) and a clean exit of the client. The picture stays in `picture_` for the checks of
  // what it shows.
  void expect_shot(const std::string& size, int w, int h, const std::string& name, int settle = 0) {
    auto img = shoot(size, {}, settle, name);
    picture_ = img.value_or(imaging::Image{});
    ASSERT_TRUE(img) << "no screenshot of " << name;
    EXPECT_EQ(img->width, w) << name;
    EXPECT_EQ(img->height, h) << name;
    EXPECT_GE(colours(*img, 16), 16u) << name;
    EXPECT_TRUE(exit_ok_) << name;
  }

  static std::size_t colours(const imaging::Image& img, std::size_t enough, std::size_t stride = 1) {
    return distinct_colours(img, enough, stride);
  }

  // A text the client drew in the picture, with the part of it that shows (points).
  struct Shown {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
  };
  // The texts of the last picture `shoot` returned, as the client wrote them beside it.
  const std::vector<Shown>& shown() const { return shown_; }
  // Whether any text of the last picture holds `part`; the first drawn exactly as `text`.
  bool shows(std::string_view part) const {
    for (const Shown& t : shown_)
      if (t.text.find(part) != std::string::npos) return true;
    return false;
  }
  std::optional<Shown> shown_text(std::string_view text) const {
    for (const Shown& t : shown_)
      if (t.text == text) return t;
    return std::nullopt;
  }
  // Every text of the last picture, one a line, for a failure's message.
  std::string shown_list() const {
    std::string out;
    for (const Shown& t : shown_) out += "  " + t.text + "\n";
    return out;
  }
  // The texts of the last picture in the order they were drawn, from the first drawn exactly
  // as `first` on: what an overlay drew after the page beneath it. Empty when none was.
  std::vector<Shown> shown_from(std::string_view first) const {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& t) { return t.text == first; });
    return {it, shown_.end()};
  }
  // The texts joined by spaces, so that a phrase wrapped over several lines is found whole.
  static std::string joined(const std::vector<Shown>& texts) {
    std::string out;
    for (const Shown& t : texts) out += (out.empty() ? "" : " ") + t.text;
    return out;
  }
  static bool intersect(const Shown& a, const Shown& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
  }
  // The pairs of texts drawn over each other across more than a third of the smaller one,
  // named for a failure's message. Lines of one paragraph may touch; a text drawn twice in
  // place (a shadow, a gradient in slices) is one text.
  static std::string overlapping(const std::vector<Shown>& texts) {
    std::string out;
    auto area = [](float x0, float y0, float x1, float y1) { return std::max(0.0f, x1 - x0) * std::max(0.0f, y1 - y0); };
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        const Shown &a = texts[i], &b = texts[j];
        if (a.text == b.text) continue;
        const float both = area(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1));
        const float smaller = std::min(area(a.x0, a.y0, a.x1, a.y1), area(b.x0, b.y0, b.x1, b.y1));
        if (smaller > 0 && both > smaller / 3) out += "  «" + a.text + "» over «" + b.text + "»\n";
      }
    return out;
  }
  // Whether the picture shows no text over the rectangle: its brightness varies there no more
  // than a backdrop's gradient does, where a text drawn on any ground varies it by far more.
  static bool blank_at(const imaging::Image& img, const Shown& where) {
    int lo = 255, hi = 0;
    for (int y = std::max(0, int(where.y0)); y < std::min(img.height, int(where.y1)); ++y)
      for (int x = std::max(0, int(where.x0)); x < std::min(img.width, int(where.x1)); ++x) {
        const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
        const int l = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
        lo = std::min(lo, l), hi = std::max(hi, l);
      }
    return hi - lo <= 40;
  }

  static std::vector<Shown> read_shown(const std::string& path) {
    std::vector<Shown> out;
    const std::string all = read_all(path);
    std::size_t at = 0;
    while (at < all.size()) {
      std::size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(at, end - at);
      at = end + 1;
      Shown t;
      int used = 0;
      if (std::sscanf(line.c_str(), "%f %f %f %f %n", &t.x0, &t.y0, &t.x1, &t.y1, &used) == 4) {
        t.text = line.substr(static_cast<std::size_t>(used));
        out.push_back(std::move(t));
      }
    }
    return out;
  }

  static std::int64_t file_mtime_ns(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  TestServer server_;
  bool exit_ok_ = false;
  // From the last `shoot`'s SIGTERM to the client's exit, and the processor time the client
  // used meanwhile: on a loaded machine the first is mostly waiting for a core.
  std::chrono::milliseconds quit_took_{0};
  std::optional<std::chrono::milliseconds> quit_cpu_;
  imaging::Image picture_;
  std::vector<Shown> shown_;
};

}  // namespace testing_support
