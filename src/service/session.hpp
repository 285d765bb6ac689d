#pragma once
// The local preferences (desktop.json) and the stored sign-ins (desktop-session.dat, and
// tui-session.dat shared with the terminal client).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace session {

// The wake-up alarm as the user set it.
struct Alarm {
  bool enabled = false;
  std::string time = "07:30";
  std::vector<std::uint8_t> days = {1, 2, 3, 4, 5};  // 0 = Sunday … 6 = Saturday; empty: every day
  std::string source = "liked";                     // "liked" or "playlist:" + id
  std::uint32_t ramp_min = 3;
  bool operator==(const Alarm&) const = default;
};

// The sort chosen per track list, the oldest choice first. desktop.json keeps this order, so
// that when the file must shrink the choices made longest ago go first.
class ListSorts {
 public:
  using Sort = std::pair<std::string, bool>;  // mode, descending
  using Entry = std::pair<std::string, Sort>;

  ListSorts() = default;
  ListSorts(std::initializer_list<Entry> entries);

  // Absent when the list has no entry.
  const Sort* find(const std::string& key) const;
  const Sort& at(const std::string& key) const;  // throws std::out_of_range when absent
  std::size_t count(const std::string& key) const { return at_.count(key); }
  // The list's entry, made the newest (a new one holds an empty mode until set).
  Sort& operator[](const std::string& key);
  void erase(const std::string& key);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& oldest_first() const { return entries_; }

  bool operator==(const ListSorts& o) const { return entries_ == o.entries_; }

 private:
  void index_from(std::size_t i);
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> at_;  // key → place in entries_
};

struct Prefs {
  float volume = 0.8f;
  bool close_to_tray = true;
  bool discord_presence = true;
  bool low_quality = false;
  bool lyrics_translation = false;
  bool karaoke = false;
  bool fs_compact = false;
  bool fs_swap = false;
  bool fs_screen = true;
  bool fs_viz = false;
  bool autoplay = true;
  bool send_crash_reports = true;
  float window_width = 1200.0f;
  float window_height = 800.0f;
  bool maximized = false;
  std::string theme = "dark";
  std::optional<std::string> accent;
  bool eq_enabled = false;
  std::vector<float> eq_gains = {0, 0, 0, 0, 0};
  bool normalize = false;
  bool crossfade = false;
  float crossfade_duration = 6.0f;
  bool pinned_only = false;
  float sidebar_width = 300.0f;
  bool sidebar_collapsed = false;
  bool tray_notice_shown = false;
  bool mini_player = false;
  std::vector<std::int64_t> recap_hidden;
  float music_speed = 1.0f;
  std::uint8_t bass_boost = 0;
  std::map<std::string, std::int64_t> repair_snooze;
  bool sleep_fade = true;
  bool sleep_skip_podcasts = false;
  std::string sleep_clock = "23:00";
  std::uint32_t sleep_count = 3;
  Alarm alarm;
  bool auto_update = true;
  std::string last_version;
  ListSorts list_sorts;

  bool operator==(const Prefs&) const = default;

  // Reads desktop.json, keeping every value that reads well (see read_prefs). A file that was
  // not read whole is logged once and copied aside (platform::keep_copy) before the next save
  // replaces it. A failed save is logged. A save never writes more than load reads back
  // (stored::kSettingsCap): past it the oldest list sorts are left out of the file, and when
  // even that is not enough the file is left as it is; either is logged once.
  static Prefs load();
  void save() const;
};

// desktop.json read field by field: a value of the wrong kind takes its default, a key given
// twice its last value that reads well, a number beyond what its users accept is bounded, and a
// file cut short keeps the members read before the cut. `flaws` names each such key ("alarm.time" inside the alarm; "fin du fichier"
// when the file's structure broke); empty for a file read whole.
struct PrefsRead {
  Prefs prefs;
  std::vector<std::string> flaws;
};
PrefsRead read_prefs(std::string_view bytes);
std::string encode_prefs(const Prefs& p);
// encode_prefs within `cap` bytes, for a file its reader takes back: the oldest list sorts are
// left out until the text fits. `text` is absent when it does not fit even without any.
struct PrefsText {
  std::optional<std::string> text;
  std::size_t dropped = 0;  // list sorts left out
};
PrefsText encode_prefs_within(const Prefs& p, std::size_t cap);
std::string prefs_path();
// True when screenshot mode (OM_DEBUG_SHOT) keeps every stored file untouched.
bool screenshot_mode();

struct StoredSession {
  std::string origin;
  std::string token;
  std::string userId;
  std::string username;
  bool loggedOut = false;
  bool operator==(const StoredSession&) const = default;
};

std::optional<StoredSession> read_sealed(const std::string& path);
// The stored session's text and back, without the file.
std::optional<StoredSession> decode_sealed(std::string_view bytes);
std::string encode_sealed(const StoredSession& s);
bool write_sealed(const std::string& path, const StoredSession& s, const std::string& label);
std::string desktop_session_path();
std::string tui_session_path();
// Stores the sign-in in desktop-session.dat; logs "Session non enregistrée" when it fails.
void save(const std::string& token, const std::string& user_id, const std::string& username);
// Forgets the stored sign-in at sign-out. A plain file is removed; a link (the user keeps the
// file elsewhere) stays and its target is emptied of the token instead, so no token outlives
// the sign-out and nothing of the user's is removed.
void forget();

// The acceptance rules of the two start-up readers; a token a request header cannot carry is
// refused by both.
bool usable_for_restore(const StoredSession& s);
bool usable_for_import(const StoredSession& s);

}  // namespace session
