// The shop's views: the catalogue and inventory filters, the grid's columns and its buttons'
// actions, the item tags, the event countdown, the swatch colour reader, the battle-pass bar and
// columns, the past-season readers, and the try-on bar and decoration dialog driven through a
// headless context against a loopback service.
#include <gtest/gtest.h>

#include <map>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/home.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"
#include "ui/pages.hpp"
#include "ui/shop.hpp"

using namespace testing_support;
using ui::Key;
using ui::Rect;
using ui::Vec2;
namespace shop = ui::shop;

namespace {

models::ShopItem item(std::string id, std::string type, std::string event = "", bool limited = false) {
  models::ShopItem it;
  it.id = std::move(id);
  it.type = std::move(type);
  it.name = it.id;
  it.event = std::move(event);
  it.limited = limited;
  it.price = 1200;
  return it;
}

std::vector<std::string> ids(const shop::Items& items) {
  std::vector<std::string> out;
  for (auto* it : items) out.push_back(it->id);
  return out;
}

}  // namespace

TEST(ShopLists, EventsAndKindsShareOnlyUnlimitedItems) {
  models::Shop s;
  s.items = {item("a", "theme", "ev", true), item("b", "theme", "ev"), item("c", "theme"),
             item("d", "sticker", "ev"), item("e", "frame", "", true), item("f", "frame", "other")};
  EXPECT_EQ(ids(shop::event_items(s, "ev")), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_TRUE(shop::event_items(s, "nothing").empty());
  // A limited item is left to its event (or to nowhere without one); an unknown kind too.
  EXPECT_EQ(ids(shop::kind_items(s.items, "theme", true)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(ids(shop::kind_items(s.items, "frame", true)), (std::vector<std::string>{"f"}));
  // The inventory lists limited items under their kind.
  EXPECT_EQ(ids(shop::kind_items(s.items, "frame", false)), (std::vector<std::string>{"e", "f"}));
}

TEST(ShopLists, ColumnsTagsAndCountdown) {
  struct Col {
    float w;
    int n;
    float card;
  };
  for (const Col& c : {Col{430, 2, 207}, Col{631, 2, 307.5f}, Col{632, 3, 200}, Col{150, 1, 150}}) {
    EXPECT_EQ(shop::columns(c.w).n, c.n) << c.w;
    EXPECT_FLOAT_EQ(shop::columns(c.w).width, c.card) << c.w;
  }
  EXPECT_EQ(shop::pass_columns(336), 2);
  EXPECT_EQ(shop::pass_columns(335), 1);
  EXPECT_EQ(shop::pass_columns(-50), 1);
  EXPECT_EQ(shop::reward_columns(136), 2);
  EXPECT_EQ(shop::reward_columns(135), 1);

  models::ShopItem it = item("x", "theme");
  it.exclusive = true;
  for (auto [season, label] : {std::pair{"season-12", "Battle Pass S12"}, {"season-", "Battle Pass S"},
                               {"s12", "Battle Pass"}, {"", "Battle Pass"}}) {
    it.passSeason = season;
    EXPECT_EQ(shop::tags_of(it, true).at(0).label, label) << season;
  }
  EXPECT_TRUE(shop::tags_of(it, false).empty());  // exclusivity shows in the inventory only
  it.seasonal = true;
  it.limited = true;
  const auto tags = shop::tags_of(it, false);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].label, "Saison • à venir");
  EXPECT_EQ(tags[1], (shop::Tag{"\uF252", "Édition limitée", true}));
  EXPECT_EQ(shop::tags_of(it, true).size(), 2u);  // no season tag in the inventory

  const std::int64_t end = *shop::event_end("2025-03-01");
  EXPECT_EQ(end, 1740787200);  // 2025-03-01 00:00 UTC
  EXPECT_EQ(*shop::event_end("2025-03-01T18:30:00Z"), end + 18 * 3600 + 30 * 60);
  EXPECT_EQ(shop::countdown("2025-03-01", end - 47 * 3600), "plus que 47 h");
  EXPECT_EQ(shop::countdown("2025-03-01", end - 47 * 3600 - 1), "plus que 2 jours");
  EXPECT_EQ(shop::countdown("2025-03-01", end - 10 * 86400), "plus que 10 jours");
  EXPECT_EQ(shop::countdown("2025-03-01", end), "terminé");
  EXPECT_EQ(shop::countdown("2025-03-01", end - 1), "plus que 1 h");
  EXPECT_EQ(shop::countdown("20x5-03-01", 0), "");
  EXPECT_EQ(shop::countdown("2025-03", 0), "");
}

TEST(ShopLists, SwatchColourReaderTakesExactlySixDigits) {
  using api::Json;
  struct Case {
    Json v;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {{"#0a0a0a", 0x0a0a0a}, {"  #0a0a0a ", 0x0a0a0a}, {"##0a0a0a", 0x0a0a0a},
                        {"0A0a0B", 0x0a0a0b},   {"#0a0a0a0a", std::nullopt}, {"#0a0", std::nullopt},
                        {"#0a0a0g", std::nullopt}, {Json(0x0a0a0a), std::nullopt}, {Json(nullptr), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(shop::swatch_hex(c.v), c.want) << c.v.dump();

  models::ShopItem dyn = item("theme-dyn", "theme");
  dyn.dynamic = true;
  dyn.vars = models::JsonObject{{"bg", "#0a0a0a"}, {"surface", 7}};
  auto s = shop::swatch_stops(dyn);
  EXPECT_EQ(s[0].color, ui::Color::hex(0x0a0a0a));
  EXPECT_EQ(s[1].color, ui::Color::hex(0x222222));
  EXPECT_EQ(s[2].color, ui::Color::hex(0x1db954));
  // Not dynamic: the built-in swatch of its id, whatever its variables.
  models::ShopItem neon = item("theme-neon", "theme");
  neon.vars = dyn.vars;
  EXPECT_EQ(shop::swatch_stops(neon)[1].color, ui::Color::hex(0xff00e5));
}

TEST(ShopLists, PassBarAndSeasonReaders) {
  EXPECT_FLOAT_EQ(shop::pass_fill(640, 1000), 0.64f);
  EXPECT_FLOAT_EQ(shop::pass_fill(1, 0), 1);     // a span below 2 counts as 1
  EXPECT_FLOAT_EQ(shop::pass_fill(-5, 100), 0);  // negative: empty
  EXPECT_FLOAT_EQ(shop::pass_fill(1500, 1000), 1);

  using api::Json;
  const Json s = Json::parse(R"({"name":7,"total":2,"endedAt":"2025-03-31","me":{"rank":0},
    "top":[{"rank":1,"username":"a"},"nope",{"rank":"x"},{"rank":2,"username":"b"}]})");
  EXPECT_EQ(shop::history_text(s, "name"), "7");
  EXPECT_EQ(shop::history_text(s, "me"), "");
  EXPECT_EQ(shop::history_text(Json::array(), "name"), "");
  EXPECT_EQ(shop::season_key(s), "");  // neither id nor name is a text
  EXPECT_EQ(shop::season_key(Json{{"name", "S1"}}), "S1");
  EXPECT_EQ(shop::season_line(s), "Terminée le 31 mars 2025 • 2 auditeurs classés");
  EXPECT_EQ(shop::season_line(Json{{"total", 1}, {"startedAt", "2025-01-05"}, {"endedAt", "2025-03-31"}}),
            "Du 5 janvier 2025 au 31 mars 2025 • 1 auditeur classé");
  EXPECT_EQ(shop::season_line(Json::object()), "Terminée le  • 0 auditeur classé");
  EXPECT_EQ(shop::history_int(Json{{"n", 18446744073709551615ull}}, "n"), 0);
  EXPECT_EQ(shop::history_int(Json{{"n", 2.5}}, "n"), 0);
  const auto top = shop::season_top(s);
  ASSERT_EQ(top.size(), 3u);  // the string is dropped; the lenient reader keeps the others
  EXPECT_EQ(top.back().username, "b");
}

namespace {

class ShopViews : public ViewTest {
 public:
  ShopViews() { screen = {1000, 900}; }
  void routes() override {
    for (const char* m : {"GET", "POST"})
      srv.on_prefix(m, "/api/", [](const Request&) { return Reply::json("{}"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    // The catalogue grid of the themes and frames in a 430-point column (two cards of 207),
    // with the try-on bar and the decoration dialog over it.
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui col = root.child(Rect({0, 0}, {430, 2000}), "grid");
      const auto& items = (*a->shop.catalogue)->items;
      shop::grid(col, *a, {&items[0], &items[1]}, false);
      shop::theme_bar(c, *a);
      shop::deco_modal(c, *a);
    };
    models::Shop s;
    models::ShopItem neon = item("theme-neon", "theme");
    neon.affordable = false;
    models::ShopItem owned = item("frame-gold", "frame");
    owned.owned = true;
    s.items = {neon, owned, item("badge-fire", "badge")};
    a->shop.catalogue = s;
    a->appearance.theme = "light";
  }
};

}  // namespace

TEST_F(ShopViews, CardButtonsAndPreviews) {
  frame();
  frame();
  // Each card's button and preview, found by what they show: the theme's on the left, the
  // frame's on the right, the previews above the buttons.
  const auto look = [&](const char* id) { return rect_of(ui::Id::of("root").with("grid").with("prev").with(id)); };
  const auto price = text_rect("1\u202F200"), owned = text_rect("Possédé");
  const auto neon_look = look("theme-neon"), gold_look = look("frame-gold");
  ASSERT_TRUE(price && owned && neon_look && gold_look);
  EXPECT_LT(price->max.x, owned->min.x);
  EXPECT_LT(neon_look->max.x, gold_look->min.x);
  EXPECT_LT(neon_look->max.y, price->min.y);
  EXPECT_LT(gold_look->max.y, owned->min.y);
  // The dimmed price still buys.
  click(price->center());
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/economy/buy") == 1; }));
  EXPECT_EQ(api::Json::parse(srv.requests().back().body), (api::Json{{"itemId", "theme-neon"}}));
  // "Possédé" does nothing.
  click(owned->center());
  a->tick();
  EXPECT_EQ(srv.count("POST", "/api/economy/buy"), 1u);

  // The theme's preview tries it on; Escape closes the bar and brings the theme back.
  click(neon_look->center());
  EXPECT_EQ(a->appearance.theme, "theme-neon");
  ASSERT_TRUE(a->shop.theme_preview);
  EXPECT_EQ(a->shop.theme_restore, "light");
  press(Key::Escape);
  EXPECT_FALSE(a->shop.theme_preview);
  EXPECT_EQ(a->appearance.theme, "light");

  // The frame's preview opens the decoration dialog, which Escape closes.
  click(gold_look->center());
  ASSERT_TRUE(a->shop.deco_preview);
  EXPECT_EQ(a->shop.deco_preview->id, "frame-gold");
  frame();
  frame();
  ASSERT_TRUE(a->shop.deco_preview);  // stays open frame after frame
  press(Key::Escape);
  EXPECT_FALSE(a->shop.deco_preview);
}

TEST_F(ShopViews, RecapBannerSizesAndHidesForGood) {
  ui::Ui u = ctx.screen_ui();
  // The title follows the window: 20 at 600, 24 at 1000, 28 from about 1167.
  EXPECT_FLOAT_EQ(ui::home::recap_banner_layout(u, 900, 600, 2026, 0).title_size, 20);
  EXPECT_FLOAT_EQ(ui::home::recap_banner_layout(u, 900, 1000, 2026, 0).title_size, 24);
  EXPECT_FLOAT_EQ(ui::home::recap_banner_layout(u, 900, 1170, 2026, 0).title_size, 28);
  EXPECT_FLOAT_EQ(ui::home::recap_banner_layout(u, 100, 600, 2026, 0).text_w, 80);  // never narrower
  EXPECT_GE(ui::home::recap_banner_layout(u, 900, 1000, 2026, 12345).height, 92 + 42);

  // A click on the close button (25 points in from the top-right corner) hides the year.
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::home::recap_banner(root, *a, {}, 2026, 12345);
  };
  click(Vec2(1000 - 25, 25));
  EXPECT_EQ(a->prefs.recap_hidden, (std::vector<std::int64_t>{2026}));
  EXPECT_EQ(session::Prefs::load().recap_hidden, (std::vector<std::int64_t>{2026}));  // for the next run too
}

// The banner in the widths the home page gives it beside the now-playing column at 1400, 900
// and 820 points, and without the column: the title is drawn whole (wrapped, never cut), and
// the call to action lies inside the card and clear of every text.
TEST_F(ShopViews, RecapBannerKeepsItsTextsWholeAndApartAtEveryWidth) {
  for (float w : {330.0f, 420.0f, 700.0f, 960.0f}) {
    draw = [this, w](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui col = root.child(Rect({20, 20}, {20 + w, 900}), "home");
      ui::home::recap_banner(col, *a, {}, 2026, 12345);
    };
    frames(2);
    std::string title;
    std::optional<Rect> pill;
    std::vector<Rect> others;
    for (const auto& t : painted(ctx)) {
      EXPECT_EQ(t.text.find("…"), std::string::npos) << w << ": " << t.text;
      EXPECT_GE(t.rect.min.x, 20) << w << ": " << t.text;
      EXPECT_LE(t.rect.max.x, 20 + w) << w << ": " << t.text;
      if (t.text == "Voir mon récap") pill = t.rect;
      else others.push_back(t.rect);
      if (std::string("Ton année 2026 en musique est prête").find(t.text) != std::string::npos)
        title += (title.empty() ? "" : " ") + t.text;
    }
    EXPECT_EQ(title, "Ton année 2026 en musique est prête") << w;
    ASSERT_TRUE(pill) << w;
    for (const Rect& o : others) EXPECT_FALSE(pill->intersects(o)) << w;
  }
}

// The past seasons' head says which season runs only when the reply names one: without it the
// sentence would end "En cours : .".
TEST_F(ShopViews, PastSeasonsHeadWithAndWithoutACurrentSeason) {
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    shop::page(root, *a);
  };
  a->shop.tab = app::ShopTab::Seasons;
  a->shop.pass_history = api::Json::parse(R"({"current":null,"seasons":[]})");
  frames();
  // The head is laid out word by word.
  EXPECT_FALSE(text_drawn("cours"));
  EXPECT_TRUE(text_drawn("Pass."));
  a->shop.pass_history = api::Json::parse(R"({"current":{"name":"Saison 3","startedAt":"2026-01-05"},"seasons":[]})");
  frames();
  EXPECT_TRUE(text_drawn("cours"));
  EXPECT_TRUE(text_drawn("Saison"));
}

// The daily bonus button closes its parenthesis against the coin: "(+50 🪙)", no space inside.
TEST_F(ShopViews, DailyBonusParenthesisHugsTheCoin) {
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    shop::page(root, *a);
  };
  a->shop.tab = app::ShopTab::Boutique;
  models::Economy eco;
  eco.dailyAvailable = true;
  eco.dailyBonus = 50;
  a->shop.economy = eco;
  frames();
  const auto words = text_drawn("Récupérer le bonus quotidien (+50"), close = text_drawn(")");
  ASSERT_TRUE(words && close);
  // The words, the button's gap of 8, the 24-point coin, and the parenthesis right after it.
  EXPECT_NEAR(close->rect.min.x - words->rect.max.x, 8 + 24, 1);
}

// The tabs by their labels, each selecting its index, and the ranking's link to the past
// seasons' tab.
TEST_F(ShopViews, TabsSelectTheirIndexAndTheRankingLinksToPastSeasons) {
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    shop::page(root, *a);
  };
  // Each tab but the shop's own asks the service for its data on its first opening.
  const char* const tabs[] = {"Boutique", "Inventaire", "Battle Pass", "Classement", "Saisons passées"};
  const char* const loads[] = {nullptr, "/api/economy/inventory", "/api/economy/battlepass",
                               "/api/economy/leaderboard", "/api/economy/battlepass/history"};
  for (std::uint8_t want : {3, 1, 2, 0}) {
    frames();
    std::optional<Rect> tab;
    for (const auto& t : painted(ctx))  // the tab row is drawn first: its label is the first match
      if (t.text == tabs[want]) {
        tab = t.visible;
        break;
      }
    ASSERT_TRUE(tab) << tabs[want];
    click(tab->center());
    EXPECT_EQ(a->shop.tab, static_cast<app::ShopTab>(want)) << tabs[want];
    if (loads[want]) {
      EXPECT_TRUE(until([&] { return srv.count("GET", loads[want]) == 1; })) << tabs[want];
    }
  }
  // The ranking's link opens the past seasons, which ask for theirs.
  a->set_shop_tab(app::ShopTab::Ranking);
  a->shop.leaderboard = models::Leaderboard{};
  frames();
  const auto link = text_drawn("Classements des saisons passées");
  ASSERT_TRUE(link);
  EXPECT_EQ(srv.count("GET", loads[4]), 0u);
  click(link->visible.center());
  EXPECT_EQ(a->shop.tab, app::ShopTab::Seasons);
  EXPECT_TRUE(until([&] { return srv.count("GET", loads[4]) == 1; }));
  ASSERT_TRUE(all_answered());
}

namespace {

// The Boutique tab drawn as its scroll area lays it out: the page moved up by `scroll`, clipped
// to the screen.
class ShopPage : public ShopViews {
 protected:
  ShopPage() { screen = {1100, 800}; }
  void routes() override {
    srv.on("GET", "/api/economy/shop", [this](const Request&) {
      return Reply::json(second ? R"({"balance":5,"items":[{"id":"b1","type":"badge","name":"Nouvel article"}]})"
                                : R"({"balance":5,"items":[{"id":"b0","type":"badge","name":"Premier article"},
                                     {"id":"e0","type":"badge","name":"Article d'événement","event":"ev","limited":true}],
                                     "events":[{"id":"ev","name":"Fête","endsAt":4102444800}]})");
    });
    ShopViews::routes();
  }
  void SetUp() override {
    ShopViews::SetUp();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::Ui page = root.child(Rect({0, -scroll}, {1100, 1e7f}), "page");
      page.painter_mut() = root.painter().with_clip_rect(Rect({0, 0}, {1100, 800}));
      shop::page(page, *a);
    };
  }
  float scroll = 0;
  std::atomic<bool> second{false};
};

}  // namespace

