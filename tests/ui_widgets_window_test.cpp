// The kit's widgets drawn for real in a window (Xvfb in the test run), with the pointer over
// one button: a screenshot is written to the build folder (widgets-test.png) and its pixels
// checked for the hover colours, the pill shapes and the hairlines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/fonts.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/frame/topbar.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace {

using ui::Color;
using ui::Vec2;

struct Pixel {
  int r, g, b;
  bool near(Color c, int tol = 3) const {
    return std::abs(r - c.r) <= tol && std::abs(g - c.g) <= tol && std::abs(b - c.b) <= tol;
  }
};
Pixel at(const ui::ColorImage& img, int x, int y) {
  const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

constexpr Vec2 kHoverAt{40, 30};  // over the first button

// Every family of the kit, in the client's look and the terminal look side by side.
class WidgetPage {
 public:
  explicit WidgetPage(app::App& a) : app_(&a) {}
  void operator()(ui::Ui& u, const theme::Palette& pal) {
    draw_column(u, pal, 10);
    // The same widgets under the terminal look.
    theme::Palette term = pal;
    term.term = true;
    theme::set_applied(term);
    app_->appearance.palette = term;
    draw_column(u, term, 420);
    app_->appearance.palette = pal;
    theme::set_applied(pal);
  }

 private:
  void draw_column(ui::Ui& u, const theme::Palette& pal, float x) {
    ui::Ui col = u.child(ui::Rect({x, 0}, {x + 400, 800}), x < 100 ? "left" : "right");
    ui::css::Btn primary;
    primary.label = "Écouter";
    primary.icon = ui::fa_glyph("play");
    ui::css::Btn secondary = primary;
    secondary.secondary = true;
    secondary.label = "Suivre";
    secondary.icon = ui::fa_glyph("heart");
    primary.at(col, pal, x, 12);
    secondary.at(col, pal, x + 150, 12);
    ui::css::button_at(col, "more", ui::fa_glyph("ellipsis"), x + 300, 30, 16, pal.text_secondary,
                       pal.text, "Plus");
    ui::css::button_at(col, "share", ui::fa_glyph("share-nodes"), x + 340, 30, 16, pal.text_secondary,
                       pal.text, "");

    col.set_cursor({x, 64});
    ui::widgets::section_title(col, *app_, "Nouveautés de la semaine");
    float y = col.cursor().y;
    ui::Rect field({x, y}, {x + 360, y + 36});
    ui::css::fill(col, field, pal.term ? 0 : 18, pal.surface);
    ui::css::border(col, field, pal.term ? 0 : 18, pal.border);
    ui::css::Input in;
    in.key = "search";
    in.placeholder = "Rechercher un titre, un artiste…";
    in.placeholder_color = pal.text_muted;
    in.text_color = pal.text;
    in.show(col, ui::Rect({field.min.x + 14, field.min.y}, {field.max.x - 14, field.max.y}), search_);
    col.set_cursor({x, y + 48});

    col.set_cursor({x, col.cursor().y});
    ui::widgets::pill(col, *app_, "Grande pilule", true);
    col.add_space(8);
    ui::widgets::pill_icon(col, *app_, ui::fa_glyph("fire"), "Tendances", true);
    col.add_space(8);
    y = col.cursor().y;
    float cx = x;
    for (auto [label, sel] : {std::pair{"Tout", true}, {"Rock", false}, {"Électro", false}}) {
      Vec2 s = ui::widgets::chip_size(col, label);
      ui::widgets::chip_at(col, pal, ui::Rect::from_min_size({cx, y}, s), label, sel);
      cx += s.x + 8;
    }
    col.set_cursor({x, y + 40});
    ui::widgets::slider_at(col, *app_, ui::Rect::from_min_size({x, col.cursor().y}, {300, 16}), "seek", 0.4f, true);
    col.add_space(24);
    ui::widgets::slim_slider(col, *app_, 0.7f, 300);
    col.add_space(10);

    // A menu as the context popup draws it.
    y = col.cursor().y;
    ui::PopupFrame f = ui::css::menu_frame(pal);
    ui::Rect menu({x, y}, {x + 236, y + 3 * 39 + 8});
    col.painter().shadow(menu, f.corner_radius, f.shadow);
    col.painter().rect(menu, f.corner_radius, f.fill, f.stroke);
    ui::Ui m = col.child(menu.shrink(4), "menu");
    ui::css::menu_row(m, pal, ui::fa_glyph("forward"), "Lire ensuite", 12, 10, 212, pal.text_secondary);
    ui::css::menu_row(m, pal, ui::fa_glyph("plus"), "Ajouter à une playlist", 12, 10, 212, pal.text_secondary);
    ui::css::menu_row(m, pal, ui::fa_glyph("minus"), "Retirer de la playlist", 12, 10, 212, pal.error);
    col.set_cursor({x, menu.max.y + 8});
    ui::css::hline(col, pal.border, x, x + 360, col.cursor().y);
    col.add_space(4);
    ui::widgets::empty_state(col, *app_, "Aucun titre pour le moment");
    ui::kit::list_spinner(col);
    col.add_space(8);
    ui::css::text_mid(col, ui::FontId::proportional(14), pal.text,
                      "Écoutes : " + ui::widgets::fr_num(1234567) + " · " + ui::group_thousands(-1000),
                      x, col.cursor().y + 10, 380);
    ui::css::scanlines(col, ui::Rect({x, 740}, {x + 360, 780}));
  }

  app::App* app_;
  std::string search_;
};

// Covers, cards, track rows and a shelf.
class CardPage {
 public:
  explicit CardPage(app::App& a) : app_(&a) {
    for (int i = 0; i < 6; ++i) {
      models::Track t;
      t.id = "t" + std::to_string(i);
      t.title = i == 1 ? "Un titre bien trop long pour tenir dans la colonne qui lui est donnée"
                       : "Titre " + std::to_string(i + 1);
      t.artist = "Artiste " + std::to_string(i + 1);
      t.durationMs = 61000 * (i + 2);
      tracks_.push_back(t);
    }
    a.playback.queue = tracks_;
    a.playback.queue_index = 2;
  }
  void operator()(ui::Ui& u, const theme::Palette&) {
    auto list = u.child(ui::Rect({0, 0}, {840, 200}), "rows");
    for (std::size_t i = 0; i < 3; ++i)
      ui::widgets::track_row(list, *app_, tracks_[i], {i + 1, true, false});
    auto covers = u.child(ui::Rect({10, 190}, {840, 800}), "covers");
    const char* refs[] = {"mood:focus:fa-brain", "mood:energie:fa-bolt", "smart:", "mood:autre"};
    float x = 10;
    for (const char* ref : refs) {
      covers.set_cursor({x, 190});
      ui::widgets::cover(covers, *app_, std::string(ref), false, 90);
      x += 100;
    }
    covers.set_cursor({x, 190});
    ui::widgets::cover(covers, *app_, std::nullopt, true, 90);
    // A playlist mosaic of four plain colours.
    std::vector<std::string> mosaic;
    const std::uint8_t shades[4][3] = {{220, 60, 60}, {60, 180, 90}, {60, 90, 220}, {230, 200, 60}};
    for (int i = 0; i < 4; ++i) {
      mosaic.push_back("mosaic-" + std::to_string(i));
      std::vector<std::uint8_t> px;
      for (int k = 0; k < 4; ++k) px.insert(px.end(), {shades[i][0], shades[i][1], shades[i][2], 255});
      if (!u.ctx().texture(mosaic.back())) u.ctx().load_texture(mosaic.back(), px.data(), 2, 2);
    }
    ui::widgets::paint_playlist_cover_corners(covers, *app_, std::nullopt, mosaic,
                                              ui::Rect::from_min_size({x + 100, 190}, {90, 90}), ui::widgets::Radius(8));
    auto shelf = u.child(ui::Rect({10, 300}, {840, 800}), "shelf");
    std::optional<std::size_t> chosen;
    std::vector<std::pair<std::size_t, const models::Track*>> items;
    for (std::size_t i = 0; i < tracks_.size(); ++i) items.emplace_back(i, &tracks_[i]);
    ui::widgets::track_shelf(shelf, *app_, "home-tracks", items, true, chosen,
                             [](ui::Ui&, const models::Track&) {});
    ui::widgets::card_cover(shelf, *app_, std::string("smart:"), {}, "Mes favoris",
                            "Une playlist intelligente qui se met à jour toute seule", false, 180);
  }

 private:
  app::App* app_;
  std::vector<models::Track> tracks_;
};

// The home page's shelves: daily mixes, playlists with a mosaic, moods.
class ShelfPage {
 public:
  explicit ShelfPage(app::App& a) : app_(&a) {
    auto track = [](int i) {
      models::Track t;
      t.id = "t" + std::to_string(i);
      t.title = "Titre " + std::to_string(i);
      t.durationMs = 200000 + 1000 * i;
      return t;
    };
    for (int i = 0; i < 4; ++i) {
      models::DailyMix m;
      m.id = "mix" + std::to_string(i);
      m.name = "Mix quotidien " + std::to_string(i + 1);
      if (i == 1) m.description = "Vos titres du matin, et quelques découvertes pour la route";
      m.tracks = {track(i), track(i + 1)};
      mixes_.push_back(m);
      models::Playlist p;
      p.id = "p" + std::to_string(i);
      p.name = i == 2 ? "Une playlist au nom beaucoup trop long pour la carte" : "Playlist " + std::to_string(i + 1);
      for (int k = 0; k < 3 * (i + 1); ++k) p.tracks.push_back(track(k));
      lists_.push_back(p);
    }
    moods_ = {app::Mood{"focus", "Concentration", "Pour travailler", "fa-brain", {track(1)}},
              app::Mood{"energie", "Énergie", "Pour bouger", "fa-bolt", {track(1), track(2)}},
              app::Mood{"calme", "Calme", "", "", {track(3)}}};
  }

  void operator()(ui::Ui& u, const theme::Palette&) {
    auto col = u.child(ui::Rect({10, 10}, {840, 800}), "shelves");
    ui::widgets::mix_shelf(col, *app_, "mixes", mixes_);
    ui::widgets::home_playlists(col, *app_, "lists", lists_);
    std::optional<std::size_t> chosen;
    std::vector<std::pair<std::size_t, const app::Mood*>> moods;
    for (std::size_t i = 0; i < moods_.size(); ++i) moods.emplace_back(i, &moods_[i]);
    ui::widgets::mood_shelf(col, *app_, "moods", moods, chosen);
  }

 private:
  app::App* app_;
  std::vector<models::DailyMix> mixes_;
  om::Revised<std::vector<models::Playlist>> lists_;
  std::vector<app::Mood> moods_;
};

// The top bar with the bell's popup or the user menu open. The popup is opened through the
// toolkit: a click fed in a real window would not reach the frame's input.
class TopbarPage {
 public:
  TopbarPage(app::App& a, bool bell) : app_(&a), bell_(bell) {}
  void operator()(ui::Ui& u, const theme::Palette&) {
    if (++frame_ == 3)
      u.ctx().open_popup((bell_ ? u.id().with("css-btn").with("bell") : ui::Id::of("user-menu")).with("menu-popup"));
    ui::topbar(u, *app_, ui::Rect({0, 0}, {840, 64}), 64, coin_);
  }

 private:
  app::App* app_;
  bool bell_;
  int frame_ = 0;
  ui::TextureHandle coin_;
};

class WidgetsWindow : public testing_support::ViewTest {
 public:
  WidgetsWindow() { screen = {840, 800}; }
  // The page drawn over the page colour in an 840 × 800 window with the pointer at `hover`;
  // saved as <name>-test.png in the build folder.
  template <class Page>
  ui::ColorImage run(const char* name, Page page, Vec2 hover) {
    draw = [this, page](ui::Context& c) mutable {
      auto u = c.screen_ui();
      const theme::Palette pal = a->appearance.palette;
      u.painter().rect_filled(c.screen_rect(), 0, pal.bg);
      page(u, pal);
    };
    return shot(std::string(name) + "-test", hover);
  }
};

TEST_F(WidgetsWindow, CoversCardsRowsAndShelf) {
  OM_NEED_DISPLAY();
  ui::ColorImage shot = run("cards", CardPage(*a), {300, 28});  // the pointer over the first row
  ASSERT_EQ(shot.width, 840);
  const auto& pal = a->appearance.palette;
  EXPECT_TRUE(at(shot, 700, 10).near(pal.surface_hover));  // the hovered first row is lit
  EXPECT_TRUE(at(shot, 700, 66).near(pal.bg));             // the second is not
  EXPECT_TRUE(at(shot, 12, 280 - 2).near(pal.bg));         // below the covers
  EXPECT_TRUE(at(shot, 20, 200).near(Color::hex(0x1971C2), 30));  // focus gradient's first colour
  // Mosaic cells keep both radii of their side: the top-left cell's lower left corner is round.
  EXPECT_TRUE(at(shot, 530, 210).near(Color::rgb(220, 60, 60), 10));
  EXPECT_TRUE(at(shot, 510, 234).near(pal.bg, 10));
}

TEST_F(WidgetsWindow, EveryFamilyDrawnWithHover) {
  OM_NEED_DISPLAY();
  ui::ColorImage shot = run("widgets", WidgetPage(*a), kHoverAt);
  ASSERT_EQ(shot.width, 840);
  const auto& pal = a->appearance.palette;
  // The hovered primary button takes the hover colour, the one of the other column does not.
  EXPECT_TRUE(at(shot, 20, 30).near(pal.primary_hover)) << at(shot, 20, 30).r;
  EXPECT_FALSE(at(shot, 20, 30).near(pal.primary));
  // Pill corners: the pixel at the very corner of the button is the page, not the fill.
  EXPECT_TRUE(at(shot, 11, 13).near(pal.bg));
  // Under the terminal look the secondary button is square with a one-pixel outline.
  EXPECT_TRUE(at(shot, 570, 12).near(pal.border, 40)) << at(shot, 570, 12).r;
}

TEST_F(WidgetsWindow, HomeShelves) {
  OM_NEED_DISPLAY();
  ui::ColorImage shot = run("shelves", ShelfPage(*a), {100, 100});  // over the first mix
  ASSERT_EQ(shot.width, 840);
  const auto& pal = a->appearance.palette;
  EXPECT_TRUE(at(shot, 14, 14).near(pal.surface_hover));    // the hovered mix card
  EXPECT_TRUE(at(shot, 194, 14).near(pal.bg));              // the gap between cards
  EXPECT_TRUE(at(shot, 10 + 204 + 4, 14).near(pal.surface));  // the second card, not hovered
}

}  // namespace

