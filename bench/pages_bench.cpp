// The browsing pages' costs on the UI thread, headless, fonts installed, atlas warm:
// - TrackList/titles:N/scroll:{37,0}: a playlist page of N track rows (100, a few screenfuls, or
//   10,000) scrolled 37 points every frame, or held still (CPU time per frame; "allocs_per_frame" and "rows_laid_out" per frame show that
//   only the rows in view are laid out, and that rows already met allocate nothing);
// - HomePage/playlists:{10,300,3000}: the whole home page (a window tall enough for all of it)
//   with 8 shelves of 10 covers each and the playlist shelf of that many playlists (CPU per
//   frame; only the cards in view are drawn, so 3,000 cost what 10 do; "first_frame_ms" is the
//   first frame, which waits for no image);
// - LibraryPage/playlists:N/scroll:S and FriendsPage/friends:N/scroll:S: the library's grid of
//   cards and the friends list, S points down (CPU per frame; a long list costs what a short one
//   does; 40 playlists are the first to fill the window's grid, so 300 and 3000 cost what 40 do);
// - SearchPage/hits:N/tab:T: the search page over a reply of N titles, artists and albums, on
//   the titles, artists or albums tab (CPU per frame; 2,000 hits cost what 20 do);
// - Discography/albums:N/scroll:S: an artist's albums grid of N cards, S points down;
// - SettingsPage/{uploads}/{offset}: the whole settings page with 30 login sessions, 30
//   webhooks and 30 or 10,000 uploaded sounds, scrolled to the uploads (4700) or at its top
//   (CPU per frame; only the uploads in view are drawn, so 30 and 10,000 cost the same).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc_count.hpp"
#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/home.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/settings.hpp"
#include "ui/widgets.hpp"


namespace {

models::Track track(int i) {
  models::Track t;
  t.id = "trk" + std::to_string(i);
  t.title = "Une chanson au titre assez long pour être coupé, numéro " + std::to_string(i);
  t.artist = "Artiste " + std::to_string(i % 97) + ", Invité";
  t.durationMs = 180000 + i;
  t.thumbnail = "https://img.example/cover" + std::to_string(i % 50) + "=w120-h120";
  return t;
}

void TrackList(benchmark::State& state) {
  auto app = bench::make_app();
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  std::vector<models::Track> tracks;
  for (int i = 0; i < state.range(0); ++i) tracks.push_back(track(i));
  std::uint64_t laid = 0;
  float offset = 0;
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    ui::Ui page = root.child(ui::Rect({0, 0}, {1400, 900}), "page");
    page.scroll_area(
        page.max_rect(), "list",
        [&](ui::Ui& area) {
          ui::lists::rows(area, tracks.size(), 56, [&](ui::Ui& row, std::size_t i) {
            ++laid;
            ui::widgets::TrackRowOpts opts;
            opts.number = i + 1;
            (void)ui::widgets::track_row(row, *app, tracks[i], opts);
          });
        },
        true, false, offset);
    ctx.end_frame();
    ctx.begin_frame();
    offset += static_cast<float>(state.range(1));  // scrolls a little every frame, or stays
    if (offset > 56.0f * static_cast<float>(tracks.size()) - 900) offset = 0;
  };
  for (int i = 0; i < 5; ++i) frame();
  laid = 0;
  const std::uint64_t a0 = bench::allocations();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - a0) / static_cast<double>(frames);
  state.counters["rows_laid_out"] = static_cast<double>(laid) / static_cast<double>(frames);
}
BENCHMARK(TrackList)
    ->ArgNames({"titles", "scroll"})
    ->Args({100, 37})
    ->Args({10000, 37})
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

