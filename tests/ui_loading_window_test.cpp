// The loading, failed, empty and ready states of the home page and the liked titles drawn for
// real at the largest and the smallest window, and the error toast: each picture is checked for
// what tells its state (the error colour of a failure, none of it while loading or ready). With
// OM_TEST_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.hpp"
#include "support/view_test.hpp"

using namespace testing_support;
using Kind = app::Page::Kind;

namespace {

const char* kDown = "Serveur injoignable (Connection Failed)";

// Pixels within a small distance of the colour.
std::size_t count_near(const ui::ColorImage& img, ui::Color c, ui::Rect where) {
  std::size_t n = 0;
  for (int y = std::max(0, int(where.min.y)); y < std::min(img.height, int(where.max.y)); ++y)
    for (int x = std::max(0, int(where.min.x)); x < std::min(img.width, int(where.max.x)); ++x) {
      const std::uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
      if (std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) < 40) ++n;
    }
  return n;
}

class LoadingShots : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a->user = signed_in_user();
  }
  // The state's picture at 1400×900 and 820×540 (none without a display).
  std::vector<ui::ColorImage> pictures(const std::string& name) {
    std::vector<ui::ColorImage> out;
    for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{820, 540}}) {
      screen = size;
      ui::ColorImage img = shot(name + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
      if (img.width == 0) return {};
      EXPECT_EQ(img.width, int(size.x)) << name;
      out.push_back(std::move(img));
    }
    return out;
  }
  ui::Rect whole(const ui::ColorImage& img) const { return {{0, 0}, {float(img.width), float(img.height)}}; }
  // Pixels off the page's own colour in the band where the shelves go, below the quick picks
  // and right of the sidebar: a spinner and a line of text leave it nearly blank, a skeleton
  // of cards does not.
  std::size_t placeholder_pixels(const ui::ColorImage& img) const {
    const auto at = [&](int x, int y) { return &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4]; };
    const std::uint8_t* page = at(img.width * 9 / 10, img.height / 5);  // right of the greeting
    std::size_t n = 0;
    for (int y = img.height * 45 / 100; y < img.height * 8 / 10; ++y)
      for (int x = img.width * 3 / 10; x < img.width * 9 / 10; ++x) {
        const std::uint8_t* p = at(x, y);
        if (std::abs(p[0] - page[0]) + std::abs(p[1] - page[1]) + std::abs(p[2] - page[2]) > 6) ++n;
      }
    return n;
  }
  static models::Track track(std::string id, std::string title) {
    models::Track t;
    t.id = std::move(id);
    t.title = std::move(title);
    t.artist = "Stromae";
    return t;
  }
};

TEST_F(LoadingShots, TheHomePageInEachState) {
  using L = app::SignedInLoad;
  const ui::Color error = a->appearance.palette.error;
  // On its way: the shelves' skeleton under the greeting, no error colour anywhere.
  a->loads.asked = {L::Home, L::Playlists, L::Liked};
  for (const auto& img : pictures("home-loading")) {
    EXPECT_LT(count_near(img, error, whole(img)), 10u);
    EXPECT_GT(placeholder_pixels(img), 20000u) << img.width;
  }
  // Failed: the warning in the error colour with the error's words and the retry button.
  a->loads.failed = {{L::Home, kDown}, {L::Playlists, kDown}, {L::Liked, kDown}};
  for (const auto& img : pictures("home-failed")) EXPECT_GT(count_near(img, error, whole(img)), 60u);
  // Answered empty, then ready: no error colour.
  a->loads = {};
  a->loads.arrived = {L::Home, L::Playlists, L::Liked};
  a->home = app::Home{};
  for (const auto& img : pictures("home-empty")) EXPECT_LT(count_near(img, error, whole(img)), 10u);
  a->home->recent = {track("r1", "Alors on danse"), track("r2", "Papaoutai")};
  a->home->top50 = {track("c1", "Formidable")};
  models::Playlist p;
  p.id = "p1";
  p.name = "Été 2025";
  a->library.playlists = {p};
  for (const auto& img : pictures("home-ready")) EXPECT_LT(count_near(img, error, whole(img)), 10u);
  // A feed that came in part: one failure line above the sections, in the error colour.
  a->home->failed[app::HomePart::Feed] = kDown;
  for (const auto& img : pictures("home-partial")) EXPECT_GT(count_near(img, error, whole(img)), 20u);
}

TEST_F(LoadingShots, TheLikedTitlesFailedAndTheErrorToast) {
  a->page = app::Page(Kind::Liked);
  a->loads.failed = {{app::SignedInLoad::Liked, kDown}};
  a->toast_error(app::kLoadsUnreachable);
  const ui::Color error = a->appearance.palette.error, success = a->appearance.palette.primary;
  for (const auto& img : pictures("liked-failed")) {
    // The toast sits centred 110 points above the bottom: its fill is the error colour, and the
    // success colour is not in it.
    const float cx = float(img.width) / 2, bottom = float(img.height) - 110;
    const ui::Rect toast{{cx - 150, bottom - 30}, {cx + 150, bottom}};
    EXPECT_GT(count_near(img, error, toast), 3000u);
    EXPECT_LT(count_near(img, success, toast), 50u);
  }
}

}  // namespace
