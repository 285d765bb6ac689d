#pragma once
// Radio stations and podcasts, and the tracks they play as.
#include "service/models/tracks.hpp"

namespace models {

// ---------------------------------------------------------------------------------------------
// Radio and podcasts.

struct RadioStation {
  std::string uuid;
  std::string name;
  std::string url;
  std::optional<std::string> favicon;
  std::string tags;  // comma-separated
  std::string country;
  std::string countryCode;
  std::string language;
  std::string codec;
  std::int64_t bitrate = 0;  // kbit/s, 0 or less when unknown
  std::int64_t votes = 0;
  std::int64_t clickCount = 0;
  std::optional<std::string> homepage;
  static Decoded<RadioStation> from_json(Json v);
  // The station as a playable track ("radio:" id, extra radio/stationuuid/radioMeta).
  Track as_track() const;
  // "MP3 · 128 kbps · pop, rock": codec, bit rate, at most two tags.
  std::string meta() const;
  bool operator==(const RadioStation&) const = default;
};

struct RadioCountry {
  std::string name;
  std::string code;
  std::int64_t stationCount = 0;
  static Decoded<RadioCountry> from_json(Json v);
  // The flag of a two-letter code, else the radio emoji.
  std::string flag() const;
  bool operator==(const RadioCountry&) const = default;
};

struct Podcast {
  std::string id;
  std::string title;
  std::string author;
  std::optional<std::string> artwork;
  std::string provider;
  std::vector<std::string> providers;
  bool playable = false;
  std::optional<std::string> feedUrl;
  std::optional<std::string> spotifyUrl;
  std::optional<std::string> youtubePlaylistId;
  static Decoded<Podcast> from_json(Json v);
  bool operator==(const Podcast&) const = default;
};

struct PodcastEpisode {
  std::string title;
  std::optional<std::string> audioUrl;
  std::string pubDate;
  std::int64_t durationMs = 0;
  std::optional<std::string> image;
  Shared<std::vector<Json>> adSegments;
  std::optional<std::string> chaptersUrl;
  static Decoded<PodcastEpisode> from_json(Json v);
  // The episode as a playable track of its show; none without an audio address.
  std::optional<Track> as_track(const Podcast& show) const;
  bool operator==(const PodcastEpisode&) const = default;
};

struct PodcastToken {
  std::string token;
  static Decoded<PodcastToken> from_json(Json v);
  bool operator==(const PodcastToken&) const = default;
};

}  // namespace models
