// The controls row of every track-list page (liked, playlist, album, mix, top 50, recent and a
// shared playlist) at the sizes the client meets, the smallest window above all: its buttons,
// the sort button, the search and its open field stand apart, every label whole and inside the
// window, with the search closed and open with a query. Checked on the headless frames of each
// size and on the pictures of the shared playlist, the row with the widest button.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/frame.hpp"
#include "ui/kit/icons.hpp"
#include "ui/lists.hpp"

namespace {

using namespace testing_support;
using ui::Rect;
using ui::Vec2;
using Kind = app::Page::Kind;

const Vec2 kSizes[] = {{1400, 900}, {900, 600}, ui::kLeastWindow};

std::vector<models::Track> tracks(const std::string& prefix) {
  std::vector<models::Track> v;
  for (int i = 0; i < 6; ++i) {
    models::Track t;
    t.id = prefix + std::to_string(i);
    t.title = "Mélodie " + prefix + std::to_string(i);
    t.artist = "Édith Piaf";
    t.durationMs = 180000 + i * 1000;
    v.push_back(std::move(t));
  }
  return v;
}

struct Case {
  const char* name;
  app::Page page;
  std::vector<std::string> labels;  // the row's texts that must show whole
};

std::string size_name(Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }

class ListControls : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    a->library.liked = tracks("liked");
    models::Playlist p;
    p.id = "p1";
    p.name = "Dimanche matin";
    p.tracks = tracks("pl");
    a->library.playlists = {p};
    models::AlbumPage album;
    album.name = "La Vie en rose";
    album.artist = "Édith Piaf";
    album.year = "1947";
    album.tracks = tracks("al");
    a->library.album_pages["al1"] = app::Loadable<models::AlbumPage>::ready(album);
    models::SharedCollection shared;
    shared.name = "La playlist de Léa";
    shared.ownerName = "léa";
    shared.tracks = tracks("sh");
    a->library.shared_collections["c1"] = app::Loadable<models::SharedCollection>::ready(shared);
    app::Home home;
    models::DailyMix mix;
    mix.id = "m1";
    mix.name = "Mix du jour 1";
    mix.tracks = tracks("mx");
    home.mixes = {mix};
    home.top50 = tracks("top");
    home.recent = tracks("rc");
    a->browsing.home = home;
    // The page scrolled to the controls row (its shuffle button at the top), so that the rows
    // under it show in the smallest window too.
    env_.set("OM_DEBUG_SCROLL", ui::icon::shuffle);
  }

  // The row's controls of the last frame: from the play button's row down to the list's first
  // title, inside the page area. A picture is also recorded: the row holds none.
  std::vector<Rect> row_controls(const std::string& at, const std::string& first_title) {
    std::optional<Rect> shuffle;
    for (const auto& t : painted(ctx))
      if (t.text == ui::icon::shuffle && t.rect.max.y < screen.y - ui::kPlayerBar) shuffle = t.rect;
    const auto first = text_rect(first_title);
    EXPECT_TRUE(shuffle && first) << at << ": no controls row or no first title";
    if (!shuffle || !first) return {};
    const float top = shuffle->center().y - 28;
    std::vector<Rect> out;
    for (const auto& c : ui::drawn_controls(ctx)) {
      const Vec2 m = c.rect.center();
      if (m.y < top || m.y >= first->min.y - 8 || c.rect.height() > 100) continue;
      if (m.x < 72 || m.x > screen.x) continue;  // the sidebar
      out.push_back(c.rect);
    }
    return out;
  }

  void expect_row(const std::string& at, const Case& c, const std::string& first_title) {
    const std::vector<Rect> controls = row_controls(at, first_title);
    EXPECT_GE(controls.size(), 2u) << at;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      EXPECT_TRUE(inside_window(controls[i])) << at << ": a control outside the window";
      for (std::size_t k = i + 1; k < controls.size(); ++k)
        EXPECT_FALSE(controls[i].intersects(controls[k]))
            << at << ": two controls meet, x " << controls[i].min.x << "–" << controls[i].max.x << " and "
            << controls[k].min.x << "–" << controls[k].max.x;
    }
    for (const std::string& label : c.labels) {
      EXPECT_TRUE(drawn_whole(label)) << at << ": «" << label << "» is not whole";
      const auto r = text_rect(label);
      ASSERT_TRUE(r) << at << ": no «" << label << "»";
      EXPECT_TRUE(inside_window(*r)) << at << ": «" << label << "»";
      // A label stands in one control and meets no other.
      std::size_t holding = 0;
      for (const Rect& k : controls)
        if (k.intersects(*r)) ++holding;
      EXPECT_LE(holding, 1u) << at << ": «" << label << "» runs into another control";
    }
  }

  std::vector<Case> cases() const {
    const std::string sort = "Ordre personnalisé";
    return {
        {"liked", app::Page(Kind::Liked), {"Date d'ajout", ui::icon::magnifying_glass, ui::icon::share_nodes}},
        {"playlist", app::Page::playlist("p1"), {sort, ui::icon::magnifying_glass, ui::icon::ellipsis}},
        {"mix", app::Page::mix("m1"), {ui::icon::shuffle}},
        {"top50", app::Page(Kind::Top50), {ui::icon::shuffle}},
        {"recent", app::Page(Kind::Recent), {ui::icon::shuffle}},
        {"shared", app::Page::shared("c1"), {"Enregistrer dans ma bibliothèque", sort, ui::icon::magnifying_glass}},
    };
  }
  static std::string first_title(const Case& c) {
    const std::string p = c.name == std::string("liked")      ? "liked"
                          : c.name == std::string("playlist") ? "pl"
                          : c.name == std::string("mix")      ? "mx"
                          : c.name == std::string("top50")    ? "top"
                          : c.name == std::string("recent")   ? "rc"
                                                              : "sh";
    return "Mélodie " + p + "0";
  }
  void show(const Case& c, bool searching) {
    a->navigation.page = c.page;
    a->navigation.close_list_filter();
    if (searching) {
      a->navigation.open_list_filter(ui::lists::list_key(c.page));
      a->navigation.list_filter.second = "lodie";
    }
  }
};

