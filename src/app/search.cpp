// The search: the debounce of the top bar's field, the library search that answers at once,
// the job of the selected tab and the generation test that lets only the newest search land;
// the podcast search of the podcasts page the same way.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "app/app.hpp"
#include "app/job_runner.hpp"
#include "service/library.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {

using namespace std::chrono_literals;

// Words split at Unicode white space.
std::vector<std::string> words(std::string_view text) {
  // A word is stored only when it is not empty, so leading, trailing and repeated white space adds
  // none: "  ab  c " gives "ab" and "c".
  std::vector<std::string> out;
  std::string cur;
  for (char32_t c : textutil::to_u32(text)) {
    if (textutil::is_white_space(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // collected.
      cur.clear();
    } else {
      textutil::append_utf8(cur, c);
    }
  }
  // The last word has no white space after it to close it.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// The tracks of a JSON array reply; anything else is no track.
std::vector<models::Track> tracks_of(api::ApiResult<api::Json> r) {
  if (!r.ok() || !r.value().is_array()) return {};
  return api::list_from<models::Track>(std::move(r).value());
}

// Drops the error along with the failure, so a caller that shows the message must read it before
// moving the answer in here.
template <class T>
std::vector<T> or_empty(api::ApiResult<std::vector<T>> r) {
  return r.ok() ? std::move(r).value() : std::vector<T>{};
}

}  // namespace

// Gathers each track once by id, keeps and scores those that match, then sorts and cuts the list.
// Until the final copy it holds only pointers into the three argument lists, which must not change
// during the call.
std::vector<models::Track> library_search(std::string_view query,
                                          const std::vector<models::Track>& recent,
                                          const std::vector<models::Track>& liked,
                                          const std::vector<models::Playlist>& playlists) {
  // The query is folded like the titles, artists and albums below; comparing a folded text with an
  // unfolded one would miss matches.
  const std::vector<std::string> want = words(library::fold_accents(query));
  if (want.empty()) return {};
  const std::string& first = want.front();

  struct Candidate {
    const models::Track* track;
    float score;
  };
  std::vector<Candidate> found;
  // Maps an id to its position in found. A position stays right when the vector grows, where a
  // pointer to an element would not.
  std::unordered_map<std::string_view, std::size_t> by_id;
  auto add = [&](const models::Track& t, float w) {
    if (t.id.empty() || t.title.empty()) return;
    if (t.is_radio() || t.is_podcast()) return;
    auto [it, fresh] = by_id.try_emplace(t.id, found.size());
    if (!fresh) {
      // The best weight wins and weights are not added: a track both recent and liked counts 2,
      // not 3.5.
      found[it->second].score = std::max(found[it->second].score, w);
      return;
    }
    found.push_back({&t, w});
  };
  // The order of the lists matters beyond the weights: the stable sort below leaves tracks of
  // equal score in the order they were added.
  for (const auto& t : recent) add(t, 2.0f);
  for (const auto& t : liked) add(t, 1.5f);
  for (const auto& p : playlists)
    for (const auto& t : p.tracks) add(t, 1.0f);

  struct Hit {
    const models::Track* track;
    float score;
    std::string key;
  };
  std::vector<Hit> hits;
  for (const auto& c : found) {
    const std::string t = library::fold_accents(c.track->title);
    const std::string a = library::fold_accents(c.track->artist);
    const std::string b = c.track->album ? library::fold_accents(*c.track->album) : std::string();
    // The spaces keep a word from matching across two fields: title "ab" and artist "cd" do not
    // answer "bc".
    const std::string hay = t + " " + a + " " + b;
    if (!std::all_of(want.begin(), want.end(),
                     [&](const std::string& w) { return hay.find(w) != std::string::npos; }))
      continue;
    // For the first word "love", a playlist track "love song" gets 1 + 3 = 4 and beats a recent
    // "my love" at 2 + 1.5 = 3.5. A match in the artist or album alone earns no bonus.
    const float bonus = t.starts_with(first) ? 3.0f : t.find(first) != std::string::npos ? 1.5f : 0.0f;
    // The key ignores the id, so the same song stored under two ids is listed once.
    hits.push_back({c.track, c.score + bonus, t + "|" + a});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.score > y.score; });

  std::vector<models::Track> out;
  std::set<std::string> seen;
  for (const auto& h : hits) {
    // Counts the tracks kept, so duplicates passed over do not use up a place. As the hits are
    // sorted, the copy kept is the best scored one.
    if (out.size() == 5) break;
    if (seen.insert(h.key).second) out.push_back(*h.track);
  }
  return out;
}

