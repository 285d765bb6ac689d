// The page area and the pages of the first part drawn headless over a served App: French
// dates, the grids' columns, the list widgets' texts and sort keys, rows laid out only in
// view, the dispatcher over every page kind, the home page's sections and links, and the
// search page's tiles, tabs and results.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/view_test.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/home.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/listen.hpp"
#include "ui/lists.hpp"
#include "ui/widgets.hpp"
#include "ui/pages.hpp"
#include "ui/stats.hpp"

using namespace testing_support;
using models::Track;
using ui::Rect;
using ui::Vec2;
using Kind = app::Page::Kind;

namespace {

Track tr(std::string id, std::string title = "Titre") {
  Track t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artist = "Artiste";
  return t;
}

TEST(FrDate, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2025-01-05", "5 janvier 2025"},
      {"2025-01-05T23:59:59+02:00", "5 janvier 2025"},
      {"2024-12-31", "31 décembre 2024"},
      {"1736035200000", "5 janvier 2025"},
      {"0", "1 janvier 1970"},
      {"-1", "31 décembre 1969"},
      {"2025", "1 janvier 1970"},  // a bare year is a number of milliseconds
      {" 1736035200000 ", "5 janvier 2025"},
      {"  2025-01-05", ""},
      {"2025-13-05", "5 décembre 2025"},
      {"2025-00-05", "5 janvier 2025"},
      {"2025-1-5", ""},
      {"2025-01-5x", ""},
      {"2025-02-30", "30 février 2025"},  // no range check on the day
      {"abcdefghij", ""},
      {"", ""},
      {"2025-08-1é", ""},  // byte 10 inside a character
  };
  for (const auto& c : cases) EXPECT_EQ(ui::pages::fr_date(c.in), c.out) << c.in;
  // The 10-byte date part of "+2025-08-15" is "+2025-08-1".
  EXPECT_EQ(ui::pages::fr_date("+2025-08-15"), "1 août 2025");
  // Saturated millisecond counts still give a date.
  EXPECT_FALSE(ui::pages::fr_date("1e300").empty());
  EXPECT_FALSE(ui::pages::fr_date("-1e300").empty());
}

TEST(Grids, Columns) {
  EXPECT_EQ(ui::pages::genre_columns(700), 4);
  EXPECT_EQ(ui::pages::genre_columns(159), 1);
  EXPECT_EQ(ui::pages::genre_columns(0), 1);
  EXPECT_EQ(ui::home::pick_columns(860), 3);
  EXPECT_EQ(ui::home::pick_columns(200), 1);
  EXPECT_EQ(std::string(ui::pages::kGenres[56].name), "Noël");
}

TEST(ListWidgets, CountMetaAndCapitalize) {
  auto timed = [](std::vector<std::int64_t> ms) {
    std::vector<Track> v;
    for (auto d : ms) {
      Track t = tr("x");
      if (d) t.durationMs = d;
      v.push_back(t);
    }
    return v;
  };
  EXPECT_EQ(ui::lists::count_meta({}, " d'écoute"), "0 titres");
  EXPECT_EQ(ui::lists::count_meta(timed({59000}), " d'écoute"), "1 titres • 0 min d'écoute");
  EXPECT_EQ(ui::lists::count_meta(timed({1800000, 1800000}), ""), "2 titres • 1 h 0 min");
  EXPECT_EQ(ui::lists::count_meta(timed({0, 0, 999}), ""), "3 titres");
  // Lengths a service may send add up to the longest count instead of wrapping.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(ui::lists::count_meta(timed({kMax, kMax}), ""), "2 titres • 2562047788015 h 12 min");
  EXPECT_EQ(ui::lists::count_meta(timed({-kMax, -kMax, 5000}), ""), "3 titres");
  EXPECT_EQ(ui::lists::capitalize("été"), "Été");
  EXPECT_EQ(ui::lists::capitalize("ßa"), "SSa");
  EXPECT_EQ(ui::lists::capitalize("2pac"), "2pac");
  EXPECT_EQ(ui::lists::capitalize(""), "");
  EXPECT_NEAR(ui::widgets::skeleton_pulse(0), 0.55f, 1e-6);
}

