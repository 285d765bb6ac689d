// The track row and its menu: entries per kind of track, texts, the download name, clicks that
// play and the row that is out of view.
#include <gtest/gtest.h>

#include "app.hpp"
#include "support/test_env.hpp"
#include "theme/fonts.hpp"
#include "ui/widgets.hpp"

namespace {

using ui::Vec2;
namespace w = ui::widgets;

models::Track track(std::string id, std::string title = "Titre", std::string artist = "Artiste") {
  models::Track t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artist = std::move(artist);
  return t;
}

std::vector<w::TrackEntry> kinds(const std::vector<w::MenuEntry>& e) {
  std::vector<w::TrackEntry> k;
  for (const auto& x : e) k.push_back(x.kind);
  return k;
}

TEST(TrackMenu, EntriesPerKindOfTrack) {
  using E = w::TrackEntry;
  auto plain = track("abc");
  EXPECT_EQ(kinds(w::track_menu_entries(plain, false, false, false)),
            (std::vector<E>{E::PlayNext, E::Enqueue, E::Radio, E::DislikeTrack, E::DislikeArtist,
                            E::AddToPlaylist, E::Like, E::Download}));
  auto full = track("dQw4w9WgXcQ");  // a video id
  full.artistId = "ar1";
  full.albumId = "al1";
  auto all = w::track_menu_entries(full, true, true, true);
  EXPECT_EQ(kinds(all), (std::vector<E>{E::PlayNext, E::Enqueue, E::GoArtist, E::GoAlbum, E::Radio,
                                        E::Suggest, E::Versions, E::DislikeTrack, E::DislikeArtist,
                                        E::AddToPlaylist, E::Like, E::Share, E::Download, E::Remove}));
  EXPECT_EQ(all[10].label, "Retirer des titres likés");
  EXPECT_EQ(w::track_menu_entries(full, false, true, true)[10].label, "Ajouter aux titres likés");
  EXPECT_EQ(all[0].label, "Lire ensuite");
  EXPECT_EQ(all[0].glyph, "\uF04E");
  EXPECT_EQ(all.back().label, "Retirer de la playlist");
}

TEST(TrackMenu, DurationAndDownloadName) {
  struct Case {
    std::int64_t ms;
    const char* want;
  } cases[] = {{0, "0:00"}, {-5, "0:00"}, {1499, "0:01"}, {59500, "1:00"}, {225000, "3:45"},
               {3599499, "59:59"}, {3600000, "1:00:00"}, {3723000, "1:02:03"}};
  for (auto c : cases) EXPECT_EQ(models::duration_text(c.ms), c.want) << c.ms;
  EXPECT_EQ(w::download_name(track("x", "Titre", "Artiste")), "Artiste - Titre.mp3");
  EXPECT_EQ(w::download_name(track("x", "../../etc/passwd", "..")), "- .._.._etc_passwd.mp3");
  EXPECT_EQ(w::download_name(track("x", "a\nb\x01", "c/d")), "c_d - a_b_.mp3");
  EXPECT_EQ(w::download_name(track("x", "", "")).find('/'), std::string::npos);
  auto long_name = w::download_name(track("x", std::string(500, 'e'), "é"));
  EXPECT_LE(long_name.size(), 204u);
  EXPECT_TRUE(long_name.ends_with(".mp3"));
}

class Row : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", "http://127.0.0.1:9");  // pages opened here load from nowhere
    theme::install_fonts(ctx);
    app = app::App::create({}, std::nullopt, channel::make<std::string>().second);
  }
  ui::Ui next(std::optional<Vec2> pointer = std::nullopt, bool down = false) {
    ctx.end_frame();
    ctx.feed_pointer(pointer, down);
    ctx.begin_frame();
    return ctx.screen_ui();
  }
  // One frame of the row with the pointer and its buttons as given.
  w::RowAction row_frame(const models::Track& t, const w::TrackRowOpts& opts, Vec2 at, bool primary,
                         bool secondary) {
    ctx.end_frame();
    ctx.feed_pointer(at, primary, secondary);
    ctx.begin_frame();
    auto u = ctx.screen_ui();
    auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
    return w::track_row(list, *app, t, opts);
  }
  // One click at the point: the result of the frame that sees the release.
  w::RowAction click(const models::Track& t, Vec2 at) {
    w::RowAction last = w::RowAction::None;
    for (bool down : {false, true, false}) {
      auto u = next(at, down);
      auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
      last = w::track_row(list, *app, t, {1, true, false});
    }
    return last;
  }
  // Opens the row's context menu with a secondary click and clicks its entry (0 the first).
  void choose(const models::Track& t, const w::TrackRowOpts& opts, int entry) {
    Vec2 on_row(300, 28);
    for (auto [p, sec] : {std::pair{false, false}, {false, true}, {false, false}, {false, false}})
      row_frame(t, opts, on_row, p, sec);
    float row_h = 20 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14));
    Vec2 at(on_row.x + 40, on_row.y + 4 + row_h * (entry + 0.5f));
    for (bool down : {false, true, false, false}) row_frame(t, opts, at, down, false);
  }
  ui::Context ctx = ui::Context::headless({900, 700}, 1);
  std::unique_ptr<app::App> app;
};

