// The yearly recap story: its timing and geometry rules, and the overlay drawn headless against
// a loopback service: navigation by button, click, key, arrow and clock, the quiz, the last
// slide's actions with their jobs, and closing while the page still loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "ui/recap.hpp"

using namespace testing_support;
using namespace ui::recap;
using ui::Color;
using ui::Rect;
using ui::Vec2;
using Json = api::Json;

namespace {

// ---- blocks, overlay and painters without a frame

TEST(RecapRules, RevealTimingOfTheBlocks) {
  struct Case {
    float age;
    std::size_t block;
    float opacity, dy;
  } cases[] = {
      {0.0f, 0, 0, 26},  {0.12f, 0, 0, 26}, {0.72f, 0, 1, 0}, {5.0f, 0, 1, 0},
      {0.51f, 3, 0, 26}, {1.11f, 3, 1, 0},  {0.42f, 0, 0.875f, 3.25f},
  };
  for (const Case& c : cases) {
    const Reveal r = reveal(c.age, c.block);
    EXPECT_NEAR(r.opacity, c.opacity, 1e-4) << c.age << " block " << c.block;
    EXPECT_NEAR(r.dy, c.dy, 1e-4) << c.age << " block " << c.block;
  }
  // dy is kept to a 1/32 point.
  const float dy = reveal(0.3f, 0).dy;
  EXPECT_FLOAT_EQ(dy * 32, std::round(dy * 32));
  // A kicker's letter spacing counts characters, not bytes.
  EXPECT_FLOAT_EQ(kicker_size({50, 16}, 3).x, 50 + 6.6f + 28);
  EXPECT_FLOAT_EQ(kicker_size({50, 16}, 3).y, 30);
}

TEST(RecapRules, SegmentsClicksTonesAndDurations) {
  const Rect r({0, 0}, {1280, 800});
  const auto fifteen = progress_segments(r, 15);
  ASSERT_EQ(fifteen.size(), 15u);
  EXPECT_NEAR(fifteen[0].width(), 74.4f, 1e-3);
  EXPECT_NEAR(fifteen[14].max.x, 1240, 1e-2);
  EXPECT_FLOAT_EQ(fifteen[0].min.y, 18);
  EXPECT_FLOAT_EQ(fifteen[0].max.y, 22);
  EXPECT_FLOAT_EQ(progress_segments(r, 1)[0].width(), 1200);

  EXPECT_EQ(click_step(r, 383.9f), -1);
  EXPECT_EQ(click_step(r, 384), 1);

  const SlideTones th = recap_theme(Json::parse(R"({"theme":{"bg":"#000000","primary":"##ff0000","second":"0000FF",
      "text":"zz","muted":"ABC"}})"));
  EXPECT_EQ(th.primary, Color::hex(0xFF0000));
  EXPECT_EQ(th.text, Color::hex(0xFFFFFF));   // not hexadecimal: the default
  EXPECT_EQ(th.muted, Color::hex(0x000ABC));  // no short form
  const SlideTones s0 = slide_tones(th, 0), s1 = slide_tones(th, 1), s2 = slide_tones(th, 2), s3 = slide_tones(th, 3);
  EXPECT_EQ(s0.bg, Color::rgb(56, 0, 0));  // 22 % of the way to red
  EXPECT_EQ(s1.primary, th.second);
  EXPECT_EQ(s1.second, th.primary);
  EXPECT_EQ(s1.bg, Color::rgb(0, 0, 56));
  EXPECT_EQ(s2.bg, Color::rgb(13, 13, 13));
  EXPECT_EQ(s3.primary, th.primary);
  
  EXPECT_EQ(ui::kit::fade(Color::rgb(200, 100, 0), 0.25f), (Color{50, 25, 0, 64}));

  EXPECT_EQ(auto_advance(Kind::Calendar), 8.5f);
  for (Kind k : {Kind::Empty, Kind::Intro, Kind::Quiz, Kind::Summary}) EXPECT_FALSE(auto_advance(k));
}

