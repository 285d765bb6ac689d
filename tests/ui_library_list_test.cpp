// The sidebar's library list: its entries per filter, the saved order, folder grouping, the
// playlist and folder menus, and the rows drawn and clicked.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/frame.hpp"
#include "ui/frame/library_list.hpp"
#include "ui/frame/sidebar.hpp"

namespace {

using namespace testing_support;
using ui::Vec2;
using A = ui::LibraryMenuAction;

models::Track track(std::string id, std::optional<std::string> thumb = std::nullopt) {
  models::Track t;
  t.id = std::move(id);
  t.title = "T";
  t.thumbnail = std::move(thumb);
  return t;
}

models::Playlist playlist(std::string id, std::string name, std::vector<models::Track> tracks = {}) {
  models::Playlist p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.description = "desc " + p.name;
  p.tracks = std::move(tracks);
  p.trackCount = static_cast<std::int64_t>(p.tracks.size());
  return p;
}

TEST(LibraryList, SavedOrder) {
  using V = std::vector<std::size_t>;
  const std::vector<std::string> keys{"A", "B", "C", "D"};
  struct Case {
    const char* what;
    std::vector<std::string> order;
    V want;
  } cases[] = {
      {"empty order: as built", {}, {0, 1, 2, 3}},
      {"named entries first, in the order's order", {"B", "A"}, {1, 0, 2, 3}},
      {"a key naming no entry leaves no gap", {"zz", "C", "yy"}, {2, 0, 1, 3}},
      {"the first occurrence decides", {"D", "B", "D"}, {3, 1, 0, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::saved_order(keys, c.order), c.want) << c.what;
}

TEST(LibraryList, FolderRowsAndSubtitle) {
  auto rows = ui::library_rows({playlist("p1", "Un"), playlist("p2", "Deux")});
  app::PlaylistFolder f{"fa", "F", {"p2", "gone", "p1"}, false};
  auto in = ui::folder_rows(f, rows);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].id, "p2");
  EXPECT_EQ(in[1].id, "p1");
  EXPECT_EQ(ui::folder_subtitle(0), "Dossier • 0 playlist");
  EXPECT_EQ(ui::folder_subtitle(1), "Dossier • 1 playlist");
  EXPECT_EQ(ui::folder_subtitle(2), "Dossier • 2 playlists");
}

// A row's second line per playlist kind, its count taken from the tracks the record holds.
TEST(LibraryList, RowSubtitles) {
  auto p = playlist("p", "P", {track("a"), track("b"), track("c")});
  p.trackCount = 0;  // the service sent the tracks without their count
  struct Case {
    bool followed, shared, collaborative;
    std::optional<std::string> owner;
    const char* want;
  } cases[] = {
      {false, false, false, std::nullopt, "Playlist • 3 titres"},
      {false, false, true, std::nullopt, "Playlist collaborative • 3 titres"},
      {false, true, true, std::string("Léa"), "Partagée par Léa • 3 titres"},
      {true, true, false, std::nullopt, "Suivie • de ? • 3 titres"},
  };
  for (const auto& c : cases) {
    p.followed = c.followed;
    p.isShared = c.shared;
    p.collaborative = c.collaborative;
    p.ownerName = c.owner;
    EXPECT_EQ(ui::library_rows({p})[0].subtitle, c.want);
  }
  p.tracks.clear();
  p.trackCount = 12;  // a record without its tracks keeps the service's count
  p.followed = p.isShared = p.collaborative = false;
  EXPECT_EQ(ui::library_rows({p})[0].subtitle, "Playlist • 12 titres");
}

TEST(LibraryMenus, RowsPerSituation) {
  const std::vector<app::PlaylistFolder> folders{
      {"fa", "Sport", {"p1"}, false}, {"fb", "Soir", {}, true}, {"fc", "Nuit", {"p9"}, false}};
  auto labels = [](const std::vector<ui::LibraryMenuRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
  };
  // At the top level: no "Retirer du dossier"; a folder row for each folder lacking it.
  auto top = ui::playlist_menu_rows(folders, "p2", false);
  EXPECT_EQ(labels(top), (std::vector<std::string>{"Lire", "Ranger dans « Sport »", "Ranger dans « Soir »",
                                                   "Ranger dans « Nuit »", "Nouveau dossier…", "Modifier",
                                                   "Supprimer la playlist"}));
  // Inside a folder that holds it: that folder is not offered.
  auto in = ui::playlist_menu_rows(folders, "p1", true);
  EXPECT_EQ(labels(in), (std::vector<std::string>{"Lire", "Retirer du dossier", "Ranger dans « Soir »",
                                                  "Ranger dans « Nuit »", "Nouveau dossier…", "Modifier",
                                                  "Supprimer la playlist"}));
  EXPECT_EQ(in[2].folder_id, "fb");
  EXPECT_EQ(in[0].glyph, "\uF04B");
  EXPECT_EQ(in[1].glyph, "\uF00D");
  EXPECT_EQ(in[2].glyph, "\uF07B");
  EXPECT_EQ(in[4].glyph, "\uF65E");
  EXPECT_EQ(in[5].glyph, "\uF304");
  EXPECT_EQ(in[6].glyph, "\uF1F8");
  for (const auto& r : in) EXPECT_EQ(r.destructive, r.action == A::DeletePlaylist) << r.label;
  auto fm = ui::folder_menu_rows();
  EXPECT_EQ(labels(fm), (std::vector<std::string>{"Renommer le dossier", "Supprimer le dossier"}));
  EXPECT_FALSE(fm[0].destructive);
  EXPECT_TRUE(fm[1].destructive);
}

// The list drawn in a 300-point column.
class Library : public ViewTest {
 public:
  Library() { screen = {300, 1400}; }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      auto u = c.screen_ui();
      auto list = u.child(ui::Rect({0, 0}, {300, INFINITY}), "list");
      ui::library_list::show(list, *a, collapsed);
      height = list.cursor().y;
    };
    a->library.playlists = {playlist("p1", "Un", {track("t1"), track("t2")}), playlist("p2", "Deux"),
                    playlist("p3", "Trois"), playlist("p4", "Quatre")};
    models::ArtistResult ar;
    ar.artistId = "ar1";
    ar.name = "Zoé";
    ar.thumbnail = "https://img/zoe.jpg";
    a->library.pinned_artists = {ar};
    models::SmartPlaylist sp;
    sp.id = "s1";
    sp.name = "Malin";
    sp.trackCount = 7;
    a->library.smart_playlists = {sp};
    a->library.folders = {{"fa", "Sport", {"p2", "gone"}, true}, {"fb", "Vide", {}, false}};
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const auto& e : ui::library_list::entries(*a, ui::library_rows(a->library.playlists))) out.push_back(e.key);
    return out;
  }
  // One frame of the list (the rail when collapsed); the height it took.
  float drawn(bool rail = false) {
    collapsed = rail;
    frame();
    return height;
  }
  void click(Vec2 at, bool rail = false) {
    collapsed = rail;
    ViewTest::click(at);
  }
  // A click on the row drawn under the entry's key, in the list or the rail.
  bool click_row(std::string_view key, bool rail = false) {
    collapsed = rail;
    frames(2);  // the rectangles are those of the frame before
    const ui::Id id = ctx.screen_ui().id().with("list").with("library-row").with(key);
    const auto r = rect_of(id);
    if (!r || !inside_window(*r)) return false;
    return ViewTest::click(id);
  }
  bool collapsed = false;
  float height = 0;
};