app::Home home_feed() {
  app::Home h;
  int n = 0;
  auto shelf = [&] {
    std::vector<models::Track> v;
    for (int i = 0; i < 10; ++i) v.push_back(track(n++));
    return v;
  };
  h.recent = shelf();
  h.for_you = shelf();
  h.based_on = {"Zaz", "Stromae", "Angèle"};
  h.rediscover = shelf();
  h.year_ago = shelf();
  h.top50 = shelf();
  h.discover = shelf();
  app::FeedGroup g;
  g.username = "Léa";
  g.count = 10;
  g.kind = "likes";
  g.tracks = shelf();
  h.feed = {g};
  for (int i = 0; i < 10; ++i) {
    models::DailyMix m;
    m.id = "mix" + std::to_string(i);
    m.name = "Mix du jour " + std::to_string(i + 1);
    m.tracks = {track(i)};
    h.mixes.push_back(m);
  }
  return h;
}

// A library of n playlists of 12 tracks, each with its own cover.
std::vector<models::Playlist> library(int n) {
  std::vector<models::Playlist> out;
  for (int i = 0; i < n; ++i) {
    models::Playlist p;
    p.id = "p" + std::to_string(i);
    p.name = "Playlist du soir numéro " + std::to_string(i) + " — écoute prolongée";
    p.cover = "https://img.example/list" + std::to_string(i) + "=w640-h640";
    for (int k = 0; k < 12; ++k) p.tracks.push_back(track(i * 12 + k));
    p.trackCount = 12;
    out.push_back(std::move(p));
  }
  return out;
}

void HomePage(benchmark::State& state) {
  auto app = bench::make_app();
  app->browsing.home = home_feed();
  app->library.playlists = library(static_cast<int>(state.range(0)));
  // Tall enough for the whole page, the playlist shelf at its foot included.
  auto ctx = ui::Context::headless({1400, 3600}, 1);
  ui::install_fonts(ctx);
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    ui::pages::show(root, *app);
    ctx.end_frame();
    ctx.begin_frame();
  };
  const auto t0 = std::chrono::steady_clock::now();
  frame();
  const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
  state.counters["first_frame_ms"] = first;
}
BENCHMARK(HomePage)->ArgName("playlists")->Arg(10)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A page drawn as the page area lays it out: moved up by the offset, clipped to the window.
template <class Draw>
void page_frames(benchmark::State& state, app::App& app, float scroll, Draw draw) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    ui::Ui page = root.child(ui::Rect({0, -scroll}, {1400, 1e7f}), "page");
    page.painter_mut() = root.painter().with_clip_rect(ui::Rect({0, 0}, {1400, 900}));
    draw(page, app);
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}

