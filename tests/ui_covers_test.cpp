// Covers and cards: square crops, generated mood and smart covers, the gradient fan, mosaics
// and the shared height of a row of cards.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "support/test_env.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "ui/kit/icons.hpp"
#include "ui/widgets.hpp"
#include "ui/toolkit.hpp"

namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;
namespace w = ui::widgets;

class Covers : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ui::install_fonts(ctx);
    app = app::App::create({}, std::nullopt, channel::make<std::string>().second);
  }
  ui::Context ctx = ui::Context::headless({1000, 800}, 1);
  std::unique_ptr<app::App> app;
};

TEST_F(Covers, SquareCrop) {
  Rect wide = w::square_crop({1280, 720});
  EXPECT_FLOAT_EQ(wide.min.x, 0.21875f);
  EXPECT_FLOAT_EQ(wide.max.x, 0.78125f);
  EXPECT_EQ(wide.min.y, 0);
  EXPECT_EQ(wide.max.y, 1);
  EXPECT_EQ(w::square_crop({104, 100}), Rect({0, 0}, {1, 1}));  // barely wider: whole
  EXPECT_EQ(w::square_crop({100, 160}), Rect({0, 0}, {1, 1}));  // taller: whole, stretched
}

TEST_F(Covers, MoodReferences) {
  auto m = w::parse_mood("mood:focus:fa-brain");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "focus");
  EXPECT_EQ(m->icon, "fa-brain");
  EXPECT_EQ(w::mood_colors("focus"), std::pair(Color::hex(0x1971C2), Color::hex(0x15AABF)));
  EXPECT_EQ(w::mood_glyph("fa-brain"), "\uF5DC");
  auto other = w::parse_mood("mood:pluvieux");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->name, "pluvieux");
  EXPECT_EQ(other->icon, "");
  EXPECT_EQ(w::mood_colors("pluvieux"), std::pair(Color::hex(0x333333), Color::hex(0x555555)));
  EXPECT_EQ(w::mood_glyph(""), ui::fa_glyph("music"));
  EXPECT_EQ(w::parse_mood("mood:a:b:c")->icon, "b:c");
  EXPECT_FALSE(w::parse_mood("smart:"));
  EXPECT_FALSE(w::parse_mood("https://x/mood:a"));
}

TEST_F(Covers, GradientFan) {
  // Radius 255 on a square is reduced to half its side: a disc.
  Rect r({100, 100}, {200, 200});
  auto m = w::gradient_mesh(r, w::Radius(255), Color::rgb(0, 0, 0), Color::rgb(200, 100, 50));
  EXPECT_EQ(m.vertices.size(), 37u);
  for (std::size_t i = 1; i < m.vertices.size(); ++i)
    EXPECT_NEAR((m.vertices[i].pos - Vec2(150, 150)).length(), 50, 1e-3);
  EXPECT_EQ(m.indices.size(), 36u * 3);
  EXPECT_EQ(m.vertices[0].color, Color::rgb(100, 50, 25));  // the centre: halfway
  // Square corners: the four corner points; the first colour at the top-left.
  auto sq = w::gradient_mesh(r, w::Radius(0), Color::rgb(0, 0, 0), Color::rgb(200, 200, 200));
  ASSERT_EQ(sq.vertices.size(), 5u);
  EXPECT_EQ(sq.vertices[1].pos, Vec2(100, 100));
  EXPECT_LT(sq.vertices[1].color.r, sq.vertices[3].color.r);
  EXPECT_EQ(sq.vertices[1].color.a, 255);
  // Mixed radii: nine points per rounded corner, one per square corner.
  EXPECT_EQ(w::gradient_mesh(r, w::Radius(8, 0, 0, 8), {}, {}).vertices.size(), 1u + 9 + 1 + 9 + 1);
}

TEST_F(Covers, MosaicUsesTheFirstOrFourTiles) {
  // Register textures under their keys as the image cache does, and count the images drawn.
  std::vector<std::uint8_t> px(4 * 4, 255);
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    urls.push_back("https://img/" + std::to_string(i) + ".jpg");
    ctx.load_texture(urls.back(), px.data(), 2, 2);
  }
  auto u = ctx.screen_ui();
  auto count = [&](std::vector<std::string> mosaic) {
    auto before = u.painter().vertex_count();
    w::paint_playlist_cover_corners(u, *app, std::nullopt, mosaic, Rect({0, 0}, {100, 100}), w::Radius(0));
    return u.painter().vertex_count() - before;
  };
  std::size_t one = count({urls[0]});
  EXPECT_EQ(count({urls[0], urls[1], urls[2]}), one);
  EXPECT_EQ(count(urls), 4 * one);
}

