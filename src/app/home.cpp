// The home feed: one job fetches its nine parts at once and hands them over as one record;
// a part whose request failed keeps what was shown before and is tried again.
#include <cmath>
#include <limits>

#include "base/saturate.hpp"
#include "app/app.hpp"
#include "app/job_runner.hpp"

namespace app {

namespace {

std::string text_at(const api::Json& o, const char* key) {
  if (!o.is_object()) return {};
  auto f = o.find(key);
  return f != o.end() && f->is_string() ? f->get<std::string>() : std::string();
}

const api::Json* member(const api::Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto f = o.find(key);
  return f == o.end() ? nullptr : &*f;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer(const api::Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::vector<models::Track> track_list(const api::Json* v) {
  return v && v->is_array() ? api::list_from<models::Track>(*v) : std::vector<models::Track>{};
}

api::ApiResult<api::Json> get_json(const api::Api& a, const char* path) { return a.call("GET", path); }

// Each request of the feed writes only its own part, and its own failure slot.
struct Failures {
  std::optional<api::ApiError> slot[9];
  template <class T>
  T take(HomePart p, api::ApiResult<T> r) {
    if (r.ok()) return std::move(r).value();
    slot[static_cast<int>(p)] = std::move(r.error());
    return T{};
  }
};

// A failed part keeps the last feed's data, and the failure is noted.
void carry_over(Home& now, const Home& before, HomePart p) {
  switch (p) {
    case HomePart::Recent: now.recent = before.recent; break;
    case HomePart::Top50: now.top50 = before.top50; break;
    case HomePart::Mixes: now.mixes = before.mixes; break;
    case HomePart::Discover: now.discover = before.discover; break;
    case HomePart::ForYou: now.for_you = before.for_you, now.based_on = before.based_on; break;
    case HomePart::Memories: now.rediscover = before.rediscover, now.year_ago = before.year_ago; break;
    case HomePart::Moods: now.moods = before.moods, now.coverage = before.coverage; break;
    case HomePart::Feed: now.feed = before.feed; break;
    case HomePart::Teaser: now.recap = before.recap; break;
  }
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> parse_coverage(const api::Json& reply) {
  const api::Json* c = member(reply, "coverage");
  if (!c || !c->is_object()) return std::nullopt;
  auto analysed = integer(member(*c, "analyzed")), total = integer(member(*c, "total"));
  if (!analysed || !total) return std::nullopt;
  return std::pair{*analysed, *total};
}

std::vector<FeedGroup> parse_feed(const api::Json& reply) {
  std::vector<FeedGroup> out;
  const api::Json* groups = member(reply, "groups");
  if (!groups || !groups->is_array()) return out;
  for (const auto& g : *groups) {
    if (out.size() == 6) break;
    FeedGroup f;
    static const api::Json kNull;
    const api::Json* fr = member(g, "friend");
    const api::Json& friend_ = fr ? *fr : kNull;
    const api::Json* pr = member(friend_, "profile");
    const api::Json& profile = pr ? *pr : kNull;
    if (const api::Json* id = member(friend_, "id")) f.friend_id = models::value_str(*id).value_or("");
    f.username = text_at(friend_, "username");
    f.accent_color = text_at(profile, "accentColor");
    f.avatar = text_at(profile, "avatar");
    f.avatar_image = text_at(profile, "avatarImage");
    f.kind = text_at(g, "type");
    if (const api::Json* pl = member(g, "playlist")) f.playlist_name = text_at(*pl, "name");
    f.count = integer(member(g, "count")).value_or(0);
    f.tracks = track_list(member(g, "tracks"));
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<RecapTeaser> parse_teaser(const api::Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const api::Json* season = member(reply, "season");
  if (!season || season->is_null() || (season->is_boolean() && !season->get<bool>())) return std::nullopt;
  const api::Json* eligible = member(reply, "eligible");
  if (!eligible || !eligible->is_boolean() || !eligible->get<bool>()) return std::nullopt;
  auto year = integer(member(reply, "year"));
  if (!year || *year < 1) return std::nullopt;
  RecapTeaser t;
  t.year = *year;
  if (const api::Json* covers = member(reply, "covers"); covers && covers->is_array())
    for (const auto& c : *covers) {
      if (t.covers.size() == 4) break;
      if (c.is_string()) t.covers.push_back(c.get<std::string>());
    }
  if (const api::Json* m = member(reply, "totalMinutes"); m && m->is_number())
    t.total_minutes = om::saturate_i64(m->get<double>());
  return t;
}

const char* greeting(int hour) {
  if (hour < 12) return "Bonjour";
  if (hour < 18) return "Bon après-midi";
  return "Bonsoir";
}

void App::refresh_home() {
  loads.asked.insert(SignedInLoad::Home);
  const std::uint64_t seq = ++browsing.home_started;
  using Fetched = std::pair<Home, Failures>;
  refresh<Fetched>(
      load_key(SignedInLoad::Home), [](const Handles& h) {
        const api::Api& a = *h.api;
        Home home;
        Failures f;
        api::Json moods, feed, teaser;
        using P = HomePart;
        // Nine requests at once, in the order of the parts; each writes only its own part. One
        // that threw or never started is a failed part like any other.
        const auto lost = run_together(
            "home",
            {[&] { home.recent = f.take(P::Recent, a.get_list<models::Track>("/api/recent?limit=30")); },
             [&] { home.top50 = f.take(P::Top50, a.top50()); },
             [&] { home.mixes = f.take(P::Mixes, a.daily_mixes()); },
             [&] { home.discover = f.take(P::Discover, a.get_list<models::Track>("/api/radio/discover")); },
             [&] { std::tie(home.for_you, home.based_on) = f.take(P::ForYou, a.for_you()); },
             [&] { std::tie(home.rediscover, home.year_ago) = f.take(P::Memories, a.memories()); },
             [&] { moods = f.take(P::Moods, get_json(a, "/api/moods")); },
             [&] { feed = f.take(P::Feed, get_json(a, "/api/friends/feed")); },
             [&] { teaser = f.take(P::Teaser, get_json(a, "/api/stats/recap-teaser")); }});
        for (int i = 0; i < 9; ++i)
          if (lost[i]) f.slot[i] = api::ApiError{*lost[i], 0};
        home.moods = parse_moods(moods);
        home.coverage = parse_coverage(moods);
        home.feed = parse_feed(feed);
        home.recap = parse_teaser(teaser);
        return Fetched{std::move(home), std::move(f)};
      },
      [seq](App& app, Fetched fetched) {
        // Of two loads that overlap, the one started later wins, whichever ends last: a load
        // begun before an import or a sign-in must not bring back the feed from before it.
        if (seq < app.browsing.home_shown) return;
        auto& [home, f] = fetched;
        // Every part is asked with the token: a 401 from any of them is the service refusing
        // it, whatever failed before it in the same load.
        std::optional<api::ApiError> reported;
        std::size_t failures = 0;
        for (int i = 0; i < 9; ++i) {
          if (!f.slot[i]) continue;
          ++failures;
          if (!reported || (f.slot[i]->status == 401 && reported->status != 401)) reported = f.slot[i];
          const auto p = static_cast<HomePart>(i);
          home.failed[p] = f.slot[i]->message;
          if (app.browsing.home) carry_over(home, *app.browsing.home, p);
        }
        // Nothing came: the page keeps what it showed, or says the load failed.
        if (failures == 9 && !app.browsing.home) return app.load_failed(SignedInLoad::Home, *reported);
        app.browsing.home_shown = seq;
        app.browsing.home = std::move(home);
        if (reported) return app.load_failed(SignedInLoad::Home, *reported);
        app.load_done(SignedInLoad::Home);
      });
}

std::vector<Mood> parse_moods(const api::Json& reply) {
  std::vector<Mood> out;
  if (!reply.is_object()) return out;
  auto it = reply.find("moods");
  if (it == reply.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (!e.is_object()) continue;  // no texts and no tracks: dropped like any empty mood
    Mood m{text_at(e, "id"), text_at(e, "name"), text_at(e, "description"), text_at(e, "icon"), {}};
    m.tracks = track_list(member(e, "tracks"));
    if (!m.tracks.empty()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace app