TEST_F(ShopPage, AScrolledLongCatalogueShowsTheCardsOfItsPlace) {
  // Rows of equal cards: a card's title lies one row pitch below the one a row's count before.
  models::Shop s;
  for (int i = 0; i < 4000; ++i) {
    models::ShopItem it = item("t" + std::to_string(i), "theme");
    it.name = "Article " + std::to_string(1000 + i);
    s.items.push_back(std::move(it));
  }
  a->shop.catalogue = std::move(s);
  auto titles = [&] {
    std::map<int, float> y;  // item → its title's top
    for (const Painted& p : painted(ctx))
      if (p.text.starts_with("Article ") && p.visible.is_positive()) y[std::stoi(p.text.substr(8)) - 1000] = p.rect.min.y;
    return y;
  };
  frames(3);
  const std::map<int, float> top = titles();
  ASSERT_TRUE(top.count(0));
  int per_row = 0;  // the cards beside the first
  while (top.count(per_row) && top.at(per_row) == top.at(0)) ++per_row;
  ASSERT_TRUE(per_row > 1 && top.count(per_row));
  const float first = top.at(0), pitch = top.at(per_row) - top.at(0);
  ASSERT_GT(pitch, 0);
  for (float at : {40000.0f, 40000.0f + pitch / 2}) {
    scroll = at;
    frames(3);
    const std::map<int, float> shown = titles();
    ASSERT_FALSE(shown.empty()) << at;
    EXPECT_LE(shown.size(), 5u * per_row) << at;  // a screenful
    EXPECT_GT(shown.begin()->first, 100) << at;
    EXPECT_EQ(shown.rbegin()->first - shown.begin()->first + 1, static_cast<int>(shown.size())) << "a gap at " << at;
    for (auto [i, y] : shown) EXPECT_NEAR(y, first + static_cast<float>(i / per_row) * pitch - at, 1.0f) << i << " at " << at;
  }
}