TEST_F(Covers, CoversAreAskedFromTheImageCache) {
  app::Services s;
  s.toolkit = ui::toolkit_of(ctx);
  auto windowed = app::App::create(std::move(s), std::nullopt, channel::make<std::string>().second);
  ASSERT_TRUE(windowed->images);
  const std::string url = "http://127.0.0.1:9/cover.jpg";  // nothing answers there
  auto u = ctx.screen_ui();
  w::paint_cover_radius(u, *windowed, url, Rect({0, 0}, {40, 40}), w::Radius(4));
  w::paint_cover_tile(u, *windowed, "http://127.0.0.1:9/tile.jpg", Rect({0, 0}, {40, 40}), w::Radius(4));
  EXPECT_TRUE(windowed->images->entries().contains(url));
  EXPECT_TRUE(windowed->images->entries().contains("http://127.0.0.1:9/tile.jpg"));
}

TEST_F(Covers, CardsOfARowTakeTheTallestHeight) {
  const char* two_lines = "Une description assez longue pour passer sur deux lignes au moins";
  float short_h = w::card_height(ctx.screen_ui(), 180, "Court");
  float tall_h = w::card_height(ctx.screen_ui(), 180, two_lines);
  EXPECT_GT(tall_h, short_h);
  float heights[3][2];
  for (int f = 0; f < 3; ++f) {
    auto u = ctx.screen_ui();
    auto row = u.child(Rect({0, 0}, {1000, 800}), "shelf");
    float y0 = row.cursor().y;
    w::card_cover(row, *app, std::nullopt, {}, "Mix 1", "Court", false, 180);
    heights[f][0] = row.cursor().y - y0;
    row.set_cursor({200, y0});
    w::card_cover(row, *app, std::nullopt, {}, "Mix 2", two_lines, false, 180);
    heights[f][1] = row.cursor().y - y0;
    ctx.end_frame();
    ctx.begin_frame();
  }
  EXPECT_FLOAT_EQ(heights[0][0], short_h);
  EXPECT_FLOAT_EQ(heights[0][1], tall_h);
  EXPECT_FLOAT_EQ(heights[1][0], tall_h);  // from the next frame on
  EXPECT_FLOAT_EQ(heights[2][0], tall_h);
}

}  // namespace