TEST(SortKeys, AddedAtIsANumberSaturatingTo64Bits) {
  auto added = [](const char* json) {
    Track t = tr("a");
    t.extra["addedAt"] = models::Json::parse(json);
    return ui::lists::added_key(t);
  };
  EXPECT_EQ(added("300"), 300);
  EXPECT_EQ(added("\"2024-01-01\""), 0);
  EXPECT_EQ(added("1.9e19"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(added("-1e30"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(added("18446744073709551615"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ui::lists::added_key(tr("b")), 0);
}

TEST(HomeTexts, SubTextsAndFeedHeads) {
  EXPECT_EQ(ui::home::reco_sub({}), "D'après vos titres likés");
  EXPECT_EQ(ui::home::reco_sub({"A", "B", "C", "D", "E"}), "D'après votre écoute de A, B, C");
  EXPECT_EQ(ui::home::moods_line(std::pair<std::int64_t, std::int64_t>{1, 40}),
            "D'après 1 titre analysé sur 40 dans votre bibliothèque.");
  EXPECT_EQ(ui::home::moods_line(std::pair<std::int64_t, std::int64_t>{12, 40}),
            "D'après 12 titres analysés sur 40 dans votre bibliothèque.");
  EXPECT_EQ(ui::home::moods_line(std::pair<std::int64_t, std::int64_t>{0, 0}),
            "Votre musique rangée par tempo, tonalité et énergie.");
  EXPECT_EQ(ui::home::moods_line(std::nullopt), "Votre musique rangée par tempo, tonalité et énergie.");
  app::FeedGroup g;
  g.kind = "likes";
  g.count = 1;
  EXPECT_EQ(ui::home::feed_action(g), " a aimé 1 titre");
  g.kind = "playlist";
  g.count = 3;
  EXPECT_EQ(ui::home::feed_action(g), " a ajouté 3 titres à ");
}

// ---------------------------------------------------------------------------------------------
// Drawn pages

class Pages : public ServedApp {
 protected:
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  }
  void SetUp() override {
    ServedApp::SetUp();
    ui::install_fonts(ctx);
    a->login.user = models::User{};
  }
  // One frame of the page body in a 1000 × 800 window, with the pointer where the test puts it.
  void frame(std::optional<Vec2> p = std::nullopt, bool down = false) {
    ctx.end_frame();
    ctx.feed_pointer(p, down);
    ctx.begin_frame();
    ui::Ui root = ctx.screen_ui();
    ui::pages::show(root, *a);
  }
  void click(Vec2 p) {
    frame(p);
    frame(p, true);
    frame(p);
  }
  // Where the last frame drew the text whole (the context records its texts), if it did.
  std::optional<Rect> drawn_at(std::string_view text) const {
    for (const auto& t : ctx.drawn_texts())
      if (t.text == text && t.shown.width() > 0) return t.shown;
    return std::nullopt;
  }
  ui::Context ctx = ui::Context::headless({1000, 800}, 1);
};

TEST_F(Pages, DispatcherDrawsEveryKind) {
  // Every kind opened the way the client opens it, its loads answered (every route answers an
  // empty list): each draws its own page, told apart by a text only that page shows.
  srv.on("GET", "/api/playlists", Reply::json(R"([{"id":"x","name":"Ma playlist du dimanche","tracks":[]}])"));
  a->refresh_home();
  const std::pair<Kind, const char*> table[] = {
      {Kind::Home, "Vos playlists"},
      {Kind::Search, "Parcourir tous les genres"},
      {Kind::Library, "Ta bibliothèque"},
      {Kind::Liked, "Pas encore de titres likés"},
      {Kind::Playlist, "Ma playlist du dimanche"},
      {Kind::Smart, "PLAYLIST INTELLIGENTE"},
      {Kind::Album, "Aucun titre disponible pour cet album."},
      {Kind::Artist, "Aucun titre trouvé pour cet artiste"},
      {Kind::Mix, "MIX DU JOUR"},
      {Kind::Top50, "Top 50 France"},
      {Kind::Recent, "HISTORIQUE"},
      {Kind::Discover, "POUR VOUS"},
      {Kind::Shared, "PLAYLIST PARTAGÉE"},
      {Kind::TrackRadio, "Radio : Soleil"},
      {Kind::Radio, "Choisissez un pays pour explorer ses stations en direct"},
      {Kind::Podcasts, "Rechercher un podcast…"},
      {Kind::Shop, "Battle Pass"},
      {Kind::Stats, "Mes statistiques"},
      {Kind::Friends, "Qui est en ligne, ce qu'ils écoutent."},
      {Kind::Profile, "PROFIL"},
      {Kind::Settings, "Couleur d'accent"},
      {Kind::Support, "Nouveau ticket"},
      {Kind::Admin, "Réservé aux administrateurs."},
  };
  ASSERT_EQ(std::size(table), static_cast<std::size_t>(Kind::Admin) + 1);
  ctx.record_texts(true);
  auto shown = [&](std::string_view text) {
    for (const auto& t : ctx.drawn_texts())
      if (t.text == text) return true;
    return false;
  };
  for (const auto& [kind, text] : table) {
    if (kind == Kind::TrackRadio) {
      a->open_radio(tr("x", "Soleil"));
    } else {
      a->navigate(app::Page(kind, "x"));
    }
    const bool drawn = until([&] {
      frame();
      return shown(text);
    });
    std::string all;
    for (const auto& t : ctx.drawn_texts()) all += t.text + " | ";
    EXPECT_TRUE(drawn) << app::Page::name(kind) << " never showed \"" << text << "\"; it drew: " << all;
    // The page drawn is that kind's alone: none shows another kind's text.
    for (const auto& [other, other_text] : table)
      if (other != kind && std::string_view(other_text) != text) { EXPECT_FALSE(shown(other_text)) << app::Page::name(kind) << " shows " << other_text; }
  }
}

// The feed's heads: the friend's name and the playlist's name both open the friend's profile;
// a group without a friend id goes nowhere.
TEST_F(Pages, FeedHeadLinksOpenTheFriendsProfile) {
  ctx = ui::Context::headless({1000, 2000}, 1);  // every group in view
  ui::install_fonts(ctx);
  ctx.record_texts(true);
  app::Home home;
  auto group = [](std::string id, std::string name, std::string kind, std::string playlist) {
    app::FeedGroup g;
    g.friend_id = std::move(id);
    g.username = std::move(name);
    g.kind = std::move(kind);
    g.playlist_name = std::move(playlist);
    g.count = 1;
    g.tracks = {tr("t-" + g.username)};
    return g;
  };
  home.feed = {group("f1", "Léa", "likes", ""), group("f2", "Marc", "playlist", "Soirée d'été"),
               group("", "Anonyme", "playlist", "Sans lien")};
  a->browsing.home = home;
  struct Case {
    const char* link;
    std::optional<std::string> profile;
  } cases[] = {{"Léa", "f1"}, {"Marc", "f2"}, {"Soirée d'été", "f2"}, {"Sans lien", std::nullopt}};
  for (const auto& c : cases) {
    a->navigate(app::Page::home());
    frame();
    frame();
    std::optional<Rect> at;
    for (const auto& t : ctx.drawn_texts())
      if (t.text == c.link) at = t.shown;
    ASSERT_TRUE(at) << c.link;
    click(at->center());
    if (c.profile) EXPECT_EQ(a->navigation.page, app::Page::profile(*c.profile)) << c.link;
    else EXPECT_TRUE(a->navigation.page.is(Kind::Home)) << c.link;
  }
}

TEST_F(Pages, RowsLayOutOnlyWhatIsInView) {
  std::vector<std::size_t> drawn;
  ctx.end_frame();
  ctx.begin_frame();
  ui::Ui root = ctx.screen_ui();
  ui::Ui area = root.child(Rect({0, 0}, {400, 300}), "list");
  area.set_cursor({0, -1000});  // scrolled 1000 points down
  ui::lists::rows(area, 10000, 50, [&](ui::Ui& u, std::size_t i) {
    drawn.push_back(i);
    u.add_space(50);
  });
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), 20u);
  EXPECT_EQ(drawn.back(), 25u);
  EXPECT_FLOAT_EQ(area.cursor().y, -1000 + 10000 * 50);
}

TEST_F(Pages, HomeShowsItsSectionsAndItsLinksNavigate) {
  a->navigation.page = app::Page::home();
  frame();  // no feed yet: the spinner only
  app::Home h;
  h.recent = {tr("r1"), tr("r2")};
  h.top50 = {tr("c1")};
  models::Playlist p;
  p.id = "p1";
  p.name = "Été 2025";
  a->library.playlists = {p};
  a->browsing.home = h;
  ctx.record_texts(true);
  frame();
  frame();
  // The quick picks: the liked titles' tile, then the first playlist's beside it.
  const auto liked = drawn_at("Titres likés"), playlist = drawn_at("Été 2025");
  ASSERT_TRUE(liked && playlist);
  EXPECT_LT(liked->max.x, playlist->min.x);
  click(liked->center());
  EXPECT_TRUE(a->navigation.page.is(Kind::Liked));
  a->navigation.page = app::Page::home();
  frame();
  frame();
  click(playlist->center());
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p1"));
}

TEST_F(Pages, PlayAllButtonKeepsSixPointsBetweenItsIconAndLabel) {
  a->navigation.page = app::Page::home();
  app::Home h;
  h.for_you = {tr("f1")};
  a->browsing.home = h;
  ctx.record_texts(true);
  frame();
  frame();
  std::optional<ui::Rect> glyph, label;
  for (const auto& p : painted(ctx)) {
    if (p.text == "\uF04B") glyph = p.rect;
    if (p.text == "Tout lire") label = p.rect;
  }
  ASSERT_TRUE(glyph && label);
  EXPECT_NEAR(label->min.x - glyph->max.x, 6, 0.01);
  EXPECT_NEAR(glyph->center().y, label->center().y, 3);  // one line
}

TEST_F(Pages, AlbumLikeButtonSitsAtTheHeaderFootAndOffersTheLibrary) {
  models::AlbumPage al;
  al.name = "Album";
  al.tracks = {tr("t1")};
  a->library.album_pages["b1"] = app::Loadable<models::AlbumPage>::ready(al);
  a->navigation.page = app::Page::album("b1");
  ctx.record_texts(true);
  frame();
  // The search tabs' row, then the 200-point header row; the button is centred 20 points in
  // from its right edge and 8 points above its foot.
  ui::Ui u = ctx.screen_ui();
  const float header_top = 24 + ui::css::line_h(u, ui::FontId::named(14, "semibold")) + 16 + 12 + 20 + 1;
  const Vec2 button{1000 - 24 - 20, header_top + 200 - 8};
  frame(button);
  frame(button);
  const auto shown = [&](std::string_view text) {
    for (const auto& t : ctx.drawn_texts())
      if (t.text == text) return true;
    return false;
  };
  EXPECT_TRUE(shown("Ajouter à la bibliothèque"));
}

TEST_F(Pages, SearchTilesAndTabs) {
  a->navigation.page = app::Page(Kind::Search);
  a->browsing.search.tab = app::SearchTab::Profiles;
  ctx.record_texts(true);
  frame();
  frame();
  // The first genre tile, under the heading.
  const auto pop = drawn_at("Pop");
  ASSERT_TRUE(pop);
  click(pop->center());
  EXPECT_EQ(a->browsing.search.query, "Pop");
  EXPECT_EQ(a->browsing.search.tab, app::SearchTab::Tracks);
  EXPECT_EQ(a->browsing.search.gen, 1u);  // searched at once, and again after the pause
  EXPECT_TRUE(a->browsing.search.due);

  // The tab row: a click on "Vidéos" (the second tab) searches videos.
  frame();
  ASSERT_TRUE(until([&] { return static_cast<bool>(a->browsing.search.results); }));
  frame();
  const auto titles = drawn_at("Titres"), videos = drawn_at("Vidéos");
  ASSERT_TRUE(titles && videos);
  EXPECT_LT(titles->max.x, videos->min.x) << "the videos are the second tab";
  EXPECT_NEAR(titles->center().y, videos->center().y, 1);
  click(videos->center());
  EXPECT_EQ(a->browsing.search.tab, app::SearchTab::Videos);
  EXPECT_TRUE(a->browsing.search.typed_searching);
  const auto gen = a->browsing.search.gen;
  click(videos->center());  // the selected tab again: no new search
  EXPECT_EQ(a->browsing.search.gen, gen);
  ASSERT_TRUE(until([&] { return a->browsing.search.typed.has_value(); }));
  frame();  // "Aucune vidéo pour « Pop »"
}

TEST_F(Pages, ArtistAndAlbumCardsOpenTheirPagesUnlessTheirIdIsEmpty) {
  a->navigation.page = app::Page(Kind::Search);
  a->browsing.search.query = "x";
  a->browsing.search.tab = app::SearchTab::Albums;
  app::SearchResults r;
  r.query = "x";
  r.albums = {models::AlbumResult{"", "Sans id", std::nullopt, std::nullopt, std::nullopt},
              models::AlbumResult{"b2", "Racine carrée", std::string("Stromae"), std::nullopt, std::nullopt}};
  a->browsing.search.results = r;
  ctx.record_texts(true);
  frame();
  frame();
  const auto bare = drawn_at("Sans id"), album = drawn_at("Racine carrée");
  ASSERT_TRUE(bare && album);
  click(bare->center());  // the first card: no id, nothing opens
  EXPECT_TRUE(a->navigation.page.is(Kind::Search));
  click(album->center());
  EXPECT_EQ(a->navigation.page, app::Page::album("b2"));
}

TEST_F(Pages, SearchPillFocusesFromItsMagnifierAndOutlinesWhenAsked) {
  theme::Palette pal = a->appearance.palette;
  pal.surface = ui::Color::rgb(100, 0, 200);
  pal.text = ui::Color::rgb(200, 100, 0);
  EXPECT_EQ(ui::kit::field_line(pal), ui::Color::rgb(148, 48, 104));  // 0.52 · surface + 0.48 · text
  std::string text;
  const Rect pill({20, 20}, {320, 60});
  ui::Response r;
  auto draw = [&](std::optional<Vec2> p, bool down) {
    ctx.end_frame();
    ctx.feed_pointer(p, down);
    ctx.begin_frame();
    ui::Ui root = ctx.screen_ui();
    r = ui::listen::search_pill(root, pal, pill, "pill-test", 10, 14, "Filtrer les pays…", text, false);
  };
  draw(std::nullopt, false);
  EXPECT_FALSE(r.has_focus);
  // The magnifier sits 16 points in: a click there starts typing.
  for (bool down : {false, true, false, false}) draw(Vec2(20 + 18, 40), down);
  EXPECT_TRUE(r.has_focus);
  ctx.end_frame();
  ctx.feed_text("fr");
  ctx.begin_frame();
  ui::Ui root = ctx.screen_ui();
  r = ui::listen::search_pill(root, pal, pill, "pill-test", 10, 14, "Filtrer les pays…", text, false);
  EXPECT_EQ(text, "fr");
  EXPECT_TRUE(r.changed);
}

}  // namespace

// The home page drawn from the service's answers: counts of exactly two are plural, in the
// moods' coverage and in a friend's likes.
class HomeCounts : public ViewTest {
 public:
  HomeCounts() { screen = {1400, 2400}; }  // every section of a short feed in view
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    const std::string two = R"([{"id":"t1","title":"Un","artist":"A"},{"id":"t2","title":"Deux","artist":"B"}])";
    srv.on("GET", "/api/moods",
           Reply::json(R"({"moods":[{"id":"calme","name":"Calme","description":"Doux","icon":"leaf","tracks":)" + two +
                       R"(}],"coverage":{"analyzed":2,"total":40}})"));
    srv.on("GET", "/api/friends/feed",
           Reply::json(R"({"groups":[{"friend":{"id":"f1","username":"Léa"},"type":"likes","count":2,"tracks":)" + two +
                       "}]}"));
  }
};

