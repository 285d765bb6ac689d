// The profile editor drawn for real at the foot of the own profile page, scrolled into view:
// with an uploaded image (preview, import and removal stacked) and without one (the placeholder
// disc), a long biography, an emoji that is not in the grid, at 1400×900, 900×600 and the
// minimum size. Each picture must be the window's size and show more than a flat page.
#include <gtest/gtest.h>

#include <atomic>

#include "base/imaging.hpp"
#include "support/shot.hpp"

using namespace testing_support;

namespace {

// A 96 × 96 portrait-like picture: a warm disc on a cool ground.
std::string picture() {
  imaging::Image img{96, 96, std::vector<std::uint8_t>(96 * 96 * 4, 255)};
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      std::uint8_t* p = &img.rgba[(y * 96 + x) * 4];
      const bool face = (x - 48) * (x - 48) + (y - 40) * (y - 40) < 26 * 26;
      p[0] = face ? 236 : 40, p[1] = face ? 180 : 70 + y, p[2] = face ? 140 : 160;
    }
  return imaging::encode_jpeg(img, 90);
}

std::string own_profile(bool with_image) {
  return std::string(R"J({"id":"u1","username":"Zoé-Marguerite Lefèvre","friendStatus":"self","createdAt":"2024-05-01T10:00:00Z",
    "friendsCount":12,"profile":{"avatar":"🐙","accentColor":"#E91E63",)J") +
         (with_image ? R"J("avatarImage":"/api/avatars/u1",)J" : "") +
         R"J("bio":"Entre la musique classique japonaise (坂本龍一 avant tout), la chanson française des années soixante et tout ce qui sort le vendredi 🎧 — envoyez-moi vos découvertes !"},
    "importedTracks":[]})J";
}

class ProfileEditorShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    // The lists around the page (library, sidebar, home) are empty, not failing.
    server_.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    const std::string img = picture();
    server_.on_prefix("GET", "/api/avatars/", [img, this](const Request&) {
      return with_image_ ? Reply::text(img, 200, "image/jpeg") : Reply::json(R"({"error":"Aucune image"})", 404);
    });
    server_.on("GET", "/api/trophies", Reply::json(R"({"trophies":[]})"));
    server_.on("GET", "/api/users/u1/playlists", Reply::json("[]"));
    env_.set("OM_DEBUG_PAGE", "profile");
    env_.set("OM_DEBUG_SCROLL", "100000");  // the page's end, where the editor is
  }
  void own_profile_has_image(bool yes) {
    with_image_ = yes;
    server_.on("GET", "/api/users/u1", Reply::json(own_profile(yes)));
  }
  std::atomic<bool> with_image_ = true;
};

TEST_F(ProfileEditorShots, WithAndWithoutAnImageAtThreeSizes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Without an image first: the client's disk cache keeps an avatar it fetched between runs.
  own_profile_has_image(false);
  expect_shot("1400x900", 1400, 900, "profile-editor-1400");
  expect_shot("820x540", 820, 540, "profile-editor-min");
  own_profile_has_image(true);
  expect_shot("1400x900", 1400, 900, "profile-editor-image-1400");
  expect_shot("900x600", 900, 600, "profile-editor-image-900");
  expect_shot("820x540", 820, 540, "profile-editor-image-min");
  env_.set("OM_DEBUG_SCROLL", "420");  // the editor's first sections
  expect_shot("820x540", 820, 540, "profile-editor-image-min-top");
  env_.set("OM_DEBUG_SCROLL", "700");  // its emoji grid and field
  expect_shot("820x540", 820, 540, "profile-editor-image-min-middle");
}

}  // namespace