TEST_F(Library, EntriesPerFilterAndOrder) {
  // Artists, smart playlists, folders, then the playlists in no folder (p2 is in a closed one).
  EXPECT_EQ(keys(), (std::vector<std::string>{"a:ar1", "s:s1", "f:fa", "f:fb", "p:p1", "p:p3", "p:p4"}));
  a->account_settings.library_order = {"p:p4", "f:fb", "p:nothing"};
  EXPECT_EQ(keys(), (std::vector<std::string>{"p:p4", "f:fb", "a:ar1", "s:s1", "f:fa", "p:p1", "p:p3"}));
  a->chrome.library_filter = app::LibraryFilter::Playlists;  // playlists: no artists, no smart playlists
  EXPECT_EQ(keys(), (std::vector<std::string>{"p:p4", "f:fb", "f:fa", "p:p1", "p:p3"}));
  a->chrome.library_filter = app::LibraryFilter::Liked;  // liked titles: the liked row alone
  EXPECT_TRUE(keys().empty());

  a->chrome.library_filter = app::LibraryFilter::All;
  auto e = ui::library_list::entries(*a, ui::library_rows(a->library.playlists));
  EXPECT_EQ(e[2].name, "Zoé");
  EXPECT_EQ(e[2].art, std::optional<std::string>("https://img/zoe.jpg"));
  EXPECT_EQ(e[3].count, 7);
  EXPECT_EQ(e[1].folder.name, "Vide");
  EXPECT_EQ(e[0].row.subtitle, "Playlist • 0 titres");
}

