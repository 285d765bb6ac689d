// The repair dialog over the whole window: each stage, the choices and check boxes edited by
// clicks, the picker closed by Escape before the dialog, and screenshots of the review and the
// picker with long French, CJK and emoji titles at 1400×900, 900×600 and the minimum size.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/repair.hpp"

using namespace testing_support;
using ui::Key;
using ui::Vec2;

namespace {

repair::Ref ref(std::string id, std::string title, std::string artist, std::string playlist, bool liked = false) {
  repair::Ref r;
  r.track_id = std::move(id);
  r.title = std::move(title);
  r.artist = std::move(artist);
  r.playlist_id = "p-" + playlist;
  r.playlist_name = std::move(playlist);
  r.liked = liked;
  return r;
}

repair::Found findings() {
  auto a = ref("aaaaaaaaaaa", "Les Feuilles mortes (version remasterisée de 1946, enregistrement public à l'Olympia)",
               "Yves Montand", "Chansons d'automne");
  a.reason = "Supprimé de YouTube";
  auto b = ref("bbbbbbbbbbb", "", "", "", true);
  b.reason = "Devenu privé";
  auto c = ref("ccccccccccc", "夜に駆ける", "YOASOBI", "東京の夜 🌃");
  c.reason = "Bloqué dans la région du serveur";
  auto cover = ref("d1", "Bande originale 🎬", "", "Ciné", false);
  cover.cover = "https://img.example/none.jpg";
  return repair::Found::review(
      {a, b, c}, {ref("e1", "Alors on danse", "Stromae", "Soirée"), ref("e2", "Papaoutai", "Stromae", "Soirée")},
      {cover, ref("d2", "Sans pochette", "Artiste", "Titres", true)}, {ref("", "", "", "Playlist vide du dimanche")});
}

class RepairDialog : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    models::User u;
    u.id = "u1";
    u.username = "léa";
    a->login.user = u;
  }
  void review() {
    a->repair.current = repair::Repair{};
    a->repair.current->stage = repair::Review{findings()};
    frames();
  }
  repair::Found& found() { return *a->repair.current->found(); }
  ui::Rect dialog() const { return rect_of(ui::Id::of("repair-dialog")).value_or(ui::Rect{}); }
  // Scans the dialog for a point where a click changes what `changed` reads.
  bool click_until(const std::function<bool()>& changed, ui::Rect area, float step = 6) {
    for (float y = area.min.y; y < area.max.y; y += step)
      for (float x = area.min.x; x < area.max.x; x += step * 4) {
        click(Vec2{x, y});
        if (changed()) return true;
      }
    return false;
  }
};

TEST_F(RepairDialog, StagesAndSizes) {
  a->repair.current = repair::Repair{};
  frames();
  EXPECT_TRUE(a->repair.current);
  EXPECT_NEAR(dialog().width(), std::min(0.94f * 1400 - 48, 632.0f) + 48, 1.0f);
  a->repair.current->stage = repair::Failed{"Analyse impossible pour le moment."};
  frames();
  a->repair.current->stage = repair::Clean{};
  frames();
  EXPECT_EQ(ui::repair::body_width(600), 0.94f * 600 - 48);
  EXPECT_EQ(ui::repair::body_max_height(300), 160.0f);
  EXPECT_EQ(ui::repair::unavailable_subtitle(findings().unavailable[1]), "Titres likés");
  EXPECT_EQ(ui::repair::cover_subtitle(findings().missing_covers[0]), " · Ciné");
  EXPECT_EQ(ui::repair::candidate_subtitle({"x", "T", "", "", "", 3599600, false}), "1:00:00 · Vidéo YouTube");
  EXPECT_EQ(ui::repair::replaced_by({"x", "Titre", "Léa", "", "", 0, true}), "Remplacé par « Titre » (Léa)");
  // Escape closes the dialog (no picker open).
  press(Key::Escape);
  EXPECT_FALSE(a->repair.current);
}

