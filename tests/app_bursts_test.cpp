// The client against a service that holds a thousand large replies and then sends them all at
// once: the replies wait their turn within the reply budget, so the client's memory stays
// bounded while they are read, parsed and applied, no frame waits on them, and quitting in the
// middle of the burst still sends the session and ends in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/held.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// Each thread of the sanitized build keeps up to a megabyte of what it freed before the shared
// quarantine takes it: with a thousand job threads and as many of the server's, that would be
// gigabytes of the sanitizer's own.
extern "C" const char* __asan_default_options() { return "thread_local_quarantine_size_kb=64"; }
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplies = 1000;

// The sanitizer pads every small block, keeps freed ones in quarantine and poisons them as they
// go: over a burst of trees built and freed on two thousand threads (the server's included) it
// holds several times what the client holds, and a frame that frees a list of two thousand
// tracks costs several times as much. Its bounds here are wider than the suite's scales, which
// still tells them from the unbounded burst (gigabytes, seconds).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kBurstMemoryScale = 6;
constexpr double kBurstTimeScale = 10;
#else
constexpr double kBurstMemoryScale = 1;
constexpr double kBurstTimeScale = 1;
#endif

// A list of tracks of about 1.2 MB, the same for every request.
std::shared_ptr<const std::string> big_list() {
  auto text = std::make_shared<std::string>("[");
  const std::string words(180, 'x');
  for (int i = 0; text->size() < 1'200'000; ++i) {
    if (i) *text += ',';
    const std::string n = std::to_string(i);
    *text += R"({"id":"t)" + n + R"(","title":"Titre )" + n + " " + words.substr(0, 40) +
             R"(","artist":"Artiste )" + n + R"(","album":"Album )" + n +
             R"(","thumbnail":"https://images.example/)" + words + n +
             R"(","durationMs":200000,"description":")" + words + words + R"("})";
  }
  *text += "]";
  return text;
}

// The list with its length, sent from the one text: the server holds no copy of its own per
// reply, so what the process holds is the client's.
Reply sent_with_length(std::shared_ptr<const std::string> text) {
  Reply r;
  r.shared = std::move(text);
  return r;
}

// The list in chunks of 64 KiB made as it goes, without a length, as a compressing service sends
// it: the client cannot know its size before its end.
Reply sent_chunked(std::shared_ptr<const std::string> text) {
  Reply r;
  r.chunked = true;
  r.pieces = [text](std::size_t i) {
    constexpr std::size_t kPiece = 64 * 1024;
    const std::size_t at = i * kPiece;
    return at < text->size() ? text->substr(at, kPiece) : std::string();
  };
  return r;
}

struct Sent {
  const char* name;
  Reply (*reply)(std::shared_ptr<const std::string>);
};
void PrintTo(const Sent& s, std::ostream* os) { *os << s.name; }
const Sent kSent[] = {{"with_its_length", sent_with_length}, {"chunked", sent_chunked}};

