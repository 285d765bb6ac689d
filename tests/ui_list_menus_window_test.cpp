// The track lists' menus drawn open in a window of the test display: the sort popup of the
// liked titles, and the playlist menu as its owner and as a follower see it, at the three
// sizes the client meets. The button that opens each is clicked headless first, so the popup
// shown is the one that click opens. With OM_TEST_SHOT_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "support/view_test.hpp"
#include "ui/lists.hpp"

namespace {

using namespace testing_support;
using ui::Id;

const char* const kTitles[] = {"Les Feuilles mortes (version intégrale remasterisée en 2024)", "夜に駆ける",
                               "Ça plane pour moi 🚀", "Je ne regrette rien", "Sous le ciel de Paris"};
const char* const kArtists[] = {"Yves Montand et l'Orchestre de la Radio-Télévision française", "YOASOBI",
                                "Plastic Bertrand", "Édith Piaf", "Zaz"};

std::vector<models::Track> tracks(int n) {
  std::vector<models::Track> v;
  for (int i = 0; i < n; ++i) {
    models::Track t;
    t.id = "t" + std::to_string(i);
    t.title = kTitles[i % 5];
    t.artist = kArtists[i % 5];
    t.durationMs = 150000 + i * 7919;
    v.push_back(std::move(t));
  }
  return v;
}

class ListMenus : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user("me");
    a->library.liked = tracks(24);
    models::Playlist p;
    p.id = "p1";
    p.name = "Pour courir le dimanche matin au bord du canal";
    p.tracks = tracks(12);
    a->library.playlists = {p};
    // The page alone in the page's frame, so that its widgets hang under a known id.
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui page = root.child(ui::Rect({24, 24}, {c.screen_rect().max.x - 24, c.screen_rect().max.y}), "page");
      if (open_ && !c.is_popup_open(*open_)) c.open_popup(*open_);
      ui::lists::collection(page, *a, page_);
    };
  }
  // Clicks the opener headless, checks that its popup opened, then shoots it open at each size,
  // where it must show its entries whole inside the window, and none of `never`.
  void shots(const std::string& name, const std::vector<std::string>& opener, const std::vector<std::string>& entries,
             const std::vector<std::string>& never = {}) {
    Id button = Id::of("root").with("page");
    for (const auto& salt : opener) button = button.with(salt);
    const Id popup = button.with("menu-popup");
    open_.reset();
    frames(3);
    ASSERT_TRUE(click(button)) << name;
    EXPECT_TRUE(ctx.is_popup_open(popup)) << name;
    click({4, 4});  // outside: the headless popup closes
    EXPECT_FALSE(ctx.is_popup_open(popup)) << name;
    open_ = popup;
    const ui::Vec2 own = screen;
    for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
      screen = size;
      const std::string where = name + " at " + std::to_string(int(size.x));
      const ui::ColorImage img = shot("menus-" + name + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
      if (img.width == 0) GTEST_SKIP() << "no display";
      EXPECT_EQ(img.width, int(size.x)) << where;
      // The headless frames, at the window's size since the picture, say what it shows.
      frames(3);
      EXPECT_TRUE(ctx.is_popup_open(popup)) << where;
      for (const std::string& e : entries) {
        EXPECT_TRUE(drawn_whole(e)) << where << ": «" << e << "»";
        const std::optional<ui::Rect> r = text_rect(e);
        EXPECT_TRUE(r && inside_window(*r)) << where << ": «" << e << "» leaves the window";
      }
      for (const std::string& e : never) EXPECT_FALSE(text_rect(e)) << where << " shows «" << e << "»";
    }
    screen = own;
    open_.reset();
  }
  app::Page page_{app::Page::Kind::Liked};
  std::optional<Id> open_;
};

TEST_F(ListMenus, SortAndPlaylistMenus) {
  const std::vector<std::string> sorts = {"TRIER PAR", "Date d'ajout", "Titre", "Artiste", "Durée"};
  shots("sort-liked", {"sort"}, sorts);
  a->prefs.list_sorts["liked"] = {"title", true};  // a chosen order: the button in the accent
  shots("sort-liked-title", {"sort"}, sorts);
  page_ = app::Page::playlist("p1");
  const std::vector<std::string> owner = {"Modifier", "Partager le lien", "Ne plus partager", "Ranger dans un dossier",
                                          "Rendre privée", "Réparer la playlist", "Supprimer"};
  shots("playlist-owner", {"css-btn", "playlist-menu"}, owner);
  a->library.playlists.edit()[0].viewerRole = "follower";
  // A follower may only file the playlist away.
  shots("playlist-follower", {"css-btn", "playlist-menu"}, {"Ranger dans un dossier"},
        {"Modifier", "Partager le lien", "Rendre privée", "Réparer la playlist", "Supprimer"});
}

}  // namespace