TEST(RecapRules, PainterGeometry) {
  const ui::Mesh g = glow_mesh(Color::rgb(255, 0, 0), {10, 10}, 5);
  ASSERT_EQ(g.vertices.size(), 49u);
  ASSERT_EQ(g.indices.size(), 48u * 3);
  EXPECT_EQ(g.vertices[0].color, Color::rgb(255, 0, 0));
  EXPECT_EQ(g.vertices[1].color, Color::transparent());
  EXPECT_NEAR(g.vertices[1].pos.x, 15, 1e-4);
  EXPECT_EQ(std::vector<std::uint32_t>(g.indices.end() - 3, g.indices.end()), (std::vector<std::uint32_t>{0, 48, 1}));

  const Rect box({0, 0}, {400, 400});
  const HeroPlace start = hero_place(box, 0, 0);
  EXPECT_FLOAT_EQ(start.e, 0);
  EXPECT_NEAR(start.square.width(), 368, 1e-3);
  EXPECT_NEAR(start.square.center().y, 240, 1e-3);
  const HeroPlace settled = hero_place(box, 0.75f, 0);
  EXPECT_FLOAT_EQ(settled.square.width(), 400);
  EXPECT_NEAR(settled.square.center().y, 200, 1e-3);

  EXPECT_EQ(label_span({600, 300}), (std::pair<float, float>{0.25f, 0.5f}));
  EXPECT_EQ(label_span({300, 600}), (std::pair<float, float>{0, 1}));

  const SlideTones t{Color::rgb(0, 0, 0), Color::rgb(200, 100, 0), Color::rgb(0, 0, 0), Color::rgb(100, 100, 100),
                     Color::rgb(0, 0, 0)};
  const auto eight = heat_cells({0, 0}, t, Json::parse(R"({"byDay":[0,0,0,0,0,0,0,0]})"));
  ASSERT_EQ(eight.size(), 8u);
  EXPECT_EQ(eight[7].rect, Rect::from_min_size({11, 0}, {9, 9}));
  EXPECT_EQ(eight[6].rect, Rect::from_min_size({0, 66}, {9, 9}));
  EXPECT_EQ(eight[0].color, ui::kit::fade(t.text, 0.07f));
  const auto mixed = heat_cells({0, 0}, t, Json::parse(R"({"byDay":[5,"x",3]})"));
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[1].rect.min, (Vec2{0, 11}));
  const auto quarter = heat_cells({0, 0}, t, Json::parse(R"({"byDay":[0.25]})"));
  // L = text × 0.2 = 20; halfway (f = √0.25) to the accent.
  EXPECT_EQ(quarter[0].color, Color::rgb(110, 60, 10));
  EXPECT_TRUE(heat_cells({0, 0}, t, Json::parse(R"({"byDay":"x"})")).empty());

  // The big button's hover fill: 15 % of the way to white.
  EXPECT_EQ(ui::kit::mix(Color::rgb(255, 255, 255), Color::rgb(0, 100, 255), 0.15f), Color::rgb(38, 123, 255));
  EXPECT_EQ(race_colour(Color::rgb(0, 0, 0), Color::rgb(200, 100, 40), 4), Color::rgb(200, 100, 40));
  EXPECT_EQ(race_colour(Color::rgb(0, 0, 0), Color::rgb(200, 100, 40), 6), Color::rgb(255, 150, 60));
  EXPECT_EQ(race_colour(Color::rgb(0, 0, 0), Color::rgb(200, 100, 40), 1), Color::rgb(50, 25, 10));

  // The fan spreads from the centre over its first 1.1 s; the first card lies on top.
  EXPECT_EQ(fan_centre(box, 0, 3, 0, 0), fan_centre(box, 2, 3, 0, 0) - Vec2(0, 4 * std::sin(2.0f)));
  EXPECT_NEAR(fan_centre(box, 2, 3, 1.1f, 0).x - fan_centre(box, 0, 3, 1.1f, 0).x, 2 * 240 * 0.42f, 1e-3);
}