TEST_F(HomeCounts, ExactlyTwoTakeThePlural) {
  a->login.user = signed_in_user();
  a->navigation.page = app::Page::home();
  a->refresh_home();
  ASSERT_TRUE(until([&] { return a->browsing.home && !a->browsing.home->feed.empty(); }));
  frames();
  std::string all;
  for (const Painted& p : painted(ctx)) all += "[" + p.text + "] ";
  EXPECT_TRUE(shows("D'après 2 titres analysés sur 40 dans votre bibliothèque.")) << all;
  EXPECT_TRUE(shows(" a aimé 2 titres")) << all;
}

// The library grid: a card whose subtitle takes two lines (a playlist's owner, or the liked
// titles' load failure) makes its whole row taller, so the card below it starts past its text,
// with the grid's gap and its own cover in between.
class LibraryGrid : public ViewTest {
 public:
  LibraryGrid() { screen = {900, 1400}; }
};

TEST_F(LibraryGrid, ATallCardPushesTheNextRowDown) {
  auto list = [](std::string id, std::optional<std::string> owner = std::nullopt) {
    models::Playlist p;
    p.id = id;
    p.name = "Liste " + id;
    p.ownerName = owner;
    if (owner) p.viewerRole = "viewer";
    return p;
  };
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::Ui page = root.child(Rect({0, 0}, {560, 1400}), "page");  // three cards a row
    ui::pages::library(page, *a);
  };
  const std::string owner = "Jean-Christophe de La Rochefoucauld-Montbel";
  struct Case {
    const char* tall;   // the card of the first row with two lines of subtitle
    const char* below;  // the card under it in the second row
    bool liked_failed;
  };
  for (const Case& k : {Case{"Liste 1", "Liste 4", false}, Case{"Titres likés", "Liste 3", true}}) {
    SCOPED_TRACE(k.tall);
    // Row one: the liked titles, 1 and 2; row two: 3 and 4.
    a->library.playlists = {list("1", k.liked_failed ? std::nullopt : std::optional(owner)), list("2"), list("3"), list("4")};
    a->loads.failed.clear();
    if (k.liked_failed) a->loads.failed[app::SignedInLoad::Liked] = "Service injoignable : la connexion a été refusée";
    frames();
    const auto upper = text_drawn(k.tall), lower = text_drawn(k.below);
    ASSERT_TRUE(upper && lower);
    float upper_text_bottom = upper->rect.max.y;
    for (const auto& t : painted(ctx))
      if (t.rect.min.x >= upper->rect.min.x - 1 && t.rect.max.x <= upper->rect.min.x + 150 &&
          t.rect.min.y > upper->rect.min.y && t.rect.min.y < upper->rect.max.y + 60)  // its subtitle lines
        upper_text_bottom = std::max(upper_text_bottom, t.rect.max.y);
    EXPECT_GT(upper_text_bottom, upper->rect.max.y + 20);  // the two-line subtitle was drawn
    // Between them: the upper card's bottom padding (16), then the lower card's top padding,
    // cover and gap above its title (16 + 148 + 12).
    EXPECT_GE(lower->rect.min.y - upper_text_bottom, 16 + 176);
  }
}