// The member hides the free function of the same name, hence the explicit namespace.
std::vector<models::Track> App::library_search(std::string_view query) const {
  return app::library_search(query, browsing.recent_tracks, library.liked, library.playlists);
}

// Replies store the trimmed query, so a space typed at the end does not make one outdated.
bool Search::answers(const SearchResults& r) const { return r.query == textutil::trim_white_space(query); }

// The tab is compared too: a videos reply for the same words says nothing about profiles.
bool Search::answers(const TypedResults& r) const {
  return r.tab == tab && r.query == textutil::trim_white_space(query);
}

// The order of the tests decides: hits win even over a failure, and a failed reply shows as
// waiting while its search runs again.
TabShows tab_shows(bool hits, bool answered, bool failed, bool running) {
  if (hits) return TabShows::Hits;
  if (!answered || (failed && running)) return TabShows::Waiting;
  return failed ? TabShows::Failed : TabShows::Empty;
}

// Each edit restarts both delays, so the requests wait for a pause in the typing.
void App::search_edited() { browsing.search.due = browsing.search.suggest_due = now(); }

void App::pick_search_suggestion(std::string text) {
  browsing.search.query = std::move(text);
  search_edited();
  browsing.search.suggestions.clear();
  navigate(Page(Page::Kind::Search));
}

// The query is set first because changing the tab searches at once. If Tracks is already selected
// that call does nothing, and the delay started last brings the search.
void App::search_genre(std::string name) {
  browsing.search.query = std::move(name);
  set_search_tab(SearchTab::Tracks);
  search_edited();
}

void App::set_search_tab(SearchTab tab) {
  if (tab == browsing.search.tab) return;
  browsing.search.tab = tab;
  run_search();
}

// Sets the tab directly, since set_search_tab would start nothing for the tab already selected.
// This way the search runs in either case.
void App::search_now(std::string query, SearchTab tab) {
  browsing.search.query = std::move(query);
  browsing.search.tab = tab;
  navigate(Page(Page::Kind::Search));
  run_search();
}

// Polls the two delays. After an edit at 1000 ms, suggestions are asked for at the first step past
// 1250 ms and the search runs at the first past 1350 ms. Each deadline is cleared as it fires, so
// one edit triggers each once.
void App::search_step() {
  const Instant t = now();
  if (browsing.search.due && t > *browsing.search.due && t - *browsing.search.due > 350ms) {
    browsing.search.due.reset();
    run_search();
  }
  if (browsing.search.suggest_due && t > *browsing.search.suggest_due && t - *browsing.search.suggest_due > 250ms) {
    browsing.search.suggest_due.reset();
    const std::string q(textutil::trim_white_space(browsing.search.query));
    if (!q.empty()) {
      const ScopedJobs scoped(*this, kSuggestJobs);
      run<std::vector<std::string>>([q](const Handles& h) { return or_empty(h.api->suggestions(q)); },
                                    [](App& app, std::vector<std::string> list) {
                                      // Emptied meanwhile: the list would show under nothing typed.
                                      if (!textutil::trim_white_space(app.browsing.search.query).empty())
                                        app.browsing.search.suggestions = std::move(list);
                                    });
    }
  }
}

