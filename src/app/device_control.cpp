// Remote control: handing playback to another of the user's players and driving it, carrying
// out the commands those players send here, pairing a TV by its code, and the screenshot-mode
// script that exercises all of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/app.hpp"
#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "live/devices.hpp"
#include "service/session.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

using namespace std::chrono_literals;

// Upper limit given to track_values for the queue that select_device hands over.
constexpr std::size_t kHandOverMax = 200;

// Gives nothing when args is not an object, or the key is missing or not a number, so callers may
// pass null args.
std::optional<double> number_at(const api::Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<models::Track> track_at(const api::Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  auto t = models::Track::from_json(*it);
  if (!t.ok()) return std::nullopt;
  return std::move(t).value();
}

}  // namespace

void App::select_device(std::optional<std::string> id) {
  if (!id || id == remote.devices.own_id) {
    // The remote device keeps playing; this client stays paused until the user resumes it.
    remote.devices.controlled_id.reset();
    return;
  }
  // Taken before the pause below, because whether this client was playing decides if anything is
  // handed over. When it was paused, the other device is selected without a play command.
  const audio::Snapshot snap = engine ? engine->snapshot() : audio::Snapshot{};
  if (const models::Track* cur = current(); cur && snap.playing) {
    // Relies on current() giving a track only while queue_index is set. The queue is sent from
    // this track on, hence the queueIndex of 0: with track 5 current, track 5 becomes entry 0 and
    // the earlier ones stay behind.
    const std::size_t from = *playback.queue_index;
    api::Json args{{"track", cur->to_value()},
                   {"queue", models::track_values(playback.queue, from, kHandOverMax)},
                   {"queueIndex", 0},
                   {"currentTime", std::isfinite(snap.position) ? api::Json(snap.position) : api::Json(nullptr)},
                   {"isPlaying", true}};
    remote.devices.send({{"type", "command"}, {"target", *id}, {"command", "play"}, {"args", std::move(args)}});
  }
  if (engine) engine->set_paused(true);
  remote.devices.controlled_id = std::move(id);
}

// False means that no device is being driven and nothing was sent, so the caller acts locally
// instead. True means the command was passed on, not that the device has carried it out.
bool App::remote_command(std::string_view command, api::Json args) {
  if (!remote.devices.controlled_id) return false;
  // The driven device's record follows at once, so the views answer before its next report.
  if (devices::RemoteDevice* d = remote.devices.controlled()) {
    const Instant t = now();
    if (command == "seek") {
      if (auto time = number_at(args, "time")) {
        d->current_time = *time;
        d->updated_at = t;
      }
    } else if (command == "toggle") {
      // The position is settled under the old playing flag before that flag flips, and stamped
      // with the same instant, so that later estimates start from here.
      d->current_time = d->position_now(t);
      d->is_playing = !d->is_playing;
      d->updated_at = t;
    } else if (command == "volume") {
      if (auto v = number_at(args, "volume")) d->volume = static_cast<float>(*v);
    }
  }
  // Sent even when the driven id has no record in the list; only the local update above is skipped
  // then.
  remote.devices.send({{"type", "command"},
                {"target", *remote.devices.controlled_id},
                {"command", std::string(command)},
                {"args", std::move(args)}});
  return true;
}

// Commands come only on this account's own channel, from the service, which relays only the
// user's own devices: there is no other sender to check here.
void App::execute_remote(std::string_view command, const api::Json& args) {
  remote.devices.last_report.reset();
  // While this client follows a host, pause and seek end in a toast, and play stops after
  // play_list without applying the sent position or pause state.
  const bool held = remote.together.follows_host();
  if (command == "play") {
    auto track = track_at(args, "track");
    if (!track) {
      // A play without a readable track means resume. The paused check matters because a toggle
      // would stop an engine that is already playing.
      if (engine && engine->paused()) toggle_play_local();
      return;
    }
    std::vector<models::Track> list;
    if (args.is_object()) {
      auto q = args.find("queue");
      if (q != args.end() && q->is_array())
        for (const auto& item : *q)
          if (auto t = models::Track::from_json(item); t.ok()) list.push_back(std::move(t).value());
    }
    double at = number_at(args, "currentTime").value_or(0.0);
    // The track is found by id and the sent queueIndex is not read, since unreadable entries were
    // dropped and positions may have shifted. If b is unreadable in a, b, c and c is asked for,
    // the list is a, c and the index 1. With duplicate ids the first one wins.
    auto it = std::find_if(list.begin(), list.end(), [&](const models::Track& t) { return t.id == track->id; });
    std::size_t index = 0;
    if (it != list.end()) {
      index = static_cast<std::size_t>(it - list.begin());
    } else {
      // The queue was missing, empty or without this track: the track plays alone, at index 0.
      list = {*track};
    }
    // Playback comes to this client, so it stops driving another device.
    remote.devices.controlled_id.reset();
    play_list(std::move(list), index);
    if (held) return;
    // A missing, zero, negative or infinite position leaves the track at its start.
    if (engine && at > 0 && std::isfinite(at)) engine->seek(at);
    // Only an explicit false pauses; a missing or null isPlaying lets the track play on.
    if (engine && args.is_object() && args.value("isPlaying", api::Json()) == api::Json(false))
      engine->set_paused(true);
  } else if (command == "toggle") {
    toggle_play_local();
  } else if (command == "pause") {
    if (held) return toast(kListenerToast);
    if (engine) engine->set_paused(true);
  } else if (command == "next") {
    next(false);
  } else if (command == "prev") {
    previous_local();
  } else if (command == "seek") {
    // Taken as sent, like a local seek; only a number too large for a double (read as
    // infinite) is left out.
    auto time = number_at(args, "time");
    if (!time || !std::isfinite(*time)) return;
    if (held) return toast(kListenerToast);
    if (engine) engine->seek(*time);
  } else if (command == "queue") {
    if (auto t = track_at(args, "track")) enqueue(std::move(*t));
  } else if (command == "volume") {
    // Brought into 0 to 1 before it is applied: 1.4 becomes 1.0 and -0.2 becomes 0.0.
    if (auto v = number_at(args, "volume")) set_volume_local(static_cast<float>(std::clamp(*v, 0.0, 1.0)));
  } else if (command == "repeat") {
    // Steps from Off to All to One and back to Off; args are not read, so a sender reaches a given
    // mode by repeating the command.
    playback.repeat = playback.repeat == Repeat::Off ? Repeat::All : playback.repeat == Repeat::All ? Repeat::One : Repeat::Off;
    mark_changed();
  } else if (command == "shuffle") {
    toggle_shuffle_local();
  }
}