// Also with the now-playing panel open, which leaves the page 348 points less.
TEST_F(ListControls, EveryPagesRowKeepsItsControlsApartAndWholeAtEverySize) {
  for (bool panel : {false, true})
    for (const Case& c : cases())
      for (bool searching : {false, true}) {
      if (searching && ui::lists::sort_options(c.page).empty()) continue;
      a->chrome.right_panel = panel ? app::RightPanel::NowPlaying : app::RightPanel::Closed;
      show(c, searching);
      for (Vec2 s : kSizes) {
        screen = s;
        frames(10);
        const std::string at = std::string(c.name) + (searching ? " searching" : "") + (panel ? " beside the panel" : "") +
                               " at " + size_name(s);
        expect_row(at, c, first_title(c));
        if (searching) {
          // The open field and its clear button are drawn, apart from the rest.
          EXPECT_TRUE(drawn_whole(ui::icon::xmark)) << at;
          EXPECT_TRUE(drawn_whole("lodie")) << at;
        }
      }
    }
}

// The album page has no controls row: its like button stands at the header's right, apart
// from the album's name and its line.
TEST_F(ListControls, TheAlbumsLikeButtonStandsApartFromItsTexts) {
  a->navigation.page = app::Page::album("al1");
  env_.unset("OM_DEBUG_SCROLL");
  for (Vec2 s : kSizes) {
    screen = s;
    frames(6);
    const std::string at = "album at " + size_name(s);
    const auto name = text_rect("La Vie en rose"), meta = text_rect("Édith Piaf • 1947 • 6 titres");
    ASSERT_TRUE(name && meta) << at;
    EXPECT_TRUE(drawn_whole("La Vie en rose") && drawn_whole("Édith Piaf • 1947 • 6 titres")) << at;
    const auto heart = text_rect(ui::icon::heart);
    ASSERT_TRUE(heart) << at;
    EXPECT_FALSE(heart->intersects(*name) || heart->intersects(*meta)) << at;
    EXPECT_TRUE(inside_window(*heart)) << at;
  }
}

// The shared playlist's row drawn for real: the button's label and the search stand apart in
// the picture too.
TEST_F(ListControls, TheSharedRowInPictures) {
  const Case c = cases().back();
  OM_NEED_DISPLAY();
  for (bool panel : {false, true})
    for (bool searching : {false, true}) {
      a->chrome.right_panel = panel ? app::RightPanel::NowPlaying : app::RightPanel::Closed;
      show(c, searching);
      const std::string name =
          std::string("list-controls-shared") + (searching ? "-search" : "") + (panel ? "-panel" : "");
      const bool shown = shot_each_size(name, {}, [&](const std::string& at) {
        frames(6);
        expect_row(at, c, first_title(c));
      });
      ASSERT_TRUE(shown);
    }
}

// A smart playlist's page from its top, drawn for real: the painted cover carries the wand
// with sparkles, whole inside the cover, beside the page's title.
TEST_F(ListControls, TheSmartPlaylistsCoverInPictures) {
  OM_NEED_DISPLAY();
  env_.unset("OM_DEBUG_SCROLL");
  models::SmartPlaylist smart;
  smart.id = "s1";
  smart.name = "Les Oubliés de l'été";
  smart.rules.source = "history";
  smart.rules.minPlays = 3;
  smart.rules.limit = 25;
  smart.tracks = tracks("sm");
  a->library.smart_playlists.edit() = {smart};
  a->library.smart_loaded["s1"] = app::Loadable<models::SmartPlaylist>::ready(smart);
  a->navigate(app::Page::smart("s1"));
  const bool shown = shot_each_size("list-smart", {}, [&](const std::string& at) {
    frames(4);
    std::optional<Painted> wand;
    for (const Painted& t : painted(ctx))
      if (t.text == ui::icon::wand_magic_sparkles && t.rect.height() > 50) wand = t;
    ASSERT_TRUE(wand) << at << ": no wand on the cover";
    EXPECT_TRUE(wand->visible == wand->rect) << at << ": the wand is cut";
    std::optional<Rect> title;  // its first line: a narrow page wraps it
    for (const Painted& t : painted(ctx))
      if (t.text.starts_with("Les Oubliés") && t.rect.height() > 30) title = t.rect;
    ASSERT_TRUE(title) << at;
    EXPECT_LT(wand->rect.max.x, title->min.x) << at << ": the wand runs under the title";
  });
  ASSERT_TRUE(shown);
}

}  // namespace
