// The track lists' display order: which tracks a page lists, the in-list search, the sort
// keys and the sort choice kept per list, the one cached order with its list's folded texts
// and sorted orders; and the rows of a long list laid out only where they are seen.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/saturate.hpp"
#include "base/siphash.hpp"
#include "service/library.hpp"
#include "base/textutil.hpp"
#include "ui/lists.hpp"

namespace ui::lists {

std::int64_t added_key(const models::Track& t) {
  auto it = t.extra.find("addedAt");
  if (it == t.extra.end() || !it->second.is_number()) return 0;
  return om::saturate_i64(it->second.get<double>());
}

std::int64_t duration_key(const models::Track& t) { return t.durationMs.value_or(0); }

namespace {

constexpr SortOption kLikedSorts[] = {
    {"custom", "Date d'ajout"}, {"title", "Titre"}, {"artist", "Artiste"}, {"duration", "Durée"}};
constexpr SortOption kPlaylistSorts[] = {{"custom", "Ordre personnalisé"},
                                         {"added", "Date d'ajout"},
                                         {"title", "Titre"},
                                         {"artist", "Artiste"},
                                         {"duration", "Durée"}};

const std::vector<models::Track> kNone;

template <class M>
const std::vector<models::Track>* loaded_tracks(const M& map, const std::string& id) {
  auto it = map.find(id);
  if (it == map.end() || !it->second.value()) return nullptr;
  return &it->second.value()->tracks;
}

// ---- what the cache keeps of each track

std::string_view piece(const app::ListOrderEntry& e, std::size_t from, std::size_t to) {
  return std::string_view(e.text).substr(from, to - from);
}
std::string_view id_of(const app::ListOrderEntry& e) { return piece(e, 0, e.ends[0]); }
std::string_view title_of(const app::ListOrderEntry& e) { return piece(e, e.ends[0], e.ends[1]); }
std::string_view artist_of(const app::ListOrderEntry& e) { return piece(e, e.ends[1], e.ends[2]); }
std::string_view lower_title(const app::ListOrderEntry& e) { return piece(e, e.ends[2], e.ends[3]); }
std::string_view lower_artist(const app::ListOrderEntry& e) { return piece(e, e.ends[3], e.ends[4]); }
std::string_view title_key(const app::ListOrderEntry& e) {
  return e.title_key_end ? piece(e, e.ends[4], e.title_key_end) : lower_title(e);
}
std::string_view artist_key(const app::ListOrderEntry& e) {
  return e.title_key_end ? piece(e, e.title_key_end, e.text.size()) : lower_artist(e);
}

// Whether the entry still tells what the track's search and sorts read.
bool same(const app::ListOrderEntry& e, const models::Track& t) {
  return e.duration == duration_key(t) && id_of(e) == t.id && title_of(e) == t.title &&
         artist_of(e) == t.artist && e.added == added_key(t);
}

app::ListOrderEntry entry_of(const models::Track& t) {
  app::ListOrderEntry e;
  const std::string title = textutil::lower(t.title), artist = textutil::lower(t.artist);
  const std::string title_k = library::fold_accents(title), artist_k = library::fold_accents(artist);
  const bool own_keys = title_k != title || artist_k != artist;
  e.text.reserve(t.id.size() + 2 * (t.title.size() + t.artist.size()) +
                 (own_keys ? title_k.size() + artist_k.size() : 0));
  std::size_t k = 0;
  for (std::string_view part : {std::string_view(t.id), std::string_view(t.title), std::string_view(t.artist),
                                std::string_view(title), std::string_view(artist)}) {
    e.text += part;
    e.ends[k++] = static_cast<std::uint32_t>(e.text.size());
  }
  if (own_keys) {
    e.text += title_k;
    e.title_key_end = static_cast<std::uint32_t>(e.text.size());
    e.text += artist_k;
  }
  e.added = added_key(t);
  e.duration = duration_key(t);
  return e;
}

// ---- the sort modes

enum class Mode : std::uint8_t { Own, Added, Duration, Title, Artist };

Mode mode_of(std::string_view m) {
  if (m == "added") return Mode::Added;
  if (m == "duration") return Mode::Duration;
  if (m == "title") return Mode::Title;
  if (m == "artist") return Mode::Artist;
  return Mode::Own;  // "custom", and any mode this client does not know
}

// The ascending order of a mode over list positions: by the key, then by the position, so that
// equal keys keep the list's order.
struct Before {
  const std::vector<app::ListOrderEntry>& e;
  Mode mode;
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const app::ListOrderEntry &x = e[a], &y = e[b];
    int c = 0;
    switch (mode) {
      case Mode::Added: c = x.added < y.added ? -1 : x.added > y.added; break;
      case Mode::Duration: c = x.duration < y.duration ? -1 : x.duration > y.duration; break;
      case Mode::Title: c = title_key(x).compare(title_key(y)); break;
      case Mode::Artist:
        c = artist_key(x).compare(artist_key(y));
        if (c == 0) c = title_key(x).compare(title_key(y));
        break;
      case Mode::Own: break;
    }
    return c != 0 ? c < 0 : a < b;
  }
};

// What a change of the list did: positions below `kept_front` and from `old_back` on (from
// `new_back` on in the new list) are the same tracks, the others changed.
struct Change {
  std::size_t kept_front, old_back, new_back, old_size, new_size;
};

// A sorted order brought up to the changed list: the tracks kept move to their new positions
// in the order they had, the changed ones are sorted and merged in.
void merge_change(std::vector<std::uint32_t>& order, const Change& ch, const Before& before) {
  std::vector<std::uint32_t> kept;
  kept.reserve(ch.new_size);
  const auto shift = static_cast<std::int64_t>(ch.new_size) - static_cast<std::int64_t>(ch.old_size);
  for (std::uint32_t i : order) {
    if (i < ch.kept_front) kept.push_back(i);
    else if (i >= ch.old_back) kept.push_back(static_cast<std::uint32_t>(i + shift));
  }
  std::vector<std::uint32_t> fresh(ch.new_back - ch.kept_front);
  for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = static_cast<std::uint32_t>(ch.kept_front + k);
  std::sort(fresh.begin(), fresh.end(), before);
  order.clear();
  order.reserve(ch.new_size);
  auto from = kept.begin();
  for (std::uint32_t i : fresh) {
    const auto at = std::upper_bound(from, kept.end(), i, before);
    order.insert(order.end(), from, at);
    order.push_back(i);
    from = at;
  }
  order.insert(order.end(), from, kept.end());
}

// Brings the entries and the sorted orders up to date with the list; false when nothing the
// search or a sort reads changed. Only the tracks between the unchanged head and tail are
// looked at again, and of those a track found further away (a move) is not folded again.
bool follow(app::ListOrderCache& c, const std::vector<models::Track>& tracks) {
  auto& entries = c.entries;
  const std::size_t old_n = entries.size(), new_n = tracks.size();
  std::size_t front = 0;
  while (front < old_n && front < new_n && same(entries[front], tracks[front])) ++front;
  if (front == old_n && front == new_n) return false;
  std::size_t back = 0;
  while (back < old_n - front && back < new_n - front && same(entries[old_n - 1 - back], tracks[new_n - 1 - back]))
    ++back;
  const Change ch{front, old_n - back, new_n - back, old_n, new_n};

  const auto first = entries.begin() + static_cast<std::ptrdiff_t>(front);
  const auto last = entries.begin() + static_cast<std::ptrdiff_t>(ch.old_back);
  std::vector<app::ListOrderEntry> gone(std::make_move_iterator(first), std::make_move_iterator(last));
  entries.erase(first, last);
  std::unordered_multimap<std::string_view, std::size_t> by_id;
  if (!gone.empty() && ch.new_back > front) {
    by_id.reserve(gone.size());
    for (std::size_t k = 0; k < gone.size(); ++k) by_id.emplace(id_of(gone[k]), k);
  }
  std::vector<app::ListOrderEntry> fresh;
  fresh.reserve(ch.new_back - front);
  for (std::size_t i = front; i < ch.new_back; ++i) {
    const models::Track& t = tracks[i];
    auto [lo, hi] = by_id.equal_range(t.id);
    while (lo != hi && !same(gone[lo->second], t)) ++lo;
    if (lo != hi) {
      const std::size_t k = lo->second;
      by_id.erase(lo);
      fresh.push_back(std::move(gone[k]));
    } else {
      fresh.push_back(entry_of(t));
    }
  }
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(front), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
  for (auto& [mode, order] : c.sorted) merge_change(order, ch, Before{entries, mode_of(mode)});
  ++c.generation;
  return true;
}

// The whole list in a sort mode, ascending; sorted the first time the mode is asked for on the
// page. Empty for the list's own order, which is the positions in turn.
const std::vector<std::uint32_t>& sorted_list(app::ListOrderCache& c, const std::string& mode) {
  static const std::vector<std::uint32_t> kOwn;
  const Mode m = mode_of(mode);
  if (m == Mode::Own) return kOwn;
  for (const auto& [name, order] : c.sorted)
    if (name == mode) return order;
  std::vector<std::uint32_t> order(c.entries.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), Before{c.entries, m});
  c.sorted.emplace_back(mode, std::move(order));
  return c.sorted.back().second;
}

