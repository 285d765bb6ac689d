#include "presence.hpp"

#include <glib.h>

#include <cmath>
#include <optional>

#include "bridge.hpp"
#include "core.hpp"
#include "discord.hpp"
#include "saturate.hpp"
#include "webview.hpp"

namespace presence {

namespace {

void FlushActivity();

struct PresenceState {
  std::optional<std::string> title, artist, thumbnail;
  bool playing = false;
  int64_t start = 0;
  double duration = 0;
  std::optional<std::string> party_id, join_secret;
  int party_size = 0, party_max = 0;
  std::optional<std::string> pending;
  core::Throttle flush{1500, FlushActivity};
  guint refresh_timer = 0;
};

PresenceState st;

int64_t WallMs() { return g_get_real_time() / 1000; }

bool HasParty() { return st.party_id && st.join_secret; }

void StopTimer(guint& id) {
  if (id) g_source_remove(id);
  id = 0;
}

// When Discord is not ready the pending activity stays for the next flush.
void FlushActivity() {
  if (discord::IsDiscordReady() && st.pending) {
    discord::SendActivityJson(*st.pending);
    st.pending.reset();
    st.flush.Ran();
  }
}

// Only the newest activity is ever sent: a pending one is replaced, not queued.
void ScheduleActivityFlush(json_t* activity) {
  st.pending = core::JsonCompact(activity, "{}");
  json_decref(activity);
  st.flush.Request();
}

gboolean RefreshPresence(gpointer) {
  if (discord::IsDiscordReady() && st.playing && st.title) ScheduleActivityFlush(BuildActivity());
  return G_SOURCE_CONTINUE;
}

// The page reports every second: a line is logged when what it says changes, not each time.
void LogChange(std::string& last, std::string line) {
  if (line == last) return;
  g_message("%s", line.c_str());
  last = std::move(line);
}

std::string logged_track, logged_state, logged_wait;

void UpdatePresenceInternal() {
  if (!discord::IsDiscordReady()) {
    LogChange(logged_wait, "[Discord] Update requested, but connection is not ready.");
    return;
  }
  logged_wait.clear();
  if (!st.title) {
    ScheduleActivityFlush(BuildIdleActivity());
    return;
  }
  ScheduleActivityFlush(BuildActivity());
  if (st.playing) {
    if (!st.refresh_timer) st.refresh_timer = g_timeout_add(15000, RefreshPresence, nullptr);
  } else {
    StopTimer(st.refresh_timer);
  }
}

// Seconds from the page to milliseconds, saturating: a script may report any number.
int64_t Millis(double seconds) { return saturate::ToInt64(seconds * 1000.0); }

void SetStart(double position) { st.start = saturate::Sub(WallMs(), Millis(position)); }

void OnDiscordReady(void*) {
  g_message("[Discord] Bridge is ready. Forcing presence update.");
  UpdatePresenceInternal();
}

// The first argument as an object; none when the text is not an array or holds nothing.
json_t* FirstObject(const std::string& args, json_t** array) {
  *array = core::ParseArgs(args);
  json_t* first = json_array_get(*array, 0);
  return json_is_object(first) ? first : nullptr;
}

double Number(json_t* o, const char* key) {
  json_t* v = json_object_get(o, key);
  return json_is_number(v) ? json_number_value(v) : 0;
}

// A missing "playing" means playing.
bool PlayingMember(json_t* o) {
  json_t* v = json_object_get(o, "playing");
  return !v || json_is_true(v);
}

int WholeNumber(json_t* o, const char* key) {
  json_t* v = json_object_get(o, key);
  if (json_is_integer(v)) return static_cast<int>(json_integer_value(v));
  if (json_is_real(v) && std::trunc(json_real_value(v)) == json_real_value(v) &&
      std::fabs(json_real_value(v)) < 2e9)
    return static_cast<int>(json_real_value(v));
  return 0;
}

using Handler = void (*)(json_t* first);

void Bind(webview::Webview* view, const char* name, Handler fn, bool needs_object) {
  // Each call tells the newest state: a page may call thousands of times a second, and only
  // the last of each name matters.
  view->bind(name, [view, fn, needs_object](const std::string& id, const std::string& args) {
    if (!bridge::AllowedPage(view, id)) return;
    json_t* array = nullptr;
    json_t* first = FirstObject(args, &array);
    if (array && (first || !needs_object)) fn(first);
    json_decref(array);
    bridge::ReplyNull(view, id);
  }, webview::Webview::Calls::kNewest);
}

}  // namespace

void SetPresenceTrack(const char* title, const char* artist, const char* thumbnail, bool playing,
                      double position, double duration) {
  // Discord shows at most 128 characters of a line.
  std::string t = core::CutChars(title ? title : "", 128), a = core::CutChars(artist ? artist : "", 128);
  std::string tail = " - " + a;
  if (!a.empty() && t.size() > a.size() + 3 && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
    t.resize(t.size() - tail.size());
  st.title = t;
  st.artist = a;
  st.thumbnail = thumbnail ? thumbnail : "";
  st.playing = playing;
  st.duration = duration;
  if (playing) SetStart(position);
  gchar* line = g_strdup_printf("[Discord] Track Update: %s - %s (Playing: %d, Dur: %f)", t.c_str(),
                                a.c_str(), playing ? 1 : 0, duration);
  LogChange(logged_track, line);
  g_free(line);
  UpdatePresenceInternal();
}

void SetPresencePlayback(bool playing, double position, double duration) {
  if (!st.title) return;
  st.playing = playing;
  if (duration > 0) st.duration = duration;
  if (playing) SetStart(position);
  gchar* line = g_strdup_printf("[Discord] Playback State: Playing: %d, Dur: %f", playing ? 1 : 0, st.duration);
  LogChange(logged_state, line);
  g_free(line);
  UpdatePresenceInternal();
}

void SetPresenceParty(const char* id, int size, int max, const char* secret) {
  if (!id || !secret) return;
  st.party_id = id;
  st.join_secret = secret;
  st.party_size = size;
  st.party_max = max;
  g_message("[Discord] Party config set (id=%s)", id);
  UpdatePresenceInternal();
}

void ClearParty() {
  if (!st.party_id && !st.join_secret) return;
  st.party_id.reset();
  st.join_secret.reset();
  st.party_size = st.party_max = 0;
  g_message("[Discord] Party config cleared");
  UpdatePresenceInternal();
}

void ClearPresence() {
  st.title.reset();
  st.artist.reset();
  st.thumbnail.reset();
  st.playing = false;
  st.duration = 0;
  StopTimer(st.refresh_timer);
  ScheduleActivityFlush(BuildIdleActivity());
}

std::string ClampActivityText(const std::string& text) {
  if (text.empty()) return "  ";
  if (text.size() == 1) return text + " ";
  if (text.size() <= 128) return text;
  return core::CutUtf8(text, 125) + "...";
}

std::string CoverFor(const std::string& thumbnail) {
  if (thumbnail.empty()) return "onmira_logo";
  GMatchInfo* match = nullptr;
  static GRegex* video = g_regex_new("/vi(?:_webp)?/([a-zA-Z0-9_-]+)/", G_REGEX_OPTIMIZE,
                                     static_cast<GRegexMatchFlags>(0), nullptr);
  std::string out = thumbnail;
  if (g_regex_match(video, thumbnail.c_str(), static_cast<GRegexMatchFlags>(0), &match)) {
    gchar* id = g_match_info_fetch(match, 1);
    out = std::string("https://") + core::kImageHosts[0] + "/vi/" + id + "/hqdefault.jpg";
    g_free(id);
  }
  g_match_info_free(match);
  return out;
}

json_t* BuildActivity() {
  std::string title = ClampActivityText(st.title.value_or(""));
  json_t* a = json_object();
  json_object_set_new(a, "type", json_integer(HasParty() ? 0 : 2));
  json_object_set_new(a, "details", json_string(title.c_str()));
  json_object_set_new(a, "state", json_string(ClampActivityText(st.artist.value_or("")).c_str()));
  json_object_set_new(
      a, "assets",
      json_pack("{s:s, s:s, s:s, s:s}", "large_image", CoverFor(st.thumbnail.value_or("")).c_str(),
                "large_text", title.c_str(), "small_image", st.playing ? "play" : "pause",
                "small_text", st.playing ? "En lecture" : "En pause"));
  json_t* times = json_object();
  if (st.playing) {
    json_object_set_new(times, "start", json_integer(st.start));
    if (st.duration > 0)
      json_object_set_new(times, "end", json_integer(saturate::Add(st.start, Millis(st.duration))));
  }
  json_object_set_new(a, "timestamps", times);
  if (HasParty()) {
    json_object_set_new(a, "party",
                        json_pack("{s:s, s:[i,i]}", "id", st.party_id->c_str(), "size",
                                  st.party_size > 0 ? st.party_size : 1,
                                  st.party_max > 0 ? st.party_max : 99));
    json_object_set_new(a, "secrets", json_pack("{s:s}", "join", st.join_secret->c_str()));
  }
  return a;
}

json_t* BuildIdleActivity() {
  return json_pack("{s:i, s:s, s:s, s:{s:s, s:s, s:s, s:s}, s:{}}", "type", 2, "details",
                   "En attente...", "state", "Aucune musique", "assets", "large_image",
                   "onmira_logo", "large_text", "Onmira", "small_image", "pause", "small_text",
                   "En pause", "timestamps");
}

void StartDiscord(webview::Webview* view) {
  discord::SetReadyCallback(OnDiscordReady, nullptr);
  discord::SetView(view);
  discord::DiscordConnect();
}

void InstallPresenceBindings(webview::Webview* view) {
  Bind(view, "updatePresence", [](json_t* o) {
    SetPresenceTrack(core::StringMember(o, "title"), core::StringMember(o, "artist"),
                     core::StringMember(o, "thumbnail"), PlayingMember(o), Number(o, "currentTime"),
                     Number(o, "duration"));
  }, true);
  Bind(view, "playbackState", [](json_t* o) {
    SetPresencePlayback(PlayingMember(o), Number(o, "currentTime"), Number(o, "duration"));
  }, true);
  Bind(view, "clearPresence", [](json_t*) { ClearPresence(); }, false);
  Bind(view, "setParty", [](json_t* o) {
    SetPresenceParty(core::StringMember(o, "partyId"), WholeNumber(o, "partySize"),
                     WholeNumber(o, "partyMax"), core::StringMember(o, "joinSecret"));
  }, true);
  Bind(view, "clearParty", [](json_t*) { ClearParty(); }, false);
  StartDiscord(view);
}

void ShutdownPresence() {
  StopTimer(st.refresh_timer);
  st.flush.Stop();
  st.pending.reset();
  st.title.reset();
  st.artist.reset();
  st.thumbnail.reset();
  st.party_id.reset();
  st.join_secret.reset();
  discord::DiscordShutdown();
}

}  // namespace presence