TEST_F(Library, HeightsPerFilterAndFolderState) {
  // Rows are 64 high, with 4 points above and below the list.
  const float empty_line = 12 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(12));
  EXPECT_FLOAT_EQ(drawn(), 8 + 64 * 8 + empty_line);  // liked + 7 entries, "Vide" open and empty
  a->chrome.library_filter = app::LibraryFilter::Liked;
  EXPECT_FLOAT_EQ(drawn(), 8 + 64);
  a->chrome.library_filter = app::LibraryFilter::Playlists;
  EXPECT_FLOAT_EQ(drawn(), 8 + 64 * 5 + empty_line);  // no liked row, artist or smart playlist
  a->chrome.library_filter = app::LibraryFilter::All;
  // Collapsed rows are 56 high.
  EXPECT_FLOAT_EQ(drawn(true), 8 + 56 * 8 + empty_line);
}

TEST_F(Library, ClicksOpenFoldersAndNavigate) {
  const float closed = drawn();
  ASSERT_TRUE(click_row("f:fa"));
  EXPECT_FALSE(a->library.folders[0].collapsed);
  EXPECT_EQ(drawn(), closed + 64);  // its one existing playlist shows below it
  ASSERT_TRUE(click_row("f:fa", true));  // it flips from the rail too
  EXPECT_TRUE(a->library.folders[0].collapsed);

  ASSERT_TRUE(click_row("liked"));
  EXPECT_EQ(a->navigation.page, app::Page(app::Page::Kind::Liked));
  // The rows lie one under the other: the smart playlist's click is not the liked row's.
  const auto liked = rect_of(ctx.screen_ui().id().with("list").with("library-row").with("liked"));
  ASSERT_TRUE(liked);
  ASSERT_TRUE(click_row("s:s1"));
  const auto smart = rect_of(ctx.screen_ui().id().with("list").with("library-row").with("s:s1"));
  ASSERT_TRUE(smart);
  EXPECT_GE(smart->min.y, liked->max.y);
  EXPECT_EQ(a->navigation.page, app::Page::smart("s1"));
}

TEST_F(Library, RowsFollowEditsMadeBetweenFrames) {
  // The list keeps what it built while its inputs stay the same: an edit in place, with the
  // same number of playlists, shows in the next frame.
  const float empty_line = 12 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(12));
  const float p3 = 4 + 64 * 6 + empty_line + 32;  // liked, artist, smart, two folders, p1, then p3
  drawn();
  a->library.playlists.edit()[2].id = "p9";
  click({150, p3});
  EXPECT_EQ(a->navigation.page, app::Page::playlist("p9"));
  const float before = drawn();
  a->library.folders.edit()[1].playlistIds = {"p1"};  // p1 leaves the top level for the open folder "Vide"
  EXPECT_FLOAT_EQ(drawn(), before - empty_line);  // the folder shows p1 instead of its hint
  // The app's own changes show as well: a deleted folder, a deleted playlist.
  a->delete_folder("fb");
  EXPECT_FLOAT_EQ(drawn(), before - empty_line - 64);  // "Vide" and p1 within it are gone, p1 back on top
  a->delete_playlist("p1");
  EXPECT_FLOAT_EQ(drawn(), before - empty_line - 128);
}

