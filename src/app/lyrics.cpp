// The lyrics actions: the per-track cache and its follow-up polls, the vote on the
// synchronisation, the karaoke voice (the instrumental stream at the same position) and the
// French translation of the lines. Every request runs in a job; state changes on the UI thread.
#include "app/lyrics.hpp"

#include <chrono>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace app::lyrics {

// Writes the space owed by a gap only when a further character arrives, so leading and trailing
// white space vanish and an inner run becomes one space: "  la \t vie " gives "la vie". Text that
// is empty or all white space gives an empty key. translated() looks lines up by this form, while
// load_translation() stores the service's keys as received, so a line is found only when the two
// agree.
std::string line_key(std::string_view text) {
  std::string out;
  const std::u32string chars = textutil::to_u32(text);
  bool gap = false;
  for (char32_t c : chars) {
    if (textutil::is_white_space(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    textutil::append_utf8(out, c);
  }
  return out;
}

// Decides what the cache holds after a reply. A null `cached`, or one without a value such as a
// loading entry, counts as having nothing, so a failure is stored as such only then; otherwise the
// lyrics already held survive it.
app::Loadable<models::Lyrics> merged(const app::Loadable<models::Lyrics>* cached,
                                     api::ApiResult<models::Lyrics> reply) {
  const models::Lyrics* had = cached ? cached->value() : nullptr;
  if (!reply.ok()) {
    if (had) return *cached;
    return app::Loadable<models::Lyrics>::failed(std::move(reply.error().message));
  }
  models::Lyrics got = std::move(reply).value();
  // A reply without synced lines never displaces text already held, plain or synced. Only its
  // three progress flags are taken over, so the entry still tells whether work goes on. With plain
  // text held, a reply of new plain text changes just the flags; one with synced lines replaces
  // everything.
  if (had && (!had->synced.empty() || !had->lyrics.empty()) && got.synced.empty()) {
    models::Lyrics kept = *had;
    kept.aligning = got.aligning;
    kept.anchoring = got.anchoring;
    kept.refining = got.refining;
    return app::Loadable<models::Lyrics>::ready(std::move(kept));
  }
  return app::Loadable<models::Lyrics>::ready(std::move(got));
}

}  // namespace app::lyrics

namespace app {

namespace {

using namespace std::chrono_literals;
using lyrics::ToolState;

bool local_track(const models::Track& t) { return t.is_local(); }

// Points the karaoke and translation tools at the current track, starting them afresh when it
// changed. The tick does it every frame; a request for a track that became current earlier in
// the same frame does it first, or the tick would then reset the request it has in flight and
// the views would send a second one. Returns whether the track changed.
bool follow_tools(App& app) {
  lyrics::LyricsTools& tools = app.lyrics.tools;
  const models::Track* cur = app.current();
  const std::optional<std::string> id = cur ? std::optional<std::string>(cur->id) : std::nullopt;
  // Two absent tracks compare equal, so nothing is reset while nothing plays.
  if (id == tools.track) return false;
  // Set before load_karaoke() below, which calls this function again: the nested call then finds
  // the track unchanged and returns false, which ends the recursion.
  tools.track = id;
  tools.translation_state = ToolState::Idle;
  tools.karaoke_state = ToolState::Idle;
  tools.translations.clear();
  tools.translation_retries = 0;
  tools.karaoke_retries = 0;
  // The retry count was zeroed above, so this first request goes out without a wait.
  if (app.prefs.karaoke && app.karaoke_possible()) app.load_karaoke();
  return true;
}

}  // namespace

void App::fetch_lyrics(const models::Track& track) {
  // An entry in whatever state blocks a request, a failed one included; retry_lyrics() is the way
  // past a failure.
  if (lyrics.cache.count(track.id)) return;
  // Stored before the job starts, so a second call for the same track meanwhile sends nothing.
  lyrics.cache[track.id] = Loadable<models::Lyrics>::loading();
  run<api::ApiResult<models::Lyrics>>(
      [track](const Handles& h) { return h.api->lyrics(track); },
      [id = track.id](App& app, api::ApiResult<models::Lyrics> r) { app.apply_lyrics(id, std::move(r)); });
}

void App::retry_lyrics(const models::Track& track) {
  // Only a failed entry is dropped. A loading or ready one stays, and fetch_lyrics() then returns
  // without asking.
  if (auto it = lyrics.cache.find(track.id); it != lyrics.cache.end() && it->second.is_failed()) lyrics.cache.erase(it);
  fetch_lyrics(track);
}

// Takes the answers of both the first fetch and the follow-up polls. The reply's flags must be
// read before the last line moves it away.
void App::apply_lyrics(const std::string& id, api::ApiResult<models::Lyrics> reply) {
  const models::Track* cur = current();
  // Lyrics still being prepared are asked again while their track plays; an answer for a
  // track no longer playing spends none of its re-fetches.
  if (reply.ok() && lyrics::pending(reply.value()) && cur && cur->id == id) {
    std::uint32_t& polls = lyrics.polls[id];
    // The count is kept per track and raised when a poll is scheduled, not when it answers, so one
    // track gets at most kMaxPolls follow-ups.
    if (polls < lyrics::kMaxPolls) {
      ++polls;
      const bool anchoring = reply.value().anchoring;
      // Goes straight to a job rather than through fetch_lyrics(), which would stop at the
      // existing cache entry. The track is copied, as `cur` may point elsewhere by the time the
      // wait ends.
      run_later<api::ApiResult<models::Lyrics>>(
          anchoring ? 4s : 10s, [track = *cur](const Handles& h) { return h.api->lyrics(track); },
          [id](App& app, api::ApiResult<models::Lyrics> r) { app.apply_lyrics(id, std::move(r)); });
    }
  }
  auto it = lyrics.cache.find(id);
  // merged() returns a new value, so the old entry is read through the pointer before it is
  // overwritten.
  lyrics.cache[id] = lyrics::merged(it == lyrics.cache.end() ? nullptr : &it->second, std::move(reply));
}

void App::vote_lyrics(bool good) {
  const models::Track* cur = current();
  // One vote at a time, whatever the track: the flag falls only when the answer comes, on success
  // and failure alike.
  if (!cur || lyrics.tools.voting) return;
  lyrics.tools.voting = true;
  // The voted track itself: a fresh fetch after a realign needs its title, artist and length
  // even when another track has become current meanwhile.
  const models::Track voted = *cur;
  const std::string id = cur->id;
  run<api::ApiResult<api::Json>>(
      [id, good](const Handles& h) {
        return h.api->call("POST", "/api/lyrics/" + api::encode(id) + "/feedback", api::Json{{"good", good}});
      },
      [id, good, voted](App& app, api::ApiResult<api::Json> r) {
        app.lyrics.tools.voting = false;
        if (!r.ok()) {
          app.toast_error("Avis non envoyé, réessayez plus tard");
          return;
        }
        const api::Json& v = r.value();
        if (v.is_object() && models::flag_member(v, "realign")) {
          app.toast("Merci : la synchro va être refaite");
          // Must precede the fetch, which does nothing while an entry exists.
          app.lyrics.cache.erase(id);
          app.fetch_lyrics(voted);
          return;
        }
        auto it = app.lyrics.cache.find(id);
        if (it != app.lyrics.cache.end())
          if (models::Lyrics* l = it->second.edit()) l->feedback = good ? 1 : -1;
        app.toast("Merci pour votre avis");
      });
}

bool App::karaoke_possible() const {
  // follow_tools() does not clear the unavailable mark, so it outlasts a change of track.
  if (lyrics.tools.karaoke_unavailable || remote.devices.controlled_id || remote.together.role == Role::Listener) return false;
  const models::Track* cur = current();
  return cur && !local_track(*cur) && cur->is_youtube_id();
}

void App::load_karaoke() {
  // A track change started the karaoke already.
  if (follow_tools(*this) && lyrics.tools.karaoke_state == ToolState::Loading) return;
  const models::Track* cur = current();
  if (!cur) return;
  lyrics.tools.karaoke_state = ToolState::Loading;
  // The first request leaves at once, each retry after 3 s.
  const bool wait = lyrics.tools.karaoke_retries != 0;
  const std::string id = cur->id;
  run_later<api::ApiResult<api::Json>>(
      wait ? 3s : 0s,
      [id](const Handles& h) { return h.api->call("GET", "/api/lyrics/" + api::encode(id) + "/instrumental"); },
      [id](App& app, api::ApiResult<api::Json> r) {
        lyrics::LyricsTools& tools = app.lyrics.tools;
        // Drops the answer when the track changed, or when toggle_karaoke() switched the voice off
        // meanwhile and put the state back to Idle.
        if (tools.track != id || tools.karaoke_state != ToolState::Loading) return;
        const api::Json* v = r.ok() && r.value().is_object() ? &r.value() : nullptr;
        if (v && models::flag_member(*v, "ready")) {
          tools.karaoke_state = ToolState::Ready;
          app.swap_voice(true, app.engine && !app.engine->paused());
        } else if (v && models::flag_member(*v, "preparing") && tools.karaoke_retries < lyrics::kMaxKaraokeRetries) {
          ++tools.karaoke_retries;
          app.load_karaoke();
        } else if (v && models::flag_member(*v, "unavailable")) {
          tools.karaoke_unavailable = true;
          tools.karaoke_state = ToolState::Idle;
        } else {
          tools.karaoke_state = ToolState::Failed;
          app.toast("Karaoké indisponible pour ce titre, réessayez plus tard");
        }
      });
}

void App::toggle_karaoke() {
  prefs.karaoke = !prefs.karaoke;
  prefs.save();
  // The preference is flipped first, so a track change noticed here may already have started the
  // request; going on would add nothing.
  if (follow_tools(*this) && lyrics.tools.karaoke_state == ToolState::Loading) return;
  lyrics::LyricsTools& tools = lyrics.tools;
  const bool playing = engine && !engine->paused();
  if (!prefs.karaoke) {
    // Leaving Loading is what makes load_karaoke() ignore the answer in flight. A Ready state is
    // kept, so switching back on swaps the stream without a new request.
    if (tools.karaoke_state == ToolState::Loading) tools.karaoke_state = ToolState::Idle;
    if (tools.instrumental) swap_voice(false, playing);
    return;
  }
  switch (tools.karaoke_state) {
    case ToolState::Loading: break;
    case ToolState::Ready: swap_voice(true, playing); break;
    case ToolState::Idle:
    case ToolState::Failed:
      if (karaoke_possible()) {
        // A new try after a failure gets its full number of retries and no initial wait.
        tools.karaoke_retries = 0;
        load_karaoke();
      }
      break;
  }
}

// Reloads the engine with the other stream of the current track. Asking for the voice already in
// place does nothing, so playback is not interrupted for it.
void App::swap_voice(bool instrumental, bool play) {
  const models::Track* cur = current();
  if (!cur || instrumental == lyrics.tools.instrumental) return;
  const models::Track t = *cur;
  const std::string url = instrumental
                              ? platform::service_origin() + "/api/lyrics/" + api::encode(t.id) + "/instrumental/audio"
                              : api::Api::stream_url(t, low_quality());
  if (engine) {
    // Read before load() replaces the stream, so that the new one starts where the old one stood.
    const double position = engine->snapshot().position;
    // Milliseconds to seconds, 215000 giving 215.0; 0.0 stands for a length that is not known.
    const double known = t.durationMs ? double(*t.durationMs) / 1000.0 : 0.0;
    engine->load(url, api->token(), play, position, known);
  }
  lyrics.tools.instrumental = instrumental;
}

void App::load_translation() {
  const models::Track* cur = current();
  if (!cur || local_track(*cur) || !cur->is_youtube_id()) return;
  follow_tools(*this);
  lyrics.tools.translation_state = ToolState::Loading;
  const bool wait = lyrics.tools.translation_retries != 0;
  const std::string id = cur->id;
  const std::string path = "/api/lyrics/" + api::encode(id) + "/translation?lang=fr&" + api::lyrics_query(*cur);
  run_later<api::ApiResult<api::Json>>(
      wait ? 4s : 0s, [path](const Handles& h) { return h.api->call("GET", path); },
      [id](App& app, api::ApiResult<api::Json> r) {
        lyrics::LyricsTools& tools = app.lyrics.tools;
        // Only the track is compared here: an answer that comes after the translation was switched
        // off is still stored, and translated() hides it until it is switched on again.
        if (tools.track != id) return;
        if (!r.ok()) {
          // Idle, unlike Failed, lets the next toggle_translation() ask again; with the preference
          // turned off here, that toggle switches it on.
          tools.translation_state = ToolState::Idle;
          app.prefs.lyrics_translation = false;
          app.toast("Traduction indisponible, réessayez plus tard");
          return;
        }
        const api::Json& v = r.value();
        const api::Json& lines = models::member(v, "lines");
        if (lines.is_object()) {
          // The answer replaces the whole map. Values that are not strings are skipped, and those
          // lines have no translation.
          tools.translations.clear();
          for (const auto& [key, value] : lines.items())
            if (value.is_string()) tools.translations[key] = value.get<std::string>();
          tools.translation_state = ToolState::Ready;
        } else if (models::flag_member(v, "translating") && tools.translation_retries < lyrics::kMaxTranslationRetries) {
          ++tools.translation_retries;
          app.load_translation();
        } else if (models::flag_member(v, "same")) {
          tools.translation_state = ToolState::Failed;
          if (app.prefs.lyrics_translation) app.toast("Ces paroles sont déjà en français");
        } else {
          tools.translation_state = ToolState::Failed;
          if (models::flag_member(v, "unavailable")) tools.translation_unavailable = true;
        }
      });
}

// Stores both choices with one save and starts no request itself.
void App::preset_lyrics_tools(bool translation, bool karaoke) {
  prefs.lyrics_translation = translation;
  prefs.karaoke = karaoke;
  prefs.save();
}

void App::toggle_translation() {
  prefs.lyrics_translation = !prefs.lyrics_translation;
  prefs.save();
  // Needed before the state is tested: a Ready left by the previous track would otherwise keep the
  // new one from being asked.
  follow_tools(*this);
  if (prefs.lyrics_translation && lyrics.tools.translation_state == ToolState::Idle &&
      !lyrics.tools.translation_unavailable)
    load_translation();
}

// The returned view points into the translation map, so it must not be kept past the next track
// change or translation answer, both of which clear the map.
std::optional<std::string_view> App::translated(std::string_view text) const {
  if (!prefs.lyrics_translation || lyrics.tools.translation_state != ToolState::Ready) return std::nullopt;
  // Until the tick follows a track change, the map still holds the previous track's lines.
  const models::Track* cur = current();
  if (!cur || lyrics.tools.track != cur->id) return std::nullopt;
  auto it = lyrics.tools.translations.find(lyrics::line_key(text));
  if (it == lyrics.tools.translations.end()) return std::nullopt;
  return std::string_view(it->second);
}

void App::lyrics_step(const audio::Snapshot& snap) {
  follow_tools(*this);
  lyrics::LyricsTools& tools = lyrics.tools;
  // An error while the instrumental plays brings the normal stream back, playing, at the same
  // position. The swap clears `instrumental`, so the following frames do not repeat the toast.
  if (tools.instrumental && snap.status.kind == audio::Status::Kind::Error) {
    tools.karaoke_state = ToolState::Failed;
    swap_voice(false, true);
    toast("Karaoké indisponible pour ce titre, retour à la version normale");
  }
}

}  // namespace app
