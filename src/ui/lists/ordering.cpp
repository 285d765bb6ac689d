// The track lists' display order: which tracks a page lists, the in-list search, the sort
// keys and the sort choice kept per list, the one cached order with its list's folded texts
// and sorted orders; and the rows of a long list laid out only where they are seen.
#include <algorithm>
#include <cmath>
#include <limits>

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

void sort_order(std::vector<std::uint32_t>& order, const std::vector<models::Track>& tracks, SortKey key) {
  if (order.size() < 2) return;
  auto of = key == SortKey::Added ? added_key : duration_key;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return of(tracks[a]) < of(tracks[b]); });
}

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

std::string text_key(std::string_view s) { return library::fold_accents(textutil::lower(s)); }

// Sorts by a text key computed once per track; equal keys keep their order.
void sort_by_text(std::vector<std::uint32_t>& order, const std::vector<models::Track>& tracks, bool artist) {
  std::vector<std::pair<std::string, std::uint32_t>> keyed;
  keyed.reserve(order.size());
  for (std::uint32_t i : order) {
    const models::Track& t = tracks[i];
    std::string k = artist ? text_key(t.artist) + '\0' + text_key(t.title) : text_key(t.title);
    keyed.emplace_back(std::move(k), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
}

void hash_text(std::string& buf, std::string_view s) {
  buf.append(s);
  buf.push_back(static_cast<char>(0xFF));
}

void hash_u64(std::string& buf, std::uint64_t v) {
  for (int b = 0; b < 8; ++b) buf.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

// The revision of the list a page shows, where the list keeps one; 0 for the others (a page of
// the catalogue, replaced whole by its load).
std::uint64_t list_revision(const app::App& app, const app::Page& page) {
  using K = app::Page::Kind;
  switch (page.kind()) {
    case K::Liked: return app.library.liked.revision();
    case K::Playlist: return app.library.playlists.revision();
    case K::Recent: return app.browsing.home ? app.browsing.home->recent.revision() : 0;
    default: return 0;
  }
}

// What tells the page's list apart from any other and from itself changed: its revision, or
// for a list without one its ids.
std::uint64_t list_stamp(const app::App& app, const app::Page& page, const std::vector<models::Track>& tracks) {
  static thread_local std::string buf;
  buf.clear();
  hash_text(buf, page.debug());
  if (const std::uint64_t rev = list_revision(app, page)) {
    buf.push_back('r');
    hash_u64(buf, rev);
  } else {
    buf.push_back('i');
    hash_u64(buf, tracks.size());
    for (const auto& t : tracks) hash_text(buf, t.id);
  }
  return om::siphash13(buf);
}

// The searched texts of a list, lower-cased once when the list changes.
void fold_list(app::ListOrderCache& c, const std::vector<models::Track>& tracks, std::uint64_t stamp) {
  c.list = stamp;
  c.folded.clear();
  c.folded_ends.clear();
  c.folded_ends.reserve(2 * tracks.size());
  c.sorted.clear();
  for (const auto& t : tracks) {
    c.folded += textutil::lower(t.title);
    c.folded_ends.push_back(c.folded.size());
    c.folded += textutil::lower(t.artist);
    c.folded_ends.push_back(c.folded.size());
  }
}

// The whole list in the sort mode, ascending; sorted the first time the mode is asked for.
const std::vector<std::uint32_t>& sorted_list(app::ListOrderCache& c, const std::vector<models::Track>& tracks,
                                              const std::string& mode) {
  for (const auto& [m, order] : c.sorted)
    if (m == mode) return order;
  std::vector<std::uint32_t> order(tracks.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  if (order.size() >= 2) {
    if (mode == "added") sort_order(order, tracks, SortKey::Added);
    else if (mode == "duration") sort_order(order, tracks, SortKey::Duration);
    else if (mode == "title") sort_by_text(order, tracks, false);
    else if (mode == "artist") sort_by_text(order, tracks, true);
  }
  c.sorted.emplace_back(mode, std::move(order));
  return c.sorted.back().second;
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
    case K::Top50: if (app.browsing.home) t = &app.browsing.home->top50; break;
    case K::Recent: if (app.browsing.home) t = &*app.browsing.home->recent; break;
    case K::Discover: if (app.browsing.home) t = &app.browsing.home->discover; break;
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
  const std::uint64_t list = list_stamp(app, page, tracks);
  // The fingerprint of everything the order depends on.
  static thread_local std::string buf;
  buf.clear();
  hash_u64(buf, list);
  hash_text(buf, mode);
  buf.push_back(desc ? 1 : 0);
  hash_text(buf, query);
  const std::uint64_t fp = om::siphash13(buf);
  auto& cache = app.browsing.list_order_cache;
  if (cache.order && cache.fingerprint == fp) return cache.order;

  if (cache.list != list || cache.folded_ends.size() != 2 * tracks.size()) fold_list(cache, tracks, list);
  // A stable sort of the matches is the sorted list with the others left out.
  const std::vector<std::uint32_t>& whole = sorted_list(cache, tracks, mode);
  std::vector<std::uint32_t> order;
  if (query.empty()) {
    order = whole;
  } else {
    const std::string_view folded = cache.folded;
    const auto& ends = cache.folded_ends;
    order.reserve(whole.size());
    for (std::uint32_t i : whole) {
      const std::size_t title = i ? ends[2 * i - 1] : 0, artist = ends[2 * i], end = ends[2 * i + 1];
      if (folded.substr(title, artist - title).find(query) != std::string_view::npos ||
          folded.substr(artist, end - artist).find(query) != std::string_view::npos)
        order.push_back(i);
    }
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
