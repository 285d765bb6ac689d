/*
 * Decodes tracks and the records that hold lists of them, writes tracks back to JSON, and derives
 * cover addresses and clock texts. A track is decoded by hand: named keys fill its fields and the
 * rest goes to extra, which later helps tell what kind of track it is and is merged back by
 * to_value. The artist, album and collection records use key tables with decode instead. Art
 * requests run from art through art_into to sized_art_into, which makes the address absolute
 * before resizing it. The plain forms wrap the _into forms, which write into the caller's text.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace models {

namespace {

// A signed decimal integer: optional sign, then ASCII digits, in the signed 64-bit range.
std::optional<std::int64_t> parse_int(std::string_view s) {
  // std::from_chars accepts a minus but no plus, so a plus is stripped by hand. The next test lets
  // a minus through only when no plus came before it: "+5" gives 5, "+-5" is refused.
  const bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || !((!plus && s[0] == '-') || (s[0] >= '0' && s[0] <= '9'))) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Both tests are needed: ec catches a lone "-" or a value out of range, while ptr catches
  // trailing text such as "12a", where from_chars reports success after reading 12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A clock text of "duration" ("3:45", "1:02:03", "90") in milliseconds.
std::optional<std::int64_t> clock_ms(std::string_view s) {
  s = textutil::trim_white_space(s);
  std::int64_t total = 0;
  for (std::size_t start = 0;;) {
    std::size_t colon = s.find(':', start);
    auto piece = parse_int(textutil::trim_white_space(
        s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start)));
    // Each further piece multiplies the sum by 60: "1:02:03" goes 1, then 62, then 3723 seconds.
    // Pieces are not held below 60, so "1:90" is 150 seconds. An empty piece, as in "3:", or an
    // overflow refuses the whole text.
    if (!piece || __builtin_mul_overflow(total, 60, &total) ||
        __builtin_add_overflow(total, *piece, &total))
      return std::nullopt;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(total, 1000, &ms)) return std::nullopt;
  return ms;
}

// substr stops at the end of the text, so one shorter than the prefix just compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool extra_true(const JsonObject& extra, const char* key) {
  auto it = extra.find(key);
  // Only a JSON true counts; 1, "true" or a missing key reads as false. The type test has to come
  // before get<bool>, which throws on other kinds.
  return it != extra.end() && it->second.is_boolean() && it->second.get<bool>();
}

// Keys the track record takes out of its object.
enum class TrackKey { Other, Id, Title, Artist, Album, Thumbnail, ArtistId, AlbumId, DurationMs };

TrackKey track_key(std::string_view k) {
  // Branching on the length first leaves at most two text comparisons per key. A new key must go
  // under the case of its exact length; under another it never matches and ends up in extra.
  switch (k.size()) {
    case 2: return k == "id" ? TrackKey::Id : TrackKey::Other;
    case 5: return k == "title" ? TrackKey::Title : k == "album" ? TrackKey::Album : TrackKey::Other;
    case 6: return k == "artist" ? TrackKey::Artist : TrackKey::Other;
    case 7: return k == "albumId" ? TrackKey::AlbumId : TrackKey::Other;
    case 8: return k == "artistId" ? TrackKey::ArtistId : TrackKey::Other;
    case 9: return k == "thumbnail" ? TrackKey::Thumbnail : TrackKey::Other;
    case 10: return k == "durationMs" ? TrackKey::DurationMs : TrackKey::Other;
    default: return TrackKey::Other;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tracks.

Extra::Extra(JsonObject keys) : keys_(std::move(keys)) {}

const JsonObject& Extra::get() const { return keys_.get(); }

JsonObject& Extra::edit() { return keys_.edit(); }

void to_json(Json& j, const Extra& e) { j = e.get(); }

Decoded<Track> Track::from_json(Json v) {
  if (!v.is_object()) return om::err(std::string("titre attendu"));
  Track t;
  JsonObject extra;
  std::int64_t duration_ms = 0;
  // v is a by-value parameter, so its values can be moved out without touching an object the
  // caller still holds.
  for (auto& [k, val] : v.get_ref<JsonObject&>()) {
    switch (track_key(k)) {
      case TrackKey::Id: t.id = take_str(val).value_or(std::string()); break;
      case TrackKey::Title: t.title = take_str(val).value_or(std::string()); break;
      case TrackKey::Artist: t.artist = take_str(val).value_or(std::string()); break;
      case TrackKey::Album: t.album = take_opt_str(val); break;
      case TrackKey::Thumbnail: t.thumbnail = take_opt_str(val); break;
      case TrackKey::ArtistId: t.artistId = take_opt_str(val); break;
      case TrackKey::AlbumId: t.albumId = take_opt_str(val); break;
      case TrackKey::DurationMs: duration_ms = lenient_i64(val); break;
      // Keys come out in the map's own order and go into a map of the same type, so each one
      // belongs at the end and the hint spares a search.
      case TrackKey::Other: extra.emplace_hint(extra.end(), k, std::move(val)); break;
    }
  }
  // Has to happen before the id and duration fallbacks below, which look in t.extra and not in the
  // local map.
  if (!extra.empty()) t.extra = Extra(std::move(extra));
  if (t.id.empty()) {
    // Tried only when id was missing, empty or gave no text. videoId stays in extra, so to_value
    // writes it back beside the id taken from it.
    auto it = t.extra.find("videoId");
    if (it != t.extra.end())
      if (auto s = value_str(it->second)) t.id = std::move(*s);
    if (t.id.empty()) return om::err(std::string("titre sans identifiant"));
  }
  // A positive durationMs wins. Otherwise "duration" is tried, a number being taken as seconds
  // (225.5 gives 225500) and a text as a clock. A zero, negative or unreadable result leaves the
  // field unset, which keeps a decoded durationMs above zero.
  if (duration_ms > 0) {
    t.durationMs = duration_ms;
  } else if (auto it = t.extra.find("duration"); it != t.extra.end()) {
    std::optional<std::int64_t> ms;
    if (it->second.is_number())
      ms = om::saturate_i64(it->second.get<double>() * 1000.0);
    else if (it->second.is_string())
      ms = clock_ms(it->second.get_ref<const std::string&>());
    if (ms && *ms > 0) t.durationMs = ms;
  }
  return t;
}

Json Track::to_value() const {
  Json o = Json::object();
  auto& m = o.get_ref<JsonObject&>();
  m.emplace("id", id);
  m.emplace("title", title);
  m.emplace("artist", artist);
  if (album) m.emplace("album", *album);
  if (thumbnail) m.emplace("thumbnail", *thumbnail);
  if (artistId) m.emplace("artistId", *artistId);
  if (albumId) m.emplace("albumId", *albumId);
  if (durationMs) m.emplace("durationMs", *durationMs);
  // from_json never puts a named key into extra, so a clash needs extra to have been built or
  // changed elsewhere. insert_or_assign lets that entry replace the field; emplace would keep the
  // field.
  for (const auto& [k, val] : extra) m.insert_or_assign(k, val);
  return o;
}

Json tracks_to_json(const std::vector<Track>& tracks) {
  Json a = Json::array();
  auto& items = a.get_ref<Json::array_t&>();
  items.reserve(tracks.size());
  for (const auto& t : tracks) items.push_back(t.to_value());
  return a;
}

std::vector<Json> track_values(const std::vector<Track>& tracks) {
  return track_values(tracks, 0, tracks.size());
}

std::vector<Json> track_values(const std::vector<Track>& tracks, std::size_t start,
                               std::size_t count) {
  std::vector<Json> out;
  if (start >= tracks.size()) return out;
  // Limiting count to what is left before adding keeps the sum from wrapping, however large count
  // is. With 10 tracks, start 8 and count 5, end is 10.
  std::size_t end = start + std::min(count, tracks.size() - start);
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) out.push_back(tracks[i].to_value());
  return out;
}

// For these three tests a flag in extra or an id prefix is enough on its own, and they do not
// exclude one another, so a track may pass more than one.
bool Track::is_podcast() const { return extra_true(extra, "isPodcast") || starts_with(id, "pod:"); }
bool Track::is_local() const { return starts_with(id, "local_") || extra_true(extra, "local"); }
bool Track::is_radio() const { return extra_true(extra, "radio") || starts_with(id, "radio:"); }

bool Track::is_youtube_id() const {
  // Judges the shape of the id alone, without a lookup. The colon in "radio:" and "pod:" ids is
  // outside the allowed characters, so those never pass.
  if (id.size() != 11) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::optional<std::string> Track::station_uuid() const {
  // The key in extra goes first; if it is missing or yields no text, the part after the six
  // characters of "radio:" is used. An id of just "radio:" gives an empty text, not nullopt.
  if (auto it = extra.find("stationuuid"); it != extra.end())
    if (auto s = value_str(it->second)) return s;
  if (starts_with(id, "radio:")) return id.substr(6);
  return std::nullopt;
}

std::string duration_text(std::int64_t ms) {
  std::int64_t r = std::max<std::int64_t>(ms, 0);
  // Adding half a second before the divisions rounds to the nearest one: 225499 reads 3:45 and
  // 225500 reads 3:46. Near the top of the range the value is pinned, as the addition would
  // overflow.
  r = r > kI64Max - 500 ? kI64Max : r + 500;
  std::int64_t h = r / 3600000, m = (r / 60000) % 60, s = (r / 1000) % 60;
  char buf[64];
  // Tested on the rounded value: 3599500 becomes 3600000 and reads 1:00:00. Testing the raw value
  // would choose the short form and print 0:00.
  if (r < 3600000)
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(s));
  return buf;
}

bool Track::art_into(std::uint32_t size, std::string& out) const {
  if (thumbnail) {
    sized_art_into(*thumbnail, size, out);
    return true;
  }
  if (!is_youtube_id()) return false;
  out.assign("https://").append(kVideoThumbHost).append("/vi/").append(id).append("/");
  // A size of exactly 200 still takes mqdefault; hqdefault starts at 201.
  out.append(size > 200 ? "hqdefault" : "mqdefault").append(".jpg");
  return true;
}

std::optional<std::string> Track::art(std::uint32_t size) const {
  std::string out;
  if (!art_into(size, out)) return std::nullopt;
  return out;
}

Json Track::now_playing() const {
  Json o = Json::object();
  o["id"] = id;
  o["title"] = title;
  o["artist"] = artist;
  if (thumbnail) o["thumbnail"] = *thumbnail;
  if (durationMs) {
    o["durationMs"] = *durationMs;
    o["duration"] = duration_text(*durationMs);
  }
  return o;
}

void absolute_url_into(std::string_view url, std::string& out) {
  // The "//" case must be tested before the last branch, which would take it for a path on the
  // service. There "/a.jpg" and "a.jpg" give the same address, as a slash is added only when
  // missing. url must not view into out, which is overwritten before url is appended.
  if (starts_with(url, "http://") || starts_with(url, "https://")) {
    out.assign(url);
  } else if (starts_with(url, "//")) {
    out.assign("https://").append(url.substr(2));
  } else {
    out.assign(platform::service_origin_view());
    if (!starts_with(url, "/")) out += '/';
    out.append(url);
  }
}

std::string absolute_url(std::string_view url) {
  std::string out;
  absolute_url_into(url, out);
  return out;
}

void sized_art_into(std::string_view url, std::uint32_t size, std::string& out) {
  absolute_url_into(url, out);
  const bool sized_host = std::any_of(kSizedImageHosts.begin(), kSizedImageHosts.end(),
                                      [&](std::string_view h) { return out.find(h) != std::string::npos; });
  if (!sized_host) return;
  const std::size_t eq = out.rfind('=');
  // Rewrites only a suffix that already starts with "=s" or "=w"; another address keeps its
  // absolute form. With size 300, an ending of "=s120" becomes "=w300-h300-l90-rj".
  if (eq == std::string::npos || eq + 1 >= out.size() || (out[eq + 1] != 's' && out[eq + 1] != 'w')) return;
  // Enough for the ten digits of the largest 32-bit value and the terminator.
  char n[16];
  const int len = std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(size));
  out.resize(eq);
  out.append("=w").append(n, len).append("-h").append(n, len).append("-l90-rj");
}

std::string sized_art(std::string_view url, std::uint32_t size) {
  std::string out;
  sized_art_into(url, size, out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Artists, albums and collections.

Decoded<ArtistResult> ArtistResult::from_json(Json v) {
  static constexpr Field<ArtistResult> f[] = {
      lenient<&ArtistResult::artistId>("artistId", "id"),
      lenient<&ArtistResult::name>("name"),
      lenient<&ArtistResult::thumbnail>("thumbnail"),
  };
  return decode(v, "ArtistResult", f);
}

Decoded<AlbumResult> AlbumResult::from_json(Json v) {
  static constexpr Field<AlbumResult> f[] = {
      lenient<&AlbumResult::albumId>("albumId", "id"),
      lenient<&AlbumResult::name>("name"),
      lenient<&AlbumResult::artist>("artist"),
      lenient<&AlbumResult::year>("year"),
      lenient<&AlbumResult::thumbnail>("thumbnail"),
  };
  return decode(v, "AlbumResult", f);
}

Decoded<ArtistPage> ArtistPage::from_json(Json v) {
  static constexpr Field<ArtistPage> f[] = {
      lenient<&ArtistPage::name>("name"),
      lenient<&ArtistPage::description>("description"),
      lenient<&ArtistPage::thumbnail>("thumbnail"),
      lenient<&ArtistPage::songs>("songs"),
      lenient<&ArtistPage::albums>("albums"),
      lenient<&ArtistPage::singles>("singles"),
      lenient<&ArtistPage::similarArtists>("similarArtists"),
  };
  return decode(v, "ArtistPage", f);
}

Decoded<AlbumPage> AlbumPage::from_json(Json v) {
  static constexpr Field<AlbumPage> f[] = {
      lenient<&AlbumPage::name>("name"),
      lenient<&AlbumPage::artist>("artist"),
      lenient<&AlbumPage::year>("year"),
      lenient<&AlbumPage::thumbnail>("thumbnail"),
      lenient<&AlbumPage::tracks>("tracks"),
  };
  return decode(v, "AlbumPage", f);
}

Decoded<Chart> Chart::from_json(Json v) {
  static constexpr Field<Chart> f[] = {lenient<&Chart::tracks>("tracks")};
  return decode(v, "Chart", f);
}

Decoded<DailyMix> DailyMix::from_json(Json v) {
  static constexpr Field<DailyMix> f[] = {
      lenient<&DailyMix::id>("id"),
      lenient<&DailyMix::name>("name"),
      lenient<&DailyMix::description>("description"),
      lenient<&DailyMix::cover>("cover"),
      lenient<&DailyMix::tracks>("tracks"),
  };
  return decode(v, "DailyMix", f);
}

Decoded<SharedCollection> SharedCollection::from_json(Json v) {
  // description is a plain text here and optional in DailyMix, so in this record an absent one
  // cannot be told from an empty one.
  static constexpr Field<SharedCollection> f[] = {
      lenient<&SharedCollection::name>("name"),
      lenient<&SharedCollection::description>("description"),
      lenient<&SharedCollection::cover>("cover"),
      lenient<&SharedCollection::ownerName>("ownerName"),
      lenient<&SharedCollection::tracks>("tracks"),
  };
  return decode(v, "SharedCollection", f);
}

}  // namespace models