void hash_text(std::string& buf, std::string_view s) {
  buf.append(s);
  buf.push_back(static_cast<char>(0xFF));
}

void hash_u64(std::string& buf, std::uint64_t v) {
  for (int b = 0; b < 8; ++b) buf.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

// The revision of the list a page shows: every list a page can show counts its changes, those
// loaded once (a shared playlist, an album, an artist's titles) by the load that brought them.
// 0 where the page shows none.
template <class Map>
std::uint64_t loaded_revision(const Map& map, const std::string& id) {
  const auto it = map.find(id);
  return it == map.end() ? 0 : it->second.revision();
}

std::uint64_t list_revision(const app::App& app, const app::Page& page) {
  using K = app::Page::Kind;
  const std::string& id = page.id();
  const std::optional<app::Home>& home = app.browsing.home;
  switch (page.kind()) {
    case K::Liked: return app.library.liked.revision();
    case K::Playlist: return app.library.playlists.revision();
    case K::Smart: return loaded_revision(app.library.smart_loaded, id);
    case K::Album: return loaded_revision(app.library.album_pages, id);
    case K::Artist: return loaded_revision(app.library.artist_pages, id);
    case K::Shared: return loaded_revision(app.library.shared_collections, id);
    case K::TrackRadio: {
      const auto it = app.browsing.track_radios.find(id);
      return it == app.browsing.track_radios.end() ? 0 : it->second.second.revision();
    }
    case K::Mix: return home ? home->mixes.revision() : 0;
    case K::Top50: return home ? home->top50.revision() : 0;
    case K::Recent: return home ? home->recent.revision() : 0;
    case K::Discover: return home ? home->discover.revision() : 0;
    default: return 0;
  }
}

}  // namespace

