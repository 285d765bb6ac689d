// The floating surfaces over the page, driven with a pointer in a headless context: what takes
// clicks (the toast and the shadows take none) and what the update card's buttons do.
#include <gtest/gtest.h>

#include <filesystem>

#include "service/session.hpp"
#include "support/special_files.hpp"
#include "support/view_test.hpp"
#include "theme/site.hpp"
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
  ready(false);
  frames(2);
  const std::optional<ui::Rect> card = rect_of(ui::Id::of("update-card-surface"));
  const std::optional<ui::Rect> restart = text_rect("Redémarrer"), later = text_rect("Plus tard");
  ASSERT_TRUE(card && restart && later);
  EXPECT_TRUE(card->contains(restart->center()) && card->contains(later->center()));
  EXPECT_TRUE(inside_window(*card));
  // A page button straddling the card's left edge: clicked just left of the card, inside its
  // shadow, it sees the click; clicked just inside the card, the card takes it.
  const float y = restart->center().y;
  const ui::Vec2 page_at{card->min.x - 24, y - 10};
  EXPECT_TRUE(click({card->min.x - 8, y}, page_at));
  EXPECT_FALSE(click({card->min.x + 4, y}, page_at));
  EXPECT_TRUE(std::holds_alternative<updater::state::Ready>(a->updates.state));

  // "Redémarrer" with an installer that is gone: the failure is kept and the window stays.
  EXPECT_FALSE(click(restart->center(), {20, 20}));
  auto* failed = std::get_if<updater::state::Failed>(&a->updates.state);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->message.starts_with("fichier illisible : ")) << failed->message;
  EXPECT_FALSE(a->chrome.quit_requested);
  EXPECT_TRUE(window.commands.empty());

  // "Plus tard" puts the card away; a mandatory release has no such button.
  ready(true);
  frames(2);
  EXPECT_FALSE(text_rect("Plus tard"));
  click(later->center(), {20, 20});
  EXPECT_FALSE(a->updates.dismissed);
  ready(false);
  frames(2);
  ASSERT_TRUE(text_rect("Plus tard"));
  click(text_rect("Plus tard")->center(), {20, 20});
  EXPECT_TRUE(a->updates.dismissed);
}

// The card's two buttons: 14 by 6 points of room around a 12-point label, primary and secondary.
TEST_F(Overlays, UpdateCardButtonsAreCompact) {
  ready(false);
  frames(2);
  for (const auto& [label, family] : {std::pair{"Redémarrer", "bold"}, std::pair{"Plus tard", "semibold"}}) {
    const std::optional<ui::Rect> text = text_rect(label);
    ASSERT_TRUE(text) << label;
    std::optional<ui::Rect> button;
    for (const ui::DrawnControl& c : ui::drawn_controls(ctx))
      if (c.rect.contains(text->center()) && c.id != ui::Id::of("update-card-surface")) button = c.rect;
    ASSERT_TRUE(button) << label;
    EXPECT_NEAR(text->height(), ctx.fonts().row_height(ui::FontId(12, ui::FontFamily::named(family))), 0.01f) << label;
    EXPECT_NEAR(button->width() - text->width(), 2 * 14, 0.01f) << label;
    const ui::Ui probe = ctx.screen_ui();
    EXPECT_NEAR(button->height() - ui::css::line_h(probe, ui::FontId(12, ui::FontFamily::named(family))), 2 * 6, 0.01f)
        << label;
  }
}

}  // namespace

// desktop.json there but unreadable. The login screen shows no toast: the signed-in window says
// it, once, in the error toast; no save replaces the user's file.
class UnreadablePrefs : public ViewTest {
 protected:
  void routes() override {
    std::filesystem::create_directories(config_dir());
    // A link to itself cannot be opened, like a file without the read permission (these tests
    // run as root, whom permissions do not stop).
    std::filesystem::create_symlink("desktop.json", config_dir() + "/desktop.json");
  }
};

TEST_F(UnreadablePrefs, TheSignedInWindowSaysSoOnceAndTheFileStays) {
  const std::string said =
      "Impossible de lire desktop.json (lien symbolique en boucle) : préférences par défaut pour cette session, rien "
      "n'y sera enregistré.";
  frames(2);
  EXPECT_FALSE(a->current_toast());
  a->signed_in("jeton", signed_in_user());
  frames(2);
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text, said);
  EXPECT_TRUE(a->current_toast()->error);
  EXPECT_TRUE(shows("Impossible de lire desktop.json (lien symbolique en boucle)"));
  a->set_volume(0.3f);
  a->commit_volume();
  EXPECT_TRUE(std::filesystem::is_symlink(config_dir() + "/desktop.json"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() + "/desktop.tmp"));
  // Once said, never again: not at the next sign-in either.
  clock->advance(std::chrono::seconds(5));
  a->tick();
  frames(2);
  EXPECT_FALSE(shows("Impossible de lire desktop.json"));
  a->signed_in("jeton", signed_in_user());
  a->tick();
  frames(2);
  EXPECT_FALSE(shows("Impossible de lire desktop.json"));
}

// A pipe, or a link to a device that never ends, in the place of each settings file read at
// start. The window draws, nothing replaces them, and the signed-in window names each once.
class SpecialSettingsFiles : public ViewTest, public ::testing::WithParamInterface<Special> {
 protected:
  void routes() override {
    for (const std::string& f : files()) ASSERT_TRUE(make_special(f, GetParam())) << f;
    // A reader that blocks on a pipe is let go: the test fails instead of hanging.
    if (GetParam() == Special::Pipe) rescue.emplace(files());
  }
  std::vector<std::string> files() const {
    return {config_dir() + "/desktop.json", config_dir() + "/desktop-session.dat", config_dir() + "/themes.json"};
  }
  std::optional<PipeRescue> rescue;
};

TEST_P(SpecialSettingsFiles, AreHeldAndToldOnce) {
  frames(2);
  EXPECT_FALSE(a->current_toast());
  a->signed_in("jeton", signed_in_user());
  frames(2);
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text,
            "Impossible de lire desktop.json (ce n'est pas un fichier ordinaire) : préférences par défaut pour cette "
            "session, rien n'y sera enregistré. Impossible de lire desktop-session.dat (ce n'est pas un fichier "
            "ordinaire) : la connexion ne sera pas retenue, rien n'y sera enregistré pendant cette session. "
            "Impossible de lire themes.json (ce n'est pas un fichier ordinaire) : les thèmes du site ne seront pas "
            "gardés, rien n'y sera enregistré pendant cette session.");
  EXPECT_TRUE(shows("Impossible de lire desktop.json (ce n'est pas un fichier ordinaire)"));
  // What would save each of them: a preference, the sign-in, the site's themes.
  a->set_volume(0.3f);
  a->commit_volume();
  session::save("jeton", "u1", "Ana");
  theme::site::save_cache({});
  all_answered();
  for (const std::string& f : files()) EXPECT_TRUE(still_special(f, GetParam())) << f;
  for (const char* tmp : {"/desktop.tmp", "/desktop-session.tmp", "/themes.tmp"})
    EXPECT_FALSE(std::filesystem::exists(config_dir() + tmp)) << tmp;
  if (rescue) EXPECT_FALSE(rescue->let_go()) << "a reader waited on a pipe";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFiles,
                         ::testing::Values(Special::Pipe, Special::Zero, Special::Random),
                         [](const auto& info) -> std::string {
                           return info.param == Special::Pipe ? "Pipe" : info.param == Special::Zero ? "Zero" : "Random";
                         });
