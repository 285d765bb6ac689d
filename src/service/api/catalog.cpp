// The catalogue: search, tracks, albums, artists, mixes, lyrics, radio and podcasts.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

// --- Catalogue and search -------------------------------------------------------------------

ApiResult<std::vector<models::Track>> Api::search_tracks(std::string_view q) const {
  // encode keeps the user's text inside its own parameter: "a&b" is sent as a%26b and cannot start
  // another one.
  return get_list<models::Track>("/api/search?type=songs&q=" + encode(q));
}
ApiResult<std::vector<models::AlbumResult>> Api::search_albums(std::string_view q) const {
  return get_list<models::AlbumResult>("/api/search?type=albums&q=" + encode(q));
}
ApiResult<std::vector<models::ArtistResult>> Api::search_artists(std::string_view q) const {
  return get_list<models::ArtistResult>("/api/search?type=artists&q=" + encode(q));
}
ApiResult<std::vector<models::PendingRequest>> Api::search_users(std::string_view q) const {
  return get_list<models::PendingRequest>("/api/users/search?q=" + encode(q));
}
ApiResult<Json> Api::search_typed(std::string_view q, std::string_view type) const {
  // The reply goes back as raw JSON, since its shape is left to the caller; the type is encoded
  // too, because it is free text here.
  return call("GET", "/api/search?q=" + encode(q) + "&type=" + encode(type));
}

ApiResult<std::vector<std::string>> Api::suggestions(std::string_view q) const {
  auto v = call("GET", "/api/search/suggestions?q=" + encode(q));
  if (!v.ok()) return om::err(std::move(v.error()));
  std::vector<std::string> out;
  // A reply that is not an array gives an empty list, not an error, and elements that are not
  // strings are skipped. The strings are moved out of the reply, which is dropped afterwards.
  if (v.value().is_array())
    for (auto& item : v.value())
      if (item.is_string()) out.push_back(std::move(item.get_ref<std::string&>()));
  return out;
}

ApiResult<std::vector<models::Track>> Api::track_radio(std::string_view id) const {
  return get_list<models::Track>("/api/radio/track/" + encode(id));
}
ApiResult<std::vector<models::DailyMix>> Api::daily_mixes() const {
  return get_list<models::DailyMix>("/api/radio/daily-mixes");
}
ApiResult<models::Track> Api::track_info(std::string_view id) const {
  return get<models::Track>("/api/track-info/" + encode(id));
}

ApiResult<om::Unit> Api::choose_version(std::string_view id, std::string_view candidate) const {
  return unit(call("PUT", "/api/versions/" + encode(id),
                   Json{{"candidateId", std::string(candidate)}}));
}

std::string Api::stream_url(const models::Track& t, bool low_quality) {
  // Builds a whole address and sends nothing. The order of the checks decides: station, podcast
  // audio, local track, then the catalogue stream for whatever is left. As the address starts with
  // the service's origin, request() would take it as it is and add the token.
  const std::string o = platform::service_origin();
  // An empty station id does not count, and the track falls through to the next checks.
  if (auto station = t.station_uuid(); station && !station->empty())
    return o + "/api/radio-stations/stream/" + encode(*station) + "?format=mp3";
  std::optional<std::string> source;
  if (auto a = t.extra.find("audioUrl"); a != t.extra.end()) source = models::value_str(a->second);
  // The id serves only when audioUrl gave no value. The prefix is four characters long, so
  // "pod:abc" leaves "abc".
  if (!source && t.id.starts_with("pod:")) source = t.id.substr(4);
  // The source is encoded whole, so its own "?" and "&" stay part of the url value.
  if (source && !source->empty()) return o + "/api/podcasts/audio?url=" + encode(*source);
  // The prefix stays in the path: "local_7" gives /api/local-tracks/local_7/audio.
  if (t.id.starts_with("local_")) return o + "/api/local-tracks/" + encode(t.id) + "/audio";
  std::string url = o + "/api/stream/" + encode(t.id);
  // Stations, podcasts and local tracks have returned by now, so the low quality choice affects
  // catalogue streams alone.
  if (low_quality) url += "?quality=low";
  return url;
}

ApiResult<models::AlbumPage> Api::album(std::string_view id) const {
  return get<models::AlbumPage>("/api/album/" + encode(id));
}
ApiResult<models::ArtistPage> Api::artist(std::string_view id) const {
  return get<models::ArtistPage>("/api/artist/" + encode(id));
}
ApiResult<std::vector<models::Track>> Api::top50() const {
  auto c = get<models::Chart>("/api/charts/top50");
  if (!c.ok()) return om::err(std::move(c.error()));
  return std::move(c.value().tracks);
}

