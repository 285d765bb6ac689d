// The MPRIS player on the session bus. The bus thread answers the desktop from a copy of the
// published state and turns its requests into Remote commands for the UI thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "desktop/integrations.hpp"
#include "desktop/integrations/dbus.hpp"

namespace integrations {

namespace {

using dbus::Dict;
using dbus::Message;
using dbus::ObjectPath;
using dbus::Value;

// MPRIS clients find players by the prefix org.mpris.MediaPlayer2. on the bus, so the name must
// keep it; the part after it tells this player from others.
constexpr const char* kBusName = "org.mpris.MediaPlayer2.onmira_tavrel";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";
// The path MPRIS reserves for "no track". It stands in the metadata until a track is published,
// and SetPosition refuses it as a target.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Clients learn from this text what they may call, so it has to agree with handle and with the
// keys of root_props and player_props: a property added there needs its line here, with the same
// type.
constexpr const char* kIntrospection = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  <signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
 </interface>
 <interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/><method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
 </interface>
 <interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/><method name="Previous"/><method name="Pause"/>
  <method name="PlayPause"/><method name="Stop"/><method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
 </interface>
</node>
)";

// A D-Bus object path for a track id: bytes outside [A-Za-z0-9] become _XX.
std::string track_path(std::string_view id) {
  // "a-b" gives ".../track/ta_2Db". An underscore is escaped too, as _5F, so two different ids
  // cannot share a path. The leading "t" keeps the last element non-empty even for an empty id, as
  // an object path requires.
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "/org/mpris/MediaPlayer2/track/t";
  // Unsigned, because a UTF-8 byte above 127 held in a signed char would make c >> 4 a negative
  // index into hex.
  for (unsigned char c : id) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('_');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// 1.5 s becomes 1500000. NaN, infinities and negative values give 0, and a product beyond 64 bits
// saturates instead of overflowing in the conversion.
std::int64_t micros(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return om::saturate_i64(seconds * 1e6);
}

// A length in milliseconds as MPRIS microseconds, saturating: the service may send any 64-bit count.
std::int64_t length_micros(std::int64_t ms) { return om::saturating_mul(ms, 1000); }

}  // namespace

// State shared by two threads. Once create has started the thread, the bus thread does the
// dispatching and sending, while the UI thread leaves its news in the fields under mu and its
// signals in outbox.
struct MediaControls::Impl {
  std::unique_ptr<dbus::Connection> bus;
  channel::Sender<Remote> tx;
  audio::Repaint repaint;
  std::thread thread;
  std::atomic<bool> stop{false};

  std::mutex mu;  // guards what follows: the bus thread answers from it
  // Signals made on the UI thread, sent by the bus thread: sending from two threads would
  // make the UI thread wait for the bus thread's turn.
  std::vector<Message> outbox;
  // Holds a track id at all times, kNoTrack included; the other entries depend on the track.
  Dict metadata{{"mpris:trackid", ObjectPath{kNoTrack}}};
  std::string status = "Stopped";
  // Forms a pair with position_at: write both under one lock, or position_now adds time that
  // passed before the new position was set.
  double position = 0;  // seconds, as last reported
  std::chrono::steady_clock::time_point position_at = std::chrono::steady_clock::now();

  // Extrapolates from the last report: 30.0 s reported 2.5 s ago reads 32.5 while playing and 30.0
  // while paused. The steady clock keeps a change of the system time from moving it.
  double position_now() {  // under mu
    double p = position;
    if (status == "Playing")
      p += std::chrono::duration<double>(std::chrono::steady_clock::now() - position_at).count();
    return p;
  }

