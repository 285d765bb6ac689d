// The audio engine behind the player seam of the central state.
#include "audio/engine.hpp"

#include "app/app.hpp"

namespace app {

namespace {

// Adapter without state of its own: simple values are written straight into the engine's ring,
// while loading, seeking, stopping and the equaliser go through engine calls.
class EnginePlayback final : public Playback {
 public:
  explicit EnginePlayback(std::shared_ptr<audio::Engine> e) : e_(std::move(e)) {}
  audio::Snapshot snapshot() override { return e_->snapshot(); }
  bool paused() override { return e_->ring()->paused.load(); }
  void set_paused(bool p) override {
    e_->ring()->paused.store(p);
    // Woken only after the flag is cleared, so that whoever wakes finds playback resumed. Pausing
    // wakes nothing.
    if (!p) e_->wake();
  }
  void set_volume(float v) override { e_->ring()->volume.store(v); }
  void configure(const EngineSettings& s) override {
    // The values are stored one by one, so a concurrent reader can briefly see new ones beside old
    // ones.
    audio::Ring& r = *e_->ring();
    r.volume.store(s.volume);
    r.speed.store(s.speed);
    r.bass.store(s.bass);
    set_eq(s.eq_enabled, s.eq_gains, s.normalize);
  }
  void set_speed(float s) override { e_->ring()->speed.store(s); }
  void set_bass(std::uint32_t level) override { e_->ring()->bass.store(level); }
  void set_eq(bool enabled, const std::array<float, 5>& gains, bool normalize) override {
    // The engine takes a vector, so the five gains are copied into one.
    e_->set_eq(enabled, std::vector<float>(gains.begin(), gains.end()), normalize);
  }
  void load(const std::string& url, std::optional<std::string> token, bool play, double start,
            double known) override {
    e_->load(url, std::move(token), play, start, known);
  }
  void seek(double s) override { e_->seek(s); }
  void stop() override { e_->stop(); }
  void set_crossfade(float s) override { e_->ring()->crossfade.store(s); }
  // Only raises a flag and returns; the crossfade's length is set separately by set_crossfade().
  void request_crossfade() override { e_->chain.store(true); }
  bool chain_ready() override { return e_->chain_ready(); }
  bool take_ended() override { return e_->take_ended(); }
  void set_viz(bool on) override { e_->ring()->viz.store(on); }
  // Points into the ring: the caller does not own it and must not use it once the ring is gone.
  audio::viz::Tap* tap() override { return &e_->ring()->tap; }

 private:
  // Shared ownership keeps the engine alive as long as this adapter.
  std::shared_ptr<audio::Engine> e_;
};

}  // namespace

std::shared_ptr<Playback> playback_of(std::shared_ptr<audio::Engine> engine) {
  return std::make_shared<EnginePlayback>(std::move(engine));
}

}  // namespace app
