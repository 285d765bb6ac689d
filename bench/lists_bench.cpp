// The track lists' display order and the listening pages, headless, fonts installed:
// - OrderUnchanged/{n}/{key}: order_of on 10,000 and 50,000 liked titles sorted by the key,
//   nothing changed since the last frame (a look at the list's revision: the same cost at both
//   sizes);
// - SharedUnchanged/{n}: the same for a shared playlist of 10,000 and 50,000 titles sorted by
//   title, a list loaded once: its revision is the load's, so an unchanged frame costs what the
//   liked list's does;
// - Resort10k/{key}: the same list sorted anew, its texts folded again (the cache is cleared
//   every iteration, as when the list changes);
// - ListChange/{n}/{key}/{search}: a like (a title put first) or an unlike (one taken out of
//   the middle) in turn, then the order at 10,000 and 50,000 liked titles sorted by the key,
//   with the search closed (0) or open on "chanson" (1): what a change of the list costs;
// - SearchKeystroke/{n}/{key}: the liked list's search open, the query changed every
//   iteration as typing and erasing change it, at 10,000 and 50,000 titles sorted by the key;
//   "allocs_per_keystroke" counts what one change allocates;
// - LikedPage10k: the whole liked page (header, controls, 10,000 rows sorted by title),
//   scrolled a little every frame;
// - RadioStations5k / PodcastEpisodes2k: the station list of a country with 5,000 stations and
//   an open show with 2,000 episodes (only the rows in view are drawn; the lists are read in
//   place, and "allocs_per_frame" shows that a frame copies none of them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc_count.hpp"
#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/listen.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"