  // Constants, so no lock is needed, unlike player_props.
  Dict root_props() {
    return {{"CanQuit", true},
            {"CanRaise", true},
            {"HasTrackList", false},
            {"Identity", "Onmira Tavrel"},
            {"DesktopEntry", "onmira-tavrel"},  // the installed onmira-tavrel.desktop
            {"SupportedUriSchemes", std::vector<std::string>{}},
            {"SupportedMimeTypes", std::vector<std::string>{}}};
  }
  // The caller holds mu already, and std::mutex is not recursive, so this must not lock it again.
  Dict player_props() {  // under mu
    // Paused still counts as having a track; seeking is refused to clients only when nothing is
    // loaded. Equal minimum and maximum rates tell them that the speed is fixed.
    const bool has = status != "Stopped";
    return {{"PlaybackStatus", status},
            {"Rate", 1.0},
            {"Metadata", metadata},
            {"Volume", 1.0},
            {"Position", micros(position_now())},
            {"MinimumRate", 1.0},
            {"MaximumRate", 1.0},
            {"CanGoNext", true},
            {"CanGoPrevious", true},
            {"CanPlay", true},
            {"CanPause", true},
            {"CanSeek", has},
            {"CanControl", true}};
  }

  // The command is queued before the repaint is requested, so the frame that follows can find it.
  void send(Remote r) {
    tx.send(r);  // a closed channel: the window is gone
    if (repaint) repaint();
  }

  // Callers must have released mu, since it is taken here to reach the outbox.
  void changed(Dict props) {  // UI thread
    Message m = Message::signal(kPath, kProps, "PropertiesChanged");
    // The signal carries the interface, the new values, then the names of properties that changed
    // without a value; the last list stays empty because values are always supplied.
    m.add(std::string(kPlayer)).add(props).add(std::vector<std::string>{});
    std::lock_guard<std::mutex> g(mu);
    outbox.push_back(std::move(m));
  }
  void loop() {  // bus thread
    // Signals wait in the outbox until dispatch returns. The loop also ends when dispatch reports
    // false, and whatever is queued then stays unsent.
    while (!stop.load() && bus->dispatch(50)) {
      std::vector<Message> out;
      {
        // Swapping keeps the lock short: the messages go out after it is released, so update on
        // the UI thread does not wait for the bus.
        std::lock_guard<std::mutex> g(mu);
        out.swap(outbox);
      }
      for (const auto& m : out) bus->send(m);
    }
  }

