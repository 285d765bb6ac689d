#pragma once
// What the window shell hands to the central state, and what a background job holds.
#include <cstdint>
#include <memory>

#include "service/api.hpp"
#include "app/msg.hpp"
#include "app/seams.hpp"
#include "audio/mod.hpp"
#include "base/channel.hpp"
#include "ui/gui.hpp"

namespace app {

// What the window shell hands to App::create.
struct Services {
  std::shared_ptr<Clock> clock;  // absent: the system clocks
  Window* window = nullptr;      // absent: no window (repaint requests and commands dropped)
  audio::Repaint repaint;        // thread-safe repaint of the window
  std::shared_ptr<Playback> engine;  // absent: the real engine with a window, else nothing plays
  ui::Context ui;                // invalid: no window (no textures, no image cache)
  // The media controls on the session bus and the Discord presence thread.
  bool desktop = true;
};

// What a job thread holds: copies of the shared handles, never a reference into App.
struct Handles {
  std::shared_ptr<api::Api> api;
  channel::Sender<Msg> tx;
  audio::Repaint repaint;
  std::uint64_t generation = 0;
};

}  // namespace app