TEST(RecapRules, SlideTexts) {
  EXPECT_EQ(track_minutes(125), "2 h 05");
  EXPECT_EQ(track_minutes(120), "2 h");
  EXPECT_EQ(track_minutes(59), "59 min");
  EXPECT_EQ(track_minutes(59.6), "1 h");
  // At 2^63 and beyond the count stops at the largest one.
  for (double huge : {9223372036854775808.0, 1e300, HUGE_VAL}) EXPECT_EQ(track_minutes(huge), "153722867280912930 h 07");
  EXPECT_EQ(listening_sub(525600), "Soit 365 jours entiers de musique.");
  EXPECT_EQ(listening_sub(2000), "Soit 1,4 jours entiers de musique.");
  EXPECT_EQ(listening_sub(1439), "Soit 24 heures de musique.");

  auto community = [](const char* j, bool own) { return community_chip(Json::parse(j), own); };
  EXPECT_EQ(community(R"({"members":3,"percentBelow":96.5})", true),
            "Tu fais partie des 3.5 % qui écoutent le plus sur Onmira.");
  EXPECT_EQ(community(R"({"members":3,"percentBelow":99.7})", false),
            "Fait partie des 1 % qui écoutent le plus sur Onmira.");
  EXPECT_EQ(community(R"({"members":9,"percentBelow":62})", true), "Plus que 62 % des membres de Onmira.");
  EXPECT_EQ(community(R"({"members":2,"percentBelow":99})", true), "");
  EXPECT_EQ(community(R"({"members":9,"percentBelow":49.9})", true), "");

  const Json artist = Json::parse(R"({"artist":"Angèle","days":12})");
  auto chip = [&](const char* rank, bool own) { return artist_chip(Json::parse(rank), artist, own); };
  EXPECT_EQ(chip(R"({"topArtistRank":{"rank":1,"listeners":2}})", true),
            "Tu es son plus grand fan sur Onmira, devant 1 autre auditeur.");
  EXPECT_EQ(chip(R"({"topArtistRank":{"rank":1,"listeners":3}})", false),
            "C'est son plus grand fan sur Onmira, devant 2 autres auditeurs.");
  EXPECT_EQ(chip(R"({"topArtistRank":{"rank":4,"listeners":12000}})", true),
            "Fan n°4 sur 12\u202F000 auditeurs Onmira.");
  EXPECT_EQ(chip(R"({"topArtistRank":{"rank":1,"listeners":1}})", true), "12 jours passés ensemble.");
  EXPECT_EQ(chip("{}", false), "12 jours en sa compagnie.");
}

TEST(RecapRules, QuizDayPartsAndRace) {
  const auto a = quiz_order(4, 2026), b = quiz_order(4, 2026);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::set<std::size_t>(a.begin(), a.end()), (std::set<std::size_t>{0, 1, 2, 3}));
  EXPECT_NE(quiz_order(4, 2026), quiz_order(4, 2025));
  EXPECT_EQ(quiz_order(1, 7), (std::vector<std::size_t>{0}));
  for (std::int64_t seed : {std::int64_t{-5}, INT64_MIN, INT64_MAX}) {  // always a permutation
    const auto o = quiz_order(4, seed);
    EXPECT_EQ(std::set<std::size_t>(o.begin(), o.end()).size(), 4u) << seed;
  }

  EXPECT_EQ(top_daypart(Json::parse(R"({"morning":30,"night":30})")), "night");
  EXPECT_EQ(top_daypart(Json::parse(R"({"morning":31,"night":30,"evening":"x"})")), "morning");
  EXPECT_EQ(top_daypart(Json::parse(R"({"afternoon":"x","evening":2})")), "evening");
  EXPECT_FALSE(top_daypart(Json::parse("{}")));
  EXPECT_FALSE(top_daypart(Json::parse("[1]")));

  const Json zeros = Json::parse(R"({"topArtists":[{"monthly":[0,0]},{"monthly":[]},{}]})");
  EXPECT_EQ(race_frame(zeros, 0).month, 0u);
  EXPECT_EQ(race_frame(zeros, 100).month, 11u);
  EXPECT_EQ(race_frame(zeros, 100).max, 1);
  const Json race = Json::parse(R"({"topArtists":[{"monthly":[0,10,10,0]},{"monthly":[0,5,40,0]},{"monthly":[0,1]}]})");
  // Months 1 to 2 are the race; at 0.6 s it starts, 8 s later it ends on the last month.
  const RaceFrame start = race_frame(race, 0.6f);
  EXPECT_EQ(start.month, 1u);
  EXPECT_EQ(start.order, (std::vector<std::size_t>{0, 1, 2}));
  const RaceFrame end = race_frame(race, 20);
  EXPECT_EQ(end.month, 2u);
  EXPECT_EQ(end.order, (std::vector<std::size_t>{1, 0, 2}));  // overtaken in March
  EXPECT_NEAR(end.values[1], 5 + 40 * 0.999, 1e-6);
  EXPECT_NEAR(end.max, end.values[1], 1e-9);
}

