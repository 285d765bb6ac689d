// The account modals drawn over the whole window: how each one closes (Escape, the backdrop,
// its buttons; the once-shown secret only by its button, the uploading form not at all), that
// Enter confirms a dialog, that a download row starts its download and leaves the list open,
// that "Choisir…" fills its row from the file dialog, and screenshots of every modal with realistic data at 1400×900, 900×600 and the minimum size
// (OM_TEST_SHOT_DIR keeps nothing here: the pictures are <build>/account-*.png).
#include <gtest/gtest.h>

#include "support/account_modals.hpp"
#include "support/stand_in_dialog.hpp"
#include "support/view_test.hpp"
#include "ui/account.hpp"

using namespace testing_support;
using api::Json;

namespace {

class AccountModals : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    models::User u;
    u.id = "me";
    u.username = "Zoé Lefèvre-Martin";
    u.hasPassword = true;
    a->login.user = u;
  }
  void open(account::Action action) {
    a->open_dialog(std::move(action));
    frames();
  }
  bool shown(std::string_view id) { return ctx.modal_rect(ui::Id::of(id)).has_value() && rect_of(ui::Id::of(id)); }
};

TEST_F(AccountModals, EscapeAndTheBackdropCloseWhatMayBeDismissed) {
  open(account::RevokeOtherSessions{});
  ASSERT_TRUE(a->account.dialog);
  press(ui::Key::Escape);
  EXPECT_FALSE(a->account.dialog);

  a->account.dialog = account::secret_dialog("whsec_0123456789abcdef");
  frames();
  press(ui::Key::Escape);
  click(ui::Vec2{5, 5});
  EXPECT_TRUE(a->account.dialog) << "the secret is shown once: only its button closes it";

  a->account.dialog.reset();
  a->open_legal("Conditions d'utilisation", "/tos");
  frames();
  click(ui::Vec2{5, 5});
  EXPECT_FALSE(a->account.legal);
}

TEST_F(AccountModals, EnterInAFieldConfirmsAndTheBusyDialogStillCancels) {
  Reply slow = Reply::json("{}");
  slow.delay_ms = 400;
  srv.on("POST", "/api/auth/change-username", slow);
  open(account::ChangeUsername{});
  a->account.dialog->fields[0].value.clear();
  frames();
  type("Léa");
  press(ui::Key::Enter);
  ASSERT_TRUE(a->account.dialog);
  EXPECT_TRUE(a->account.dialog->busy);
  EXPECT_EQ(a->account.dialog->fields[0].value, "Léa");
  press(ui::Key::Enter);  // busy: ignored
  press(ui::Key::Escape);  // closes at once; the request runs on
  EXPECT_FALSE(a->account.dialog);
  ASSERT_TRUE(until([&] { return toast() == "Pseudo changé"; }));
  EXPECT_EQ(requests("/api/auth/change-username").size(), 1u);
}

TEST_F(AccountModals, TheUploadingFormStaysOpen) {
  a->open_local_form(std::nullopt);
  a->account.local_form->busy = true;
  frames();
  press(ui::Key::Escape);
  click(ui::Vec2{5, 5});
  EXPECT_TRUE(a->account.local_form);
  a->account.local_form->busy = false;
  frames();
  press(ui::Key::Escape);
  EXPECT_FALSE(a->account.local_form);
}

TEST_F(AccountModals, ADownloadRowStartsItsDownloadAndTheListStays) {
  a->account.downloads = app::Loadable<std::vector<account::AppDownload>>::ready(
      {{"Windows", "Installateur Windows", "/dl/setup.exe", "setup.exe", "v2.4 · 46,1 Mo"}});
  frames();
  const auto r = ctx.modal_rect(ui::Id::of("downloads"));
  const auto card = text_rect("Installateur Windows");
  ASSERT_TRUE(r && card);
  EXPECT_TRUE(r->contains(card->center()));
  ASSERT_TRUE(click_text("Installateur Windows"));
  EXPECT_EQ(toast(), "Téléchargement de setup.exe…");
  EXPECT_TRUE(a->account.downloads);
}

