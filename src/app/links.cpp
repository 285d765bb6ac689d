// Links of the client's own scheme (a track to play, a shared playlist to open) and, in
// screenshot mode only, the debug commands that arrive the same way.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"

namespace app {
namespace {

// Turns a text received from outside into an action on App. handle_uri trims the text and, while
// no user is signed in, parks it in login.pending_link. Otherwise parse_link, which touches no
// state, sorts it into a kind and a rest, and handle_uri acts on the kind: a job looks up a track
// before it plays, a share code opens a page. A debug text reaches debug_command, which drives the
// same App methods and fields as the rest of the client.
std::string_view strip_prefixes(std::string_view r) {
  while (r.starts_with("on-mira://")) r.remove_prefix(10);
  while (r.starts_with("onmira://")) r.remove_prefix(9);
  while (r.ends_with('/')) r.remove_suffix(1);
  return r;
}

// A missing or unreadable index counts as 0, so "artist" alone opens the first pinned artist.
std::size_t index_arg(std::string_view a) { return textutil::parse_u64(a).value_or(0); }
double number_arg(std::string_view a) { return textutil::parse_number(a).value_or(0.0); }

}  // namespace

Link parse_link(std::string_view text) {
  std::string_view t = textutil::trim_white_space(text);
  if (t.empty() || t == "activate") return {LinkKind::None, {}};
  std::string_view r = strip_prefixes(t);
  // Six is the length of "debug:" and "track/". The trailing slash is already gone, so a bare
  // "track/" arrives as five characters and ends here: a Track never has an empty id, while
  // "debug:" gives an empty command.
  if (r.size() < 6) return {LinkKind::Unknown, {}};
  if (r.starts_with("debug:")) return {LinkKind::Debug, std::string(r.substr(6))};
  if (r.starts_with("track/")) return {LinkKind::Track, std::string(r.substr(6))};
  if (r.size() >= 9 && r.starts_with("playlist/")) return {LinkKind::Playlist, std::string(r.substr(9))};
  return {LinkKind::Unknown, {}};
}

void App::handle_uri(std::string_view text) {
  std::string_view t = textutil::trim_white_space(text);
  // Tested before the sign-in check, so an empty text or "activate" never overwrites a link that
  // is waiting.
  if (t.empty() || t == "activate") return;
  if (!login.user) {
    // One slot: a later link replaces the one waiting.
    login.pending_link = std::string(t);
    return;
  }
  Link link = parse_link(t);
  switch (link.kind) {
    case LinkKind::None: return;
    case LinkKind::Unknown: applog::info(kLogTarget, "Lien on-mira non reconnu"); return;
    case LinkKind::Debug:
      // Debug commands drive the client for screenshots only; the instance socket already
      // takes texts from this user's own processes alone.
      if (!std::getenv("OM_DEBUG_SHOT")) return;
      applog::info(kLogTarget, applog::fill("Commande de test : {}", {link.rest}));
      debug_command(link.rest);
      return;
    case LinkKind::Track: {
      std::string id = link.rest;
      // The newest link is the track the user wants: the lookups of older ones are cancelled.
      const ScopedJobs scoped(*this, kPlayJobs);
      // The job captures its own copy of the id because it runs apart from this call; the second
      // function gets App back to play the result.
      run<api::ApiResult<models::Track>>(
          [id](const Handles& h) { return h.api->track_info(id); },
          [](App& app, api::ApiResult<models::Track> r) {
            if (r.ok()) app.play_list({std::move(r).value()}, 0);
            else app.toast_error(applog::fill("Titre introuvable : {}", {r.error().message}));
          });
      return;
    }
    case LinkKind::Playlist: navigate(Page::shared(link.rest)); return;
  }
}

void App::debug_command(std::string_view command) {
  auto colon = command.find(':');
  std::string_view name = command.substr(0, colon);
  // Without the npos test, npos + 1 would wrap to 0 and "toggle" would become its own argument.
  // Only the first colon splits: "eq:2:3.5" gives "eq" and "2:3.5".
  std::string_view arg = colon == std::string_view::npos ? std::string_view() : command.substr(colon + 1);
  using K = Page::Kind;
  static const std::pair<const char*, K> plain[] = {
      {"home", K::Home},         {"library", K::Library}, {"liked", K::Liked},
      {"top50", K::Top50},       {"radio", K::Radio},     {"podcasts", K::Podcasts},
      {"shop", K::Shop},         {"stats", K::Stats},     {"friends", K::Friends},
      {"settings", K::Settings}};
  for (const auto& [n, k] : plain)
    if (name == n) return navigate(Page(k));

  if (name == "search") {
    search_now(std::string(arg), browsing.search.tab);
  } else if (name == "album") {
    navigate(Page::album(std::string(arg)));
  } else if (name == "artist") {
    std::size_t i = index_arg(arg);
    if (i < library.pinned_artists.size()) navigate(Page::artist(library.pinned_artists[i].artistId));
  } else if (name == "playlist") {
    std::size_t i = index_arg(arg);
    if (i < library.playlists.size()) navigate(Page::playlist(library.playlists[i].id));
  } else if (name == "smart") {
    // Guards the front() used below when no name matches.
    if (library.smart_playlists.empty()) return;
    // An empty argument is found in every name, so it picks the first smart playlist.
    const std::string wanted = textutil::lower(arg);
    auto hit = std::find_if(library.smart_playlists.begin(), library.smart_playlists.end(), [&](const models::SmartPlaylist& s) {
      return textutil::lower(s.name).find(wanted) != std::string::npos;
    });
    navigate(Page::smart((hit == library.smart_playlists.end() ? library.smart_playlists.front() : *hit).id));
  } else if (name == "playtop") {
    play_list(browsing.home ? *browsing.home->top50 : std::vector<models::Track>{}, index_arg(arg));
  } else if (name == "next") {
    next(false);
  } else if (name == "toggle") {
    toggle_play();
  } else if (name == "seek") {
    seek(number_arg(arg));
  } else if (name == "volume") {
    set_volume(static_cast<float>(number_arg(arg)));
  } else if (name == "bass") {
    std::uint64_t n = textutil::parse_u64(arg).value_or(0);
    // "bass:300" gives 0, whereas "bass:7" is capped to 4 below.
    if (n > 255) n = 0;  // not an 8-bit number
    prefs.bass_boost = static_cast<std::uint8_t>(std::min<std::uint64_t>(n, 4));
    if (engine) engine->configure(engine_settings(prefs));
    prefs.save();
  } else if (name == "eq") {
    auto c = arg.find(':');
    std::string_view band_s = c == std::string_view::npos ? "0" : arg.substr(0, c);
    std::string_view gain_s = c == std::string_view::npos ? "0" : arg.substr(c + 1);
    auto band = textutil::parse_u64(band_s);
    auto gain = textutil::parse_number(gain_s);
    // Refused before any preference changes; a band of 0 to 4 keeps the index inside the five
    // gains.
    if (!band || !gain || *band > 4) return;
    prefs.eq_enabled = true;
    // A shorter list is padded with zeros so that the write and the loop below stay in bounds.
    if (prefs.eq_gains.size() < 5) prefs.eq_gains.resize(5, 0.0f);
    prefs.eq_gains[*band] = static_cast<float>(*gain);
    std::array<float, 5> gains{};
    for (std::size_t i = 0; i < 5; ++i) gains[i] = prefs.eq_gains[i];
    if (engine) engine->set_eq(true, gains, prefs.normalize);
    // Each further "eq" pushes this deadline back, so a burst of changes shares one.
    sound.eq_save_at = now() + std::chrono::milliseconds(400);
    // Asks for a frame 250 ms past the deadline, even if nothing else draws.
    repaint_after(std::chrono::milliseconds(650));
  } else if (name == "queue") {
    chrome.right_panel = RightPanel::Queue;
  } else if (name == "lyrics") {
    chrome.right_panel = RightPanel::NowPlaying;
    if (const models::Track* cur = current()) fetch_lyrics(*cur);
  } else if (name == "noside") {
    chrome.right_panel = RightPanel::Closed;
  } else if (name == "social") {
    chrome.social_panel = true;
  } else if (name == "follow") {
    follow_friend(std::string(arg));
  } else if (name == "dialog") {
    if (arg == "folder") dialogs.new_folder = NewFolder{};
    else if (arg == "playlist") dialogs.new_playlist = NewPlaylist{};
    else if (arg == "changelog") open_changelog();
    else if (arg == "queue") dialogs.save_queue = SaveQueue{"File du jour"};
    else if (arg == "smart") new_smart_playlist();
  } else if (name == "dj") {
    // The argument goes on whole, later colons included.
    if (dj && console) console->link(*dj, arg, api);
  }
}

}  // namespace app