namespace {

TEST_F(WidgetsWindow, TopBarPopups) {
  OM_NEED_DISPLAY();
  models::User me;
  me.id = "u1";
  me.username = "camille";
  me.email = "camille@exemple.fr";
  me.isAdmin = true;
  a->login.user = me;
  using testing_support::people::person;
  a->social.requests = {person("f1", "léa"), person("u2", "Maximilien-Alexandre de Saint-Exupéry"),
                        person("u3", "ßeta")};
  models::Friend lea;
  lea.id = "f1";
  lea.profile = {{"accentColor", "#e056fd"}};
  a->social.friends = {lea};
  const auto& pal = a->appearance.palette;
  // Right edges under the buttons' hit boxes, 8 below them.
  ui::Context measure = ui::Context::headless({840, 800}, 1);
  ui::install_fonts(measure);
  ui::Ui mu = measure.screen_ui();
  const float notif_head = ui::css::line_h(mu, ui::FontId::named(13, "bold")) + 24 + ui::css::hairline(mu);
  const float first_cy = 48 + 8 + notif_head + 30;

  ui::ColorImage bell = run("notifications", TopbarPage(*a, true), {10, 300});
  ASSERT_EQ(bell.width, 840);
  // The badge's red right of the bell's hit box, the first accept button, the popup's fill and
  // the page left of it.
  EXPECT_TRUE(at(bell, 737, 15).near(Color::rgb(210, 69, 55))) << at(bell, 737, 15).r;
  EXPECT_TRUE(at(bell, 736 - 64, first_cy - 11).near(pal.primary));
  EXPECT_TRUE(at(bell, 736 - 300, 48 + 8 + 3).near(pal.surface));
  EXPECT_FALSE(at(bell, 736 - 321, 48 + 8 + 3).near(pal.surface));

  ui::ColorImage menu = run("user-menu", TopbarPage(*a, false), {10, 300});
  ASSERT_EQ(menu.width, 840);
  EXPECT_TRUE(at(menu, 816 - 218, 48 + 8 + 3).near(pal.surface));
  EXPECT_FALSE(at(menu, 816 - 2, 48 + 8 - 3).near(pal.surface));
}

}  // namespace