// The grid's kept card height and texts follow the library: a rename shows on the next frame,
// and a subtitle that grows to two lines moves the rows below it down at once; cards past the
// window are not drawn.
TEST_F(LibraryGrid, AChangedListShowsOnTheNextFrame) {
  std::vector<models::Playlist> lists;
  for (int i = 1; i <= 30; ++i) {
    models::Playlist p;
    p.id = std::to_string(i);
    p.name = "Liste " + p.id;
    lists.push_back(p);
  }
  a->library.playlists = lists;
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::Ui page = root.child(Rect({0, 0}, {560, 1400}), "page");  // three cards a row
    ui::pages::library(page, *a);
  };
  frames();
  const auto before = text_drawn("Liste 3");
  ASSERT_TRUE(before && text_drawn("Liste 1"));
  EXPECT_FALSE(text_drawn("Liste 30"));  // far below the window

  // What a frame drew is read once the next one has begun: two frames read the first one
  // drawn after the change.
  a->library.playlists.edit()[0].name = "Liste renommée";
  frame();
  frame();
  EXPECT_TRUE(text_drawn("Liste renommée"));
  EXPECT_FALSE(text_drawn("Liste 1"));

  auto& second = a->library.playlists.edit()[1];
  second.ownerName = "Jean-Christophe de La Rochefoucauld-Montbel";
  second.viewerRole = "viewer";
  frame();
  frame();
  const auto after = text_drawn("Liste 3");  // the first card of the second row
  ASSERT_TRUE(after);
  EXPECT_GT(after->rect.min.y, before->rect.min.y + 10);
}

