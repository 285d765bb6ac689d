/*
 * Turns the JSON of a library check into records, and the user's decisions on them back into one
 * JSON array of changes. The parse functions tolerate missing or odd fields, unavailable() narrows
 * references to those worth showing, and Found::review sets up the flags that Found::collect later
 * reads by position. Both the change list and the summary line come out of collect(), so a new
 * kind of change has to be added there and counted in summary(). Nothing here does I/O or keeps
 * state between calls.
 */
#include "service/repair.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "base/saturate.hpp"

namespace repair {

namespace {

// Non-text values are kept as compact JSON, so a numeric id 42 reads as "42"; absent and null give
// an empty text. The replace handler matters because dump() otherwise throws on invalid UTF-8.
std::string text_of(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Stricter than text_of: a number here gives an empty text, not its digits.
std::string string_or_empty(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Any JSON number, taken as a double and cut toward zero; saturates, NaN and non-numbers give 0.
std::int64_t millis(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  return om::saturate_i64(it->get<double>());
}

// "{} {}" with the singular or plural noun, the singular for one.
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Leaves reason and cover unset: unavailable() fills reason on its own copies, and review() looks
// at cover to preset the boxes.
Ref Ref::parse(const Json& v) {
  Ref r;
  if (!v.is_object()) return r;
  r.track_id = text_of(v, "trackId");
  r.title = text_of(v, "title");
  r.artist = text_of(v, "artist");
  r.playlist_id = text_of(v, "playlistId");
  r.playlist_name = text_of(v, "playlistName");
  r.duration_ms = millis(v, "durationMs");
  r.liked = text_of(v, "scope") == "liked";
  return r;
}

std::string Ref::place() const { return liked ? "Titres likés" : playlist_name; }

// Only the id decides acceptance; the other fields fall back to empty, zero or false.
std::optional<Candidate> Candidate::parse(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto id = v.find("id");
  if (id == v.end() || !id->is_string()) return std::nullopt;
  Candidate c;
  c.id = id->get<std::string>();
  c.title = string_or_empty(v, "title");
  c.artist = string_or_empty(v, "artist");
  c.album = string_or_empty(v, "album");
  c.thumbnail = string_or_empty(v, "thumbnail");
  c.duration_ms = millis(v, "durationMs");
  c.song = string_or_empty(v, "source") == "song";
  return c;
}

std::vector<Candidate> candidates(const Json& reply) {
  std::vector<Candidate> out;
  if (!reply.is_object()) return out;
  auto it = reply.find("candidates");
  if (it == reply.end() || !it->is_array()) return out;
  // Rejected entries are dropped and the rest keep their order, so an index into the result may
  // differ from the one in the reply.
  for (const auto& v : *it)
    if (auto c = Candidate::parse(v)) out.push_back(std::move(*c));
  return out;
}

// choices and picked start empty: an unavailable track yields no change until the user decides on
// it.
Found Found::review(std::vector<Ref> unavailable, std::vector<Ref> duplicates, std::vector<Ref> missing_covers,
                    std::vector<Ref> empty_playlists) {
  Found f;
  f.unavailable = std::move(unavailable);
  f.duplicates = std::move(duplicates);
  f.missing_covers = std::move(missing_covers);
  f.empty_playlists = std::move(empty_playlists);
  // Sized from f's own lists, since the parameters of the same names have been moved from.
  f.dedupe_checked.assign(f.duplicates.size(), true);
  // An entry without a proposed cover starts unticked: covers {some, none} give {true, false}.
  for (const auto& r : f.missing_covers) f.cover_checked.push_back(r.cover.has_value());
  f.delete_checked.assign(f.empty_playlists.size(), false);
  return f;
}

Found::Collected Found::collect() const {
  Collected c;
  // The map is walked by index, so changes follow the order of the unavailable list, not the order
  // of the clicks.
  for (const auto& [i, choice] : choices) {
    if (i >= unavailable.size()) continue;
    const Ref& r = unavailable[i];
    switch (choice) {
      case Choice::Replace: {
        auto p = picked.find(i);
        // Replace with no candidate picked yet sends nothing; this break leaves the switch, and
        // the loop goes on.
        if (p == picked.end()) break;
        const Candidate& k = p->second;
        c.changes.push_back({{"type", "replace"},
                             {"playlistId", r.playlist_id},
                             {"trackId", r.track_id},
                             {"track",
                              {{"id", k.id},
                               {"title", k.title},
                               {"artist", k.artist},
                               {"album", k.album},
                               {"thumbnail", k.thumbnail},
                               {"durationMs", k.duration_ms}}}});
        break;
      }
      case Choice::Remove:
        c.changes.push_back({{"type", "remove"}, {"playlistId", r.playlist_id}, {"trackId", r.track_id}});
        break;
      // Postponing is not a change for the service: only the key is handed back, apart from the
      // changes.
      case Choice::Later: c.postponed.push_back(r.snooze_key()); break;
    }
  }
  // Bounded by both sizes, so a flag list shorter than its records leaves the surplus unselected
  // instead of being read past its end.
  for (std::size_t i = 0; i < duplicates.size() && i < dedupe_checked.size(); ++i)
    if (dedupe_checked[i])
      c.changes.push_back(
          {{"type", "dedupe"}, {"playlistId", duplicates[i].playlist_id}, {"trackId", duplicates[i].track_id}});
  // The cover is tested along with the flag because it is dereferenced below; a ticked entry
  // without one is skipped.
  for (std::size_t i = 0; i < missing_covers.size() && i < cover_checked.size(); ++i)
    if (cover_checked[i] && missing_covers[i].cover)
      c.changes.push_back({{"type", "cover"},
                           {"playlistId", missing_covers[i].playlist_id},
                           {"trackId", missing_covers[i].track_id},
                           {"thumbnail", *missing_covers[i].cover}});
  for (std::size_t i = 0; i < empty_playlists.size() && i < delete_checked.size(); ++i)
    if (delete_checked[i])
      c.changes.push_back({{"type", "delete-playlist"}, {"playlistId", empty_playlists[i].playlist_id}});
  return c;
}

std::string Found::summary() const {
  // Counted from the change list itself, so the line never promises what apply would not send.
  const Collected c = collect();
  std::size_t replaced = 0, removed = 0, dedupe = 0, covers = 0, deleted = 0;
  const std::size_t later = c.postponed.size();
  for (const auto& change : c.changes) {
    // The reference points into c, which outlives the loop. Lookup on a const object needs the key
    // to exist, and collect() puts a "type" in every change.
    const std::string& type = change["type"].get_ref<const std::string&>();
    if (type == "replace") ++replaced;
    else if (type == "remove") ++removed;
    else if (type == "dedupe") ++dedupe;
    else if (type == "cover") ++covers;
    else if (type == "delete-playlist") ++deleted;
  }
  std::vector<std::string> parts;
  if (replaced) parts.push_back(counted(replaced, "remplacé", "remplacés"));
  if (removed) parts.push_back(counted(removed, "retiré", "retirés"));
  if (dedupe) parts.push_back(counted(dedupe, "doublon retiré", "doublons retirés"));
  if (covers) parts.push_back(counted(covers, "pochette ajoutée", "pochettes ajoutées"));
  if (deleted) parts.push_back(counted(deleted, "playlist supprimée", "playlists supprimées"));
  if (later) parts.push_back(counted(later, "reporté", "reportés"));
  if (parts.empty()) return "Aucune modification sélectionnée";
  std::string out;
  // The separator goes before every part but the first: one removal and three postponements give
  // "1 retiré · 3 reportés".
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// The empty result is what makes unavailable() skip an entry, so a new status stays invisible
// until it has a label here.
std::string reason_label(const std::string& status) {
  if (status == "removed") return "Supprimé de YouTube";
  if (status == "private") return "Devenu privé";
  if (status == "region") return "Bloqué dans la région du serveur";
  if (status == "age") return "Vérification d'âge";
  return {};
}

bool video_id(const std::string& id) {
  if (id.size() != 11) return false;
  // Unsigned because isalnum is undefined for negative values; the 0x80 bound keeps out accented
  // letters that a locale may accept.
  for (unsigned char c : id)
    if (!(std::isalnum(c) && c < 0x80) && c != '-' && c != '_') return false;
  return true;
}

std::vector<Ref> unavailable(const std::vector<Ref>& refs, const std::unordered_map<std::string, std::string>& status,
                             const std::map<std::string, std::int64_t>& snooze, std::int64_t now_ms) {
  std::vector<Ref> out;
  std::unordered_set<std::string> kept;
  for (const auto& r : refs) {
    auto s = status.find(r.track_id);
    // A track with no known status is left out, not presumed broken.
    if (s == status.end()) continue;
    std::string reason = reason_label(s->second);
    if (reason.empty()) continue;
    const std::string key = r.snooze_key();
    // The stored value is the end of the delay: with 1000 stored, the entry is hidden at 999 and
    // shown again at 1000.
    if (auto z = snooze.find(key); z != snooze.end() && z->second > now_ms) continue;
    // The key includes the playlist, so one track in two playlists gives two entries, while a
    // repeat within one playlist gives one.
    if (!kept.insert(key).second) continue;
    Ref k = r;
    k.reason = std::move(reason);
    out.push_back(std::move(k));
  }
  return out;
}

std::string duration_text(std::int64_t ms) {
  if (ms <= 0) return {};
  // Rounding comes before the split so that it carries: 3599500 ms becomes 3600 s and prints
  // "1:00:00", not "59:60". From 1 to 499 ms the result is "0:00".
  const std::int64_t total = (ms + 500) / 1000;
  // For 3725 s: h = 1, m = 62 % 60 = 2, s = 5, printed "1:02:05".
  const std::int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buf[48];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(s));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(total / 60), static_cast<long long>(s));
  return buf;
}

}  // namespace repair