TEST_F(ShopPage, ANewCatalogueAnswerShowsInTheNextFrame) {
  a->login.user = signed_in_user();
  a->load_catalogue();
  ASSERT_TRUE(drawn_until([&] { return shows("Premier article") && shows("Article d'événement"); }));
  second = true;
  a->load_catalogue();
  ASSERT_TRUE(until([&] { return a->shop.catalogue && (*a->shop.catalogue)->items[0].id == "b1"; }));
  frames(2);  // a frame's texts are read once the next has begun
  EXPECT_TRUE(shows("Nouvel article"));
  EXPECT_FALSE(shows("Premier article"));
  EXPECT_FALSE(shows("Article d'événement"));
}

namespace {

// The page as the page area draws it, with the frame's content rectangle as the area gives it.
class ShopInFrame : public ShopViews {
 protected:
  void SetUp() override {
    ShopViews::SetUp();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::pages::page_area(root, "shop", [this](ui::Ui& body) {
        content = body.max_rect();
        shop::page(body, *a);
      });
    };
  }

  // The lines a phrase was drawn on, in order: consecutive texts that, joined by spaces, give
  // the phrase with every word (empty when it was not drawn so, cut or in part).
  std::vector<Painted> lines_of(std::string_view phrase) const {
    const std::vector<Painted> all = painted(ctx);
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::string acc;
      for (std::size_t j = i; j < all.size(); ++j) {
        // A line broken after a hyphen joins the next without a space.
        const std::string next = acc.empty() ? all[j].text : acc + (acc.ends_with('-') ? "" : " ") + all[j].text;
        if (all[j].text.empty() || !phrase.starts_with(next)) break;
        acc = next;
        if (acc == phrase) return {all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(j + 1)};
      }
    }
    return {};
  }

  // The phrase drawn whole on more than one line, each line inside the frame, shown whole and
  // below the one before; returns its lines.
  std::vector<Painted> expect_whole(std::string_view phrase) const {
    const std::vector<Painted> lines = lines_of(phrase);
    EXPECT_GT(lines.size(), 1u) << phrase;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const Painted& l = lines[k];
      EXPECT_GE(l.rect.min.x, content.min.x - 0.5f) << l.text;
      EXPECT_LE(l.rect.max.x, content.max.x + 0.5f) << l.text;
      EXPECT_TRUE(l.visible.min.x <= l.rect.min.x + 0.5f && l.visible.max.x >= l.rect.max.x - 0.5f &&
                  l.visible.min.y <= l.rect.min.y + 0.5f && l.visible.max.y >= l.rect.max.y - 0.5f)
          << "clipped: " << l.text;
      if (k > 0) {
        EXPECT_GE(l.rect.min.y, lines[k - 1].rect.max.y - 0.5f) << l.text;
      }
    }
    return lines;
  }

  Rect content;
};