namespace {

std::unique_ptr<app::App> make_app() {
  auto a = bench::make_app();
  a->login.user = models::User{};
  return a;
}

const char* kModes[] = {"custom", "added", "title", "artist", "duration"};

std::vector<models::Track> tracks(int n) {
  std::vector<models::Track> v;
  for (int i = 0; i < n; ++i) {
    models::Track t;
    t.id = "trk" + std::to_string(i * 7919 % 100003);
    t.title = (i % 3 ? "Éte " : "Une chanson ") + std::to_string((i * 31) % 1000) + " au titre assez long";
    t.artist = "Artiste " + std::to_string(i % 97) + ", Invité";
    t.durationMs = 120000 + (i * 7717) % 200000;
    t.extra["addedAt"] = 1700000000000LL + (i * 104729) % 1000000;
    v.push_back(std::move(t));
  }
  return v;
}

void OrderUnchanged(benchmark::State& state) {
  auto a = make_app();
  a->library.liked = tracks(static_cast<int>(state.range(0)));
  a->prefs.list_sorts["liked"] = {kModes[state.range(1)], false};
  const app::Page page(app::Page::Kind::Liked);
  (void)ui::lists::order_of(*a, page, "liked");
  for (auto _ : state) benchmark::DoNotOptimize(ui::lists::order_of(*a, page, "liked"));
  state.SetLabel(kModes[state.range(1)]);
}
BENCHMARK(OrderUnchanged)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void SharedUnchanged(benchmark::State& state) {
  auto a = make_app();
  models::SharedCollection shared;
  shared.tracks = tracks(static_cast<int>(state.range(0)));
  a->library.shared_collections["c1"] = app::Loadable<models::SharedCollection>::ready(std::move(shared));
  a->prefs.list_sorts["shared:c1"] = {"title", false};
  const app::Page page = app::Page::shared("c1");
  (void)ui::lists::order_of(*a, page, "shared:c1");
  for (auto _ : state) benchmark::DoNotOptimize(ui::lists::order_of(*a, page, "shared:c1"));
}
BENCHMARK(SharedUnchanged)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void Resort10k(benchmark::State& state) {
  auto a = make_app();
  a->library.liked = tracks(10000);
  a->prefs.list_sorts["liked"] = {kModes[state.range(0)], false};
  const app::Page page(app::Page::Kind::Liked);
  for (auto _ : state) {
    a->browsing.list_order_cache = {};
    benchmark::DoNotOptimize(ui::lists::order_of(*a, page, "liked"));
  }
  state.SetLabel(kModes[state.range(0)]);
}
BENCHMARK(Resort10k)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void ListChange(benchmark::State& state) {
  auto a = make_app();
  const int n = static_cast<int>(state.range(0));
  a->library.liked = tracks(n);
  a->prefs.list_sorts["liked"] = {kModes[state.range(1)], false};
  if (state.range(2)) {
    a->navigation.open_list_filter("liked");
    a->navigation.list_filter.second = "chanson";
  }
  const app::Page page(app::Page::Kind::Liked);
  (void)ui::lists::order_of(*a, page, "liked");
  std::vector<models::Track> liking = tracks(n + 2000);
  std::size_t changes = 0, shown = 0;
  for (auto _ : state) {
    // The change itself is the list's own cost, not the order's.
    state.PauseTiming();
    auto& liked = a->library.liked.edit();
    if (changes % 2 == 0) {
      models::Track t = liking[static_cast<std::size_t>(n) + (changes / 2) % 2000];
      t.id = "new" + std::to_string(changes);
      liked.insert(liked.begin(), std::move(t));
    } else {
      liked.erase(liked.begin() + static_cast<std::ptrdiff_t>((changes * 7919) % liked.size()));
    }
    ++changes;
    state.ResumeTiming();
    shown += ui::lists::order_of(*a, page, "liked")->size();
  }
  benchmark::DoNotOptimize(shown);
  state.SetLabel(std::string(kModes[state.range(1)]) + (state.range(2) ? " searching" : ""));
}
BENCHMARK(ListChange)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// What typing "chanson" and then "Éte 12" and erasing them asks of the search.
const char* kTyped[] = {"c", "ch", "cha", "chan", "chans", "chanso", "chanson", "chanso", "chans", "chan",
                        "cha", "ch", "c", "É", "Ét", "Éte", "Éte ", "Éte 1", "Éte 12", "Éte 1",
                        "Éte ", "Éte", "Ét", "É"};

void SearchKeystroke(benchmark::State& state) {
  auto a = make_app();
  a->library.liked = tracks(static_cast<int>(state.range(0)));
  a->prefs.list_sorts["liked"] = {kModes[state.range(1)], false};
  const app::Page page(app::Page::Kind::Liked);
  a->navigation.open_list_filter("liked");
  (void)ui::lists::order_of(*a, page, "liked");
  std::size_t typed = 0, matches = 0;
  const std::uint64_t a0 = bench::allocations();
  for (auto _ : state) {
    a->navigation.list_filter.second = kTyped[typed++ % std::size(kTyped)];
    matches += ui::lists::order_of(*a, page, "liked")->size();
  }
  state.counters["allocs_per_keystroke"] =
      static_cast<double>(bench::allocations() - a0) / static_cast<double>(std::max<std::size_t>(typed, 1));
  state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(std::max<std::size_t>(typed, 1));
  state.SetLabel(kModes[state.range(1)]);
}
BENCHMARK(SearchKeystroke)
    ->ArgsProduct({{10000, 50000}, {0, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

template <class F>
void frames(benchmark::State& state, app::App& a, F draw) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  float offset = 0;
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    root.scroll_area(root.max_rect(), "page", [&](ui::Ui& area) { draw(area); }, true, false, offset);
    ctx.end_frame();
    ctx.begin_frame();
    offset += 37;
    if (offset > 300000) offset = 0;
  };
  for (int i = 0; i < 5; ++i) frame();
  const std::uint64_t a0 = bench::allocations();
  std::uint64_t n = 0;
  for (auto _ : state) {
    frame();
    ++n;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - a0) / static_cast<double>(n);
  (void)a;
}

void LikedPage10k(benchmark::State& state) {
  auto a = make_app();
  a->library.liked = tracks(10000);
  a->prefs.list_sorts["liked"] = {"title", false};
  frames(state, *a, [&](ui::Ui& u) { ui::lists::collection(u, *a, app::Page(app::Page::Kind::Liked)); });
}
BENCHMARK(LikedPage10k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void RadioStations5k(benchmark::State& state) {
  auto a = make_app();
  models::RadioCountry fr;
  fr.name = "France";
  fr.code = "FR";
  std::vector<models::RadioStation> st;
  for (int i = 0; i < 5000; ++i) {
    models::RadioStation s;
    s.uuid = "u" + std::to_string(i);
    s.name = "Station numéro " + std::to_string(i);
    s.codec = "mp3";
    s.bitrate = 128;
    s.tags = "pop,rock,jazz";
    s.favicon = "https://radio.example/fav" + std::to_string(i) + ".png";
    st.push_back(std::move(s));
  }
  a->browsing.radio.country = fr;
  a->browsing.radio.stations["FR"] = app::Loadable<std::vector<models::RadioStation>>::ready(std::move(st));
  frames(state, *a, [&](ui::Ui& u) { ui::listen::radio(u, *a); });
}
BENCHMARK(RadioStations5k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void PodcastEpisodes2k(benchmark::State& state) {
  auto a = make_app();
  models::Podcast show;
  show.id = "s1";
  show.title = "Les Pieds sur terre";
  a->browsing.podcasts.current = show;
  std::vector<models::PodcastEpisode> eps;
  for (int i = 0; i < 2000; ++i) {
    models::PodcastEpisode e;
    e.title = "Épisode " + std::to_string(i) + " : une histoire vraie racontée par ceux qui l'ont vécue";
    e.pubDate = "2024-05-" + std::to_string(10 + i % 18);
    e.durationMs = 1800000 + i * 1000;
    e.audioUrl = "https://audio.example/" + std::to_string(i) + ".mp3";
    eps.push_back(std::move(e));
  }
  a->browsing.podcasts.episodes = app::Loadable<std::vector<models::PodcastEpisode>>::ready(std::move(eps));
  frames(state, *a, [&](ui::Ui& u) { ui::listen::podcasts(u, *a); });
}
BENCHMARK(PodcastEpisodes2k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