TEST_F(Library, PlaylistMenuActions) {
  ui::LibraryMenuRow row;
  auto act = [&](A action, std::string id, std::string folder = {}) {
    row.action = action;
    row.folder_id = std::move(folder);
    ui::playlist_menu_act(*a, id, row);
  };
  act(A::Play, "p1");
  ASSERT_EQ(a->playback.queue.size(), 2u);
  EXPECT_EQ(a->playback.queue_index, std::optional<std::size_t>(0));
  act(A::MoveToFolder, "p1", "fb");
  EXPECT_EQ(a->library.folders[1].playlistIds, std::vector<std::string>{"p1"});
  a->library.folders.edit()[0].playlistIds.push_back("p1");  // listed twice: leaves both
  act(A::RemoveFromFolder, "p1");
  EXPECT_EQ(a->library.folders[0].playlistIds, (std::vector<std::string>{"p2", "gone"}));
  EXPECT_TRUE(a->library.folders[1].playlistIds.empty());
  act(A::NewFolder, "p3");
  EXPECT_EQ(a->dialogs.new_folder, (app::NewFolder{"", "p3"}));
  act(A::Edit, "p2");
  ASSERT_TRUE(a->dialogs.edit_playlist);
  EXPECT_EQ(a->dialogs.edit_playlist->id, "p2");
  EXPECT_EQ(a->dialogs.edit_playlist->name, "Deux");
  EXPECT_EQ(a->dialogs.edit_playlist->description, "desc Deux");
  act(A::DeletePlaylist, "p4");
  ASSERT_TRUE(a->dialogs.delete_playlist);
  EXPECT_EQ(a->dialogs.delete_playlist->playlist, a->library.playlists[3]);

  // An unknown playlist: nothing to play, edit or delete.
  a->dialogs.edit_playlist.reset();
  a->dialogs.delete_playlist.reset();
  auto queue = a->playback.queue;
  for (A action : {A::Play, A::Edit, A::DeletePlaylist}) act(action, "missing");
  EXPECT_EQ(a->playback.queue, queue);
  EXPECT_FALSE(a->dialogs.edit_playlist);
  EXPECT_FALSE(a->dialogs.delete_playlist);
}

TEST_F(Library, FolderMenuActions) {
  auto rows = ui::folder_menu_rows();
  const app::PlaylistFolder sport = a->library.folders[0];
  ui::folder_menu_act(*a, sport, rows[0]);
  EXPECT_EQ(a->dialogs.rename_folder, (app::RenameFolder{"fa", "Sport"}));
  ui::folder_menu_act(*a, sport, rows[1]);
  ASSERT_EQ(a->library.folders.size(), 1u);
  EXPECT_EQ(a->library.folders[0].id, "fb");
  EXPECT_EQ(a->library.playlists.size(), 4u);  // its playlist stays, now at the top level
  EXPECT_EQ(a->current_toast()->text, "Dossier supprimé");
  auto k = keys();
  EXPECT_NE(std::find(k.begin(), k.end(), "p:p2"), k.end());
}

TEST_F(Library, SecondaryClickOpensTheMenuAndARowActs) {
  // The loose playlist "Un" is the sixth row (after liked, artist, smart, Sport, Vide and its line).
  const float empty_line = 12 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(12));
  const Vec2 un(150, 4 + 64 * 5 + empty_line + 32);
  right_click(un);
  // "Lire" is the first menu row, 4 points below the pointer.
  const Vec2 lire(un.x + 40, un.y + 4 + 10);
  click(lire);
  EXPECT_EQ(a->playback.queue.size(), 2u);
  EXPECT_EQ(a->playback.queue[0].id, "t1");
}

TEST_F(Library, FolderMenuOpensOnSecondaryClickAndDeletes) {
  a->library.folders.edit()[0].collapsed = false;  // open, with its playlist drawn below it
  const Vec2 sport(150, 228);
  right_click(sport);
  // "Supprimer le dossier" is the second menu row.
  const float row_h = 20 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14));
  const Vec2 del(sport.x + 40, sport.y + 4 + row_h * 1.5f);
  click(del);
  ASSERT_EQ(a->library.folders.size(), 1u);
  EXPECT_EQ(a->library.folders[0].id, "fb");
  EXPECT_TRUE(a->library.folders.size() == 1 && a->current_toast());
}

}  // namespace

