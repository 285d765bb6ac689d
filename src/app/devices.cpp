// The "devices" channel as the state runs it: the dispatcher of its messages (their readers are
// in live/devices/remote.cpp), this client's registration and its state reports, and the opening
// of both live channels with the taking of what they bring.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/app.hpp"
#include "app/live.hpp"
#include "base/applog.hpp"
#include "live/devices.hpp"
#include "live/devices/remote.hpp"
#include "service/session.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

api::Json number_or_null(double v) { return std::isfinite(v) ? api::Json(v) : api::Json(nullptr); }

void on_open(App& a) { a.remote.devices.connected = true; }

// The player views go back to this client's own engine: the driven device is gone with the
// channel, and commands would only pile up in a queue nobody reads.
void on_close(App& a) {
  a.remote.devices.connected = false;
  a.remote.devices.devices.clear();
  a.remote.devices.controlled_id.reset();
}

void on_message(App& a, api::Json v) { a.on_device_message(std::move(v)); }

// On the UI thread: what came in, in order, while the frame's time for messages lasts; what
// is left is taken by a message sent behind everything already waiting.
struct Taker {
  std::shared_ptr<devices::OutboxState> q;
  std::shared_ptr<const ChannelCallbacks> callbacks;
  std::uint64_t generation = 0;  // the account the channel was opened for
  void operator()(App& a) const;
};

Msg taking(const Taker& t) { return Msg{t.generation, Msg::Apply{Once(t)}, false}; }

void Taker::operator()(App& a) const {
  while (std::optional<devices::OutboxState::Arrival> item = devices::take_arrival(*q)) {
    using Kind = devices::OutboxState::Arrival::Kind;
    switch (item->kind) {
      case Kind::Open:
        if (callbacks->on_open) callbacks->on_open(a);
        break;
      case Kind::Message:
        if (callbacks->on_message) callbacks->on_message(a, std::move(item->value));
        break;
      case Kind::Close:
        if (callbacks->on_close) callbacks->on_close(a);
        break;
    }
    if (a.message_time_spent()) {
      if (devices::arrivals_left(*q)) a.tx.send(taking(*this));
      return;
    }
  }
}

}  // namespace

ChannelCallbacks devices_callbacks() { return {&on_open, &on_message, &on_close, {"device-list"}}; }

void App::open_channels() {
  const bool shot = session::screenshot_mode();
  const auto open = [&](const char* name, std::optional<devices::Outbox>& out,
                        ChannelCallbacks cb) {
    std::optional<std::string> token = api->token();
    if (!token) return;
    out.emplace();
    devices::ChannelSetup s;
    s.name = name;
    s.token = std::move(*token);
    s.queue = out->state();
    // A closed receiver means the window is gone: nothing is taken any more.
    s.wake = [tx = tx, taker = Taker{out->state(), std::make_shared<const ChannelCallbacks>(cb), login.account_gen}] {
      tx.send(taking(taker));
    };
    s.repaint = repaint;
    s.superseding = std::move(cb.superseding);
    devices::open_socket(std::move(s));
  };
  // A channel whose thread ended (or never started) is opened afresh rather than left to queue
  // for nobody.
  if ((!remote.devices.out || !remote.devices.out->thread_alive()) && (!shot || std::getenv("OM_DEBUG_REMOTE"))) {
    remote.devices.out.reset();
    open(devices::kDevicesChannel, remote.devices.out, devices_callbacks());
  }
  if ((!remote.together.out || !remote.together.out->thread_alive()) && (!shot || std::getenv("OM_DEBUG_WS"))) {
    remote.together.out.reset();
    // Screenshots stay silent whatever a session plays.
    if (shot && engine) engine->set_volume(0);
    open(devices::kTogetherChannel, remote.together.out, together_callbacks());
  }
}

void App::on_device_message(api::Json v) {
  const std::optional<std::string> own = remote.devices.own_id;
  if (!v.is_object()) return;
  auto ty = v.find("type");
  if (ty == v.end() || !ty->is_string()) return;
  const std::string type = ty->get<std::string>();
  const Instant t = now();
  auto& list = remote.devices.devices;
  if (type == "registered") {
    auto id = v.find("deviceId");
    remote.devices.own_id = id != v.end() && id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt;
    list = devices::list_of(v.value("devices", api::Json()), remote.devices.own_id, t);
    remote.devices.own_name = devices::kOwnName;
    remote.devices.send({{"type", "rename"}, {"name", devices::kOwnName}});
    report_state();
  } else if (type == "device-list") {
    list = devices::list_of(v.value("devices", api::Json()), own, t);
    if (remote.devices.controlled_id && !remote.devices.controlled()) remote.devices.controlled_id.reset();
  } else if (type == "device-joined") {
    auto d = devices::RemoteDevice::from_value(v.value("device", api::Json()), t);
    if (!d || (own && d->id == *own)) return;
    std::erase_if(list, [&](const devices::RemoteDevice& x) { return x.id == d->id; });
    list.push_back(std::move(*d));
  } else if (type == "device-left") {
    const std::string id = devices::text_of(v, "deviceId");
    std::erase_if(list, [&](const devices::RemoteDevice& x) { return x.id == id; });
    if (remote.devices.controlled_id == id) remote.devices.controlled_id.reset();
  } else if (type == "device-renamed") {
    const std::string id = devices::text_of(v, "deviceId");
    const std::string name = devices::text_of(v, "name");
    if (own && id == *own) {
      remote.devices.own_name = name;
      return;
    }
    for (auto& d : list)
      if (d.id == id) {
        d.name = name;
        break;
      }
  } else if (type == "device-state") {
    const std::string id = devices::text_of(v, "deviceId");
    for (auto& d : list)
      if (d.id == id) {
        d.apply_state(v, t);
        break;
      }
  } else if (type == "remote-command") {
    auto c = v.find("command");
    const std::string command = c != v.end() && c->is_string() ? c->get<std::string>() : std::string();
    execute_remote(command, v.value("args", api::Json()));
  } else if (type == "playlist-updated") {
    refresh_library();
  }
}

void App::report_state() {
  remote.devices.last_report = now();
  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
  api::Json track = nullptr;
  if (const models::Track* cur = current()) {
    auto local = cur->extra.find("local");
    track = {{"id", cur->id},
             {"title", cur->title},
             {"artist", cur->artist},
             {"thumbnail", cur->thumbnail ? api::Json(*cur->thumbnail) : api::Json(nullptr)},
             {"local", local != cur->extra.end() && local->second.is_boolean() ? local->second : api::Json(false)}};
  }
  const float vol = std::isnan(sound.volume) ? sound.volume : std::clamp(sound.volume, 0.0f, 1.0f);
  remote.devices.send({{"type", "state-update"},
                {"track", std::move(track)},
                {"isPlaying", snap.playing},
                {"volume", number_or_null(static_cast<double>(vol))},
                {"currentTime", number_or_null(snap.position)},
                {"duration", number_or_null(snap.duration)},
                {"shuffle", playback.shuffle},
                {"smartShuffle", false},
                {"repeat", repeat_name(playback.repeat)}});
}

void App::list_devices() { remote.devices.send({{"type", "list-devices"}}); }

audio::Snapshot App::shown_snapshot() {
  if (const devices::RemoteDevice* d = remote.devices.controlled()) return devices::device_snapshot(*d, now());
  return engine ? engine->snapshot() : audio::Snapshot{};
}

}  // namespace app