constexpr const char* kLongSeason =
    "Saison 12 : la grande traversée des musiques du monde, de Montréal à Ouagadougou en passant par "
    "Saint-Pierre-et-Miquelon, les îles Kerguelen et la vallée de la Roya";
constexpr const char* kLongDesc =
    "Pour fêter une année entière de musique partagée, la boutique ouvre ses réserves : des thèmes "
    "dessinés à la main, des cadres d'avatar qui scintillent, des badges commémoratifs et des bannières "
    "de profil que vous ne reverrez plus jamais une fois l'événement terminé. Chaque objet porte la date "
    "de l'anniversaire, et les plus rapides recevront en prime une décoration surprise dans leur "
    "inventaire. Dépêchez-vous, les stocks sont limités et les prix ne baisseront pas : c'est maintenant "
    "ou dans un an, quand la prochaine fête arrivera avec ses propres surprises et ses nouveaux objets.";

}  // namespace

// The page has no side margin of its own: its body starts at the page frame's content edge, the
// head's icon at its row's left edge and the title one space after it.
TEST_F(ShopInFrame, TheBodyAndTheHeadStartAtTheFramesContentEdge) {
  models::Shop s;
  s.balance = 12345;
  s.items = {item("theme-neon", "theme")};
  a->shop.catalogue = s;
  frames();
  // The tab's glyph and label come first; the last ones drawn are the head's.
  const auto head_icon = text_drawn(ui::icon::store), title = text_drawn("Boutique");
  const auto section_icon = text_drawn(ui::icon::palette), balance = text_drawn("12\u202F345");
  ASSERT_TRUE(head_icon && title && section_icon && balance);
  ASSERT_GT(content.width(), 0);
  EXPECT_NEAR(section_icon->rect.min.x, content.min.x, 0.5f);
  EXPECT_NEAR(head_icon->rect.min.x, content.min.x, 0.5f);
  ui::Ui u = ctx.screen_ui();
  EXPECT_NEAR(title->rect.min.x - head_icon->rect.max.x, ui::css::width(u, " ", ui::kit::black(28)), 0.5f);
  EXPECT_LT(title->rect.min.y, head_icon->rect.max.y);  // on the icon's line
  EXPECT_LE(balance->rect.max.x, content.max.x);
  EXPECT_GT(balance->rect.max.x, content.max.x - 40);  // the pill against the right edge
}

