// The question dialog and the account dialog pictured at the sizes a view is looked at, each
// with its foot row whole inside its frame. Apart from the headless dialog tests: a picture
// loads the GL driver.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "app/app.hpp"
#include "service/account.hpp"
#include "support/test_server.hpp"
#include "support/view_test.hpp"
#include "ui/style.hpp"
#include "ui/dialogs.hpp"

using namespace testing_support;

namespace {

// A playlist of the user's own, with neither a cover nor tracks.
models::Playlist owned_playlist() {
  models::Playlist p;
  p.id = "p1";
  p.name = "Soirée";
  p.viewerRole = "owner";
  return p;
}

class DialogShots : public ViewTest {
 public:
  DialogShots() { screen = {1000, 800}; }
  void routes() override {
    for (const char* m : {"GET", "POST", "PUT", "DELETE"})
      srv.on_prefix(m, "/api/", [](const Request&) { return Reply::json("{}"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) { ui::dialogs::dispatch(c, *a); };
  }
};

TEST_F(DialogShots, FootRowsWholeInsideTheirFramesAtEachSize) {
  const auto open_question = [&] { a->dialogs.delete_playlist = app::DeletePlaylist{owned_playlist()}; };
  const auto open_account = [&] {
    account::Dialog d;
    d.title = "Changer le pseudo";
    d.confirm_label = "Valider";
    d.cancel_label = "Annuler";
    a->account.dialog = d;
  };
  for (const auto& [name, show, id, confirm] :
       {std::tuple{"dialog-delete", std::function<void()>(open_question), "delete-playlist", "Supprimer"},
        std::tuple{"dialog-account", std::function<void()>(open_account), "account-dialog", "Valider"}}) {
    show();
    ASSERT_TRUE(shot_each_size(name, [&] { frames(); }, [&](const std::string& at) {
      const ui::Rect frame = rect_of(ui::Id::of(id)).value_or(ui::Rect());
      for (const char* text : {"Annuler", confirm}) {
        EXPECT_TRUE(drawn_whole(text)) << at << " " << text;
        const auto t = text_drawn(text);
        EXPECT_TRUE(t && frame.contains(t->rect.center())) << at << " " << text;
      }
    })) << "no display";
    a->dialogs.delete_playlist.reset();
    a->account.dialog.reset();
  }
}

// Under the square look a playlist's thumbnail in the picker is square like every other cover:
// its corner pixel is the placeholder's fill, not the frame's.
TEST_F(DialogShots, PickerThumbnailsAreSquareInTheSquareLook) {
  a->appearance.theme = "spt-nord";
  a->refresh_palette();
  ui::apply_palette(ctx, a->appearance.palette);
  ASSERT_TRUE(a->appearance.palette.term);
  a->library.playlists = {owned_playlist()};
  models::Track t;
  t.id = "t1";
  a->dialogs.playlist_picker = app::PlaylistPicker{t};
  frames();
  const ui::ColorImage img = shot("picker-square");
  if (img.width == 0) GTEST_SKIP() << "no display";
  const auto title = text_drawn("Soirée");
  ASSERT_TRUE(title);
  // The 40-point thumbnail ends 12 points left of the title, centred on its line.
  const float ppp = static_cast<float>(img.width) / screen.x;
  const ui::Vec2 corner{title->rect.min.x - 52, title->rect.center().y - 20};
  const auto at = [&](ui::Vec2 pt) {
    const std::size_t i = 4 * (static_cast<std::size_t>(pt.y * ppp) * static_cast<std::size_t>(img.width) +
                               static_cast<std::size_t>(pt.x * ppp));
    return ui::Color{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], 255};
  };
  const ui::Color fill = a->appearance.palette.surface;
  EXPECT_EQ(at(corner + ui::Vec2(4, 10)), fill) << "the thumbnail is not where it is looked for";
  EXPECT_EQ(at(corner + ui::Vec2(0.5f, 0.5f)), fill);
}

}  // namespace
