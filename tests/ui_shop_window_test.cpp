// The shop page drawn for real in a window (Xvfb in the test run) under the square look of the
// terminal themes, its pixels read back: the tabs, the balance pill and the tags keep their
// rounded ends, while the event card loses its corners. With OM_TEST_SHOT_DIR set the picture
// is kept there to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "theme/palette.hpp"
#include "ui/frame.hpp"
#include "ui/home.hpp"
#include "ui/pages.hpp"
#include "ui/shop.hpp"

using namespace testing_support;

namespace {

// The pixels joined to a seed by its colour (within a few steps of each channel), and their
// bounding box: a shape's fill with holes where its texts are.
struct Region {
  int w = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  std::vector<bool> in;
  bool has(int x, int y) const { return in[static_cast<std::size_t>(y) * w + x]; }
  // Whether any of the box's four corner pixels belongs to the shape.
  bool corner_filled() const { return has(x0, y0) || has(x1, y0) || has(x0, y1) || has(x1, y1); }
  bool all_corners_filled() const { return has(x0, y0) && has(x1, y0) && has(x0, y1) && has(x1, y1); }
};

Region region_at(const ui::ColorImage& img, ui::Vec2 seed) {
  Region r;
  r.w = img.width;
  r.in.assign(static_cast<std::size_t>(img.width) * img.height, false);
  const auto px = [&](int x, int y) { return &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4]; };
  const int sx = static_cast<int>(seed.x), sy = static_cast<int>(seed.y);
  const std::uint8_t* c = px(sx, sy);
  const int cr = c[0], cg = c[1], cb = c[2];
  const auto same = [&](int x, int y) {
    const std::uint8_t* p = px(x, y);
    return std::abs(p[0] - cr) <= 3 && std::abs(p[1] - cg) <= 3 && std::abs(p[2] - cb) <= 3;
  };
  r.x0 = r.x1 = sx;
  r.y0 = r.y1 = sy;
  std::deque<std::pair<int, int>> todo{{sx, sy}};
  r.in[static_cast<std::size_t>(sy) * r.w + sx] = true;
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop_front();
    r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x), r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y);
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
      const std::size_t i = static_cast<std::size_t>(ny) * r.w + nx;
      if (r.in[i] || !same(nx, ny)) continue;
      r.in[i] = true;
      todo.emplace_back(nx, ny);
    }
  }
  return r;
}

constexpr const char* kLongSeason =
    "Saison 12 : la grande traversée des musiques du monde, de Montréal à Ouagadougou en passant par les îles Kerguelen";
constexpr const char* kLongDesc =
    "Pour fêter une année entière de musique partagée, la boutique ouvre ses réserves : des thèmes dessinés à la "
    "main, des cadres d'avatar qui scintillent et des bannières de profil que vous ne reverrez plus une fois "
    "l'événement terminé. Les plus rapides recevront en prime une décoration surprise dans leur inventaire.";
const std::string kLongBoard = std::string(R"({"season":{"id":"s12","name":")") + kLongSeason +
                               R"("},"me":{"rank":4,"xp":12345,"level":7},"total":1234,"top":[]})";
const std::string kLongShop = std::string(R"({"balance":1234567,"events":[{"id":"anniv","name":"Anniversaire d'Onmira","desc":")") +
                              kLongDesc + R"(","endsAt":"2099-03-01"}],"items":[{"id":"theme-anniv-1an","type":"theme","name":"Un an","price":1500,"limited":true,"event":"anniv"}]})";