class SearchResultsPage : public ViewTest {};

TEST_F(SearchResultsPage, ANewAnswerOrNewLibraryHitsShowOnTheNextFrame) {
  auto& s = a->browsing.search;
  s.query = "nuit";
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::Ui page = root.child(Rect({0, 0}, {1400, 900}), "page");
    ui::pages::search(page, *a);
  };
  auto answer = [&](std::vector<models::Track> tracks, std::string artist) {
    app::SearchResults r;
    r.query = "nuit";
    r.tracks = std::move(tracks);
    r.artists = {models::ArtistResult{"ar", std::move(artist), std::nullopt}};
    s.results = std::move(r);
  };
  answer({tr("a", "Nuit blanche")}, "Nuit Noire");
  frames(2);
  ASSERT_TRUE(shows("Nuit blanche"));
  // What a frame drew is read once the next one has begun: two frames read the first one
  // drawn after the change.
  answer({tr("b", "Nuit étoilée")}, "Les Nuits");
  frames(2);
  EXPECT_TRUE(shows("Nuit étoilée"));
  EXPECT_FALSE(shows("Nuit blanche"));
  s.library_hits = {tr("b", "Nuit étoilée")};  // now in the library: listed there, not twice
  frames(2);
  EXPECT_TRUE(shows("DANS VOTRE BIBLIOTHÈQUE"));
  int shown = 0;
  for (const Painted& p : painted(ctx)) shown += p.text == "Nuit étoilée";
  EXPECT_EQ(shown, 1);
  s.tab = app::SearchTab::Artists;
  frames(2);
  EXPECT_TRUE(shows("Les Nuits"));
  answer({}, "Nuit d'encre");
  frames(2);
  EXPECT_TRUE(shows("Nuit d'encre"));
}