// ---- the overlay against the service

const char* kDoc = R"J({"preview":true,"theme":{"bg":"#101020"},"monthNames":["janv.","févr.","mars"],
  "recap":{"year":2025,"username":"Zoé","totalPlays":1200,"totalMinutes":5000,"uniqueArtists":40,"activeDays":200,
    "daysInYear":365,"eligible":true,"status":"libre",
    "topTracks":[{"id":"a","title":"Un","artist":"A","count":9},{"id":"b","title":"Deux","artist":"B"},
                 {"id":"c","title":"Trois","artist":"C"},{"id":"d","title":"Quatre","artist":"D"}],
    "topArtists":[{"artist":"A","minutes":300}]}})J";

std::string page(const std::string& json) {
  return "<html><script id=\"recap-data\" type=\"application/json\">" + json + "</script></html>";
}

class Story : public ViewTest {
 public:
  void routes() override {
    srv.on("GET", "/recap/preview/2025", Reply::text(page(kDoc), 200, "text/html"));
    srv.on("GET", "/recap/preview/2024", [](const Request&) {
      Reply r = Reply::text(page(kDoc), 200, "text/html");
      r.delay_ms = 300;
      return r;
    });
    srv.on("POST", "/api/stats/recap-playlist", [this](const Request&) {
      Reply r = Reply::json(playlist_ok ? "{}" : R"({"error":"non"})", playlist_ok ? 200 : 500);
      r.delay_ms = playlist_delay;
      return r;
    });
    srv.on("GET", "/api/stats/recap-link", [this](const Request&) {
      Reply r = Reply::json(link_reply);
      r.delay_ms = link_delay;
      return r;
    });
    srv.on("GET", "/recap/preview/2023", Reply::text(page("[1,2]"), 200, "text/html"));
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = models::User{};
    draw = [this](ui::Context& c) { show(c, *a); };
  }
  app::RecapView& view() { return *a->recaps.year; }
  // Opens the 2025 recap and draws it once the page is in.
  void open(std::int64_t year = 2025) {
    a->open_recap(year);
    ASSERT_TRUE(drawn_until([&] { return a->recaps.year && a->recaps.year->data.is_ready(); }));
    frames(2);
  }
  void later(double s) { clock->advance(std::chrono::duration_cast<app::Duration>(std::chrono::duration<double>(s))); }
  void on_slide(std::size_t i) {
    view().slide = i;
    view().started = a->now();
    frames(2);
  }
  bool click_button(const char* label) { return click(ui::Id::of("recap-button").with(label)); }
  // The routes read the members below: the server stops before they go, even while a job of
  // the app still asks it something.
  void TearDown() override {
    srv.stop();
    ViewTest::TearDown();
  }

  bool playlist_ok = true;
  int playlist_delay = 150;
  std::string link_reply = R"({"url":"https://onmira.fr/r/abc"})";
  int link_delay = 0;
};

// Slides of kDoc: Intro, ListeningTime, Calendar, Status, Quiz, TopTrack, TopTracks, TopArtist,
// Summary.
constexpr std::size_t kQuiz = 4, kSummary = 8;