class ShopPageWindow : public ViewTest {
 public:
  ShopPageWindow() { screen = {1000, 700}; }
  void routes() override {
    srv.on("GET", "/api/economy/leaderboard", [](const Request&) { return Reply::json(kLongBoard); });
    srv.on("GET", "/api/economy/shop", [](const Request&) { return Reply::json(kLongShop); });
    for (const char* m : {"GET", "POST"}) srv.on_prefix(m, "/api/", [](const Request&) { return Reply::json("{}"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    pal = theme::Palette::of("spt-nord", {});
    theme::set_applied(pal);
    a->appearance.palette = pal;
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      root.painter().rect_filled(c.screen_rect(), 0, pal.bg_elevated);
      ui::pages::page_area(root, "shop", [this](ui::Ui& body) { ui::shop::page(body, *a); });
    };
  }
  theme::Palette pal;
};

TEST_F(ShopPageWindow, TabsPillAndTagsKeepTheirRadiiUnderTheSquareLook) {
  OM_NEED_DISPLAY();
  ASSERT_TRUE(pal.term);
  models::Shop s;
  s.balance = 12345;
  models::ShopItem it;
  it.id = "theme-anniv-1an";
  it.type = "theme";
  it.name = "Un an";
  it.event = "anniv";
  it.limited = true;
  it.price = 1500;
  s.items = {it};
  s.events = {models::ShopEvent{"anniv", "Anniversaire d'Onmira", "Un an de musique ensemble.", "2099-03-01"}};
  a->shop.catalogue = s;
  const ui::ColorImage img = shot("shop-square-radii");
  ASSERT_EQ(img.width, 1000);
  frames();  // the headless frame at the picture's size: where its texts are

  // Inside each shape, just left of its label: between the tab's icon and label, the pill's
  // coin and number, and the tag's edge and label (the event's tag has no icon).
  const auto tab = text_drawn("Inventaire"), balance = text_drawn("12\u202F345");
  std::optional<Painted> tag;
  for (const Painted& p : painted(ctx))
    if (p.text == "Édition limitée" && !tag) tag = p;
  const auto desc = text_drawn("Un an de musique ensemble.");
  ASSERT_TRUE(tab && balance && tag && desc);
  struct Shape {
    const char* name;
    ui::Rect label;
  };
  for (const Shape& sh : {Shape{"tab", tab->rect}, Shape{"pill", balance->rect}, Shape{"tag", tag->rect}}) {
    const Region r = region_at(img, {sh.label.min.x - 4, sh.label.center().y});
    EXPECT_GT(r.x1 - r.x0, sh.label.width()) << sh.name;  // the fill, not a text's stroke
    EXPECT_FALSE(r.corner_filled()) << sh.name << " is square at " << r.x0 << "," << r.y0;
  }
  // The event card takes the square look: its fill reaches its corners.
  const Region card = region_at(img, {desc->rect.min.x - 6, desc->rect.center().y});
  EXPECT_GT(card.x1 - card.x0, desc->rect.width());
  EXPECT_TRUE(card.all_corners_filled()) << card.x0 << "," << card.y0;
}

// The whole window at each size, on the ranking's tab under a very long season name and the
// catalogue scrolled to a long event text: every word of the title and the text is drawn, none
// cut.
TEST_F(ShopPageWindow, LongFrenchTextsAreDrawnWholeAtEverySize) {
  OM_NEED_DISPLAY();
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(app::Page::Kind::Shop);
  draw = [this](ui::Context& c) { ui::frame(c, *a, nullptr); };
  for (auto [tab, phrase] : {std::pair{app::ShopTab::Ranking, std::string("Classement : ") + kLongSeason},
                             std::pair{app::ShopTab::Boutique, std::string(kLongDesc)}}) {
    a->set_shop_tab(tab);
    // The event's card at the top of the area, where the smaller windows show its text.
    if (tab == app::ShopTab::Boutique) {
      a->load_catalogue();
      env_.set("OM_DEBUG_SCROLL", "Anniversaire d'Onmira");
    }
    ASSERT_TRUE(drawn_until([&] { return shows(tab == app::ShopTab::Boutique ? "Anniversaire d'Onmira" : "Personne au classement"); }));
    const bool shown = shot_each_size(tab == app::ShopTab::Ranking ? "shop-long-rank" : "shop-long-event", {},
                                      [&](const std::string& at) {
                                        std::string all;
                                        for (const Painted& p : painted(ctx)) {
                                          all += (all.empty() || all.ends_with('-') ? "" : " ") + p.text;
                                          EXPECT_FALSE(phrase.find(p.text.substr(0, 12)) != std::string::npos &&
                                                       p.text.find("…") != std::string::npos)
                                              << at << ": " << p.text;
                                        }
                                        EXPECT_NE(all.find(phrase), std::string::npos) << at;
                                      });
    ASSERT_TRUE(shown);
  }
}

}  // namespace

namespace {

// The recap banner drawn for real with one tall cover (red above and below a green middle
// third): the cover is cropped to its centre square, so its top and bottom show the green,
// where a cover squeezed into the square would show the red.
class RecapBannerWindow : public ViewTest {
 public:
  RecapBannerWindow() { screen = {1400, 900}; }
  void routes() override {
    for (const char* m : {"GET", "POST"}) srv.on_prefix(m, "/api/", [](const Request&) { return Reply::json("{}"); });
  }
};

TEST_F(RecapBannerWindow, ATallCoverIsCroppedNotSqueezed) {
  OM_NEED_DISPLAY();
  const std::string url = "https://img.example/tall.png";
  constexpr int kW = 10, kH = 30;
  std::vector<std::uint8_t> px(kW * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
      const bool middle = y >= kH / 3 && y < 2 * kH / 3;
      p[0] = middle ? 0 : 255, p[1] = middle ? 255 : 0, p[2] = 0, p[3] = 255;
    }
  float height = 0;
  draw = [&](ui::Context& c) {
    if (!c.texture(models::absolute_url(url))) c.load_texture(models::absolute_url(url), px.data(), kW, kH);
    ui::Ui root = c.screen_ui();
    height = ui::home::recap_banner_layout(root, screen.x, screen.x, 2026, 12345).height;
    ui::home::recap_banner(root, *a, {url}, 2026, 12345);
  };
  const ui::ColorImage img = shot("recap-banner-tall-cover");
  ASSERT_EQ(img.width, 1400);
  // The first cover's square spans x 27..119 and 46 points either side of the card's middle.
  const float cx = 27 + 46, cy = height / 2;
  for (const float dy : {-26.0f, 26.0f}) {
    const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(cy + dy) * img.width + static_cast<std::size_t>(cx)) * 4];
    EXPECT_GT(p[1], 200) << "at " << dy << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    EXPECT_LT(p[0], 60) << "at " << dy;
  }
}

}  // namespace
