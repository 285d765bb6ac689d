// The playback session kept in the account settings, so that the next sign-in (here or on
// another device) continues where this one stopped.
#include <algorithm>
#include <cmath>
#include <thread>

#include "app/app.hpp"

namespace app {

namespace {

constexpr std::size_t kBefore = 50;
constexpr std::size_t kWindow = 200;
constexpr auto kWaitAtMost = std::chrono::seconds(3);
constexpr auto kWaitStep = std::chrono::milliseconds(20);

}  // namespace

std::optional<api::Json> session_value(const std::vector<models::Track>& queue,
                                       std::optional<std::size_t> current, double position,
                                       bool shuffle, Repeat repeat, float volume) {
  if (!current || *current >= queue.size()) return std::nullopt;
  const std::size_t index = *current;
  const std::size_t start = index >= kBefore ? index - kBefore : 0;
  const std::size_t count = std::min(kWindow, queue.size() - start);
  // nlohmann's object keeps its members sorted by key: queue, queueIndex, repeat, shuffle, …
  api::Json v = api::Json::object();
  v["track"] = queue[index].to_value();
  v["time"] = std::isfinite(position) ? api::Json(position) : api::Json(nullptr);
  v["queue"] = models::track_values(queue, start, count);
  v["queueIndex"] = static_cast<std::uint64_t>(index - start);
  v["shuffle"] = shuffle;
  v["repeat"] = repeat_name(repeat);
  const double percent = static_cast<double>(volume) * 100.0;
  v["volume"] = std::isfinite(percent) ? static_cast<std::int64_t>(std::llround(percent)) : 0;
  return v;
}

std::optional<api::Json> App::session_value() const {
  const double position = engine ? engine->snapshot().position : 0.0;
  return app::session_value(playback.queue, playback.queue_index, position, playback.shuffle, playback.repeat, sound.volume);
}

// A listener follows someone else's session: saving it would overwrite the user's own.
bool App::session_save_allowed() const {
  return login.user && !session::screenshot_mode() && remote.together.role != Role::Listener;
}

void App::send_session(api::Json value, bool first, std::shared_ptr<std::atomic<bool>> done) {
  // Sign-out clears the shared client's token right after asking, and the request may still
  // be on its way then: it carries its own.
  std::shared_ptr<api::Api> own;
  if (first) {
    own = api::Api::create();
    own->set_token(api->token());
  }
  spawn(
      [value = std::move(value), done = std::move(done), own = std::move(own)](const Handles& h) -> Msg::Apply {
        // Nothing is reported either way: the next change or the next 30 s sends a fresh value.
        (void)(own ? *own : *h.api).save_session(value);
        if (done) done->store(true);
        return Msg::Apply{};
      },
      false, {}, JobTurn{.first = first});
}

void App::save_session_async() {
  playback.state_changed_at.reset();
  tick_times.last_session_save = now();
  if (!session_save_allowed()) return;
  if (auto v = session_value()) send_session(std::move(*v), false);
}

std::shared_ptr<const std::atomic<bool>> App::save_session_now(bool wait) {
  if (!session_save_allowed()) return nullptr;
  std::shared_ptr<std::atomic<bool>> done;
  if (auto v = session_value()) {
    done = std::make_shared<std::atomic<bool>>(false);
    send_session(std::move(*v), true, done);
    // At exit, the one place the UI thread waits for a job; the request goes on alone after 3 s.
    const auto until = std::chrono::steady_clock::now() + kWaitAtMost;
    while (wait && !done->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(kWaitStep);
  }
  submit_reward(true);
  return done;
}

}  // namespace app
