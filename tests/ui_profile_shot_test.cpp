// The profile editor drawn for real at the foot of the own profile page, scrolled into view:
// with an uploaded image (preview, import and removal stacked) and without one (the placeholder
// disc), a long biography, an emoji that is not in the grid, at 1400×900, 900×600 and the
// minimum size. Each picture must be the window's size and show the editor's texts of its part,
// laid out apart, with the picture or the placeholder disc where the preview goes.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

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
  // The texts each picture shows, then those its state must not.
  void expect_texts(const std::string& name, const std::vector<std::string>& says,
                    const std::vector<std::string>& never = {}) {
    const std::string all = joined(shown());
    for (const std::string& part : says)
      EXPECT_NE(all.find(part), std::string::npos) << name << " lacks «" << part << "»; it shows:\n" << shown_list();
    for (const std::string& part : never) EXPECT_FALSE(shows(part)) << name << " shows «" << part << "»";
    EXPECT_EQ(overlapping(shown()), "") << name;
  }
  // The pixels of the preview, left of the import button and level with it, near `rgb`: the
  // uploaded picture's face or the accent colour of the placeholder disc.
  std::size_t preview_pixels(std::array<int, 3> rgb) const {
    const auto button = shown_text("Importer une image");
    const auto label = shown_text("IMAGE PERSONNALISÉE");
    if (!button || !label) return 0;
    std::size_t n = 0;
    const int y0 = static_cast<int>(button->y0) - 50, y1 = static_cast<int>(button->y1) + 50;
    for (int y = std::max(0, y0); y < std::min(picture_.height, y1); ++y)
      for (int x = static_cast<int>(label->x0); x < static_cast<int>(label->x0) + 100 && x < picture_.width; ++x) {
        const std::uint8_t* p = &picture_.rgba[(std::size_t(y) * picture_.width + x) * 4];
        if (std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]) < 40) ++n;
      }
    return n;
  }
  void own_profile_has_image(bool yes) {
    with_image_ = yes;
    server_.on("GET", "/api/users/u1", Reply::json(own_profile(yes)));
  }
  std::atomic<bool> with_image_ = true;
};

TEST_F(ProfileEditorShots, WithAndWithoutAnImageAtThreeSizes) {
  OM_NEED_DISPLAY();
  // Without an image first: the client's disk cache keeps an avatar it fetched between runs.
  own_profile_has_image(false);
  // The editor's foot at every size: the biography with its count, the button below it.
  const std::vector<std::string> foot = {
      "COULEUR D'ACCENT", "BIO", "162/200",
      "Entre la musique classique japonaise (坂本龍一 avant tout)",
      "Enregistrer"};
  auto foot_in_order = [&](const std::string& name) {
    const auto bio = shown_text("BIO"), count = shown_text("162/200"), save = shown_text("Enregistrer");
    ASSERT_TRUE(bio && count && save) << name;
    EXPECT_NEAR(bio->y0, count->y0, 2) << name << ": the count is on the label's line";
    EXPECT_LT(bio->x1, count->x0) << name;
    EXPECT_GT(save->y0, bio->y1 + 40) << name << ": the button is below the field";
  };
  wait_for = {"BIO", "Enregistrer"};
  std::vector<std::string> wide = foot;
  for (const char* t : {"IMAGE PERSONNALISÉE", "Importer une image", "AVATAR EMOJI", "🐙"}) wide.emplace_back(t);
  // The pink placeholder disc of the accent colour (#E91E63) in place of the picture.
  const std::array<int, 3> accent{0xE9, 0x1E, 0x63}, face{236, 180, 140};
  expect_shot("1400x900", 1400, 900, "profile-editor-1400");
  expect_texts("profile-editor-1400", wide, {"Retirer"});
  foot_in_order("profile-editor-1400");
  EXPECT_GT(preview_pixels(accent), 2000u);
  EXPECT_EQ(preview_pixels(face), 0u);
  expect_shot("820x540", 820, 540, "profile-editor-min");
  expect_texts("profile-editor-min", foot, {"Retirer"});
  foot_in_order("profile-editor-min");
  own_profile_has_image(true);
  wide.emplace_back("Retirer");
  wait_for = {"BIO", "Retirer"};
  expect_shot("1400x900", 1400, 900, "profile-editor-image-1400");
  expect_texts("profile-editor-image-1400", wide);
  foot_in_order("profile-editor-image-1400");
  // The picture in the preview, the removal stacked under the import.
  EXPECT_GT(preview_pixels(face), 500u);
  const auto import = shown_text("Importer une image"), remove = shown_text("Retirer");
  ASSERT_TRUE(import && remove);
  EXPECT_GT(remove->y0, import->y1);
  EXPECT_LT(std::abs((remove->x0 + remove->x1) - (import->x0 + import->x1)), 4.0f);
  wait_for = {"BIO", "Enregistrer"};
  expect_shot("900x600", 900, 600, "profile-editor-image-900");
  expect_texts("profile-editor-image-900", foot);
  foot_in_order("profile-editor-image-900");
  expect_shot("820x540", 820, 540, "profile-editor-image-min");
  expect_texts("profile-editor-image-min", foot);
  foot_in_order("profile-editor-image-min");
  // By text, not by offset: how tall the header above is depends on how the name fits.
  env_.set("OM_DEBUG_SCROLL", "Vos playlists apparaîtront ici pour vos amis.");  // the editor's first sections
  wait_for = {"Personnaliser mon profil", "Retirer"};
  expect_shot("820x540", 820, 540, "profile-editor-image-min-top");
  expect_texts("profile-editor-image-min-top",
               {"Vos playlists apparaîtront ici pour vos amis.", "Personnaliser mon profil", "IMAGE PERSONNALISÉE",
                "Importer une image", "Retirer", "Une image remplace l'emoji et l'initiale. Format JPEG/PNG/WebP, max 10 Mo.",
                "AVATAR EMOJI"});
  EXPECT_GT(preview_pixels(face), 500u);
  env_.set("OM_DEBUG_SCROLL", "AVATAR EMOJI");  // its emoji grid and field
  wait_for = {"AVATAR EMOJI", "COULEUR D'ACCENT"};
  expect_shot("820x540", 820, 540, "profile-editor-image-min-middle");
  expect_texts("profile-editor-image-min-middle", {"AVATAR EMOJI", "🎵", "🦋", "🐙", "COULEUR D'ACCENT"});
  // The emoji that is not in the grid shows in the field under it, the grid's last row above.
  const auto grid_last = shown_text("🦋"), own = shown_text("🐙"), accent_label = shown_text("COULEUR D'ACCENT");
  ASSERT_TRUE(grid_last && own && accent_label);
  EXPECT_GT(own->y0, grid_last->y1);
  EXPECT_LT(own->y1, accent_label->y0);
}

}  // namespace