// The statistics page: its two recap buttons with the kit's own button look (the dark label on
// the accent, not the secondary button's text colour), "Partager mon récap" opening the recap of
// the calendar year in UTC, also at 00:30 on 1 January in a zone ahead of UTC; its range tabs
// and top titles.
class StatsPage : public ViewTest {
 protected:
  void TearDown() override {
    ViewTest::TearDown();
    tzset();  // the zone the suite runs in again
  }
};

TEST_F(StatsPage, TheRecapButtonsTakeTheKitsLookAndTheUtcYear) {
  a->browsing.stats.data = app::Loadable<models::Stats>::ready(models::Stats{});
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::stats::show(root, *a);
  };
  frames();
  for (const char* label : {"Récap du mois", "Partager mon récap"}) {
    const auto t = text_drawn(label);
    ASSERT_TRUE(t) << label;
    EXPECT_EQ(t->color, (ui::Color{0, 0, 0, 255})) << label;
  }
  env_.set("TZ", "Europe/Paris");
  tzset();
  clock->wall = 1767225600000ll - 1800000;  // 2025-12-31 23:30 UTC, 00:30 in Paris
  const auto share = text_rect("Partager mon récap");
  ASSERT_TRUE(share);
  click(share->center());
  ASSERT_TRUE(a->recaps.year);
  EXPECT_EQ(a->recaps.year->year, 2025);
}