// The App signed in and playing a track; every list asked of /api/burst/ is held until the test
// lets them all through at once.
class Bursts : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", Reply::json("{}"));
    srv.on_prefix("GET", "/api/burst/", held.handler(sent_with_length(list)));
    a = make();
    a->prefs.autoplay = false;
    a->login.user = signed_in_user();
    a->api->set_token("tok-1");
    a->playback.queue = {queues::tr("t0")};
    a->playback.queue_index = 0;
  }
  void TearDown() override { held.let_through(); }

  // Asks the lists, as a list endpoint reads them, each job's tracks kept until its answer is
  // applied; then waits until the server holds them all (or, for a runner that keeps fewer in
  // flight, until no more come).
  void ask_all() {
    for (int i = 0; i < kReplies; ++i) {
      a->run<api::ApiResult<std::vector<models::Track>>>(
          [i](const app::Handles& h) { return h.api->get_list<models::Track>("/api/burst/" + std::to_string(i)); },
          [s = stats](app::App& app, api::ApiResult<std::vector<models::Track>> r) {
            if (!r.ok()) {
              ++s->failed;
              return;
            }
            if (r.value().size() == expected_tracks()) ++s->applied;
            app.library.liked = std::move(r).value();
          });
    }
    int last = -1;
    auto since = Clock::now();
    while (held.held() < kReplies && Clock::now() - since < 1s) {
      if (held.held() != last) {
        last = held.held();
        since = Clock::now();
      }
      a->tick();
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(held.held(), 16);
  }
  static std::size_t expected_tracks() {
    static const std::size_t n = api::Json::parse(*big_list()).size();
    return n;
  }

  // Ticks as a frame does, on this thread as the window's would, each tick timed, until the
  // condition holds (false after kWaitLimit). Besides its length, each frame's processor time
  // on this thread and the time it stood blocked (neither running nor waiting for a core) are
  // kept: on a loaded machine most of a frame's length may be the wait for a core.
  bool frames_until(const std::function<bool()>& done) {
    const auto until = Clock::now() + kWaitLimit;
    while (Clock::now() < until) {
      const ThreadTimes before = thread_times();
      const auto t = Clock::now();
      a->tick();
      const auto took = Clock::now() - t;
      const ThreadTimes after = thread_times();
      longest_frame = std::max(longest_frame, took);
      longest_frame_cpu = std::max(longest_frame_cpu, after.cpu - before.cpu);
      longest_frame_user = std::max(longest_frame_user, after.user - before.user);
      if (before.scheduled && after.scheduled) {
        const auto ran = after.ran - before.ran, queued = after.queued - before.queued;
        longest_frame_blocked = std::max(longest_frame_blocked, took - ran - queued);
      }
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  struct ThreadTimes {
    Clock::duration cpu{}, user{}, ran{}, queued{};
    bool scheduled = false;  // ran and queued read
  };
  // This thread's processor time, and as the scheduler counts them, its time on a core and
  // waiting for one.
  static ThreadTimes thread_times() {
    ThreadTimes t;
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    t.cpu = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    t.user = std::chrono::seconds(ru.ru_utime.tv_sec) + std::chrono::microseconds(ru.ru_utime.tv_usec);
    std::ifstream f("/proc/thread-self/schedstat");
    long long ran = 0, queued = 0;
    if (f >> ran >> queued) {
      t.ran = std::chrono::nanoseconds(ran);
      t.queued = std::chrono::nanoseconds(queued);
      t.scheduled = true;
    }
    return t;
  }

  struct Stats {
    std::atomic<int> applied{0};
    std::atomic<int> failed{0};
  };
  std::shared_ptr<Stats> stats = std::make_shared<Stats>();
  std::shared_ptr<const std::string> list = big_list();
  Clock::duration longest_frame{}, longest_frame_cpu{}, longest_frame_user{}, longest_frame_blocked{};
  TestServer srv{kReplies + 100};
  HeldReplies held;
  std::unique_ptr<app::App> a;
};

// The process's peak resident memory since the last reset, in MiB (the kernel keeps it: no
// sampling thread competes with the client for its memory map).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_mib() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

class BurstsSent : public Bursts, public testing::WithParamInterface<Sent> {};

}  // namespace

TEST_P(BurstsSent, AThousandLargeRepliesAtOnceStayInMemoryAndNoFrameWaits) {
  srv.on_prefix("GET", "/api/burst/", held.handler(GetParam().reply(list)));
  ask_all();
  const int asked = held.held();
  reset_peak();
  held.let_through();
  EXPECT_TRUE(frames_until([&] { return stats->applied + stats->failed >= kReplies; }))
      << stats->applied << " applied, " << stats->failed << " failed";
  // Every list arrived whole and was applied: none was cut for want of memory.
  EXPECT_EQ(stats->applied, kReplies);
  EXPECT_EQ(stats->failed, 0);
  EXPECT_LT(peak_mib(), 500 * kBurstMemoryScale) << asked << " replies at once";
  // A frame's own work on the replies (applying a list, freeing the one before) is its
  // processor time in user space on this thread. Its length on a loaded machine is mostly the
  // wait for a core and for the allocator's locks the workers hold, and its time in the kernel
  // may be the machine reclaiming pages: those only tell a frame that waits out the burst.
  auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const std::string frame = std::to_string(ms(longest_frame)) + " ms long, " + std::to_string(ms(longest_frame_cpu)) +
                            " ms of processor time (" + std::to_string(ms(longest_frame_user)) + " ms in user space), " +
                            std::to_string(ms(longest_frame_blocked)) + " ms blocked";
  EXPECT_LT(longest_frame_user, 100ms * kBurstTimeScale) << frame;
  EXPECT_LT(longest_frame, 2s * kBurstTimeScale) << frame;
  EXPECT_EQ(api::http::reply_budget().used(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lists, BurstsSent, testing::ValuesIn(kSent),
                         [](const testing::TestParamInfo<Sent>& i) { return std::string(i.param.name); });

TEST_F(Bursts, QuittingMidBurstSendsTheSessionAndEndsInTime) {
  ask_all();
  held.let_through();
  ASSERT_TRUE(frames_until([&] { return stats->applied >= 1; }));
  const auto start = Clock::now();
  a->shut_down();
  a.reset();
  EXPECT_LT(Clock::now() - start, scaled_time(3s));
  std::optional<Request> put;
  for (auto& r : srv.requests())
    if (r.method == "PUT" && r.path == "/api/settings") put = r;
  ASSERT_TRUE(put) << "the session save was not sent before the window closed";
  EXPECT_EQ(body_of(*put)["session"]["track"]["id"], "t0");
}
