#pragma once
// What a background job holds.
#include <cstdint>
#include <memory>

#include "service/api.hpp"
#include "app/msg.hpp"
#include "audio/mod.hpp"
#include "base/channel.hpp"

namespace app {

// What a job thread holds: copies of the shared handles, never a reference into App.
struct Handles {
  std::shared_ptr<api::Api> api;
  channel::Sender<Msg> tx;
  audio::Repaint repaint;
  std::uint64_t generation = 0;
};

}  // namespace app
