#pragma once
// The DJ mode's files in the private configuration directory: the preferences
// "dj-prefs.json", the per-track metadata "dj-meta.json" and the waveform cache "dj-waves/".
// The preferences keep every value that reads well, the metadata every entry that does. A file
// not taken whole is copied aside (platform::keep_copy) before a save replaces it; one that
// cannot be read at all is not replaced during the run.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "dj/engine/analysis.hpp"

namespace dj {

struct FxPref {
  std::string type = "echo";
  float wet = 0.5f;
  float param = 0.55f;
  std::uint64_t beats = 4;
  std::array<bool, 4> assign = {true, false, false, false};
  bool master = false;
  bool operator==(const FxPref&) const = default;
};

using KeyMap = std::map<std::string, std::string>;  // key code → control name

struct Prefs {
  std::uint64_t deck_count = 2;
  double bpm_min = 70;
  double bpm_max = 180;
  double pitch_range = 0.08;
  bool keylock = true;
  bool quantize = true;
  bool auto_gain = true;
  bool vinyl = true;
  double zoom = 8;
  std::string xf_curve = "smooth";
  std::string phones = "none";
  std::string time_mode = "remain";
  std::optional<std::array<FxPref, 2>> fx;
  std::optional<KeyMap> keys;
  bool operator==(const Prefs&) const = default;
};

struct HotCue {
  double t = 0;
  std::string color;
  bool operator==(const HotCue&) const = default;
};

struct Meta {
  std::uint32_t v = 0;
  double bpm = 0;
  double anchor = 0;
  std::int32_t key = 0;
  double gain_db = 0;
  bool edited = false;
  double cue = 0;
  std::vector<std::optional<HotCue>> cues;
  bool wave = false;
  std::uint64_t at = 0;
  bool operator==(const Meta&) const = default;
};

using MetaMap = std::map<std::string, Meta>;

inline constexpr std::uint32_t kMetaVersion = 6;

// The 40 default keyboard shortcuts.
KeyMap key_defaults();

// How effect unit 1 (echo on deck 1) and unit 2 (the LFO filter on deck 2) start without saved
// settings.
FxPref fx_start(int unit);

// The file-name form of a track id: ASCII letters, digits and "-" stay, every other character
// becomes one "_". Such a name is followed by "-" and a short hash of the id, so two ids that
// differ only in replaced characters never share a cache file.
std::string safe_name(std::string_view id);

// Pure readers and writers of the three formats.
// The preferences are read member by member: a bad value (wrong kind, out of range, not JSON)
// takes its default alone and is named in `flaws` ("fx.2.wet" inside a unit, where a bad value
// takes the unit's start setting; "keys.KeyZ" for one binding, which is left out); a key given
// twice takes its last value that reads well. A file cut short keeps the members read before
// the cut ("fin du fichier" in `flaws`); a text that is no record at all gives every default.
// Either way `whole` is false.
struct PrefsRead {
  Prefs prefs;
  std::vector<std::string> flaws;
  bool whole = true;
};
PrefsRead read_prefs(std::string_view text);
// dj-meta.json grows with the tracks analysed, an entry each (about 500 bytes with eight hot
// cues). What the console reads back in the frame it opens in (about 30 ms for a full file,
// on a loaded machine too) and holds in a few MiB: at most kMetaCap bytes, of which it keeps
// the kMetaEntries newest entries (by "at": the tracks loaded on a deck, whose cues the user
// set, before the list analysis's, at 0, which an analysis makes again), each of at most
// kMetaEntryBytes with its id, and of their hot cues the kHotCues a deck has. The writer keeps
// to the same bounds, the oldest entries going first.
inline constexpr std::size_t kMetaCap = std::size_t{3} << 20;
inline constexpr std::size_t kMetaEntries = 5000;
inline constexpr std::size_t kMetaEntryBytes = 4096;
inline constexpr std::size_t kHotCues = 8;

// Entries that break the format, or that are longer than an entry may be, are left out and
// counted in `dropped`; the oldest past kMetaEntries are left out and counted in `over`, cues
// past kHotCues cut and their entries counted in `trimmed`. A file cut short keeps the entries
// before the cut, and `whole` is false (also for a text that is no object at all).
struct MetaRead {
  MetaMap map;
  std::size_t dropped = 0;
  std::size_t over = 0;
  std::size_t trimmed = 0;
  bool whole = true;
};
MetaRead parse_meta(std::string_view text);
std::optional<analysis::Waveform> parse_waveform(std::string_view text);
std::string prefs_json(const Prefs& p);
std::string meta_json(const MetaMap& m);
// meta_json within the reader's bounds: at most `entries` entries and `bytes` bytes, the oldest
// entries left out first (`dropped` of them).
struct MetaText {
  std::string text;
  std::size_t dropped = 0;
};
MetaText meta_json_within(const MetaMap& m, std::size_t entries = kMetaEntries, std::size_t bytes = kMetaCap);

// The DJ directory (created, mode 0700) and the files in it.
std::string dj_dir();
// A file its reader did not take whole is kept (platform::keep_copy) before a save can replace
// it, and logged: `what` says what was lost, ahead of where the copy went.
void keep_aside(const std::string& path, const std::string& bytes, const std::string& what);
// keep_aside for a file read member by member: the log names the members that took their
// default, or says that `lost` went with the whole file.
void keep_unread(const std::string& path, const std::string& bytes, bool whole,
                 const std::vector<std::string>& flaws, std::string_view file, std::string_view lost);
// The console's notice naming the DJ files that could not be read, the first time it is asked
// after they were; absent otherwise.
std::optional<std::string> unreadable_notice();
// Success, or a French text naming what was not saved and why.
using SaveResult = om::Result<om::Unit, std::string>;
// Replaces a DJ settings file atomically; one held unread (stored::read) is left as it is.
// `what` names the settings in the error ("Réglages DJ").
SaveResult save_settings(const std::string& path, std::string_view bytes, std::string_view what);
Prefs load_prefs();
MetaMap load_meta();
SaveResult save_prefs_file(const Prefs& p);
// Writes the map within the reader's bounds (meta_json_within). It may take a while for a large
// map: the DJ state calls it from a job.
SaveResult save_meta_map(const MetaMap& m);
std::string wave_path(std::string_view id);
// A waveform of the longest track a deck takes (30 minutes, 150 frames a second, four bands of
// numbers up to 255) is about 4.3 MB of JSON: a larger file is none of ours, and is not read.
inline constexpr std::size_t kWaveCap = std::size_t{8} << 20;
std::optional<analysis::Waveform> load_wave(std::string_view id);
void save_wave(std::string_view id, const analysis::Waveform& w);  // atomic; errors ignored

}  // namespace dj