namespace {

// Thousands of playlists with covers: only the rows in view are drawn and only their covers are
// asked for, at the size they are shown; the rows out of view keep their place.
class LongLibrary : public ViewTest {
 public:
  LongLibrary() {
    screen = {300, 900};
    app_draws_images = true;
  }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      auto u = c.screen_ui();
      // The list starts `scrolled` points above the column; the screen clips it.
      auto list = u.child(ui::Rect({0, -scrolled}, {300, 900}), "list");
      ui::library_list::show(list, *a, false);
      height = list.cursor().y + scrolled;
    };
    for (int i = 0; i < 3000; ++i) {
      models::Playlist p = playlist("p" + std::to_string(i), "Liste " + std::to_string(i));
      p.cover = "http://127.0.0.1:9/c" + std::to_string(i) + ".jpg";
      a->library.playlists.push_back(std::move(p));
    }
  }
  float height = 0;
  float scrolled = 0;
};

TEST_F(LongLibrary, OnlyTheRowsInViewAreDrawnAndTheirCoversAskedAtTheirSize) {
  frame();
  EXPECT_FLOAT_EQ(height, 4 + 64 * 3001 + 4);  // liked and every playlist keep their place
  const auto& asked = a->images->entries();
  EXPECT_LE(asked.size(), 16u);  // a 900-point column shows 14 rows of 64
  EXPECT_GE(asked.size(), 10u);
  for (const auto& [key, e] : asked) EXPECT_EQ(e.asked, 48) << key;  // the side the row draws
}

TEST_F(LongLibrary, FarDownOnlyTheRowsThereAreDrawnAroundAFolder) {
  // Two folders split the playlists into three runs of rows; the view shows the middle of the
  // second one, 1,000 rows below the top.
  a->library.folders = {{"fa", "Sport", {"p5"}, true}, {"fb", "Soir", {"p6"}, true}};
  a->account_settings.library_order = {"p:p0", "p:p1", "f:fa", "p:p2", "p:p3", "f:fb"};
  scrolled = 64 * 1000;
  frame();
  EXPECT_FLOAT_EQ(height, 4 + 64 * (1 + 2 + 1 + 2 + 1 + 2994) + 4);  // every row keeps its place
  // After liked, p0, p1, Sport, p2, p3 and Soir come p4, p7, p8, …: the rows 999 to 1014 in
  // view are p998 to p1013.
  std::set<int> drawn;
  for (const auto& [key, _] : a->images->entries()) {
    const auto at = key.rfind("/c");
    ASSERT_NE(at, std::string::npos) << key;
    drawn.insert(std::stoi(key.substr(at + 2)));
  }
  ASSERT_FALSE(drawn.empty());
  EXPECT_LE(drawn.size(), 16u);
  EXPECT_GE(*drawn.begin(), 997);
  EXPECT_LE(*drawn.rbegin(), 1014);
}

}  // namespace

// The collapsed sidebar in short windows (the 900 × 600 and 820 × 540 windows leave it 510 and
// 450 points): its three creation buttons are whole and clickable, and the library rows under
// them are in view, two of them whole from the taller one on.
class ShortSidebar : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    a->library.playlists = {playlist("p1", "Un"), playlist("p2", "Deux"), playlist("p3", "Trois")};
    draw = [this](ui::Context& c) {
      ui::FrameInputs in;
      in.sidebar_collapsed = true;
      ui::Ui root = c.screen_ui();
      ui::sidebar(root, *a, ui::frame_layout(ui::Rect({0, 0}, {900, height + ui::kPlayerBar}), in));
    };
  }
  float height = 510;
};