std::string list_key(const app::Page& page) {
  using K = app::Page::Kind;
  switch (page.kind()) {
    case K::Liked: return "liked";
    case K::Playlist: return page.id();
    case K::Shared: return "shared:" + page.id();
    default: return {};
  }
}

std::span<const SortOption> sort_options(const app::Page& page) {
  using K = app::Page::Kind;
  switch (page.kind()) {
    case K::Liked: return kLikedSorts;
    case K::Playlist:
    case K::Shared: return kPlaylistSorts;
    default: return {};
  }
}

const std::vector<models::Track>& tracks_of(const app::App& app, const app::Page& page) {
  using K = app::Page::Kind;
  const std::string& id = page.id();
  const std::vector<models::Track>* t = nullptr;
  switch (page.kind()) {
    case K::Liked: return app.library.liked;
    case K::Playlist:
      for (const auto& p : app.library.playlists)
        if (p.id == id) return p.tracks;
      break;
    case K::Smart: t = loaded_tracks(app.library.smart_loaded, id); break;
    case K::Album: t = loaded_tracks(app.library.album_pages, id); break;
    case K::Artist:
      if (auto it = app.library.artist_pages.find(id); it != app.library.artist_pages.end() && it->second.value())
        t = &it->second.value()->songs;
      break;
    case K::Shared: t = loaded_tracks(app.library.shared_collections, id); break;
    case K::TrackRadio:
      if (auto it = app.browsing.track_radios.find(id); it != app.browsing.track_radios.end() && it->second.second.value())
        t = it->second.second.value();
      break;
    case K::Mix:
      if (app.browsing.home)
        for (const auto& m : app.browsing.home->mixes)
          if (m.id == id) return m.tracks;
      break;
    case K::Top50: if (app.browsing.home) t = &*app.browsing.home->top50; break;
    case K::Recent: if (app.browsing.home) t = &*app.browsing.home->recent; break;
    case K::Discover: if (app.browsing.home) t = &*app.browsing.home->discover; break;
    default: break;
  }
  return t ? *t : kNone;
}