void LibraryPage(benchmark::State& state) {
  auto app = bench::make_app();
  app->library.playlists = library(static_cast<int>(state.range(0)));
  for (int i = 0; i < 200; ++i) app->library.liked.push_back(track(i));
  page_frames(state, *app, static_cast<float>(state.range(1)), [](ui::Ui& page, app::App& a) { ui::pages::library(page, a); });
}
BENCHMARK(LibraryPage)
    ->ArgNames({"playlists", "scroll"})
    ->Args({10, 0})
    ->Args({40, 0})
    ->Args({300, 0})
    ->Args({3000, 0})
    ->Args({3000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void FriendsPage(benchmark::State& state) {
  auto app = bench::make_app();
  for (int i = 0; i < state.range(0); ++i) {
    models::Friend f;
    f.id = "f" + std::to_string(i);
    f.username = "Amie numéro " + std::to_string(i);
    f.online = i % 3 == 0;
    if (i % 2) f.lastTrack = track(i);
    app->social.friends.push_back(std::move(f));
  }
  page_frames(state, *app, static_cast<float>(state.range(1)), [](ui::Ui& page, app::App& a) { ui::pages::friends(page, a); });
}
BENCHMARK(FriendsPage)
    ->ArgNames({"friends", "scroll"})
    ->Args({10, 0})
    ->Args({3000, 0})
    ->Args({3000, 60000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The search page's hits of the catalogue: N titles, artists or albums from one reply.
void SearchPage(benchmark::State& state) {
  auto app = bench::make_app();
  auto& s = app->browsing.search;
  s.query = "chanson";
  s.tab = static_cast<app::SearchTab>(state.range(1));
  app::SearchResults r;
  r.query = s.query;
  for (int i = 0; i < state.range(0); ++i) {
    r.tracks.push_back(track(i));
    models::ArtistResult a;
    a.artistId = "ar" + std::to_string(i);
    a.name = "Artiste numéro " + std::to_string(i);
    r.artists.push_back(std::move(a));
    models::AlbumResult al;
    al.albumId = "al" + std::to_string(i);
    al.name = "Album numéro " + std::to_string(i);
    al.artist = "Artiste " + std::to_string(i % 97);
    r.albums.push_back(std::move(al));
  }
  s.results = std::move(r);
  page_frames(state, *app, 0, [](ui::Ui& page, app::App& a) { ui::pages::search(page, a); });
}
BENCHMARK(SearchPage)
    ->ArgNames({"hits", "tab"})
    ->ArgsProduct({{20, 2000}, {static_cast<int>(app::SearchTab::Tracks), static_cast<int>(app::SearchTab::Artists),
                                static_cast<int>(app::SearchTab::Albums)}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// An artist's discography: the albums' grid of N cards, S points down.
void Discography(benchmark::State& state) {
  auto app = bench::make_app();
  std::vector<models::AlbumResult> albums;
  for (int i = 0; i < state.range(0); ++i) {
    models::AlbumResult al;
    al.albumId = "al" + std::to_string(i);
    al.name = "Album numéro " + std::to_string(i);
    al.year = std::to_string(1970 + i % 50);
    albums.push_back(std::move(al));
  }
  page_frames(state, *app, static_cast<float>(state.range(1)),
              [&](ui::Ui& page, app::App& a) { ui::lists::album_grid(page, a, "albums", albums); });
}
BENCHMARK(Discography)
    ->ArgNames({"albums", "scroll"})
    ->Args({30, 0})
    ->Args({3000, 0})
    ->Args({3000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void SettingsPage(benchmark::State& state) {
  auto app = bench::make_signed_in_app();
  app->account.loaded = true;  // the lists below stand for the account's
  std::vector<account::AuthSession> sessions;
  std::vector<account::Webhook> hooks;
  for (int i = 0; i < 30; ++i) {
    sessions.push_back({"s" + std::to_string(i), "Firefox · Linux", "Actif il y a 5 min · connecté le 12/03/2026 · 192.0.2.1",
                        i == 0, i % 3 == 0});
    hooks.push_back({"w" + std::to_string(i), "https://maison.exemple.fr/api/webhook/onmira-" + std::to_string(i),
                     "Titre lancé · Titre liké · clé …1234", "Dernier envoi réussi (204) le 31/12/2026 16:54", i % 7 != 3});
  }
  std::vector<models::Track> uploads;
  for (int i = 0; i < state.range(0); ++i) {
    models::Track t = track(i);
    t.extra["uploadedBy"] = i % 3 ? "u1" : "u7";
    t.extra["uploadedByName"] = "Zoé";
    uploads.push_back(std::move(t));
  }
  app->account.sessions = app::Loadable<std::vector<account::AuthSession>>::ready(std::move(sessions));
  app->account.webhooks = app::Loadable<std::vector<account::Webhook>>::ready(std::move(hooks));
  app->account.local_tracks = app::Loadable<std::vector<models::Track>>::ready(std::move(uploads));
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto frame = [&] {
    ui::Ui root = ctx.screen_ui();
    root.scroll_area(root.max_rect(), "page", [&](ui::Ui& area) { ui::settings::show(area, *app); }, true, false, static_cast<float>(state.range(1)));
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(SettingsPage)->Args({30, 4700})->Args({10000, 4700})->Args({10000, 0})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
