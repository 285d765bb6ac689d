// The profile editor driven through the drawn own profile page: "Importer une image" opens the
// file dialog (a stand-in zenity) on its job and the chosen image reaches the service as the
// avatar, while the emoji typed but not saved stays in the form; after "Enregistrer" the form
// holds what the service stored, so a second save sends it again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "base/imaging.hpp"
#include "base/platform.hpp"
#include "desktop/images.hpp"
#include "ui/frame.hpp"
#include "support/stand_in_dialog.hpp"
#include "support/view_test.hpp"

using namespace testing_support;
using api::Json;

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

// The signed-in user's avatar as the top bar shows it, from a service that counts the fetches of
// the picture and can hold one back; the id holds characters an address must encode.
class AvatarChange : public ViewTest {
 public:
  AvatarChange() { app_draws_images = true; }
  ~AvatarChange() override { hold(false); }

 protected:
  static constexpr const char* kId = "zoé/1 ?";
  static std::string picture(int version) {
    imaging::Image img{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, static_cast<std::uint8_t>(40 * version))};
    return imaging::encode_jpeg(img, 90);
  }
  void routes() override {
    srv.on_prefix("GET", "/api/avatars/", [this](const Request&) {
      std::unique_lock<std::mutex> lock(mu_);
      const std::string bytes = picture(version_);  // the picture of the moment it was asked
      ++fetches_;
      cv_.wait(lock, [&] { return !held_; });
      return Reply::text(bytes, 200, "image/jpeg");
    });
    srv.on("DELETE", "/api/auth/profile/avatar", [this](const Request&) {
      std::lock_guard<std::mutex> g(mu_);
      ++version_;
      return Reply::json("{}");
    });
    srv.on_prefix("GET", "/api/users/", [](const Request&) { return Reply::json(R"({"username":"zoé"})"); });
  }
  void hold(bool on) {
    std::lock_guard<std::mutex> g(mu_);
    held_ = on;
    cv_.notify_all();
  }
  int fetches() {
    std::lock_guard<std::mutex> g(mu_);
    return fetches_;
  }
  bool shown() const {
    const auto& e = a->images->entries();
    auto it = e.find(api::avatar_url(kId));
    return it != e.end() && it->second.state == images::Entry::State::Ready;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  int version_ = 1, fetches_ = 0;
};

TEST_F(AvatarChange, ANewPictureReplacesTheOldOneOnScreenAndOnDisk) {
  a->login.user = signed_in_user(kId);
  draw = [this](ui::Context& c) {
    a->images->begin_frame();
    ui::frame(c, *a, nullptr);
  };
  const std::string cached = images::cache_file(api::avatar_url(kId));

  // The picture is changed while the first fetch of it is still on its way: what that fetch
  // brings back is the old picture, kept neither on disk nor on screen.
  hold(true);
  ASSERT_TRUE(drawn_until([&] { return fetches() == 1; })) << "the top bar never asked for the avatar";
  a->remove_avatar();
  ASSERT_TRUE(toasted("Image retirée"));
  hold(false);
  ASSERT_TRUE(until([&] { return a->images->arrived() > 0; }));
  EXPECT_FALSE(std::filesystem::exists(cached)) << "the old picture was written back";
  ASSERT_TRUE(drawn_until([&] { return fetches() == 2 && shown(); })) << "the old picture stays";
  EXPECT_EQ(read_all(cached), picture(2));

  // Shown and cached, then changed: fetched again, and the new bytes replace the old on disk.
  a->remove_avatar();
  ASSERT_TRUE(drawn_until([&] { return fetches() == 3 && shown(); })) << "the old picture stays";
  EXPECT_EQ(read_all(cached), picture(3));
}

// A service that keeps the biography it is sent, trimmed, and tells it on the profile.
class ProfileSaves : public ViewTest {
 protected:
  void routes() override {
    srv.on("GET", "/api/users/me", [this](const Request&) {
      return Reply::json(Json{{"id", "me"}, {"username", "zoé"}, {"friendStatus", "self"}, {"profile", stored()}}.dump());
    });
    srv.on("GET", "/api/trophies", Reply::json(R"({"trophies":[]})"));
    srv.on("GET", "/api/users/me/playlists", Reply::json("[]"));
    srv.on("PUT", "/api/auth/profile", [this](const Request& r) {
      const Json body = Json::parse(r.body, nullptr, false);
      std::string bio = body.value("bio", "");
      bio.erase(0, bio.find_first_not_of(' '));
      bio.erase(bio.find_last_not_of(' ') + 1);
      std::lock_guard<std::mutex> g(mu_);
      bio_ = bio;
      return Reply::json(reply_with_profile_ ? Json{{"profile", Json{{"bio", bio_}}}}.dump() : "{}");
    });
  }
  Json stored() {
    std::lock_guard<std::mutex> g(mu_);
    return Json{{"bio", bio_}};
  }
  std::mutex mu_;
  std::string bio_ = "Salut";
  bool reply_with_profile_ = true;
};

TEST_F(ProfileSaves, ASecondEnregistrerSendsWhatTheFirstStored) {
  a->login.user = signed_in_user("me");
  a->navigate(app::Page::profile("me"));
  ASSERT_TRUE(drawn_until([&] { return a->profiles.pages["me"].is_ready(); }));
  env_.set("OM_DEBUG_SCROLL", "100000");  // the page's end: the editor's button in view
  // The reply tells the stored profile, or says nothing and the reload tells it.
  for (bool with_profile : {true, false}) {
    SCOPED_TRACE(with_profile ? "the reply carries the profile" : "an empty reply");
    reply_with_profile_ = with_profile;
    srv.clear();
    const std::string bio = with_profile ? "Nouvelle bio" : "Encore une autre";
    frames();
    ASSERT_TRUE(a->profiles.form);
    a->profiles.form->bio = "  " + bio + "  ";  // typed
    ASSERT_TRUE(click_text("Enregistrer"));
    ASSERT_TRUE(drawn_until([&] {
      return requests("/api/users/me").size() == 1 && a->profiles.pages["me"].value()->bio() == bio;
    })) << "no reload";
    frames();
    ASSERT_TRUE(click_text("Enregistrer"));
    ASSERT_TRUE(drawn_until([&] { return requests("/api/auth/profile").size() == 2; }));
    EXPECT_EQ(Json::parse(requests("/api/auth/profile")[1].body)["bio"], bio);
    ASSERT_TRUE(drawn_until([&] { return requests("/api/users/me").size() == 2; }));
  }
}

}  // namespace