// The range tabs ask for their period's statistics; a top title plays the list from it; the
// month button opens the latest monthly recap.
TEST_F(StatsPage, RangeTabsTopTitlesAndTheMonthsRecap) {
  ctx = ui::Context::headless({1400, 2400}, 1);  // the top titles in view, under the cards
  ctx.record_texts(true);
  ui::install_fonts(ctx);
  srv.on("GET", "/api/stats", [](const Request& r) {
    return Reply::json(R"({"range":")" + r.query.substr(r.query.find('=') + 1) + R"("})");
  });
  srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  models::Stats s;
  s.range = a->browsing.stats.range;
  s.totalPlays = 12;
  for (const char* id : {"s1", "s2", "s3"}) {
    models::StatsTrack t;
    t.id = id;
    t.title = std::string("Titre ") + id;
    t.artist = "Artiste";
    t.count = 4;
    s.topTracks.push_back(t);
  }
  a->browsing.stats.data = app::Loadable<models::Stats>::ready(s);
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::stats::show(root, *a);
  };
  frames();
  ASSERT_TRUE(click_text("Titre s2"));
  EXPECT_EQ(queues::ids(a->playback.queue), "s1,s2,s3");
  EXPECT_EQ(engine->last_id(), "s2");

  ASSERT_TRUE(click(ui::Id::of("root").with("range").with("6months")));
  EXPECT_EQ(a->browsing.stats.range, "6months");
  ASSERT_TRUE(until([&] { return a->browsing.stats.data.is_ready(); }));
  const auto sent = srv.last("/api/stats");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->query, "range=6months");
  EXPECT_EQ(a->browsing.stats.data.value()->range, "6months");

  frames();
  ASSERT_TRUE(click_text("Récap du mois"));
  ASSERT_TRUE(a->recaps.month);
  EXPECT_FALSE(a->recaps.month_asked);  // the latest month: no period asked for
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("GET", "/api/stats/month-recap"), 1u);
}

