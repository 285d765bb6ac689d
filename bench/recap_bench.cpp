// The yearly recap's slide list and status over a large document: a year of 5,000 top tracks,
// 300 artists with their monthly minutes and a full day-by-day calendar. The story decides its
// slides from the document every frame, so this must stay far below a frame. Then one frame of
// the story at 1400 × 900 on each slide, one second into its entrance (reveals, count-up, fan,
// race and record all moving), warm atlas (CPU time per frame; the aim is under 4 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/app.hpp"
#include "support.hpp"
#include "ui/fonts.hpp"
#include "ui/recap.hpp"
#include "ui/recap/month.hpp"

namespace {

api::Json big_recap() {
  api::Json r = api::Json::object();
  r["year"] = 2026;
  r["totalPlays"] = 48213;
  r["totalMinutes"] = 152340.5;
  r["uniqueTracks"] = 9120;
  r["uniqueArtists"] = 1480;
  r["activeDays"] = 351;
  r["peakHour"] = 21;
  r["dayparts"] = {{"morning", 18}, {"afternoon", 31}, {"evening", 38}, {"night", 13}};
  r["status"] = "inseparables";
  r["firstTrack"] = {{"title", "Première"}, {"artist", "Angèle"}, {"ts", 1767225600}};
  api::Json days = api::Json::array();
  for (int d = 0; d < 365; ++d) days.push_back(d % 7 * 13.5);
  r["byDay"] = days;
  api::Json eras = api::Json::array();
  for (int e = 0; e < 4; ++e) eras.push_back({{"from", e * 3}, {"to", e * 3 + 2}, {"artist", "Artiste " + std::to_string(e)}});
  r["eras"] = eras;
  r["discovery"] = {{"newArtists", 212}, {"percent", 14.3}};
  api::Json moods = api::Json::array();
  for (const char* m : {"inconnu", "autre", "detente", "focus"}) moods.push_back({{"id", m}, {"percent", 20}});
  r["aura"] = {{"moods", moods}, {"bpm", 118}};
  api::Json tracks = api::Json::array();
  for (int i = 0; i < 5000; ++i)
    tracks.push_back({{"id", "t" + std::to_string(i)}, {"title", "Titre numéro " + std::to_string(i)},
                      {"artist", "Artiste " + std::to_string(i % 300)}, {"thumbnail", "https://img.example/" + std::to_string(i)},
                      {"count", 5000 - i}, {"minutes", (5000 - i) * 3.2}});
  r["topTracks"] = tracks;
  api::Json artists = api::Json::array();
  for (int i = 0; i < 300; ++i) {
    api::Json monthly = api::Json::array();
    for (int m = 0; m < 12; ++m) monthly.push_back(i * 3 + m);
    // The race reads the monthly minutes: only the last artists carry them.
    api::Json a = {{"artist", "Artiste " + std::to_string(i)}, {"minutes", 3000 - i}, {"days", 40}};
    if (i > 290) a["monthly"] = monthly;
    artists.push_back(a);
  }
  r["topArtists"] = artists;
  return r;
}

void BM_SlideList5000Tracks(benchmark::State& st) {
  const api::Json recap = big_recap();
  for (auto _ : st) benchmark::DoNotOptimize(ui::recap::slides(recap));
}
BENCHMARK(BM_SlideList5000Tracks)->Unit(benchmark::kMicrosecond);

void BM_Status(benchmark::State& st) {
  const api::Json recap = big_recap();
  for (auto _ : st) benchmark::DoNotOptimize(ui::recap::status(recap, false));
}
BENCHMARK(BM_Status)->Unit(benchmark::kMicrosecond);

void StoryFrame(benchmark::State& st) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  api::Json page = {{"preview", true},
                    {"theme", {{"bg", "#0E0B1A"}, {"primary", "#FF5C8A"}}},
                    {"monthNames", {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
                                    "septembre", "octobre", "novembre", "décembre"}}};
  page["recap"] = big_recap();
  page["recap"]["topArtistRank"] = {{"rank", 1}, {"listeners", 40}};
  app::RecapView view;
  view.data = app::Loadable<api::Json>::ready(std::move(page));
  view.slide = static_cast<std::size_t>(st.range(0));
  const auto frame = [&] {
    app->recaps.year->started = app->now() - std::chrono::milliseconds(1000);
    ui::recap::show(ctx, *app);
    ctx.end_frame();
    ctx.begin_frame();
  };
  app->recaps.year = std::move(view);
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : st) frame();
  st.SetLabel(std::to_string(static_cast<int>(ui::recap::slides(app->recaps.year->data.value()->at("recap"))
                                                   [app->recaps.year->slide])));
}
// Every slide of the document in turn: Intro, first track, listening time, calendar, day parts,
// eras, discovery, aura, status, quiz, top track, top tracks, top artist, race, summary.
BENCHMARK(StoryFrame)->DenseRange(0, 14)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The monthly recap modal over a month of N top tracks and N top artists (the service sends
// five of each; 500 stand for a reply that grows), its body scrolled to the top (CPU per frame;
// only the rows in view are laid out, so 500 cost what 5 do).
void MonthRecap(benchmark::State& st) {
  auto ctx = ui::Context::headless({1400, 900}, 1);
  ui::install_fonts(ctx);
  auto app = bench::make_app();
  models::MonthRecap r;
  r.year = 2026;
  r.month = 3;
  r.monthName = "Mars";
  r.eligible = true;
  r.totalMinutes = 4210;
  r.totalPlays = 1320;
  r.uniqueArtists = 87;
  r.changePct = 12;
  for (int i = 0; i < st.range(0); ++i) {
    r.topTracks.push_back({"t" + std::to_string(i), "Titre numéro " + std::to_string(i), "Artiste " + std::to_string(i % 40),
                           "https://img.example/" + std::to_string(i), 200 - i % 200});
    r.topArtists.push_back({"Artiste " + std::to_string(i), std::nullopt, 900 - i % 900});
  }
  app->recaps.month = app::Loadable<models::MonthRecap>::ready(std::move(r));
  const auto frame = [&] {
    ui::recap::month::show(ctx, *app);
    ctx.end_frame();
    ctx.begin_frame();
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : st) frame();
}
BENCHMARK(MonthRecap)->ArgName("rows")->Arg(5)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