TEST_F(ShortSidebar, CreationButtonsAndRowsStayInView) {
  const ui::Id side = ui::Id::of("root").with("sidebar");
  const ui::Id rows = side.with("library-list").with("sidebar-library").with("library-row");
  for (const auto& [h, whole_rows] : {std::pair{450.0f, 1}, {510.0f, 2}, {810.0f, 4}}) {
    height = h;
    frames(2);
    for (const char* b : {"lib-smart", "lib-folder", "lib-new"}) {
      const auto r = rect_of(side.with("css-btn").with(b));
      ASSERT_TRUE(r) << b << " " << h;
      EXPECT_FLOAT_EQ(r->height(), 32) << b << " " << h;  // not cut by the list or the edge
      EXPECT_LE(r->max.y, h) << b << " " << h;
    }
    int whole = 0;
    for (const char* key : {"liked", "p:p1", "p:p2", "p:p3"})
      if (auto r = rect_of(rows.with(key)); r && r->height() >= 56) ++whole;
    EXPECT_GE(whole, whole_rows) << h;
  }
  ASSERT_TRUE(click(side.with("css-btn").with("lib-new")));
  EXPECT_TRUE(a->dialogs.new_playlist);
}

namespace {

// The sidebar's width and fold as the user leaves them are what the next start opens with.
class SidebarPrefs : public ViewTest {
 protected:
  // Presses at `from`, drags to `to` and releases there.
  void drag(Vec2 from, Vec2 to) {
    frame(from);
    frame(from, true);
    frame(to, true);
    frame(to, true);
    frame(to);
    frames(1);
  }
};

TEST_F(SidebarPrefs, TheWidthAndTheFoldSurviveARestart) {
  a->login.user = signed_in_user();
  frames();
  const auto handle = rect_of(ui::Id::of("sidebar-resizer"));
  ASSERT_TRUE(handle);
  const Vec2 from{handle->min.x + 1, handle->center().y};
  drag(from, {from.x + 60, from.y});
  const float wider = a->prefs.sidebar_width;
  EXPECT_GT(wider, 340.0f);  // it followed the pointer past its 300
  EXPECT_EQ(session::Prefs::load().sidebar_width, wider);

  ASSERT_TRUE(click(ui::Id::of("root").with("sidebar").with("css-btn").with("collapse")));
  EXPECT_TRUE(a->prefs.sidebar_collapsed);
  const session::Prefs stored = session::Prefs::load();
  EXPECT_TRUE(stored.sidebar_collapsed);
  EXPECT_EQ(stored.sidebar_width, wider);  // kept for when it unfolds
}

// The handle straddles the sidebar's edge: its outer half, over the page's scroll area, takes
// the drag as well as its inner half.
TEST_F(SidebarPrefs, EitherHalfOfTheHandleTakesTheDrag) {
  a->login.user = signed_in_user();
  frames();
  for (const bool outer : {true, false}) {
    const auto handle = rect_of(ui::Id::of("sidebar-resizer"));
    ASSERT_TRUE(handle);
    const float before = a->prefs.sidebar_width;
    const Vec2 from{outer ? handle->max.x - 1 : handle->min.x + 1, handle->center().y};
    drag(from, {from.x + 40, from.y});
    EXPECT_GT(a->prefs.sidebar_width, before + 30) << (outer ? "outer" : "inner");
  }
}

// A wheel turn over the handle's outer half, which lies over the page, scrolls the page as a
// turn beside it does.
TEST_F(SidebarPrefs, AWheelTurnOverTheHandleScrollsThePage) {
  a->login.user = signed_in_user();
  a->navigation.page = app::Page(app::Page::Kind::Settings);
  frames();
  const auto handle = rect_of(ui::Id::of("sidebar-resizer"));
  ASSERT_TRUE(handle);
  // How far up the page's texts went in a turn at the point: those shown before and after.
  auto turn = [&](Vec2 at) {
    auto page_texts = [&] {
      std::map<std::string, float> ys;
      for (const auto& t : painted(ctx))
        if (t.visible.min.x > handle->max.x && t.visible.height() > 0) ys[t.text] = t.visible.min.y;
      return ys;
    };
    frame(at);
    const auto before = page_texts();
    ctx.feed_wheel(-0.5f);
    frame(at);
    frames(2);
    float moved = 0;
    for (const auto& [text, y] : page_texts())
      if (auto it = before.find(text); it != before.end()) moved = std::max(moved, it->second - y);
    return moved;
  };
  ASSERT_GT(turn({handle->max.x + 40, handle->center().y}), 20) << "the page does not scroll by the wheel";
  EXPECT_GT(turn({handle->max.x - 1, handle->center().y}), 20);
}

}  // namespace
