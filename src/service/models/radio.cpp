/*
 * Decodes radio stations, countries, podcasts and episodes through field tables, then turns
 * stations and episodes into ordinary tracks. Both as_track methods build an id with a prefix,
 * "radio:" or "pod:", and put what is particular to the source into the track's extra values. An
 * episode does not know its show, so the caller passes the Podcast, which supplies the artist and
 * a fallback image. meta and flag only build display text.
 */
#include "service/models/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"

namespace models {

namespace {

// The non-empty comma-separated tags, trimmed.
std::vector<std::string> tag_list(std::string_view tags) {
  // Order is kept, so callers can take the first tags: " pop, ,rock" gives "pop" and "rock".
  std::vector<std::string> out;
  for (auto piece : textutil::split(tags, ',')) {
    auto t = textutil::trim_white_space(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::string upper_codec(const std::string& codec) { return textutil::upper(codec); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Radio and podcasts.

Decoded<RadioStation> RadioStation::from_json(Json v) {
  using S = RadioStation;
  static constexpr Field<S> f[] = {
      lenient<&S::uuid>("uuid"),       lenient<&S::name>("name"),
      lenient<&S::url>("url"),         lenient<&S::favicon>("favicon"),
      lenient<&S::tags>("tags"),       lenient<&S::country>("country"),
      lenient<&S::countryCode>("countryCode"), lenient<&S::language>("language"),
      lenient<&S::codec>("codec"),     lenient<&S::bitrate>("bitrate"),
      lenient<&S::votes>("votes"),     lenient<&S::clickCount>("clickCount"),
      lenient<&S::homepage>("homepage"),
  };
  return decode(v, "RadioStation", f);
}

// The stream url is not copied into the track; the uuid, in both the id and "stationuuid", is what
// leads back to the station.
Track RadioStation::as_track() const {
  Track t;
  t.extra.emplace("radio", true);
  t.extra.emplace("stationuuid", uuid);
  // Parts that are empty or unknown are left out, so no stray separators appear. Country "France",
  // codec "mp3" and bit rate 128 give "France", "MP3" and "128 kbps".
  std::vector<std::string> line;
  if (!country.empty()) line.push_back(country);
  if (auto c = upper_codec(codec); !c.empty()) line.push_back(std::move(c));
  if (bitrate > 0) line.push_back(std::to_string(bitrate) + " kbps");
  t.extra.emplace("radioMeta", join(line, kDot));
  // The artist line is the country and the first tag only, such as "France" and "pop", unlike
  // meta, which has no country and up to two tags.
  std::vector<std::string> artist;
  if (!country.empty()) artist.push_back(country);
  auto tags_ = tag_list(tags);
  if (!tags_.empty()) artist.push_back(tags_.front());
  t.id = "radio:" + uuid;
  t.title = name;
  t.artist = join(artist, kDot);
  t.thumbnail = favicon;
  return t;
}

std::string RadioStation::meta() const {
  std::vector<std::string> parts;
  if (auto c = upper_codec(codec); !c.empty()) parts.push_back(std::move(c));
  if (bitrate > 0) parts.push_back(std::to_string(bitrate) + " kbps");
  auto tags_ = tag_list(tags);
  // Guarded because resize would also grow a shorter list, adding empty tags to the text.
  if (tags_.size() > 2) tags_.resize(2);
  if (!tags_.empty()) parts.push_back(join(tags_, ", "));
  return join(parts, kDot);
}

Decoded<RadioCountry> RadioCountry::from_json(Json v) {
  static constexpr Field<RadioCountry> f[] = {
      lenient<&RadioCountry::name>("name"),
      lenient<&RadioCountry::code>("code"),
      lenient<&RadioCountry::stationCount>("stationCount"),
  };
  return decode(v, "RadioCountry", f);
}

std::string RadioCountry::flag() const {
  auto c = textutil::trim_white_space(code);
  auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
  // Checks for ASCII letters byte by byte, so a two-byte accented character is refused too. The
  // arithmetic below holds only for A to Z.
  if (c.size() != 2 || !letter(c[0]) || !letter(c[1])) return "\U0001F4FB";
  std::string out;
  for (char ch : c) {
    // Clearing bit 0x20 makes the letter upper case, and the offset maps A to U+1F1E6. For 'f':
    // 102 becomes 70, and 70 + 127397 is 127467, U+1F1EB. Two such symbols in a row are displayed
    // as a flag.
    char32_t cp = static_cast<char32_t>(ch & ~0x20) + 127397;  // regional indicator
    // Written out as four UTF-8 bytes, the length for every code point from U+10000 up; U+1F1EB
    // becomes F0 9F 87 AB.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

Decoded<Podcast> Podcast::from_json(Json v) {
  static constexpr Field<Podcast> f[] = {
      lenient<&Podcast::id>("id"),
      lenient<&Podcast::title>("title"),
      lenient<&Podcast::author>("author"),
      lenient<&Podcast::artwork>("artwork"),
      lenient<&Podcast::provider>("provider"),
      lenient<&Podcast::providers>("providers"),
      strict<&Podcast::playable>("playable"),
      lenient<&Podcast::feedUrl>("feedUrl"),
      lenient<&Podcast::spotifyUrl>("spotifyUrl"),
      lenient<&Podcast::youtubePlaylistId>("youtubePlaylistId"),
  };
  return decode(v, "Podcast", f);
}

Decoded<PodcastEpisode> PodcastEpisode::from_json(Json v) {
  // The duration, like the other fields, is lenient, so a bad value does not cost the episode;
  // as_track then treats 0 as unknown.
  static constexpr Field<PodcastEpisode> f[] = {
      lenient<&PodcastEpisode::title>("title"),
      lenient<&PodcastEpisode::audioUrl>("audioUrl"),
      lenient<&PodcastEpisode::pubDate>("pubDate"),
      lenient<&PodcastEpisode::durationMs>("durationMs"),
      lenient<&PodcastEpisode::image>("image"),
      lenient<&PodcastEpisode::adSegments>("adSegments"),
      lenient<&PodcastEpisode::chaptersUrl>("chaptersUrl"),
  };
  return decode(v, "PodcastEpisode", f);
}

std::optional<Track> PodcastEpisode::as_track(const Podcast& show) const {
  // The address is both what is played and the source of the id, so without it there is no track.
  // An empty text counts as missing.
  if (!audioUrl || audioUrl->empty()) return std::nullopt;
  Track t;
  t.extra.emplace("isPodcast", true);
  t.extra.emplace("audioUrl", *audioUrl);
  t.extra.emplace("podcastTitle", show.title);
  if (chaptersUrl) t.extra.emplace("chaptersUrl", *chaptersUrl);
  // The id follows the address: the same episode keeps its id while its audioUrl is unchanged, and
  // gets a new one when that changes.
  t.id = "pod:" + *audioUrl;
  t.title = title;
  t.artist = show.title;
  // Tests whether an image is set, not whether its text is empty; the show's artwork is used only
  // when the episode has none.
  t.thumbnail = image ? image : show.artwork;
  // Zero or a negative duration leaves the track's own default in place instead of claiming a
  // length.
  if (durationMs > 0) t.durationMs = durationMs;
  return t;
}

Decoded<PodcastToken> PodcastToken::from_json(Json v) {
  static constexpr Field<PodcastToken> f[] = {lenient<&PodcastToken::token>("token")};
  return decode(v, "PodcastToken", f);
}

}  // namespace models