void App::run_search() {
  const std::string q(textutil::trim_white_space(browsing.search.query));
  // Raised before the empty query returns, so emptying the field also turns away the answer of a
  // search still running.
  const std::uint64_t g = ++browsing.search.gen;
  // Only the newest search's answer is shown: the older ones are cancelled.
  cancel_jobs(kSearchJobs);
  // Comes after the cancelling, so the job about to start is not among those cancelled.
  const ScopedJobs scoped(*this, kSearchJobs);
  // Computed right here from the lists in memory, so these hits are ready before the service
  // answers. Other tabs clear them.
  browsing.search.library_hits = browsing.search.tab == SearchTab::Tracks ? library_search(q) : std::vector<models::Track>{};
  // Only the flag of the search about to start stays set: every older job's answer will be
  // dropped, so its flag would never be cleared.
  browsing.search.searching = browsing.search.typed_searching = false;
  // Stored replies are dropped only for an empty query. Otherwise the older ones stay until the
  // new answer lands.
  if (q.empty()) {
    browsing.search.results = std::nullopt;
    browsing.search.typed.reset();
    return;
  }

  if (!typed_tab(browsing.search.tab)) {
    browsing.search.searching = true;
    run<SearchResults>(
        [q](const Handles& h) {
          SearchResults r;
          r.query = q;
          // The three kinds at once; each failure empties only its own list and is kept, a
          // request that threw or never started too.
          auto take = [](auto answer, std::optional<std::string>& failure) {
            // The message is read before the answer is moved away on the next step.
            if (!answer.ok()) failure = answer.error().message;
            return or_empty(std::move(answer));
          };
          // The three requests write to separate fields of the one reply, so they need no lock
          // between them.
          const auto lost = run_together(
              "search", {[&] { r.tracks = take(h.api->search_tracks(q), r.tracks_failure); },
                         [&] { r.artists = take(h.api->search_artists(q), r.artists_failure); },
                         [&] { r.albums = take(h.api->search_albums(q), r.albums_failure); }});
          // The entries of lost follow the order of the requests above. The list is cleared as
          // well, so a failure never comes with hits.
          if (lost[0]) r.tracks.clear(), r.tracks_failure = lost[0];
          if (lost[1]) r.artists.clear(), r.artists_failure = lost[1];
          if (lost[2]) r.albums.clear(), r.albums_failure = lost[2];
          return r;
        },
        [g](App& app, SearchResults r) {
          // An outdated answer leaves the flag alone too, because the flag now belongs to the
          // newer search.
          if (g != app.browsing.search.gen) return;
          app.browsing.search.results = std::move(r);
          app.browsing.search.searching = false;
        });
    return;
  }

  browsing.search.typed_searching = true;
  // Copied, because another tab may be selected while the job runs, and the reply must name the
  // one that asked.
  const SearchTab tab = browsing.search.tab;
  run<TypedResults>(
      [q, tab](const Handles& h) {
        TypedResults r;
        r.query = q;
        r.tab = tab;
        if (tab == SearchTab::Videos || tab == SearchTab::SoundCloud) {
          auto answer = h.api->search_typed(q, tab == SearchTab::Videos ? "videos" : "soundcloud");
          if (!answer.ok()) r.failure = answer.error().message;
          (tab == SearchTab::Videos ? r.videos : r.soundcloud) = tracks_of(std::move(answer));
        } else {
          // Only Profiles is left here: typed_tab lets three tabs through and the other two are
          // handled above.
          auto answer = h.api->search_users(q);
          if (!answer.ok()) r.failure = answer.error().message;
          r.users = or_empty(std::move(answer));
        }
        return r;
      },
      [g](App& app, TypedResults r) {
        if (g != app.browsing.search.gen) return;
        app.browsing.search.typed = std::move(r);
        app.browsing.search.typed_searching = false;
      });
}

void App::search_podcasts() {
  const std::string q(textutil::trim_white_space(browsing.podcasts.query));
  // Counted apart from the main search, so neither search outdates the other. It is raised before
  // the empty test, so a late answer cannot refill a cleared field.
  const std::uint64_t g = ++browsing.podcasts.search_gen;
  using Shows = Loadable<std::vector<models::Podcast>>;
  if (q.empty()) {
    browsing.podcasts.results = Shows::not_asked();
    return;
  }
  // Replaces the earlier shows at once, unlike the main search, which keeps older hits while it
  // runs.
  browsing.podcasts.results = Shows::loading();
  run<api::ApiResult<std::vector<models::Podcast>>>(
      [q](const Handles& h) { return h.api->podcasts_search(q); },
      [g](App& app, api::ApiResult<std::vector<models::Podcast>> r) {
        // A slow answer to an older query must not replace the shows found for the newer one.
        if (g != app.browsing.podcasts.search_gen) return;
        // A failure is said where the shows would be, not hidden behind the popular ones.
        app.browsing.podcasts.results = Shows::from(std::move(r));
      });
}

}  // namespace app
