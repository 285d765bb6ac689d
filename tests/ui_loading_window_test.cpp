// The loading, failed, empty and ready states of the home page, the liked titles, the DJ browser,
// the staff console, the support conversation and the lyrics panel drawn for real at the largest
// and the smallest window, and the error toast: each picture is checked for what tells its state
// (the error colour of a failure, none of it while loading or ready). With OM_TEST_SHOT_DIR set
// the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "support/dj_fakes.hpp"
#include "support/view_test.hpp"
#include "ui/frame.hpp"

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
    a->login.user = signed_in_user();
  }
  // The texts of the last headless frame, for a failure's message.
  std::string texts() const {
    std::string out;
    for (const auto& t : painted(ctx)) out += t.text + "\n";
    return out;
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
  // A view's states, each set in turn and pictured at both sizes: a failure shows the error
  // colour (at least `warning` pixels of it), its words and a retry; the others none of these.
  struct Shot {
    const char* name;
    std::function<void()> set;
    bool failed;
    const char* shown;
  };
  void each_state(const std::vector<Shot>& shots, std::size_t warning) {
    const ui::Color error = a->appearance.palette.error;
    for (const Shot& st : shots) {
      st.set();
      for (const auto& img : pictures(st.name)) {
        if (st.failed) EXPECT_GT(count_near(img, error, whole(img)), warning) << st.name << " " << img.width;
        else EXPECT_LT(count_near(img, error, whole(img)), 10u) << st.name << " " << img.width;
      }
      frames(2);
      EXPECT_TRUE(shows(st.shown)) << st.name;
      EXPECT_EQ(text_rect("Réessayer").has_value(), st.failed) << st.name;
    }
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
  // After each state's pictures, what the headless frames at the last size say of it.
  auto says = [&](const std::string& name, std::initializer_list<const char*> shown,
                  std::initializer_list<const char*> never) {
    frames(2);
    for (const char* t : shown) EXPECT_TRUE(shows(t)) << name << " lacks «" << t << "»; it shows:\n" << texts();
    for (const char* t : never) EXPECT_FALSE(shows(t)) << name << " shows «" << t << "»";
  };
  // On its way: the shelves' skeleton under the greeting, no error colour anywhere.
  a->loads.asked = {L::Home, L::Playlists, L::Liked};
  for (const auto& img : pictures("home-loading")) {
    EXPECT_LT(count_near(img, error, whole(img)), 10u);
    EXPECT_GT(placeholder_pixels(img), 20000u) << img.width;
  }
  says("home-loading", {}, {"Réessayer", "Récemment écoutés", "Écoutez de la musique pour voir vos récents ici"});
  // Failed: the warning in the error colour with the error's words and the retry button.
  a->loads.failed = {{L::Home, kDown}, {L::Playlists, kDown}, {L::Liked, kDown}};
  for (const auto& img : pictures("home-failed")) EXPECT_GT(count_near(img, error, whole(img)), 60u);
  says("home-failed", {kDown, "Réessayer"}, {"Écoutez de la musique pour voir vos récents ici"});
  // Answered empty, then ready: no error colour.
  a->loads = {};
  a->loads.arrived = {L::Home, L::Playlists, L::Liked};
  a->browsing.home = app::Home{};
  for (const auto& img : pictures("home-empty")) EXPECT_LT(count_near(img, error, whole(img)), 10u);
  says("home-empty", {"Titres likés"}, {"Réessayer", kDown});
  a->browsing.home->recent = {track("r1", "Alors on danse"), track("r2", "Papaoutai")};
  a->browsing.home->top50 = {track("c1", "Formidable")};
  models::Playlist p;
  p.id = "p1";
  p.name = "Été 2025";
  a->library.playlists = {p};
  for (const auto& img : pictures("home-ready")) EXPECT_LT(count_near(img, error, whole(img)), 10u);
  says("home-ready", {"Récemment écoutés", "Été 2025"}, {"Réessayer", kDown});
  // A feed that came in part: one failure line above the sections, in the error colour.
  a->browsing.home->failed[app::HomePart::Feed] = kDown;
  for (const auto& img : pictures("home-partial")) EXPECT_GT(count_near(img, error, whole(img)), 20u);
  says("home-partial", {kDown, "Réessayer", "Récemment écoutés"}, {});
}

TEST_F(LoadingShots, TheLikedTitlesFailedAndTheErrorToast) {
  a->navigation.page = app::Page(Kind::Liked);
  a->loads.failed = {{app::SignedInLoad::Liked, kDown}};
  a->toast_error(app::kLoadsUnreachable);
  const ui::Color error = a->appearance.palette.error, success = a->appearance.palette.primary;
  const auto imgs = pictures("liked-failed");
  if (imgs.empty()) GTEST_SKIP() << "no display";
  frames(2);  // the toast's place, at the last picture's size
  const std::optional<ui::Rect> text = text_rect(app::kLoadsUnreachable);
  ASSERT_TRUE(text) << texts();
  EXPECT_TRUE(inside_window(*text));
  EXPECT_NEAR(text->center().x, screen.x / 2, 2) << "the toast is centred";
  EXPECT_GT(text->min.y, screen.y / 2) << "the toast sits in the window's lower half";
  EXPECT_TRUE(shows(kDown)) << "the page says why its list is missing";
  // The toast's fill around its text is the error colour, and the success colour is not in it.
  const ui::Rect toast = text->expand(6);
  EXPECT_GT(count_near(imgs.back(), error, toast), 500u);
  EXPECT_LT(count_near(imgs.back(), success, toast), 50u);
  // Its words are white on that colour: painted white, and white pixels inside their box.
  const ui::Color white = ui::Color::rgb(255, 255, 255);
  const std::optional<Painted> words = text_drawn(app::kLoadsUnreachable);
  ASSERT_TRUE(words);
  EXPECT_EQ(ui::Color::rgb(words->color.r, words->color.g, words->color.b), white);
  EXPECT_GT(count_near(imgs.back(), white, *text), 100u);
}

TEST_F(LoadingShots, TheDjBrowserInEachState) {
  std::shared_ptr<FakePorts::Shared> ports;
  a->dj = make_dj(std::make_shared<DjClock>(), ports);
  dj::Browser& b = a->dj->browser;
  b.source = "catalog";
  b.query = b.last_query = "daft";
  const ui::Color red = ui::Color::hex(0xff4d6d);  // the console's warning colour
  struct State {
    const char* name;
    bool searching;
    const char* failure;
    const char* shown;
  } states[] = {
      {"dj-search-empty", false, nullptr, "Tape au moins deux lettres pour chercher dans le catalogue."},
      {"dj-search-slow", true, nullptr, "Recherche…"},
      {"dj-search-down", false, kDown, "Recherche impossible : Serveur injoignable (Connection Failed)"},
      {"dj-search-500", false, "Erreur du serveur (500)", "Recherche impossible : Erreur du serveur (500)"},
      {"dj-search-unreadable", false, "Réponse inattendue du serveur", "Recherche impossible : Réponse inattendue du serveur"},
  };
  // The console's own red elsewhere (its record button and the like), counted on the answered
  // empty search: a failure adds its warning to it.
  std::vector<std::size_t> calm;
  for (const State& st : states) {
    b.searching = st.searching;
    b.search_failure = st.failure ? std::optional<std::string>(st.failure) : std::nullopt;
    const auto imgs = pictures(st.name);
    for (std::size_t i = 0; i < imgs.size(); ++i) {
      const std::size_t reds = count_near(imgs[i], red, whole(imgs[i]));
      if (calm.size() <= i) calm.push_back(reds);
      if (st.failure) EXPECT_GT(reds, calm[i] + 40) << st.name << " " << imgs[i].width;
      else EXPECT_LT(reds, calm[i] + 10) << st.name << " " << imgs[i].width;
    }
    frames(2);
    EXPECT_TRUE(shows(st.shown)) << st.name;
    EXPECT_EQ(text_rect("Réessayer").has_value(), st.failure != nullptr) << st.name;
  }
  // A list of the client's that did not come: the same warning, with the error's words.
  b.source = "liked";
  b.query.clear();
  a->loads.failed = {{app::SignedInLoad::Liked, kDown}};
  for (const auto& img : pictures("dj-liked-failed")) EXPECT_GT(count_near(img, red, whole(img)), calm[0] + 40);
  frames(2);
  EXPECT_TRUE(shows("Liste non chargée : Serveur injoignable (Connection Failed)"));
}

TEST_F(LoadingShots, TheAdminConsoleInEachState) {
  a->login.user->isAdmin = true;
  a->navigation.page = app::Page(Kind::Admin);
  using J = app::Loadable<api::Json>;
  auto to = [&](J load) { return [this, load] { a->admin.admin = load; }; };
  each_state({{"admin-slow", to(J::loading()), false, "Chargement de la console…"},
              {"admin-down", to(J::failed(kDown)), true, kDown},
              {"admin-500", to(J::failed("Erreur du serveur (500)")), true, "Erreur du serveur (500)"},
              {"admin-unreadable", to(J::failed("Réponse inattendue du serveur")), true, "Réponse inattendue du serveur"},
              {"admin-empty", to(J::ready(api::Json::object())), false, "Utilisateurs  0"}},
             60);
  const ui::Color error = a->appearance.palette.error;
  // One list of the console failed: its tab says so, without a count.
  a->admin.admin_failed = {{"actionLog", kDown}};
  a->admin.admin_tab = app::admin::AdminTab::Log;
  for (const auto& img : pictures("admin-log-failed")) EXPECT_GT(count_near(img, error, whole(img)), 60u);
  frames(2);
  EXPECT_TRUE(shows("Liste non chargée"));
  EXPECT_FALSE(shows("Aucune action enregistrée"));
}

TEST_F(LoadingShots, TheSupportConversationInEachState) {
  a->navigation.page = app::Page(Kind::Support);
  a->support.support_list = app::Loadable<std::vector<api::Json>>::ready({});
  using J = app::Loadable<api::Json>;
  auto to = [&](J load) { return [this, load] { a->support.support_ticket = app::SupportTicket{"t1", load}; }; };
  const J empty = J::ready(api::Json{{"id", "t1"}, {"subject", "La lecture saute"}, {"messages", api::Json::array()}});
  each_state({{"support-slow", to(J::loading()), false, "Retour"},
              {"support-down", to(J::failed(kDown)), true, kDown},
              {"support-500", to(J::failed("Erreur du serveur (500)")), true, "Erreur du serveur (500)"},
              {"support-unreadable", to(J::failed("Réponse inattendue du serveur")), true, "Réponse inattendue du serveur"},
              {"support-empty", to(empty), false, "La lecture saute"}},
             60);
}

TEST_F(LoadingShots, TheLyricsPanelInEachState) {
  a->playback.queue = {track("t1", "Chanson")};
  a->playback.queue_index = 0;
  a->chrome.right_panel = app::RightPanel::NowPlaying;
  using L = app::Loadable<models::Lyrics>;
  auto to = [&](L load) { return [this, load] { a->lyrics.cache["t1"] = load; }; };
  each_state({{"lyrics-slow", to(L::loading()), false, "Chargement des paroles"},
              {"lyrics-down", to(L::failed(kDown)), true, "Serveur injoignable"},  // on two lines
              {"lyrics-500", to(L::failed("Erreur du serveur (500)")), true, "Erreur du serveur (500)"},
              {"lyrics-unreadable", to(L::failed("Réponse inattendue du serveur")), true, "Réponse inattendue du serveur"},
              {"lyrics-empty", to(L::ready(models::Lyrics{})), false, "Aucune parole disponible"}},
             20);
}

// The sidebar's library list when the playlists and the liked titles do not come, for each way
// the service can fail them (a 500, a reply cut short, an HTML page, a stall), at the three
// window sizes: expanded at 1400×900, collapsed to its strip at 900×600 and 820×540.
enum class Break { Error500, Cut, Html, Stall };
struct Broken {
  Break how;
  const char* name;
};
const Broken kBroken[] = {{Break::Error500, "error500"}, {Break::Cut, "cut"}, {Break::Html, "html"}, {Break::Stall, "stall"}};

class SidebarUnanswered : public ViewTest, public ::testing::WithParamInterface<Broken> {
 protected:
  void routes() override {
    for (const char* path : {"/api/playlists", "/api/playlists/collaborative", "/api/playlists/followed", "/api/liked"})
      srv.on("GET", path, [this](const Request&) { return reply(); });
  }
  Reply reply() {
    switch (GetParam().how) {
      case Break::Error500: return Reply::json("", 500);
      case Break::Cut: {
        Reply r = Reply::json(R"([{"id":"p1","name":"Revenue","tracks":[]}])");
        r.drop_after = 12;
        return r;
      }
      case Break::Html: return Reply::text("<html>Service en travaux</html>", 200, "text/html");
      case Break::Stall: break;
    }
    // Held until the test ends, well past any frame it draws.
    for (int i = 0; i < 3000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Reply::json("[]");
  }
  void TearDown() override {
    released = true;
    ViewTest::TearDown();
  }
  ui::FrameLayout layout() const { return ui::frame_layout({{0, 0}, screen}, ui::frame_inputs(*a, 1)); }
  // The library rows drawn in the sidebar, in order (the nav entries are shorter).
  std::vector<ui::Rect> library_rows() const {
    const ui::Rect side = layout().sidebar;
    std::vector<ui::Rect> out;
    for (const ui::DrawnControl& c : ui::drawn_controls(ctx))
      if (side.contains(c.rect.center()) && c.rect.height() >= 50 && c.rect.height() <= 70) out.push_back(c.rect);
    return out;
  }
  // The texts of the last frame whose centre lies in the rectangle, joined by spaces.
  std::string texts_in(ui::Rect r) const {
    std::string out;
    for (const Painted& p : painted(ctx))
      if (r.contains(p.rect.center())) out += (out.empty() ? "" : " ") + p.text;
    return out;
  }
  std::string texts() const { return texts_in({{0, 0}, screen}); }
  // The pointer kept over the point until what it hovers has answered (its tooltip drawn).
  void hovered(ui::Vec2 at) {
    for (int i = 0; i < 3; ++i) hover(at);
  }
  std::atomic<bool> released{false};
};

TEST_P(SidebarUnanswered, TheLibraryListShowsTheWaitOrTheFailureAtEverySize) {
  using L = app::SignedInLoad;
  const bool stall = GetParam().how == Break::Stall;
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(Kind::Library);
  a->load_playlists();
  a->load_liked();
  if (stall) {
    ASSERT_TRUE(until([&] { return srv.count("GET", "/api/playlists") > 0 && srv.count("GET", "/api/liked") > 0; }));
  } else {
    ASSERT_TRUE(until([&] { return a->loads.has_failed(L::Playlists) && a->loads.has_failed(L::Liked); }));
  }
  const std::string reason = stall ? "" : *a->loads.failure(L::Playlists);
  const std::string playlists_failed = "Playlists non chargées : " + reason;
  const std::string liked_failed = "Chargement impossible : " + reason;
  const ui::Color error = a->appearance.palette.error, box = a->appearance.palette.bg_elevated;
  for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
    screen = size;
    const std::string name = std::string("sidebar-") + GetParam().name + "-" + std::to_string(int(size.x)) + "x" +
                             std::to_string(int(size.y));
    const ui::ColorImage img = shot(name);
    frames(2);
    const ui::FrameLayout lay = layout();
    const std::vector<ui::Rect> rows = library_rows();
    if (stall) {
      // The smallest strip may show the spinner and only the top of the liked tile, cut by the
      // strip's end.
      const float end = lay.sidebar.max.y - 8;
      ui::Rect liked({lay.sidebar.min.x, end}, lay.sidebar.max);
      for (const ui::DrawnControl& c : ui::drawn_controls(ctx))
        if (lay.sidebar.contains(c.rect.center()) && c.rect.max.y >= end - 1) liked = c.rect;
      if (!rows.empty()) liked = rows.front();
      // On its way: no failure anywhere, the spinner in the list (the strip draws it first, a
      // short window showing little more than a row), the page waiting too.
      if (img.width) {
        EXPECT_LT(count_near(img, error, lay.sidebar), 10u) << name;
        ui::Rect gap({lay.sidebar.min.x + 4, liked.max.y + 2}, {lay.sidebar.max.x - 4, liked.max.y + 46});
        if (lay.collapsed) {
          // Between the strip's last button and the liked tile.
          float above = lay.sidebar.min.y;
          for (const ui::DrawnControl& c : ui::drawn_controls(ctx))
            if (lay.sidebar.contains(c.rect.center()) && c.rect.max.y <= liked.min.y + 1 && c.rect.max.y < end - 1)
              above = std::max(above, c.rect.max.y);
          gap = ui::Rect({lay.sidebar.min.x + 4, above + 2}, {lay.sidebar.max.x - 4, liked.min.y - 2});
        }
        std::size_t dots = 0;
        for (int y = int(gap.min.y); y < int(gap.max.y); ++y)
          for (int x = int(gap.min.x); x < int(gap.max.x); ++x)
            dots += count_near(img, box, {{float(x), float(y)}, {x + 1.0f, y + 1.0f}}) == 0;
        EXPECT_GT(dots, 20u) << name << ": no spinner in the list";
      }
      EXPECT_LE(rows.size(), 1u) << name;
      EXPECT_TRUE(shows("Chargement des playlists…")) << name;
      continue;
    }
    ASSERT_FALSE(rows.empty()) << name << ": no row in the list\n" << texts();
    const ui::Rect liked = rows.front();
    // Failed: the page names what failed beside the error's words.
    std::string page_says;
    for (const Painted& p : painted(ctx))
      if (lay.page.contains(p.rect.center()) && p.text.find("Playlists non chargées") != std::string::npos) page_says = p.text;
    if (size.y > 600) {  // the smallest window has the notice below the fold
      EXPECT_EQ(page_says, playlists_failed) << name << "\n" << texts();
    }
    if (!lay.collapsed) {
      // Expanded: the words in the list, and the liked row's reason kept, whole on hover.
      EXPECT_NE(texts_in(lay.sidebar).find(playlists_failed), std::string::npos) << name << "\n" << texts();
      const std::string row = texts_in(liked);
      EXPECT_NE(row.find(liked_failed.substr(0, liked_failed.find(' ', 26))), std::string::npos)
          << name << ": the liked row reads «" << row << "»";
      hovered(liked.center());
      EXPECT_TRUE(shows(liked_failed)) << name << "\n" << texts();
      frame();
      continue;
    }
    // Collapsed: the strip's first row is the warning in the error colour, the playlists'
    // failure in its tooltip; the liked tile below carries the warning too.
    const ui::Rect mark = rows.front();
    if (img.width) {
      EXPECT_GT(count_near(img, error, mark), 20u) << name << ": no failure mark in the strip";
    }
    hovered(mark.center());
    EXPECT_TRUE(shows(playlists_failed)) << name << "\n" << texts();
    EXPECT_TRUE(shows("Cliquer pour réessayer")) << name;
    // The tooltip shows the failure over what to do about it, on two lines.
    const float line = ctx.fonts().row_height(ctx.style().text_style(ui::TextStyle::Body));
    for (const Painted& p : painted(ctx))
      if (p.text.find("Cliquer pour réessayer") != std::string::npos)
        EXPECT_NEAR(p.rect.height(), 2 * line, 1) << name << ": «" << p.text << "»";
    shot(name + "-tooltip", mark.center());
    if (size.y >= 600) {
      ASSERT_EQ(rows.size(), 2u) << name << "\n" << texts();
      if (img.width) {
        EXPECT_GT(count_near(img, error, rows[1]), 10u) << name << ": the liked tile looks as if it had loaded";
      }
      hovered(rows[1].center());
      EXPECT_TRUE(shows(liked_failed)) << name << "\n" << texts();
    }
    frame();
  }
  if (stall) return;
  // A click on the failure's row in the strip asks for the playlists at once.
  const std::size_t asked = srv.count("GET", "/api/playlists");
  const std::vector<ui::Rect> rows = library_rows();
  ASSERT_FALSE(rows.empty());
  click(rows.front().center());
  EXPECT_TRUE(until([&] { return srv.count("GET", "/api/playlists") > asked; }));
}

INSTANTIATE_TEST_SUITE_P(Faults, SidebarUnanswered, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