TEST_F(Story, StartButtonClicksKeysArrowsAndTheClockStepOneSlide) {
  open();
  ASSERT_TRUE(click_button("Lancer mon récap"));
  EXPECT_EQ(view().slide, 1u);  // the slide area under the button adds no second step

  click(Vec2{1400 * 0.29f, 450});  // the left 30 % goes back
  EXPECT_EQ(view().slide, 0u);
  click(Vec2{1400 * 0.29f, 450});  // nothing before the first slide
  EXPECT_EQ(view().slide, 0u);
  click(Vec2{1400 * 0.5f, 450});
  EXPECT_EQ(view().slide, 1u);

  press(ui::Key::ArrowRight);
  EXPECT_EQ(view().slide, 2u);
  press(ui::Key::Space);
  EXPECT_EQ(view().slide, 3u);
  press(ui::Key::ArrowLeft);
  EXPECT_EQ(view().slide, 2u);
  ASSERT_TRUE(click(ui::Id::of("recap-arrow").with(1)));
  EXPECT_EQ(view().slide, 3u);
  ASSERT_TRUE(click(ui::Id::of("recap-arrow").with(-1)));
  EXPECT_EQ(view().slide, 2u);

  // The calendar (8.5 s) moves on by itself, and only once its time is up.
  later(8.4);
  frames(1);
  EXPECT_EQ(view().slide, 2u);
  later(0.2);
  frames(1);
  EXPECT_EQ(view().slide, 3u);
  EXPECT_EQ(view().started, a->now());

  // Past the last slide nothing happens; an index set from outside is clamped.
  on_slide(99);
  EXPECT_EQ(view().slide, kSummary);
  press(ui::Key::ArrowRight);
  EXPECT_EQ(view().slide, kSummary);
  later(60);
  frames(1);
  EXPECT_EQ(view().slide, kSummary);  // the summary waits
  (void)ctx.take_repaint_request();
  frames(1);
  EXPECT_TRUE(ctx.take_repaint_request());  // and its background still drifts

  ASSERT_TRUE(click(ui::Id::of("recap-close")));
  EXPECT_FALSE(a->recaps.year);
}

TEST_F(Story, TheQuizWaitsForItsAnswerAndReplaysItsReveal) {
  open();
  on_slide(kQuiz);
  click(Vec2{1000, 880});  // the slide area does nothing here
  later(30);
  frames(1);
  EXPECT_EQ(view().slide, kQuiz);
  EXPECT_FALSE(ctx.widget_rect(ui::Id::of("recap-button").with("Suite")));

  // Option k shows topTracks[quiz_order(4, 2025)[k]]: the right one is the first track.
  const auto order = quiz_order(4, 2025);
  const std::size_t right = std::find(order.begin(), order.end(), 0u) - order.begin();
  const std::size_t wrong = (right + 1) % 4;
  later(2);
  frames(1);
  ASSERT_TRUE(click(ui::Id::of("recap-quiz").with(wrong)));
  EXPECT_EQ(view().quiz, app::QuizAnswer::Wrong);
  EXPECT_EQ(view().started, a->now());  // the slide plays again
  // Answered: further clicks change nothing.
  ASSERT_TRUE(click(ui::Id::of("recap-quiz").with(right)));
  EXPECT_EQ(view().quiz, app::QuizAnswer::Wrong);

  ASSERT_TRUE(click_button("Suite"));
  EXPECT_EQ(view().slide, kQuiz + 1);
  EXPECT_EQ(view().quiz, app::QuizAnswer::None);
}