namespace {

models::Track timed(std::int64_t ms) {
  models::Track t;
  t.id = "t" + std::to_string(ms);
  t.durationMs = ms;
  return t;
}

TEST(Shelves, CardTexts) {
  models::Playlist p;
  EXPECT_EQ(w::home_playlist_subtitle(p), "0 titres");
  p.tracks = {timed(400), timed(599)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "2 titres");  // 999 ms: no duration shown
  p.tracks = {timed(3599000)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "1 titres • 59 min");
  p.tracks = {timed(1800000), timed(1860000)};
  EXPECT_EQ(w::home_playlist_subtitle(p), "2 titres • 1 h 1 min");
  p.tracks = {timed(std::numeric_limits<std::int64_t>::max()), timed(std::numeric_limits<std::int64_t>::max())};
  EXPECT_EQ(w::home_playlist_subtitle(p), "2 titres • 2562047788015 h 12 min");  // adds up without wrapping

  models::Playlist q;
  q.trackCount = 1;
  EXPECT_EQ(w::profile_playlist_subtitle(q), "1 titre");
  q.trackCount = 0;
  q.tracks = {timed(1), timed(2), timed(3)};
  EXPECT_EQ(w::profile_playlist_subtitle(q), "3 titres");
  q.private_ = true;
  EXPECT_EQ(w::profile_playlist_subtitle(q), "Privée");

  models::DailyMix mix;
  EXPECT_EQ(w::mix_subtitle(mix), "0 titres");
  EXPECT_FALSE(w::mix_cover(mix));
  models::Track video;
  video.id = "dQw4w9WgXcQ";
  mix.tracks = {video};
  EXPECT_EQ(w::mix_cover(mix), "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
  mix.description = "Pour bien commencer";
  EXPECT_EQ(w::mix_subtitle(mix), "Pour bien commencer");
}

TEST(Shelves, MoodsAndThumbnails) {
  app::Mood m{"m1", "Calme", "Pour se poser", "leaf", {timed(1)}};
  EXPECT_EQ(w::mood_subtitle(m), "Pour se poser · 1 titre");
  m.tracks.push_back(timed(2));
  EXPECT_EQ(w::mood_subtitle(m), "Pour se poser · 2 titres");

  // Distinct covers, at most four, sized for the mosaic; tracks without a cover give nothing.
  auto with_art = [](std::string id, std::string art) {
    models::Track t = timed(1);
    t.id = std::move(id);
    t.thumbnail = std::move(art);
    return t;
  };
  std::vector<models::Track> ts = {with_art("a", "https://img/a.jpg"), with_art("b", "https://img/a.jpg"),
                                   timed(5), with_art("dQw4w9WgXcQ", "")};
  ts[3].thumbnail.reset();
  auto th = ui::playlist_thumbs(ts, 96);
  ASSERT_EQ(th.size(), 2u);
  EXPECT_EQ(th[1], "https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg");
  for (int i = 0; i < 6; ++i) ts.push_back(with_art("c" + std::to_string(i), "https://img/c" + std::to_string(i)));
  EXPECT_EQ(ui::playlist_thumbs(ts, 300).size(), 4u);
}

TEST(Moods, Reader) {
  auto j = [](const char* text) { return api::Json::parse(text); };
  EXPECT_TRUE(app::parse_moods(j("[1,2]")).empty());
  EXPECT_TRUE(app::parse_moods(j(R"({"moods":{}})")).empty());
  auto ms = app::parse_moods(j(R"({"moods":[
      {"id":"m1","name":"Calme","description":3,"icon":"leaf","tracks":[{"id":"t1","title":"Un"},7]},
      {"id":"m2","name":"Vide","tracks":[]},
      "pas un objet",
      {"id":"m3","tracks":[{"id":"t2","title":"Deux"}]}]})"));
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].name, "Calme");
  EXPECT_EQ(ms[0].description, "");  // not a text
  ASSERT_EQ(ms[0].tracks.size(), 1u);  // the unreadable track is dropped
  EXPECT_EQ(ms[1].id, "m3");
  EXPECT_EQ(ms[1].name, "");
}

class ShelfClicks : public testing_support::ViewTest {
 public:
  ShelfClicks() { screen = {1000, 800}; }
  // A click at `at` on the shelf that `shelf` draws, after a frame in which the shelf measures
  // its cards.
  void click(Vec2 at, const std::function<void(ui::Ui&)>& shelf) {
    draw = [shelf](ui::Context& c) {
      auto u = c.screen_ui();
      shelf(u);
    };
    hover(at);
    ViewTest::click(at);
  }
  // The same on the first text drawn whole as `text`, after a frame of the shelf.
  bool click_text(std::string_view text, const std::function<void(ui::Ui&)>& shelf) {
    draw = [shelf](ui::Context& c) {
      auto u = c.screen_ui();
      shelf(u);
    };
    frames();
    const auto r = text_rect(text);
    if (!r) return false;
    click(r->center(), shelf);
    return true;
  }
};