void App::pair_tv() {
  if (!dialogs.tv_pairing) return;
  auto [code, ok] = devices::normalise_tv_code(dialogs.tv_pairing->code);
  // Written back even when the code is refused, so the dialog holds the text that was checked.
  dialogs.tv_pairing->code = code;
  if (!ok) {
    dialogs.tv_pairing->error = devices::kBadTvCode;
    return;
  }
  run<api::ApiResult<api::Json>>(
      [code](const Handles& h) { return h.api->call("POST", "/api/tv/pair-confirm", api::Json{{"code", code}}); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (r.ok()) {
          app.dialogs.tv_pairing.reset();
          app.toast("TV connectée, elle apparaîtra dans la liste des appareils");
        } else if (app.dialogs.tv_pairing) {
          // The dialog may have been closed while the request ran; the error then has nowhere to
          // go and is dropped.
          app.dialogs.tv_pairing->error = r.error().message;
        }
      });
}

void App::remote_debug() {
  if (!remote.devices.own_id || !session::screenshot_mode()) return;
  const char* value = std::getenv("OM_DEBUG_REMOTE");
  if (!value) return;
  // Asks for another frame soon, since the script advances only when this method is called and an
  // idle window might not draw.
  repaint_after(200ms);
  const double input = window ? window->input_time() : 0.0;
  const std::uint64_t second = om::saturate_u64(input);
  // Several frames fall in one second, as 12.1 and 12.9 both give 12; only the first logs the
  // devices and runs that second's steps.
  if (second == remote.devices.debug_second) return;
  remote.devices.debug_second = second;
  const std::string s = std::to_string(second);
  const Instant t = now();
  char buf[32];
  for (const auto& d : remote.devices.devices) {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(d.volume));
    applog::info(devices::kLogTarget,
                 applog::fill("[{} s] {} ({}) : {}, lecture {}, {}/{} s, volume {}",
                              {s, d.name, d.kind, d.track ? d.track->title : "rien",
                               d.is_playing ? "true" : "false",
                               std::to_string(om::saturate_i64(std::round(d.position_now(t)))),
                               std::to_string(om::saturate_i64(std::round(d.duration))), buf}));
  }
  const RemoteDebugScript script = parse_remote_debug(value);
  const std::string fragment = textutil::lower(script.device);
  for (const auto& step : script.items) {
    if (step.second != second) continue;
    // Matches the script's device as a lower-cased part of the name; the first match in the list
    // is used.
    auto found = std::find_if(remote.devices.devices.begin(), remote.devices.devices.end(), [&](const devices::RemoteDevice& d) {
      return textutil::lower(d.name).find(fragment) != std::string::npos;
    });
    // A step whose device is not listed at its second is skipped for good, because that second is
    // already recorded as done.
    if (found == remote.devices.devices.end()) continue;
    // A device already being driven is kept, even if it is not the one found here.
    if (!remote.devices.controlled_id) select_device(found->id);
    applog::info(devices::kLogTarget, applog::fill("[{} s] Commande envoyée : {}", {s, step.command}));
    if (step.command == "resume") {
      const devices::RemoteDevice* c = remote.devices.controlled();
      const bool playing = c ? c->is_playing : (engine && engine->snapshot().playing);
      // Resume toggles only when nothing plays, judged by the driven device's record if there is
      // one and otherwise by the local engine. A false from remote_command moves the toggle to
      // this client.
      if (!playing && !remote_command("toggle", nullptr)) toggle_play_local();
    } else if (step.command == "toggle") {
      if (!remote_command("toggle", nullptr)) toggle_play_local();
    } else if (step.command == "next") {
      next(false);
    } else if (step.command == "prev") {
      if (!remote_command("prev", nullptr)) previous_local();
    }
  }
}

}  // namespace app