  // Answers with a reply, an error, or an empty Message for a call it does not know. Playback
  // commands are only forwarded: PlaybackStatus changes when the UI thread reports back through
  // update.
  Message handle(const Message& call) {
    if (call.is_call("org.freedesktop.DBus.Introspectable", "Introspect"))
      return std::move(call.reply().add(std::string(kIntrospection)));
    if (call.interface() == kProps) return properties(call);
    if (call.interface() == kRoot) {
      if (call.member() == "Raise") send({Remote::Kind::Show});
      else if (call.member() == "Quit") send({Remote::Kind::Quit});
      else return Message();
      return call.reply();
    }
    if (call.interface() != kPlayer) return Message();
    const std::string m = call.member();
    using K = Remote::Kind;
    // Stop acts as Pause, so the track stays loaded; the status reads "Stopped" only once update
    // is given no track.
    if (m == "Play") send({K::Play});
    else if (m == "Pause" || m == "Stop") send({K::Pause});
    else if (m == "PlayPause") send({K::Toggle});
    else if (m == "Next") send({K::Next});
    else if (m == "Previous") send({K::Previous});
    else if (m == "Seek") {
      // The signature is checked before the values are read, because std::get on another type
      // would throw.
      auto a = call.args("x");
      if (!a) return call.error("org.freedesktop.DBus.Error.InvalidArgs", "Seek attend un décalage (x)");
      const double off = double(std::get<std::int64_t>((*a)[0].v)) / 1e6;
      double to = 0;
      {
        std::lock_guard<std::mutex> g(mu);
        // At 3 s, an offset of -5 s gives 0 rather than -2 s.
        to = std::max(0.0, position_now() + off);
        // Never past the end of the track: the desktop's slider would run off its length.
        if (auto len = metadata.find("mpris:length"); len != metadata.end())
          to = std::min(to, double(std::get<std::int64_t>(len->second.v)) / 1e6);
        // Recorded at once, so that a client reading Position before the next update already gets
        // the new place.
        position = to;
        position_at = std::chrono::steady_clock::now();
      }
      send({K::SeekBy, off});
      // Clients advance the position by themselves between reads and need Seeked to learn of a
      // jump. It is sent directly, without the outbox, since this already runs on the bus thread.
      Message s = Message::signal(kPath, kPlayer, "Seeked");
      s.add(micros(to));
      bus->send(s);
    } else if (m == "SetPosition") {
      auto a = call.args("ox");
      if (!a) return call.error("org.freedesktop.DBus.Error.InvalidArgs", "SetPosition attend (ox)");
      const auto& track = std::get<ObjectPath>((*a)[0].v);
      const std::int64_t us = std::get<std::int64_t>((*a)[1].v);
      bool current = false;
      {
        // The track check and the new position share one lock, so update cannot change the track
        // between them. Comparing ids drops a request meant for a track that has since been
        // replaced.
        std::lock_guard<std::mutex> g(mu);
        auto it = metadata.find("mpris:trackid");
        current = it != metadata.end() && it->second == Value(track) && track.path != kNoTrack;
        // A place past the end of the track is no place in it.
        auto len = metadata.find("mpris:length");
        // With a length of 200000000, that exact position is accepted and 200000001 is not. A
        // track without a length has no upper limit.
        if (len != metadata.end() && us > std::get<std::int64_t>(len->second.v)) current = false;
        if (current && us >= 0) {
          position = double(us) / 1e6;
          position_at = std::chrono::steady_clock::now();
        }
      }
      // A request for another track, before the start or past the end is ignored.
      if (current && us >= 0) {
        send({K::SeekTo, double(us) / 1e6});
        Message s = Message::signal(kPath, kPlayer, "Seeked");
        s.add(us);
        bus->send(s);
      }
    } else if (m != "OpenUri") {
      // OpenUri alone skips this and gets the plain reply without opening anything, in line with
      // the empty SupportedUriSchemes.
      return Message();
    }
    return call.reply();
  }

