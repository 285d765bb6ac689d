// The floating surfaces over the page, driven with a pointer in a headless context: what takes
// clicks (the toast and the shadows take none) and what the update card's buttons do.
#include <gtest/gtest.h>

#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/frame/overlays.hpp"

using namespace testing_support;

namespace {

class Overlays : public ViewTest {
 public:
  Overlays() { screen = {800, 600}; }
  void SetUp() override {
    ViewTest::SetUp();
    // A page button under the surfaces, then the surfaces.
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::css::Btn b;
      b.label = "Lire";
      page_clicked = b.at(root, a->appearance.palette, page_btn.x, page_btn.y).clicked || page_clicked;
      ui::toast(c, *a);
      ui::update_card(c, *a);
    };
  }
  // A click at `at` with the page button at `btn`: true when the page button saw it.
  bool click(ui::Vec2 at, ui::Vec2 btn) {
    page_btn = btn;
    page_clicked = false;
    ViewTest::click(at);
    return page_clicked;
  }
  // The card's first button and the width it takes.
  ui::Vec2 restart_size() {
    ui::css::Btn b;
    b.label = "Redémarrer";
    b.pad = {14, 6};
    b.size = 12;
    ui::Ui root = ctx.screen_ui();
    return b.measure(root);
  }
  void ready(bool mandatory) {
    a->updates.state = updater::state::Ready{
        updater::Release{.version = "1.2.0", .notes = {}, .url = {}, .sha256 = {}, .mandatory = mandatory}, home() + "/missing.exe"};
  }
  ui::Vec2 page_btn;
  bool page_clicked = false;
};

TEST_F(Overlays, TheToastLetsClicksThrough) {
  const char* text = "Le titre a été ajouté à la file d'attente";
  a->toast(text);
  frames(2);
  // A click on the toast's words, over a page button under them, reaches the button.
  const std::optional<ui::Rect> words = text_rect(text);
  ASSERT_TRUE(words);
  const ui::Vec2 at = words->center();
  EXPECT_TRUE(click(at, {at.x - 20, at.y - 10}));
  EXPECT_TRUE(text_rect(text)) << "the toast is still there";
}

TEST_F(Overlays, UpdateCardButtons) {
  // The card: 320 wide, 16 from the right edge, its bottom 106 above the window's; its
  // buttons sit 16 above its bottom edge, the first 16 from its left edge.
  const ui::Vec2 bs = restart_size();
  const float left = 800 - 16 - 320, y = 600 - 106 - 16 - bs.y / 2;
  ready(false);
  // A click just left of the card, inside its shadow, reaches the page.
  EXPECT_TRUE(click({left - 8, y}, {left - 40, y - 10}));
  EXPECT_TRUE(std::holds_alternative<updater::state::Ready>(a->updates.state));

  // "Redémarrer" with an installer that is gone: the failure is kept and the window stays.
  EXPECT_FALSE(click({left + 16 + bs.x / 2, y}, {20, 20}));
  auto* failed = std::get_if<updater::state::Failed>(&a->updates.state);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->message.starts_with("fichier illisible : ")) << failed->message;
  EXPECT_FALSE(a->chrome.quit_requested);
  EXPECT_TRUE(window.commands.empty());

  // "Plus tard" puts the card away; a mandatory release has no such button.
  const ui::Vec2 later{left + 16 + bs.x + 10 + 20, y};
  ready(true);
  click(later, {20, 20});
  EXPECT_FALSE(a->updates.dismissed);
  ready(false);
  click(later, {20, 20});
  EXPECT_TRUE(a->updates.dismissed);
}

}  // namespace