TEST_F(ShelfClicks, MixCardsOpenAndPlayAndMoodCardsChoose) {
  models::DailyMix mix;
  mix.id = "mix-1";
  mix.name = "Mix du jour";
  mix.tracks = {timed(1000), timed(2000)};
  std::vector<models::DailyMix> mixes = {mix};
  auto draw_mix = [&](ui::Ui& u) { w::mix_shelf(u, *a, "mixes", mixes); };
  ASSERT_TRUE(click_text("Mix du jour", draw_mix));
  EXPECT_EQ(a->navigation.page, app::Page::mix("mix-1"));
  EXPECT_TRUE(a->playback.queue.empty());
  // The play button shows over the cover while the pointer is on the card.
  const auto title = text_rect("Mix du jour");
  ASSERT_TRUE(title);
  hover(title->center());
  const auto play = text_rect(ui::icon::play);
  ASSERT_TRUE(play);
  EXPECT_LT(play->max.y, title->min.y);
  click(play->center(), draw_mix);
  ASSERT_EQ(a->playback.queue.size(), 2u);
  EXPECT_EQ(a->playback.queue[0].id, mix.tracks[0].id);

  const app::Mood calm{"m1", "Calme", "Doux", "leaf", {timed(1)}}, party{"m2", "Fête", "", "", {timed(2)}};
  std::vector<std::pair<std::size_t, const app::Mood*>> moods = {{4, &calm}, {7, &party}};
  std::optional<std::size_t> chosen;
  ASSERT_TRUE(click_text("Fête", [&](ui::Ui& u) { w::mood_shelf(u, *a, "moods", moods, chosen); }));
  EXPECT_EQ(chosen, 7u);

  // Track cards report the list position they were given, not their place on the shelf.
  models::Track one = timed(1), two = timed(2);
  one.title = "Un";
  two.title = "Deux";
  std::vector<std::pair<std::size_t, const models::Track*>> tracks = {{3, &one}, {9, &two}};
  chosen.reset();
  ASSERT_TRUE(click_text("Deux", [&](ui::Ui& u) {
    w::track_shelf(u, *a, "tracks", tracks, true, chosen, [](ui::Ui&, const models::Track&) {});
  }));
  EXPECT_EQ(chosen, 9u);
}

}  // namespace

namespace {

// The shelf takes its row, 8 points below it and, only when the cards overflow, the bar.
TEST_F(Covers, ShelfHeightIsTheRowTheSpaceAndTheBarWhenNeeded) {
  auto height = [&](std::size_t n) {
    std::vector<models::DailyMix> mixes(n);
    float taken = 0;
    for (int f = 0; f < 3; ++f) {  // the height of the cards is known from the second frame
      ctx.end_frame();
      ctx.begin_frame();
      auto u = ctx.screen_ui();
      auto page = u.child(Rect({0, 0}, {1000, 800}), "page");
      float y0 = page.cursor().y;
      w::mix_shelf(page, *app, "mixes", mixes);
      taken = page.cursor().y - y0;
    }
    return taken;
  };
  float card = w::card_height(ctx.screen_ui(), 180, w::mix_subtitle({}));
  EXPECT_FLOAT_EQ(height(2), card + 8);
  EXPECT_FLOAT_EQ(height(8), card + 8 + 15);  // 8 cards are 1608 points wide
}

}  // namespace

namespace {

// A shelf of thousands of playlists: only the cards in view are drawn and ask for their
// covers, at the side they are drawn at; a change of a playlist shows at the next frame.
class LongShelf : public testing_support::ViewTest {
 public:
  LongShelf() {
    screen = {1000, 800};
    app_draws_images = true;
  }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      auto u = c.screen_ui();
      w::home_playlists(u, *a, "lists", a->library.playlists);
      below = u.cursor().y;
    };
    std::vector<models::Playlist> lists;
    for (int i = 0; i < 3000; ++i) {
      models::Playlist p;
      p.id = "p" + std::to_string(i);
      p.name = "Liste " + std::to_string(i);
      p.cover = "http://127.0.0.1:9/c" + std::to_string(i) + ".jpg";
      lists.push_back(std::move(p));
    }
    a->library.playlists = std::move(lists);
  }
  float below = 0;
};

TEST_F(LongShelf, OnlyTheCardsInViewAskForTheirCoversAtTheirSide) {
  frame();
  const float card = w::card_height(ctx.screen_ui(), 180, w::home_playlist_subtitle({}));
  // The row, the space below it and the bar of a row wider than the screen, from the first frame.
  EXPECT_FLOAT_EQ(below, card + 8 + 15);
  const auto& asked = a->images->entries();
  EXPECT_EQ(asked.size(), 5u);  // 1000 points show five cards of 180 with 24 between them
  for (const auto& [key, e] : asked) EXPECT_EQ(e.asked, 160) << key;  // a 148-point cover

  // The cards are built once per change of the playlists, not once: a new cover shows.
  a->library.playlists.edit()[1].cover = "http://127.0.0.1:9/new.jpg";
  frame();
  EXPECT_TRUE(asked.count("http://127.0.0.1:9/new.jpg"));
}

}  // namespace
