/*
 * Controls playback through a control block shared with a detached output thread and one decoder
 * thread per load. A load cancels the running decoder, stamps the job record with a new
 * generation, prepares the queue and the fade, then hands a job to a new thread; seeking and
 * stopping work on the same block. Where two locks nest, current_mu_ comes before the job
 * record's, and the queue's before the tail's.
 */
#include "audio/engine.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "base/applog.hpp"
#include "audio/decode.hpp"
#include "base/platform.hpp"

namespace audio {

namespace {
constexpr const char* kLogTarget = "onmira_tavrel::audio";
}

std::shared_ptr<Engine> Engine::create(Repaint repaint, OutputBody output) {
  std::shared_ptr<Engine> e(new Engine());
  e->ring_ = std::make_shared<Ring>();
  e->output_ = std::make_shared<Parker>();
  e->state_ = std::make_shared<SharedState>();
  e->repaint_ = repaint ? std::move(repaint) : Repaint([] {});
  try {
    // The thread holds the ring and the parker by shared pointer, not the engine, so both outlive
    // an engine destroyed while it runs.
    std::thread([ring = e->ring_, parker = e->output_, rp = e->repaint_,
                 body = std::move(output)]() mutable {
      platform::set_thread_name("audio-output");
      if (body) body(std::move(ring), std::move(parker), std::move(rp));
    }).detach();
  } catch (const std::system_error&) {
    OM_FATAL("fil audio");
  }
  return e;
}

void Engine::stop_current() {
  std::optional<Current> old;
  {
    std::lock_guard<std::mutex> g(current_mu_);
    // Swapping under the lock leaves the cancel flag and the sender's destruction until
    // current_mu_ is released.
    old.swap(current_);
  }
  if (old) old->cancel->store(true);
  // Dropping `old` drops the sender, which closes the decoder's channel.
}

void Engine::load(const std::string& url, std::optional<std::string> token, bool play,
                  double start, double duration) {
  stop_current();
  std::uint64_t g = generation_.fetch_add(1) + 1;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = channel::make<DecoderCmd>();
  {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->st.status = Status::loading();
    state_->st.duration = duration;
    state_->st.generation = g;
  }
  Ring& r = *ring_;
  if (chain.exchange(false)) {
    // Crossfade: what is left of the old track becomes the tail the mixer blends out.
    std::lock_guard<std::mutex> rl(r.mu);
    std::lock_guard<std::mutex> tl(r.tail_mu);
    r.tail.samples.clear();
    // Both locks are held while the queue empties into the tail, so the mixer, which takes them in
    // the same order, never sees the samples half moved. This has to come before the reset below.
    r.samples.drain_into(r.tail.samples);
    r.tail.pos = r.tail.fade = r.tail.fade_step = 0;
    // The tail blend already raises the new track from zero; a fade-in on top would dim it twice.
    r.fade_left.store(0);
  } else {
    {
      std::lock_guard<std::mutex> tl(r.tail_mu);
      r.tail.clear();
    }
    r.fade_len.store(FADE_IN);
    r.fade_left.store(FADE_IN);
  }
  r.reset(start);
  r.loads.fetch_add(1);
  r.paused.store(!play);
  if (play) wake();

  decode::Job job;
  job.commands = std::move(rx);
  job.url = url;
  job.token = std::move(token);
  job.ring = ring_;
  job.state = state_;
  job.cancel = cancel;
  job.repaint = repaint_;
  job.start = start;
  job.generation = g;
  // The decoder lives as long as its load: a newer load or a stop cancels it.
  if (auto failed = platform::spawn_thread(
          "audio-decode", [j = std::make_shared<decode::Job>(std::move(job))] { decode::run(std::move(*j)); },
          platform::ThreadLife::Service)) {
    // The load stays in Loading with no decoder; say why in the status.
    applog::warn(kLogTarget, applog::fill("Lecture impossible : {}", {*failed}));
    std::lock_guard<std::mutex> lk(state_->mu);
    if (state_->st.generation == g) state_->st.status = Status::failed("Lecture impossible");
  }
  std::lock_guard<std::mutex> lk(current_mu_);
  current_ = Current{std::move(tx), std::move(cancel), g};
}

void Engine::seek(double t) {
  std::lock_guard<std::mutex> lk(current_mu_);
  if (!current_) return;
  Ring& r = *ring_;
  {
    std::lock_guard<std::mutex> tl(r.tail_mu);
    // A crossfade still running would keep the old track audible after the jump.
    r.tail.clear();
  }
  r.reset(t);
  current_->commands.send(DecoderCmd{std::max(t, 0.0)});
}

void Engine::stop() {
  stop_current();
  Ring& r = *ring_;
  r.paused.store(true);
  {
    std::lock_guard<std::mutex> tl(r.tail_mu);
    r.tail.clear();
  }
  r.reset(0);
  std::lock_guard<std::mutex> lk(state_->mu);
  state_->st.status = Status::idle();
  state_->st.duration = 0;
}

void Engine::set_eq(bool enabled, const std::vector<float>& gains, bool normalize) {
  Ring& r = *ring_;
  r.eq_enabled.store(enabled);
  r.normalize.store(normalize);
  for (std::size_t i = 0; i < 5; ++i) {
    float g = i < gains.size() ? gains[i] : 0.0f;
    // clamp lets not-a-number through, so it is replaced first. Gains of {15, -3} are stored as
    // 12, -3, 0, 0, 0.
    r.eq_gains[i].store(std::isnan(g) ? 0.0f : std::clamp(g, -12.0f, 12.0f));
  }
}

Snapshot Engine::snapshot() {
  std::lock_guard<std::mutex> lk(state_->mu);
  const Ring& r = *ring_;
  Snapshot s;
  s.status = state_->st.status;
  s.duration = state_->st.duration;
  double pos = double(r.played.load()) / RATE;
  // A comparison without a number keeps the unclamped position.
  s.position = s.duration > 0 && pos > s.duration ? s.duration : pos;
  bool paused = r.paused.load();
  s.playing = s.status.kind != Status::Kind::Idle && !paused;
  // A failed track waits for nothing: its decoder has gone, so the empty queue is no wait.
  s.buffering = s.status.kind == Status::Kind::Loading ||
                (s.status.kind != Status::Kind::Error && !paused && r.underrun.load() && !r.eof.load());
  s.no_output = r.no_output.load();
  return s;
}

bool Engine::take_ended() {
  std::lock_guard<std::mutex> lk(current_mu_);
  if (!current_) return false;
  std::lock_guard<std::mutex> sl(state_->mu);
  // The end flag is taken only while the record belongs to the current decoder; the exchange
  // clears it, so one end is reported once.
  if (state_->st.generation != current_->generation) return false;
  return ring_->ended.exchange(false);
}

bool Engine::chain_ready() {
  Ring& r = *ring_;
  float crossfade = r.crossfade.load();
  if (!(crossfade > 0)) return false;
  if (r.paused.load()) return false;
  // Before eof the decoder may still be adding samples, and the queue would understate what is
  // left of the track.
  if (!r.eof.load()) return false;
  {
    std::lock_guard<std::mutex> lk(state_->mu);
    if (state_->st.status.kind != Status::Kind::Playing) return false;
    // A 5 s crossfade needs a track of at least 7 s; an unknown duration of 0 is refused.
    if (!(2.0 + crossfade <= state_->st.duration)) return false;
  }
  // Two samples make a frame, hence the half. With a 5 s crossfade, 4.9 s left answers yes and 5.2
  // s no.
  double remaining = double(r.queued()) * 0.5 / RATE;
  if (remaining <= 0.05) return false;
  return crossfade >= remaining;
}

}  // namespace audio