ApiResult<std::pair<std::vector<models::Track>, std::vector<std::string>>> Api::for_you() const {
  auto v = call("GET", "/api/radio/for-you");
  if (!v.ok()) return om::err(std::move(v.error()));
  // take moves the member out of the reply; "basedOn" is a separate member and can still be taken
  // below.
  auto tracks = list_from<models::Track>(take(v.value(), "tracks"));
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // lower-cased ASCII, to keep the first spelling
  Json based = take(v.value(), "basedOn");
  if (based.is_array())
    for (const auto& e : based) {
      // A view into `based`, which must stay alive and unchanged through the loop; names gets its
      // own copy.
      std::string_view cand;
      if (e.is_string()) {
        cand = e.get_ref<const std::string&>();
      } else if (e.is_object()) {
        // An object without a string "artist" leaves the view empty, and the check below skips it.
        auto a = e.find("artist");
        if (a != e.end() && a->is_string()) cand = a->get_ref<const std::string&>();
      }
      // Trimmed before the comparison, so that spaces alone never make two names differ.
      cand = textutil::trim_white_space(cand);
      if (cand.empty()) continue;
      // insert reports false for a name already seen. With "Abc" followed by {"artist": " abc "},
      // only "Abc" is kept, and the order of the reply is preserved.
      if (!seen.insert(textutil::lower_ascii(cand)).second) continue;
      names.emplace_back(cand);
    }
  return std::make_pair(std::move(tracks), std::move(names));
}

ApiResult<std::vector<models::Track>> Api::autoplay(const std::vector<std::string>& seeds,
                                                    const std::vector<std::string>& exclude) const {
  // Each call asks for ten tracks at most; both lists are sent whole, even when empty.
  auto v = call("POST", "/api/radio/autoplay",
                Json{{"seeds", seeds}, {"exclude", exclude}, {"limit", 10}});
  if (!v.ok()) return om::err(std::move(v.error()));
  return list_from<models::Track>(take(v.value(), "tracks"));
}

ApiResult<std::pair<std::vector<models::Track>, std::vector<models::Track>>> Api::memories()
    const {
  auto v = call("GET", "/api/radio/memories");
  if (!v.ok()) return om::err(std::move(v.error()));
  auto forgotten = list_from<models::Track>(take(v.value(), "forgotten"));
  auto year_ago = list_from<models::Track>(take(v.value(), "yearAgo"));
  // Both halves have the same type, so the compiler would not notice a swap: forgotten tracks come
  // first, those of a year ago second.
  return std::make_pair(std::move(forgotten), std::move(year_ago));
}

ApiResult<models::Lyrics> Api::lyrics(const models::Track& t) const {
  // A local track is looked up by its id alone; any other also sends its title, artist and
  // duration.
  if (t.is_local()) return get<models::Lyrics>("/api/local-tracks/" + encode(t.id) + "/lyrics");
  return get<models::Lyrics>("/api/lyrics/" + encode(t.id) + "?" + lyrics_query(t));
}

std::string lyrics_query(const models::Track& t) {
  // Whole seconds, rounded down: 215900 ms gives 215. An unknown duration is sent as 0, so the
  // parameter is always present.
  const std::int64_t secs = t.durationMs ? *t.durationMs / 1000 : 0;
  // Starts without a "?", which the caller adds.
  return "title=" + encode(t.title) + "&artist=" + encode(t.artist) + "&duration=" + std::to_string(secs);
}

ApiResult<Json> Api::versions(std::string_view id, std::string_view title,
                              std::string_view artist) const {
  return call("GET", "/api/versions/" + encode(id) + "?title=" + encode(title) +
                         "&artist=" + encode(artist));
}

ApiResult<std::vector<models::PodcastEpisode>> Api::podcast_episodes(std::string_view source,
                                                                     std::string_view id) const {
  return get_list<models::PodcastEpisode>("/api/podcasts/episodes?source=" + encode(source) +
                                          "&id=" + encode(id));
}

// --- Radio and podcasts ---------------------------------------------------------------------

ApiResult<std::vector<models::RadioCountry>> Api::radio_countries() const {
  return get_list<models::RadioCountry>("/api/radio-stations/countries");
}
ApiResult<std::vector<models::RadioStation>> Api::radio_stations(std::string_view code) const {
  // encode also escapes "/", so the code stays a single segment of the path.
  return get_list<models::RadioStation>("/api/radio-stations/stations/" + encode(code));
}
ApiResult<std::vector<models::Podcast>> Api::podcasts_search(std::string_view q) const {
  return get_list<models::Podcast>("/api/podcasts/search?q=" + encode(q));
}
ApiResult<models::PodcastToken> Api::podcast_token() const {
  // This path lies outside /api, but it begins with "/", so request() still joins it to the
  // service's origin and sends the token when there is one.
  return get<models::PodcastToken>("/podcast/token");
}

}  // namespace api