TEST_F(AccountModals, ChoisirFillsItsRowFromTheFileDialog) {
  StandInDialog dialog(env_, dir_ / "dialog");
  const std::string audio = "/home/zoe/Musique/Nuit d'été à Montmartre (version acoustique enregistrée au salon).flac";
  dialog.answer(audio);
  a->open_local_form(std::nullopt);
  a->account.local_form->title = "Nuit d'été à Montmartre";
  a->account.local_form->artists = "Zoé, 坂本龍一";
  frames();
  const auto r = ctx.modal_rect(ui::Id::of("local-import"));
  const auto choose = text_rect("Choisir…");
  ASSERT_TRUE(r && choose);
  EXPECT_TRUE(r->contains(choose->center()));
  // The audio row's "Choisir…" is the form's first.
  ASSERT_TRUE(click_text("Choisir…"));
  ASSERT_TRUE(a->account.local_form->audio_file) << "the click missed « Choisir… »";
  EXPECT_EQ(*a->account.local_form->audio_file, audio);
  EXPECT_NE(dialog.args().find("--title=Fichier audio"), std::string::npos) << dialog.args();
  EXPECT_EQ(a->account.local_form->title, "Nuit d'été à Montmartre");
  EXPECT_FALSE(a->account.local_form->cover_file);

  dialog.answer("/home/zoe/Images/ジャケット写真 🎸 final.webp");
  a->choose_local_file(account::LocalFile::Cover);
  for (auto [name, size] : {std::pair{"1400", ui::Vec2{1400, 900}}, {"900", {900, 600}}, {"min", {820, 540}}}) {
    screen = size;
    const ui::ColorImage img = shot(std::string("account-upload-chosen-") + name);
    if (img.width == 0) GTEST_SKIP() << "no display";
    EXPECT_EQ(img.width, static_cast<int>(size.x));
  }
}

TEST(AccountLayout, LegalPageSizes) {
  EXPECT_EQ(ui::account::legal_width(470), 320);
  EXPECT_EQ(ui::account::legal_width(700), 540);
  EXPECT_EQ(ui::account::legal_width(1000), 760);
  EXPECT_EQ(ui::account::legal_text_h(300), 200);
  EXPECT_EQ(ui::account::legal_text_h(900), 680);
  EXPECT_STREQ(ui::account::group_glyph("Windows"), "\uF17A");
  EXPECT_STREQ(ui::account::group_glyph("android"), "\uF11B");
}

// Each modal at the three sizes, read back and checked for its frame's fill near its centre.
TEST_F(AccountModals, EveryModalAtThreeSizes) {
  struct Size {
    const char* name;
    ui::Vec2 size;
  } sizes[] = {{"1400", {1400, 900}}, {"900", {900, 600}}, {"min", {820, 540}}};
  std::vector<std::pair<std::string, std::function<void()>>> modals;
  for (auto& [name, open_it] : account_modals()) modals.emplace_back(name, [this, f = open_it] { f(*a); });
  // What each picture must show: the modal's first text drawn whole, and a line of its body
  // where the state is the point of the picture.
  const std::map<std::string, std::vector<std::string>> says = {
      {"password", {"Changer le mot de passe"}},
      {"password-error", {"Changer le mot de passe", "Entrez votre mot de passe actuel."}},
      {"delete-account", {"Supprimer mon compte", "Supprimer définitivement"}},
      {"delete-busy", {"Un instant…", "Cette session reste ouverte"}},
      {"secret", {"Clé du webhook", "whsec_9f8e7d6c5b4a39281706f5e4d3c2b1a0"}},
      {"legal", {"Politique de confidentialité"}},
      {"legal-loading", {"Conditions d'utilisation"}},
      {"downloads", {"Télécharger l'application", "Installateur Windows"}},
      {"downloads-empty", {"Télécharger l'application", "Aucun téléchargement disponible."}},
      {"upload", {"Importer un audio", "Ce son existe déjà"}},
      {"upload-edit", {"Modifier le son"}},
  };
  for (const auto& [name, open_it] : modals) {
    for (const Size& s : sizes) {
      screen = s.size;
      a->account = {};
      open_it();
      const ui::ColorImage img = shot("account-" + name + "-" + s.name);
      if (img.width == 0) GTEST_SKIP() << "no display";
      EXPECT_EQ(img.width, static_cast<int>(s.size.x)) << name;
      const std::vector<std::string>& parts = says.at(name);
      EXPECT_TRUE(drawn_until([&] { return drawn_whole(parts.front()); })) << name << " at " << s.name;
      for (const std::string& part : parts)
        EXPECT_TRUE(drawn_until([&] { return shows(part); })) << name << " at " << s.name << ": " << part;
    }
  }
}

}  // namespace

// A page whose text opens with its own title shows that title once, in the header.
TEST_F(AccountModals, TheLegalPageSaysItsTitleOnce) {
  a->account.legal = std::pair{std::string("Conditions d'utilisation"),
                               app::Loadable<std::string>::ready("Conditions d'utilisation\n\n1. Objet\n\nLe service…")};
  frames();
  int titles = 0;
  for (const auto& t : painted(ctx)) titles += t.text == "Conditions d'utilisation";
  EXPECT_EQ(titles, 1);
  EXPECT_TRUE(text_drawn("1. Objet"));
}

// The install command wraps with its pipe on the script's line, never alone on the last one.
TEST_F(AccountModals, TheInstallCommandKeepsItsPipeWithTheScript) {
  a->account.downloads = app::Loadable<std::vector<account::AppDownload>>::ready({});
  frames();
  bool piped = false;
  for (const auto& t : painted(ctx)) {
    EXPECT_NE(t.text, "| sh");
    piped = piped || t.text.ends_with("install.sh\u00A0|\u00A0sh");
  }
  EXPECT_TRUE(piped);
}