TEST_F(Row, OutOfViewPaintsNothing) {
  auto u = ctx.screen_ui();
  auto list = u.child(ui::Rect({0, 0}, {900, 100}), "list");
  list.set_cursor({0, 400});
  auto before = list.painter().vertex_count();
  EXPECT_EQ(w::track_row(list, *app, track("a"), {1, true, false}), w::RowAction::None);
  EXPECT_EQ(list.painter().vertex_count(), before);
  EXPECT_FLOAT_EQ(list.cursor().y, 456);  // the row still takes its room
}

TEST_F(Row, ClickPlaysExceptOnTheArtist) {
  auto t = track("a", "Un titre", "Quelqu'un");
  EXPECT_EQ(click(t, {300, 28}), w::RowAction::Play);
  // The artist text without an artist id: a single click neither plays nor navigates.
  auto page = app->page;
  float la = ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(13));
  float lt = ui::css::line_h(ctx.screen_ui(), ui::FontId::named(15, "medium"));
  float ya = 28 - (lt + la) / 2 + lt;
  EXPECT_EQ(click(t, {115, ya + la / 2}), w::RowAction::None);
  EXPECT_EQ(app->page, page);
  // With an artist id it opens the artist's page.
  t.artistId = "ar9";
  EXPECT_EQ(click(t, {115, ya + la / 2}), w::RowAction::None);
  EXPECT_EQ(app->page, app::Page::artist("ar9"));
}

}  // namespace

namespace {

TEST_F(Row, ContextMenuOpensOnSecondaryClickAndRemoves) {
  auto t = track("a", "Un titre", "Quelqu'un");
  w::TrackRowOpts opts{1, true, true};
  auto frame = [&](Vec2 at, bool primary, bool secondary) { return row_frame(t, opts, at, primary, secondary); };
  Vec2 on_row(300, 28);
  frame(on_row, false, false);
  frame(on_row, false, true);
  frame(on_row, false, false);  // released: the menu opens at the pointer
  frame(on_row, false, false);
  auto u = ctx.screen_ui();
  auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
  ui::Id row_id = w::track_row_id(list, t, 0);
  EXPECT_TRUE(ctx.is_popup_open(row_id.with("ctx-menu")));
  // The last entry, "Retirer de la playlist", is the 9th row of 39 points below the margin.
  float row_h = 20 + ui::css::line_h(u, ui::FontId::proportional(14));
  Vec2 remove(on_row.x + 40, on_row.y + 4 + row_h * 8.5f);
  frame(remove, false, false);
  frame(remove, true, false);
  EXPECT_EQ(frame(remove, false, false), w::RowAction::Remove);
  frame(remove, false, false);
  EXPECT_FALSE(ctx.is_popup_open(row_id.with("ctx-menu")));
}

}  // namespace