  // Get looks its name up in the same dictionary that GetAll returns, so the two cannot disagree.
  // For an unknown interface that dictionary is empty: GetAll returns it as it is, Get reports an
  // unknown property.
  Message properties(const Message& call) {
    const std::string m = call.member();
    if (m == "Set") {
      // Volume and Rate are writable in the MPRIS interface but stay the client's own: a request
      // is answered and ignored. Every other property is read-only.
      auto a = call.args("ssv");
      if (!a) return call.error("org.freedesktop.DBus.Error.InvalidArgs", "Set attend (ssv)");
      const auto& iface = std::get<std::string>((*a)[0].v);
      const auto& name = std::get<std::string>((*a)[1].v);
      if (iface == kPlayer && (name == "Volume" || name == "Rate")) return call.reply();
      // Names that do not exist, and other interfaces, end here as well.
      return call.error("org.freedesktop.DBus.Error.PropertyReadOnly", "Propriété en lecture seule : " + name);
    }
    if (m == "GetAll") {
      auto a = call.args("s");
      if (!a) return call.error("org.freedesktop.DBus.Error.InvalidArgs", "GetAll attend (s)");
      const auto& iface = std::get<std::string>((*a)[0].v);
      Dict all;
      if (iface == kRoot) all = root_props();
      else if (iface == kPlayer) {
        std::lock_guard<std::mutex> g(mu);
        all = player_props();
      }
      return std::move(call.reply().add(all));
    }
    if (m == "Get") {
      auto a = call.args("ss");
      if (!a) return call.error("org.freedesktop.DBus.Error.InvalidArgs", "Get attend (ss)");
      const auto& iface = std::get<std::string>((*a)[0].v);
      const auto& name = std::get<std::string>((*a)[1].v);
      Dict all;
      if (iface == kRoot) all = root_props();
      else if (iface == kPlayer) {
        std::lock_guard<std::mutex> g(mu);
        all = player_props();
      }
      auto it = all.find(name);
      if (it == all.end())
        return call.error("org.freedesktop.DBus.Error.UnknownProperty", "Propriété inconnue : " + name);
      return std::move(call.reply().add_variant(it->second));
    }
    return Message();
  }
};

// Returns null when the session bus, the name or the object path cannot be had. The thread starts
// last, once everything it uses is in place.
std::unique_ptr<MediaControls> MediaControls::create(channel::Sender<Remote> tx, audio::Repaint repaint) {
  std::string why;
  auto bus = dbus::Connection::session(&why);
  if (!bus) {
    applog::debug(kLogTarget, applog::fill("Bus de session injoignable : {}", {why}));
    return nullptr;
  }
  if (!bus->request_name(kBusName)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->bus = std::move(bus);
  impl->tx = std::move(tx);
  impl->repaint = std::move(repaint);
  // The raw pointer stays valid when impl is moved into the MediaControls, because the Impl itself
  // does not move on the heap.
  Impl* p = impl.get();
  if (!impl->bus->register_object(kPath, [p](const Message& m) { return p->handle(m); })) return nullptr;
  impl->thread = std::thread([p] { p->loop(); });
  return std::unique_ptr<MediaControls>(new MediaControls(std::move(impl)));
}

MediaControls::MediaControls(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MediaControls::~MediaControls() {
  // The thread and the registered callback both use the Impl, so the thread must have ended before
  // impl_ is destroyed.
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Can be called repeatedly: the position is stored each time, but a signal goes out only when the
// track id or the playing flag changes. A new track that plays sends Metadata, then
// PlaybackStatus.
void MediaControls::update(const models::Track* track, bool playing, double position) {
  Impl& s = *impl_;
  const std::string key = track ? track->id : std::string();
  {
    // The position is polled by the desktop, so it is kept current without a signal.
    std::lock_guard<std::mutex> g(s.mu);
    s.position = std::max(0.0, std::isfinite(position) ? position : 0.0);
    s.position_at = std::chrono::steady_clock::now();
  }
  if (key != key_) {
    key_ = key;
    // Forgets the last flag so that the status is published again for the new track, even if
    // playing has the same value; after "Stopped" this is what brings "Playing" back.
    published_.reset();
    if (!track) {
      {
        std::lock_guard<std::mutex> g(s.mu);
        s.status = "Stopped";
        s.metadata = Dict{{"mpris:trackid", ObjectPath{kNoTrack}}};
      }
      s.changed({{"PlaybackStatus", "Stopped"}, {"Metadata", Dict{{"mpris:trackid", ObjectPath{kNoTrack}}}}});
      return;
    }
    Dict md{{"mpris:trackid", ObjectPath{track_path(track->id)}},
            {"xesam:title", track->title},
            {"xesam:artist", std::vector<std::string>{track->artist}}};
    // Missing details are left out rather than sent empty. Seek and SetPosition rely on this: no
    // mpris:length means no end to check against.
    if (track->album) md["xesam:album"] = *track->album;
    if (track->durationMs) md["mpris:length"] = length_micros(*track->durationMs);
    if (auto art = track->art(512)) md["mpris:artUrl"] = *art;
    {
      // Stored before the signal is queued, so a client that reads Metadata on receiving it finds
      // the new track.
      std::lock_guard<std::mutex> g(s.mu);
      s.metadata = md;
    }
    s.changed({{"Metadata", md}});
  }
  // With no track, the status must stay "Stopped" whatever playing says.
  if (!track) return;
  if (!published_ || *published_ != playing) {
    published_ = playing;
    const std::string status = playing ? "Playing" : "Paused";
    {
      std::lock_guard<std::mutex> g(s.mu);
      s.status = status;
    }
    s.changed({{"PlaybackStatus", status}});
  }
}

}  // namespace integrations