TEST_F(Story, OnePlaylistAtATimeTheLinkAndReplay) {
  open();
  on_slide(kSummary);
  playlist_delay = 1500;
  ASSERT_TRUE(click_button("Ajouter la playlist"));
  EXPECT_EQ(view().notice, "Création de la playlist…");
  ASSERT_TRUE(click_button("Ajouter la playlist"));  // while the first is in flight
  // A link answering meanwhile replaces the notice, and still opens no second creation.
  ASSERT_TRUE(click_button("Copier le lien"));
  ASSERT_TRUE(drawn_until([&] { return view().notice == "Lien copié"; }));
  ASSERT_TRUE(click_button("Ajouter la playlist"));
  ASSERT_TRUE(drawn_until([&] { return view().notice == "Playlist « Mon récap » ajoutée à ta bibliothèque"; }));
  EXPECT_EQ(requests("/api/stats/recap-playlist").size(), 1u);
  playlist_delay = 150;
  EXPECT_EQ(Json::parse(requests("/api/stats/recap-playlist")[0].body), Json::parse(R"({"year":2025})"));
  // The library is reloaded so that the playlist shows in the sidebar.
  EXPECT_TRUE(until([&] { return !requests("/api/playlists").empty(); }));

  playlist_ok = false;
  ASSERT_TRUE(click_button("Ajouter la playlist"));
  ASSERT_TRUE(drawn_until([&] { return view().notice == "La playlist n'a pas pu être créée"; }));

  ASSERT_TRUE(click_button("Copier le lien"));
  ASSERT_TRUE(drawn_until([&] { return view().notice == "Lien copié"; }));
  EXPECT_EQ(requests("/api/stats/recap-link")[0].query, "year=2025");
  link_reply = "";
  ASSERT_TRUE(click_button("Copier le lien"));
  ASSERT_TRUE(drawn_until([&] { return view().notice == "Lien indisponible"; }));

  ASSERT_TRUE(click_button("Revoir"));
  EXPECT_EQ(view().slide, 0u);
  EXPECT_EQ(view().notice, "Lien indisponible");  // kept

  // A link that answers after the overlay closed copies nothing.
  on_slide(kSummary);
  link_delay = 200;
  link_reply = R"({"url":"https://onmira.fr/r/late"})";
  ASSERT_TRUE(click_button("Copier le lien"));
  press(ui::Key::Escape);
  EXPECT_FALSE(a->recaps.year);
  settle(1);
  frames(2);
  EXPECT_FALSE(a->recaps.year);
}

// The top track of a small window: a four-line title, two facts and a two-line repeat note. In
// the story's text column at 900 × 600 and at the smallest window, the facts sit side by side
// and, once the column has said what it lacks, the title gives it up: the note ends inside.
TEST_F(Story, TheTopTrackFitsTheColumnOfASmallWindow) {
  const Json doc = Json::parse(R"J({"topTracks":[{"id":"t1","title":"Balance ton quoi (version longue remasterisée en public à l'Olympia)",
    "artist":"Angèle","count":412,"minutes":1296}],
    "repeat":{"track":{"id":"t2","title":"戦場のメリークリスマス"},"count":31,"date":"2026-12-24"}})J");
  struct Case {
    const char* name;
    Vec2 screen;
  } cases[] = {{"900 × 600", {900, 600}}, {"820 × 540", {820, 540}}};
  for (const Case& c : cases) {
    ui::Context small = ui::Context::headless(c.screen, 1);
    ui::install_fonts(small);
    // The story's column: 80 below the top, 60 above the bottom, 55 % of the middle 80 %.
    const float top = 80, bottom = c.screen.y - 60, left = 0.1f * c.screen.x;
    const Rect column_r({left, top}, {left + 0.44f * c.screen.x, bottom});
    const SlideTones tones{};
    app::RecapView view;
    const float centring = std::max(0.0f, (bottom - top - 420) / 2);
    auto end_of_slide = [&](float lack) {
      small.end_frame();
      small.begin_frame();
      ui::Ui screen = small.screen_ui();
      ui::Ui column = screen.child(column_r, "column");
      column.set_spacing(0);
      Col col{column, tones, 0, 10, std::max(0.0f, lack - centring)};
      column.add_space(std::max(0.0f, centring - lack));
      int nav = 0;
      SlideInput in{col, *a, view, Json::object(), doc, true, 0, nav};
      slide(Kind::TopTrack, in);
      return column.cursor().y;
    };
    const float lack = end_of_slide(0) - bottom;
    EXPECT_LE(end_of_slide(std::max(0.0f, lack)), bottom) << c.name;
  }
}