TEST_F(RepairDialog, ChoicesChecksAndThePicker) {
  review();
  const ui::Rect d = dialog();
  const float left = d.min.x + 24;
  // "Retirer", right of "Remplacer" on the first entry's choice row, sets the choice; a second
  // click on it clears it.
  const ui::Rect pills{{left + 110, d.min.y + 60}, {left + 150, d.min.y + 220}};
  ASSERT_TRUE(click_until([&] { return found().choices.count(0) > 0; }, pills, 3));
  EXPECT_EQ(found().choices[0], repair::Choice::Remove);
  // A duplicate's box, at the left edge below the unavailable entries.
  const ui::Rect boxes{{left + 8, d.min.y + 300}, {left + 10, d.max.y - 80}};
  ASSERT_TRUE(click_until([&] { return !found().dedupe_checked[0]; }, boxes, 3));
  // The cover box without a proposal never ticks.
  EXPECT_FALSE(found().cover_checked[1]);

  // A candidate picked in the picker replaces the entry: stored, "Replace" chosen, picker closed.
  const std::vector<repair::Candidate> offered = {{"v1", "Les Feuilles mortes (en public)", "Yves Montand", "", "", 200000, false},
                                                  {"v2", "Les Feuilles mortes", "Juliette Gréco", "", "", 180000, true}};
  a->repair.current->picker = std::make_pair(std::size_t{0}, std::optional<std::vector<repair::Candidate>>{offered});
  frames();
  const auto second = text_rect("Les Feuilles mortes");
  ASSERT_TRUE(second);
  click(second->center());
  EXPECT_FALSE(a->repair.current->picker);
  ASSERT_TRUE(found().picked.count(0));
  EXPECT_EQ(found().picked[0], offered[1]);
  EXPECT_EQ(found().choices[0], repair::Choice::Replace);

  // The picker over the dialog: Escape closes it and keeps the dialog; a second one closes both.
  a->repair.current->picker = std::make_pair(std::size_t{0}, std::optional<std::vector<repair::Candidate>>{});
  frames();
  press(Key::Escape);
  ASSERT_TRUE(a->repair.current);
  EXPECT_FALSE(a->repair.current->picker);
  press(Key::Escape);
  EXPECT_FALSE(a->repair.current);
}

// Each picture's texts, drawn whole inside the window at its size.
TEST_F(RepairDialog, Screenshots) {
  for (Vec2 size : {Vec2{1400, 900}, Vec2{900, 600}, Vec2{820, 540}}) {
    screen = size;
    const std::string tag = std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
    const auto picture = [&](const std::string& name, std::initializer_list<const char*> texts) {
      if (shot("repair-" + name + "-" + tag).width == 0) return;
      frames();
      for (const char* t : texts) {
        const std::optional<Painted> p = text_drawn(t);
        EXPECT_TRUE(p && drawn_whole(t) && inside_window(p->rect)) << name << " at " << tag << ": «" << t << "»";
      }
    };
    review();
    found().choices[0] = repair::Choice::Replace;
    found().picked[0] = {"n1", "Les Feuilles mortes (remastered 2024)", "Yves Montand", "", "", 187400, true};
    found().choices[2] = repair::Choice::Later;
    picture("review", {"Nettoyer la bibliothèque", "Appliquer", "Fermer"});
    a->repair.current->picker = std::make_pair(
        std::size_t{2}, std::optional<std::vector<repair::Candidate>>{
                            {{"c1", "夜に駆ける (Official Music Video)", "YOASOBI", "", "", 261000, false},
                             {"c2", "Yoru ni Kakeru", "YOASOBI", "THE BOOK", "", 258400, true},
                             {"c3", "夜に駆ける 🌙 — version acoustique très, très longue pour voir la coupe", "Ayase", "", "", 0, false}}});
    picture("picker", {"Choisir un remplaçant", "Yoru ni Kakeru"});
    a->repair.current->picker = std::make_pair(std::size_t{2}, std::optional<std::vector<repair::Candidate>>{});
    picture("searching", {"Choisir un remplaçant", "Recherche…"});
    a->repair.current->picker.reset();
    a->repair.current->stage = repair::Scanning{"Vérification des titres… 100 / 250"};
    picture("scanning", {"Nettoyer la bibliothèque", "Vérification des titres… 100 / 250"});
    a->repair.current->stage = repair::Clean{};
    picture("clean", {"Rien à réparer"});
    // The nothing-to-repair block is centred in the dialog, its sentence as its title: each
    // line of it centred within a few points of the dialog's centre.
    frames();
    const float mid = dialog().center().x;
    ASSERT_GT(dialog().width(), 0.0f) << tag;
    const auto title = text_rect("Rien à réparer");
    ASSERT_TRUE(title) << tag;
    EXPECT_NEAR(title->center().x, mid, 3) << tag;
    std::string sentence;
    for (const Painted& p : painted(ctx)) {
      if (!dialog().contains(p.rect.center()) || p.rect.min.y <= title->max.y) continue;
      if (p.text == "Appliquer" || p.text == "Fermer") continue;
      sentence += (sentence.empty() ? "" : " ") + p.text;
      EXPECT_NEAR(p.rect.center().x, mid, 3) << tag << ": «" << p.text << "»";
    }
    EXPECT_EQ(sentence, "Tous les titres vérifiés se lisent, sans doublon ni pochette manquante.") << tag;
  }
}

}  // namespace
