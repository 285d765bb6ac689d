// What the browser shows without drawing it: the sources, the displayed list of the selected
// source (duplicates dropped, filtered by the search words, sorted by a column), and the key
// notation the browser and the deck panels share (Camelot codes, their colours, compatible keys
// and the master deck's key as played).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "app/app.hpp"
#include "dj/console/internal.hpp"
#include "base/textutil.hpp"

namespace dj::view {
namespace {

// Indexed by Camelot number minus one, so the A and B codes of one number share a colour.
constexpr Color kKeyColours[12] = {
    Color::hex(0x56e3c4), Color::hex(0x6ee08a), Color::hex(0xa6e05a), Color::hex(0xe0d64f),
    Color::hex(0xf5b34b), Color::hex(0xff8a5c), Color::hex(0xff6b81), Color::hex(0xf06bc4),
    Color::hex(0xc27bff), Color::hex(0x8d8dff), Color::hex(0x5aaaff), Color::hex(0x4fd0f0)};

// The Camelot number of a code ("11B" → 11), or none.
std::optional<int> code_number(std::string_view code) {
  // Reading stops after three digits, so a long run of digits cannot overflow the int. The range
  // is not checked: callers must expect numbers outside 1 to 12.
  int n = 0;
  std::size_t i = 0;
  for (; i < code.size() && i < 3 && code[i] >= '0' && code[i] <= '9'; ++i) n = n * 10 + (code[i] - '0');
  if (i == 0) return std::nullopt;
  return n;
}

// The pointer aims into the map itself, so use it at once and don't keep it across a change of the
// metadata.
const Meta* meta_of(const Dj& dj, const std::string& id) {
  auto it = dj.meta.find(id);
  return it == dj.meta.end() ? nullptr : &it->second;
}

// Orders keys by Camelot number, the minor code just before the major one: 8A gives 16, 8B gives
// 17. A track without metadata or with a key outside 0 to 23 gives 99, beyond the highest real
// value, 25 for 12B.
int key_sort_value(const Meta* m) {
  if (!m || m->key < 0 || m->key > 23) return 99;
  return 2 * code_number(camelot(m->key)).value_or(0) + (m->key < 12 ? 1 : 0);
}

// -1, 0 or 1 in the IEEE total order of doubles: -NaN, -inf … -0 before +0 … +inf, +NaN.
int total_cmp(double a, double b) {
  auto key = [](double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    // For a negative value the arithmetic shift gives all ones, and the unsigned shift then clears
    // the top bit, so every bit but the sign is flipped. That reverses the order of negative
    // numbers, whose raw bits grow with magnitude. Positive values stay unchanged.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  const std::int64_t x = key(a), y = key(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

const std::vector<Source>& fixed_sources() {
  static const std::vector<Source> s = {{"queue", "File d'attente", "list-ol"},
                                        {"liked", "Titres likés", "heart"},
                                        {"recent", "Écoutés récemment", "clock-rotate-left"},
                                        {"history", "Joués dans ce mix", "compact-disc"},
                                        {"catalog", "Catalogue Onmira", "globe"}};
  return s;
}

// Keys 0 to 11 are major from C upwards, 12 to 23 minor from C minor. Outside that range the code
// is empty.
std::string camelot(int key) {
  if (key < 0 || key > 23) return {};
  const bool minor = key >= 12;
  int p = key % 12;
  // A minor key takes the number of its relative major, three semitones up: A minor (21) has p =
  // 9, which becomes 0, the place of C, hence 8A beside 8B.
  if (minor) p = (p + 3) % 12;
  // Multiplying by 7 modulo 12 turns semitones into steps round the circle of fifths. C is step 0
  // and number 8; G (7) gives 49 % 12 = 1, so 9B; B (11) gives step 5, which wraps to 1B.
  const int c = (7 * p) % 12;
  const int n = c < 5 ? c + 8 : c - 4;
  return std::to_string(n) + (minor ? "A" : "B");
}

Color key_colour(std::string_view code) {
  // A code without a number takes the colour of 1, and the clamp keeps numbers outside 1 to 12
  // within the table.
  const int n = code_number(code).value_or(1);
  return kKeyColours[std::clamp(n - 1, 0, 11)];
}

bool keys_compatible(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto na = code_number(a), nb = code_number(b);
  if (!na || !nb) return false;
  // The same number with the other letter is the relative major or minor, as 8A and 8B.
  if (*na == *nb) return true;
  // The distance is taken round the wheel, so 12B and 1B are neighbours (11 % 12 = 11). Adding 12
  // before the second modulo keeps a negative difference in range. Neighbours match only with the
  // same letter.
  const int d = ((*na - *nb) % 12 + 12) % 12;
  return (d == 1 || d == 11) && !a.empty() && !b.empty() && a.back() == b.back();
}

int key_shift_of(const Deck& d) {
  double s = d.key_shift;
  // Without key lock the tempo change also moves the pitch, counted here to the nearest semitone:
  // a pitch of 0.06 gives 12 × log2(1.06) ≈ 1.01, so 1.
  if (!d.keylock) s += std::round(12 * std::log2(1 + d.pitch));
  // A pitch of −1 makes the logarithm minus infinity, and below that it is NaN. Both end at
  // INT_MIN, because converting such a double to int is undefined.
  if (!std::isfinite(s)) s = s > 0 ? INT_MAX : INT_MIN;
  return static_cast<int>(std::clamp(s, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int shifted_key(int key, int shift) {
  // The sum is made in long long because the shift may be as extreme as INT_MIN or INT_MAX. Only
  // the note wraps, the mode stays: C minor (12) shifted by −1 gives 11, then 23, B minor.
  const long long p = ((static_cast<long long>(key % 12) + shift) % 12 + 12) % 12;
  return static_cast<int>(p) + (key >= 12 ? 12 : 0);
}

std::string key_name(int key) {
  static constexpr const char* names[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
  if (key < 0 || key > 23) return {};
  return std::string(names[key % 12]) + (key >= 12 ? "m" : "");
}

std::optional<int> reference_key(const Dj& dj) {
  if (dj.master < 0 || dj.master >= static_cast<int>(dj.decks.size())) return std::nullopt;
  const Deck& d = dj.decks[static_cast<std::size_t>(dj.master)];
  // Written as a negated comparison so that a NaN tempo is refused too. The key range is checked
  // here because shifted_key does not check it.
  if (!d.loaded || !d.analysis || !(d.analysis->bpm > 0) || d.analysis->key < 0 || d.analysis->key > 23)
    return std::nullopt;
  return shifted_key(d.analysis->key, key_shift_of(d));
}

// Works on its own copy of the list. Rows are pointers into that copy, so it must not grow or be
// reordered before the tracks are moved out at the end.
std::vector<models::Track> display_rows(const Dj& dj, std::vector<models::Track> list) {
  const Browser& b = dj.browser;
  struct Row {
    std::size_t pos;
    models::Track* t;
  };
  std::vector<Row> rows;
  rows.reserve(list.size());
  {
    // The views point at the ids inside the list, so this set has to be gone before any track is
    // moved from.
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first occurrence of an id wins, and tracks without an id are dropped.
      if (list[i].id.empty() || !seen.insert(list[i].id).second) continue;
      rows.push_back({i, &list[i]});
    }
  }
  // The search words filter each source except the catalogue, whose rows are kept whatever the
  // query says.
  if (b.source != "catalog") {
    std::vector<std::string> words;
    const std::string q = textutil::lower(b.query);
    std::size_t i = 0;
    while (i < q.size()) {
      std::size_t j = i;
      std::string w;
      while (j < q.size()) {
        std::size_t k = j;
        const char32_t c = textutil::next_code_point(q, k);
        // White space is tested by code point, so non-ASCII spaces separate words too. Repeated
        // spaces yield empty words, which are dropped below.
        if (textutil::is_white_space(c)) {
          j = k;
          break;
        }
        w.append(q, j, k - j);
        j = k;
      }
      if (!w.empty()) words.push_back(std::move(w));
      i = j;
    }
    if (!words.empty()) {
      std::erase_if(rows, [&](const Row& r) {
        // Title, artist, tempo and key code form one text in which every word must occur
        // somewhere, in any field or order. Matching is by substring, so "1a" also finds 11A. The
        // key code is lowered because the query was.
        std::string text = textutil::lower(r.t->title) + " " + textutil::lower(r.t->artist) + " ";
        if (const Meta* m = meta_of(dj, r.t->id)) {
          text += fmt_bpm(m->bpm) + " " + textutil::lower_ascii(camelot(m->key));
        } else {
          text += " ";
        }
        for (const std::string& w : words)
          if (text.find(w) == std::string::npos) return true;
        return false;
      });
    }
  }
  // 255 means no sort: the rows keep the order of the source.
  if (b.sort_col != 255) {
    // The sort keys are computed once per row, not per comparison.
    const int col = b.sort_col;
    struct Keyed {
      Row row;
      std::string text;
      double num = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const Row& r : rows) {
      Keyed k{r, {}, 0};
      const Meta* m = col == 3 || col == 4 ? meta_of(dj, r.t->id) : nullptr;
      switch (col) {
        case 1: k.text = textutil::lower(r.t->title); break;
        case 2: k.text = textutil::lower(r.t->artist); break;
        // Tracks without metadata count as tempo 0, so they come first in ascending order.
        case 3: k.num = m ? m->bpm : 0; break;
        case 4: k.num = key_sort_value(m); break;
        case 5: k.num = r.t->durationMs ? static_cast<double>(*r.t->durationMs) / 1000 : 0.0; break;
        default: k.num = static_cast<double>(r.pos);
      }
      keyed.push_back(std::move(k));
    }
    auto cmp = [&](const Keyed& x, const Keyed& y) -> int {
      if (col == 1 || col == 2) return x.text < y.text ? -1 : x.text > y.text ? 1 : 0;
      // A plain less-than on NaN would break the ordering std::stable_sort requires; the total
      // order gives NaN a fixed place.
      return total_cmp(x.num, y.num);
    };
    const bool up = b.sort_dir > 0;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
      const int c = cmp(x, y);
      // Descending order flips the test instead of reversing the result, so equal rows keep their
      // source order in both directions.
      return up ? c < 0 : c > 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].row;
  }
  std::vector<models::Track> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back(std::move(*r.t));
  return out;
}

namespace {

// The list a source id names, where it lives, and the revision it is at: every writer of these
// lists gives them a new one, so equal revisions mean the same contents.
struct SourceList {
  // Borrowed, not copied: it is valid only while the owning list stays in place, which is why the
  // empty case refers to a static vector.
  const std::vector<models::Track>& list;
  std::uint64_t revision;
};
template <class T>
SourceList of(const om::Revised<T>& v) {
  return {*v, v.revision()};
}

SourceList source_of(const Dj& dj, const app::App& app, std::string_view source) {
  static const std::vector<models::Track> none;
  if (source == "queue") return of(app.playback.queue);
  if (source == "liked") return of(app.library.liked);
  if (source == "recent") {
    // The recent tracks come first; the home page's own list serves only while they are empty.
    if (!app.browsing.recent_tracks.empty()) return of(app.browsing.recent_tracks);
    if (app.browsing.home) return of(app.browsing.home->recent);
    return {none, 0};
  }
  if (source == "history") return of(dj.browser.history);
  if (source == "catalog") return of(dj.browser.catalog);
  if (source.starts_with("pl:")) {
    // A playlist's titles change only through the playlists' own revision.
    const std::string_view id = source.substr(3);
    for (const models::Playlist& p : app.library.playlists)
      if (p.id == id) return {p.tracks, app.library.playlists.revision()};
    // An unknown playlist still carries the playlists' revision, so the kept rows are rebuilt once
    // the playlists change.
    return {none, app.library.playlists.revision()};
  }
  return {none, 0};
}

}  // namespace

std::vector<models::Track> source_list(const Dj& dj, const app::App& app, std::string_view source) {
  return source_of(dj, app, source).list;
}

TrackRows browser_rows(const Dj& dj, const app::App& app) {
  // The rows are made again only when what they are made of changes: the source's list (by its
  // revision, so a track renamed in place shows at once), the search words and the order. The
  // analyses count only where they order or filter the rows.
  const Browser& b = dj.browser;
  const SourceList src = source_of(dj, app, b.source);
  // A blank query gives no search words, so it does not make the rows depend on the metadata.
  const bool by_meta = b.sort_col == 3 || b.sort_col == 4 || !textutil::trim_white_space(b.query).empty();
  struct Stamp {
    const Dj* dj = nullptr;
    std::string source, query;
    std::uint8_t sort_col = 0;
    std::int32_t sort_dir = 0;
    std::uint64_t list = 0, meta = 0;
    bool operator==(const Stamp&) const = default;
  };
  // With the metadata revision held at 0, analyses arriving in the background do not rebuild a
  // list that does not use them.
  Stamp now{&dj, b.source, b.query, b.sort_col, b.sort_dir, src.revision, by_meta ? dj.meta.revision() : 0};
  struct Kept {
    Stamp stamp;
    TrackRows rows;
  };
  // One result is kept, without a lock, so calls belong on the UI thread. The first call always
  // builds, since the initial stamp has a null state pointer. Rows already handed out survive a
  // replacement, as they share ownership.
  static Kept kept;
  if (!(kept.stamp == now)) kept = {std::move(now), TrackRows(display_rows(dj, src.list))};
  return kept.rows;
}

namespace {
// The signed-in load a source's list comes with, if any.
std::optional<app::SignedInLoad> load_of(const app::App& app, std::string_view source) {
  using L = app::SignedInLoad;
  if (source == "liked") return L::Liked;
  if (source.starts_with("pl:")) return L::Playlists;
  if (source == "recent" && !app.browsing.home) return L::Home;
  return std::nullopt;
}
}  // namespace

std::optional<Ctx::NotCome> source_not_come(const app::App& app, std::string_view source) {
  const std::optional<app::SignedInLoad> load = load_of(app, source);
  if (!load) return std::nullopt;
  // The failure is looked at before the waiting state, so its message takes precedence over the
  // loading text.
  if (const std::string* failure = app.loads.failure(*load)) return Ctx::NotCome{"Liste non chargée : " + *failure, true};
  if (app.loads.waiting(*load)) return Ctx::NotCome{"Chargement…", false};
  return std::nullopt;
}

void retry_source(app::App& app, std::string_view source) {
  // Sources without a signed-in load, such as the queue or the catalogue, fall to Themes, which
  // has no case here, so nothing is asked. Any playlist source reloads the playlists as a whole.
  switch (load_of(app, source).value_or(app::SignedInLoad::Themes)) {
    case app::SignedInLoad::Liked: app.load_liked(); break;
    case app::SignedInLoad::Playlists: app.load_playlists(); break;
    case app::SignedInLoad::Home: app.refresh_home(); break;
    default: break;
  }
}

}  // namespace dj::view
