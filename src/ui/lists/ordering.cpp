// The track lists' display order: which tracks a page lists, the in-list search, the sort
// keys and the sort choice kept per list, the one cached order; and the rows of a long list
// laid out only where they are seen.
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
  // The fingerprint of everything the order depends on; kept buffer, one pass over the ids.
  static thread_local std::string buf;
  buf.clear();
  hash_text(buf, page.debug());
  hash_text(buf, mode);
  buf.push_back(desc ? 1 : 0);
  hash_text(buf, query);
  const std::uint64_t n = tracks.size();
  for (int b = 0; b < 8; ++b) buf.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
  for (const auto& t : tracks) hash_text(buf, t.id);
  const std::uint64_t fp = om::siphash13(buf);
  auto& cache = app.browsing.list_order_cache;
  if (cache.order && cache.fingerprint == fp) return cache.order;

  std::vector<std::uint32_t> order;
  order.reserve(tracks.size());
  for (std::uint32_t i = 0; i < tracks.size(); ++i) {
    if (!query.empty()) {
      const auto& t = tracks[i];
      if (textutil::lower(t.title).find(query) == std::string::npos &&
          textutil::lower(t.artist).find(query) == std::string::npos)
        continue;
    }
    order.push_back(i);
  }
  if (order.size() >= 2) {
    if (mode == "added") sort_order(order, tracks, SortKey::Added);
    else if (mode == "duration") sort_order(order, tracks, SortKey::Duration);
    else if (mode == "title") sort_by_text(order, tracks, false);
    else if (mode == "artist") sort_by_text(order, tracks, true);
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