// A long head title, event description and section title wrap within their widths over as
// many lines as they need, every word shown, and what follows them starts below their last line.
TEST_F(ShopInFrame, LongTitlesAndDescriptionsAreDrawnWhole) {
  a->shop.tab = app::ShopTab::Ranking;
  models::Leaderboard lb;
  lb.season = models::LeaderboardSeason{"s12", kLongSeason};
  a->shop.leaderboard = lb;
  frames();
  const std::vector<Painted> title = expect_whole(std::string("Classement : ") + kLongSeason);
  const auto sub = text_drawn("Les");
  ASSERT_TRUE(sub);
  if (!title.empty()) { EXPECT_GE(sub->rect.min.y, title.back().rect.max.y - 0.5f); }

  a->shop.tab = app::ShopTab::Boutique;
  models::Shop s;
  s.items = {item("theme-anniv", "theme", "anniv", true)};
  s.items[0].name = "Un an";
  s.events = {models::ShopEvent{"anniv", "Anniversaire", kLongDesc, "2099-03-01"}};
  a->shop.catalogue = s;
  frames();
  const std::vector<Painted> desc = expect_whole(kLongDesc);
  const auto card_title = text_drawn("Un an");
  ASSERT_TRUE(card_title);
  EXPECT_GT(desc.size(), 3u);
  if (!desc.empty()) { EXPECT_GE(card_title->rect.min.y, desc.back().rect.max.y); }

  constexpr const char* kLongSection = "Bannières de profil animées pour les grandes occasions";
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::Ui col = root.child(Rect({0, 0}, {200, 900}), "col");
    content = col.max_rect();
    col.set_spacing(0);
    shop::section_title(col, ui::Color::hex(0x1db954), ui::Color::hex(0xffffff), ui::icon::image, kLongSection);
    ui::css::text_mid(col, ui::kit::plain(14), ui::Color::hex(0xffffff), "suite", col.cursor().x, col.cursor().y + 10, INFINITY);
  };
  frames();
  const std::vector<Painted> section = expect_whole(kLongSection);
  const auto after = text_drawn("suite");
  ASSERT_TRUE(after);
  if (!section.empty()) { EXPECT_GE(after->rect.min.y, section.back().rect.max.y); }
}