namespace {

TEST_F(Row, MoreButtonOpensTheMenuWithoutPlaying) {
  auto t = track("a");
  Vec2 more(900 - 32, 28);
  EXPECT_EQ(click(t, more), w::RowAction::None);
  auto u = ctx.screen_ui();
  auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
  EXPECT_TRUE(ctx.is_popup_open(w::track_row_id(list, t, 0).with("more").with("menu-popup")));
}

}  // namespace

namespace {

TEST_F(Row, MenuEntryAddsToTheQueue) {
  auto t = track("a", "Un titre", "Quelqu'un");
  auto before = app->queue.size();
  choose(t, {1, true, false}, 1);  // "Ajouter à la fin de la file"
  ASSERT_EQ(app->queue.size(), before + 1);
  EXPECT_EQ(app->queue.back().id, "a");
}

}  // namespace

namespace {

// The menu's library entries call their actions with the row's track.
TEST_F(Row, MenuEntriesReachTheLibraryActions) {
  auto t = track("a b", "Un titre", "Quelqu'un");
  w::TrackRowOpts opts{1, true, false};
  // Entries of a plain track: 0 play next, 1 enqueue, 2 radio, 3 and 4 dislikes, 5 add to a
  // playlist, 6 like, 7 download.
  choose(t, opts, 5);
  ASSERT_TRUE(app->dialogs.playlist_picker);
  EXPECT_EQ(app->dialogs.playlist_picker->track.id, "a b");
  choose(t, opts, 6);
  EXPECT_TRUE(app->liked_ids.count("a b"));
  choose(t, opts, 7);
  ASSERT_TRUE(app->current_toast());
  EXPECT_EQ(app->current_toast()->text, "Téléchargement de Quelqu'un - Un titre.mp3…");
  choose(t, opts, 2);
  EXPECT_EQ(app->page, app::Page::track_radio("a b"));
  EXPECT_TRUE(app->track_radios.count("a b"));
}

}  // namespace

namespace {

TEST_F(Row, DoubleClickPlaysOnTheArtistAndTheMoreButton) {
  auto t = track("a", "Un titre", "Quelqu'un");
  float la = ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(13));
  float lt = ui::css::line_h(ctx.screen_ui(), ui::FontId::named(15, "medium"));
  Vec2 artist(115, 28 - (lt + la) / 2 + lt + la / 2);
  Vec2 more(900 - 32, 28);
  for (Vec2 at : {artist, more}) {
    bool played = false;
    for (bool down : {false, true, false, true, false, false})
      played = row_frame(t, {1, true, false}, at, down, false) == w::RowAction::Play || played;
    EXPECT_TRUE(played) << at.x;
    for (int i = 0; i < 30; ++i) row_frame(t, {1, true, false}, {1, 690}, false, false);  // apart
  }
}

}  // namespace

namespace {

// The menu of the more button hangs below the row: it stays while the pointer goes down to it.
TEST_F(Row, MoreMenuEntriesCanBeReached) {
  auto t = track("a", "Un titre", "Quelqu'un");
  w::TrackRowOpts opts{1, true, false};
  Vec2 more(900 - 32, 28);
  for (bool down : {false, true, false, false, false}) row_frame(t, opts, more, down, false);
  float row_h = 20 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14));
  Vec2 enqueue(800, 44 + 4 + row_h * 1.5f);  // "Ajouter à la fin de la file", below the row
  auto before = app->queue.size();
  for (bool down : {false, false, true, false, false}) row_frame(t, opts, enqueue, down, false);
  ASSERT_EQ(app->queue.size(), before + 1);
  EXPECT_EQ(app->queue.back().id, "a");
}

}  // namespace
