// The profile editor driven through the drawn own profile page: "Importer une image" opens the
// file dialog (a stand-in zenity) on its job and the chosen image reaches the service as the
// avatar, while the emoji typed but not saved stays in the form.
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "base/imaging.hpp"
#include "support/stand_in_dialog.hpp"
#include "support/view_test.hpp"

using namespace testing_support;

namespace {

class ProfileEditor : public ViewTest {
 protected:
  void routes() override {
    srv.on("GET", "/api/users/me", Reply::json(R"({"id":"me","username":"zoé","friendStatus":"self","profile":{"bio":"Salut"}})"));
    srv.on("GET", "/api/trophies", Reply::json(R"({"trophies":[]})"));
    srv.on("GET", "/api/users/me/playlists", Reply::json("[]"));
    srv.on("POST", "/api/auth/profile/avatar", Reply::json(R"({"profile":{"bio":"Salut","avatarImage":"1"}})"));
  }
};

TEST_F(ProfileEditor, ImporterUneImageUploadsTheChosenPictureAndKeepsTheEdits) {
  StandInDialog dialog(env_, dir_ / "dialog");
  imaging::Image photo{640, 480, std::vector<std::uint8_t>(640 * 480 * 4, 200)};
  write_all(dir_ / "portrait.webp.png", imaging::encode_jpeg(photo, 90));
  dialog.answer(dir_ / "portrait.webp.png");
  a->login.user = signed_in_user("me");
  a->navigate(app::Page::profile("me"));
  ASSERT_TRUE(drawn_until([&] { return a->profiles.pages["me"].is_ready(); }));
  env_.set("OM_DEBUG_SCROLL", "100000");  // the page's end: the editor's image row near the top
  frames();
  ASSERT_TRUE(a->profiles.form);
  a->profiles.form->avatar = "🦊";  // chosen, not saved
  const app::ProfileForm edits = *a->profiles.form;

  // Down the middle of the page's content, above the emoji grid: the import button is the
  // first thing there that acts.
  for (float y = 60; y < 260 && dialog.args().empty(); y += 8) {
    click(ui::Vec2{900, y});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_NE(dialog.args().find("--title=Image de profil"), std::string::npos) << "« Importer une image » not reached";
  ASSERT_TRUE(drawn_until([&] { return toast() == "Image enregistrée"; }));
  EXPECT_EQ(requests("/api/auth/profile/avatar").size(), 1u);
  EXPECT_EQ((*a->login.user->profile)["avatarImage"], "1");
  EXPECT_EQ(a->profiles.form, edits);
}

}  // namespace