// A top artist's tile: the whole column (photo, name, caption) opens a known artist's page, and
// the photo found for the name shows the placeholder until it has loaded, not the statistics'
// own thumbnail in its place.
TEST_F(StatsPage, AKnownArtistsWholeTileOpensItAndItsPhotoWaitsOnThePlaceholder) {
  srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
  models::Stats s;
  s.range = a->browsing.stats.range;
  s.totalPlays = 9;
  const std::vector<std::uint8_t> px(4 * 4, 255);
  for (const char* name : {"Nova", "Sol"}) {
    models::StatsArtist artist;
    artist.artist = name;
    artist.count = 3;
    artist.thumbnail = std::string("https://img/") + name + "-thumb.jpg";
    ctx.load_texture(models::sized_art(*artist.thumbnail, 300), px.data(), 2, 2);
    s.topArtists.push_back(artist);
  }
  s.topArtists[1].count = 1;
  // Nova's photo is known but not loaded yet; Sol is known without a photo of its own.
  a->browsing.artist_photos["nova"] = std::pair<std::string, std::string>{"ar-nova", "https://img/nova.jpg"};
  a->browsing.artist_photos["sol"] = std::pair<std::string, std::string>{"ar-sol", ""};
  a->browsing.stats.data = app::Loadable<models::Stats>::ready(s);
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::stats::show(root, *a);
  };
  frames();
  int placeholders = 0;
  for (const Painted& p : painted(ctx)) placeholders += p.text == ui::icon::user;
  EXPECT_EQ(placeholders, 1);  // Nova's; Sol shows its thumbnail

  ASSERT_TRUE(click_text("3 lectures"));
  EXPECT_EQ(a->navigation.page, app::Page::artist("ar-nova"));
  frames();
  ASSERT_TRUE(click_text("Sol"));
  EXPECT_EQ(a->navigation.page, app::Page::artist("ar-sol"));
}