TEST_F(Story, EscapeClosesWhileLoadingAndALateReplyKeepsItClosed) {
  a->open_recap(2024);
  frames(2);
  ASSERT_TRUE(a->recaps.year && view().data.is_loading());
  press(ui::Key::Escape);
  EXPECT_FALSE(a->recaps.year);
  settle(1);
  frames(2);
  EXPECT_FALSE(a->recaps.year);

  a->open_recap(2024);
  frames(2);
  ASSERT_TRUE(click(ui::Id::of("recap-close")));
  EXPECT_FALSE(a->recaps.year);
}

TEST_F(Story, AnEmptyDocumentShowsItsOneSlide) {
  open(2023);
  EXPECT_EQ(slides(Json::array()), (std::vector<Kind>{Kind::Empty}));
  press(ui::Key::ArrowRight);
  EXPECT_EQ(view().slide, 0u);
  later(100);
  frames(1);
  EXPECT_EQ(view().slide, 0u);
}

}  // namespace

namespace {

// The monthly recap modal over the window: its three states, the step buttons and the rows.
class MonthRecapModal : public ViewTest {
 public:
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
  }
  static models::MonthRecap month(bool latest, bool eligible) {
    models::MonthRecap r;
    r.year = 2025;
    r.month = 3;
    r.monthName = "Mars";
    r.isLatest = latest;
    r.eligible = eligible;
    r.totalMinutes = 1234;
    r.totalPlays = 80;
    r.uniqueArtists = 12;
    for (const char* t : {"Alors on danse", "Papaoutai"}) {
      models::RecapTrack rt;
      rt.id = std::string("id-") + t;
      rt.title = t;
      rt.artist = "Stromae";
      rt.count = 9;
      r.topTracks.push_back(rt);
    }
    return r;
  }
  static ui::Id button(const char* name) {
    return ui::Id::of("month-recap").with("content").with("css-btn").with(name);
  }
};

TEST_F(MonthRecapModal, EachStateShowsItsTextAndStepsOnlyWhereThereIsAMonthAfter) {
  using L = app::Loadable<models::MonthRecap>;
  struct Case {
    const char* what;
    L state;
    const char* text;
    bool prev, next;
  } cases[] = {
      {"failed", L::failed("Serveur en panne"), "Impossible de charger le récap du mois : Serveur en panne", false, false},
      {"not eligible", L::ready(month(false, false)),
       "Pas assez d'écoutes en mars 2025", true, true},  // the line's start: it wraps
      {"latest", L::ready(month(true, true)), "Ton top 5", true, false},
      {"earlier", L::ready(month(false, true)), "Ton top 5", true, true},
  };
  for (const auto& c : cases) {
    a->recaps.month = c.state;
    frames();
    EXPECT_TRUE(shows(c.text)) << c.what;
    EXPECT_EQ(rect_of(button("month-prev")).has_value(), c.prev) << c.what;
    EXPECT_EQ(rect_of(button("month-next")).has_value(), c.next) << c.what;
  }
  // Each step asks the service for the month on its side.
  for (const auto& [step, by] : {std::pair{"month-next", +1}, std::pair{"month-prev", -1}}) {
    const auto [y, m] = app::month_step(2025, 3, by);
    const std::string query = "year=" + std::to_string(y) + "&month=" + std::to_string(m);
    a->recaps.month = L::ready(month(false, true));
    frames();
    ASSERT_TRUE(click(button(step))) << step;
    ASSERT_TRUE(all_answered()) << step;
    const auto sent = srv.last("/api/stats/month-recap");
    ASSERT_TRUE(sent) << step;
    EXPECT_EQ(sent->query, query) << step;
  }

  // A row plays the month's top tracks from that row and closes the modal.
  a->recaps.month = L::ready(month(true, true));
  frames();
  const auto row = text_rect("Papaoutai");
  ASSERT_TRUE(row);
  click(row->center());
  EXPECT_FALSE(a->recaps.month);
  EXPECT_EQ(engine->last_id(), "id-Papaoutai");
}

}  // namespace
