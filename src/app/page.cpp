// Pages, their history and what loading each one starts.
#include "app/page.hpp"

#include <cstdio>

#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

constexpr const char* kNames[] = {
    "Home",     "Search",  "Library",    "Liked", "Playlist", "Smart",   "Album",    "Artist",
    "Mix",      "Top50",   "Recent",     "Discover", "Shared", "TrackRadio", "Radio", "Podcasts",
    "Shop",     "Stats",   "Friends",    "Profile", "Settings", "Support", "Admin",
};

}  // namespace

Page::Page(Kind kind, std::string id) : kind_(kind) {
  if (carries_id(kind)) id_ = std::move(id);
}

bool Page::carries_id(Kind k) {
  switch (k) {
    case Kind::Playlist:
    case Kind::Smart:
    case Kind::Album:
    case Kind::Artist:
    case Kind::Mix:
    case Kind::Shared:
    case Kind::TrackRadio:
    case Kind::Profile:
      return true;
    default:
      return false;
  }
}

const char* Page::name(Kind k) { return kNames[static_cast<std::size_t>(k)]; }

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = textutil::next_code_point(text, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == 0xFFFD) {
      out += "\xEF\xBF\xBD";  // also stands for a byte that is not UTF-8
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string Page::debug() const {
  std::string out = name(kind_);
  if (carries_id(kind_)) out += "(" + debug_quoted(id_) + ")";
  return out;
}

void App::navigate(Page target) {
  if (navigation.go(std::move(target))) load_page(navigation.page);
}

void App::back() {
  if (navigation.back()) load_page(navigation.page);
}

void App::go_forward() {
  if (navigation.go_forward()) load_page(navigation.page);
}

namespace {

// Starts the job of a cached page unless its entry is Ready.
template <class T>
void load_cached(App& app, std::map<std::string, Loadable<T>> Library::*field, const std::string& id,
                 std::function<api::ApiResult<T>(const api::Api&, const std::string&)> fetch) {
  auto& cache = app.library.*field;
  auto it = cache.find(id);
  if (it != cache.end() && it->second.is_ready()) return;
  cache[id] = Loadable<T>::loading();
  app.run<api::ApiResult<T>>([id, fetch](const Handles& h) { return fetch(*h.api, id); },
                             [id, field](App& a, api::ApiResult<T> r) {
                               (a.library.*field)[id] = Loadable<T>::from(std::move(r));
                             });
}

}  // namespace

// A smart playlist evaluated once is shown again without a new request; a failure retries.
void App::load_smart(const std::string& id) {
  load_cached<models::SmartPlaylist>(*this, &Library::smart_loaded, id, [](const api::Api& api, const std::string& k) {
    return api.smart_playlist_tracks(k);
  });
}

void App::load_playlists() {
  signed_in_load<std::vector<models::Playlist>>(
      SignedInLoad::Playlists, [](const Handles& h) { return h.api->playlists(); },
      [](App& app, std::vector<models::Playlist> v) { app.library.playlists = std::move(v); });
}

void App::load_liked() {
  loads.asked.insert(SignedInLoad::Liked);
  refresh<api::ApiResult<std::vector<models::Track>>>(
      load_key(SignedInLoad::Liked), [](const Handles& h) { return h.api->get_list<models::Track>("/api/liked"); },
      [](App& app, api::ApiResult<std::vector<models::Track>> r) { app.apply_liked(std::move(r)); });
}

void App::apply_liked(api::ApiResult<std::vector<models::Track>> answer) {
  if (!answer.ok()) return load_failed(SignedInLoad::Liked, answer.error());
  load_done(SignedInLoad::Liked);
  library.liked = std::move(answer).value();
  library.liked_ids.clear();
  for (const auto& t : library.liked) library.liked_ids.insert(t.id);
}

void App::load_page(const Page& target) {
  // The lists of the new page start unfiltered.
  navigation.close_list_filter();
  // The page left no longer wants what it asked for; what this one asks, the next one cancels.
  cancel_jobs(kPageJobs);
  const std::string& id = target.id();
  std::optional<ScopedJobs> scoped;
  using K = Page::Kind;
  if (target.kind() == K::Artist || target.kind() == K::Album || target.kind() == K::Smart ||
      target.kind() == K::Shared || target.kind() == K::Profile)
    scoped.emplace(*this, kPageJobs);
  switch (target.kind()) {
    case Page::Kind::Home:
      refresh_home();
      break;
    case Page::Kind::Stats:
      load_stats();
      break;
    case Page::Kind::Library:
    case Page::Kind::Playlist:
      load_playlists();
      break;
    case Page::Kind::Liked:
      load_liked();
      break;
    case Page::Kind::Artist:
      load_cached<models::ArtistPage>(*this, &Library::artist_pages, id,
                                      [](const api::Api& api, const std::string& k) { return api.artist(k); });
      break;
    case Page::Kind::Album:
      load_cached<models::AlbumPage>(*this, &Library::album_pages, id,
                                     [](const api::Api& api, const std::string& k) { return api.album(k); });
      break;
    case Page::Kind::Smart:
      load_smart(id);
      break;
    case Page::Kind::Shared: {
      // A failure is not retried on a later visit; a load the page's leaving cancelled is.
      if (auto it = library.shared_collections.find(id); it != library.shared_collections.end() && !it->second.is_loading())
        break;
      library.shared_collections[id] = Loadable<models::SharedCollection>::loading();
      run<api::ApiResult<models::SharedCollection>>(
          [id](const Handles& h) -> api::ApiResult<models::SharedCollection> {
            const std::string_view rest = std::string_view(id).substr(std::min<std::size_t>(7, id.size()));
            const auto slash = rest.find('/');
            if (id.size() > 6 && id.rfind("friend:", 0) == 0 && slash != std::string_view::npos)
              return h.api->get<models::SharedCollection>(
                  "/api/users/" + api::encode(rest.substr(0, slash)) + "/playlists/" +
                  api::encode(rest.substr(slash + 1)));
            return h.api->shared_collection(id);
          },
          [id](App& app, api::ApiResult<models::SharedCollection> r) {
            app.library.shared_collections[id] = Loadable<models::SharedCollection>::from(std::move(r));
          });
      break;
    }
    case Page::Kind::Settings:
      load_settings_extras();
      break;
    case Page::Kind::Radio:
      load_radio_countries();
      break;
    case Page::Kind::Podcasts:
      load_podcasts();
      break;
    case Page::Kind::Friends:
      refresh_social();
      break;
    case Page::Kind::Shop:
      refresh_shop();
      break;
    case Page::Kind::Profile:
      // Trophies and playlists are fetched again on every visit; the editor starts afresh, from
      // what a save just stored while the page still holds the profile of before.
      profiles.extras_asked.erase(id);
      profiles.form = profiles.saved;
      load_profile(id);
      break;
    default:
      // The other pages load with the subsystems that draw them, or from the action that
      // opened them.
      break;
  }
}

}  // namespace app