std::shared_ptr<const std::vector<std::uint32_t>> order_of(app::App& app, const app::Page& page,
                                                           const std::string& key) {
  const auto [mode, desc] = app.list_sort(key);
  std::string query;
  if (!key.empty() && app.navigation.list_filter.first == key)
    query = textutil::lower(textutil::trim_white_space(app.navigation.list_filter.second));
  const std::vector<models::Track>& tracks = tracks_of(app, page);
  auto& cache = app.browsing.list_order_cache;
  // Another page starts its sorts afresh; its tracks met before keep their folded texts.
  if (std::string shown = page.debug(); shown != cache.page) {
    cache.page = std::move(shown);
    cache.sorted.clear();
    cache.revision = 0;
    ++cache.generation;
  }
  // The list is looked at again only when its revision changed (a reload with a renamed track
  // comes with a new one); a page without a list has nothing to follow.
  if (const std::uint64_t rev = list_revision(app, page); rev == 0 || rev != cache.revision) {
    follow(cache, tracks);
    cache.revision = rev;
  }
  // The fingerprint of everything the order depends on.
  static thread_local std::string buf;
  buf.clear();
  hash_u64(buf, cache.generation);
  hash_text(buf, mode);
  buf.push_back(desc ? 1 : 0);
  hash_text(buf, query);
  const std::uint64_t fp = om::siphash13(buf);
  if (cache.order && cache.fingerprint == fp) return cache.order;

  // A stable sort of the matches is the sorted list with the others left out.
  const std::vector<std::uint32_t>& whole = sorted_list(cache, mode);
  const std::size_t n = cache.entries.size();
  const bool own = mode_of(mode) == Mode::Own;
  // The texts are searched in list order, where they lie in memory, and the matches then read
  // in the sort's order.
  static thread_local std::vector<char> match;
  if (!query.empty()) {
    match.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const app::ListOrderEntry& e = cache.entries[i];
      match[i] = lower_title(e).find(query) != std::string_view::npos ||
                 lower_artist(e).find(query) != std::string_view::npos;
    }
  }
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = own ? static_cast<std::uint32_t>(k) : whole[k];
    if (query.empty() || match[i]) order.push_back(i);
  }
  if (desc) std::reverse(order.begin(), order.end());
  cache.fingerprint = fp;
  cache.order = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
  return cache.order;
}

std::vector<models::Track> ordered(const std::vector<std::uint32_t>& order, const std::vector<models::Track>& tracks) {
  std::vector<models::Track> out;
  out.reserve(order.size());
  for (std::uint32_t i : order)
    if (i < tracks.size()) out.push_back(tracks[i]);
  return out;
}

void rows(Ui& ui, std::size_t count, float height, FnRef<void(Ui&, std::size_t)> row) {
  if (count == 0 || !(height > 0)) return;
  const float step = height + ui.spacing();
  const float top = ui.cursor().y;
  const Rect clip = ui.clip_rect();
  // The first and last rows that meet the clip; the rest is space.
  auto index = [&](double v) -> std::size_t {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(count) ? count : static_cast<std::size_t>(v);
  };
  const std::size_t first = index(std::floor((clip.min.y - top) / step));
  const std::size_t last = index(std::ceil((static_cast<double>(clip.max.y) - top) / step));
  for (std::size_t i = first; i < last; ++i) {
    ui.set_cursor({ui.cursor().x, top + static_cast<float>(i) * step});
    row(ui, i);
  }
  ui.set_cursor({ui.cursor().x, top + static_cast<float>(count) * step});
}

}  // namespace ui::lists
