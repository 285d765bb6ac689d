// The track row and its menu: entries per kind of track, texts, the download name, clicks that
// play and the row that is out of view.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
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

// The row of `t` drawn at the top of a 900 × 700 list.
class Row : public testing_support::ViewTest {
 public:
  Row() { screen = {900, 700}; }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) {
      auto u = c.screen_ui();
      auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
      const auto r = w::track_row(list, *a, t, opts);
      if (r != w::RowAction::None) action = r;
    };
  }
  // What the row answered in the frames since the last call.
  w::RowAction answered() { return std::exchange(action, w::RowAction::None); }
  // One click at the point: what the row answered to it.
  w::RowAction click_at(Vec2 at) {
    answered();
    click(at);
    return answered();
  }
  // Opens the row's context menu with a secondary click and clicks its entry by its label.
  void choose(std::string_view label) {
    right_click({300, 28});
    ASSERT_TRUE(ctx.is_popup_open(row_id().with("ctx-menu")));
    ASSERT_TRUE(click_text(label)) << "no entry «" << label << "»";
  }
  ui::Id row_id() {
    auto u = ctx.screen_ui();
    auto list = u.child(ui::Rect({0, 0}, {900, 700}), "list");
    return w::track_row_id(list, t, 0);
  }
  models::Track t = track("a", "Un titre", "Quelqu'un");
  w::TrackRowOpts opts{1, true, false};
  w::RowAction action = w::RowAction::None;
};

TEST_F(Row, OutOfViewPaintsNothing) {
  auto u = ctx.screen_ui();
  auto list = u.child(ui::Rect({0, 0}, {900, 100}), "list");
  list.set_cursor({0, 400});
  auto before = list.painter().vertex_count();
  EXPECT_EQ(w::track_row(list, *a, track("a"), {1, true, false}), w::RowAction::None);
  EXPECT_EQ(list.painter().vertex_count(), before);
  EXPECT_FLOAT_EQ(list.cursor().y, 456);  // the row still takes its room
}

TEST_F(Row, ClickPlaysExceptOnTheArtist) {
  EXPECT_EQ(click_at({300, 28}), w::RowAction::Play);
  // The artist text without an artist id: a single click neither plays nor navigates.
  auto page = a->navigation.page;
  float la = ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(13));
  float lt = ui::css::line_h(ctx.screen_ui(), ui::FontId::named(15, "medium"));
  float ya = 28 - (lt + la) / 2 + lt;
  // Clicks are kept apart so that no two make a double click, which plays anywhere.
  auto apart = [&] {
    for (int i = 0; i < 30; ++i) frame(Vec2{1, 690});
  };
  apart();
  EXPECT_EQ(click_at({115, ya + la / 2}), w::RowAction::None);
  EXPECT_EQ(a->navigation.page, page);
  // With an artist id it opens the artist's page.
  t.artistId = "ar9";
  apart();
  EXPECT_EQ(click_at({115, ya + la / 2}), w::RowAction::None);
  EXPECT_EQ(a->navigation.page, app::Page::artist("ar9"));
}

TEST_F(Row, ContextMenuOpensOnSecondaryClickAndRemoves) {
  opts = {1, true, true};
  Vec2 on_row(300, 28);
  right_click(on_row);  // released: the menu opens at the pointer
  EXPECT_TRUE(ctx.is_popup_open(row_id().with("ctx-menu")));
  // The last entry, under the others.
  const auto remove = text_rect("Retirer de la playlist"), download = text_rect("Télécharger");
  ASSERT_TRUE(remove && download);
  EXPECT_GT(remove->min.y, download->max.y);
  EXPECT_EQ(click_at(remove->center()), w::RowAction::Remove);
  EXPECT_FALSE(ctx.is_popup_open(row_id().with("ctx-menu")));
}

TEST_F(Row, MoreButtonOpensTheMenuWithoutPlaying) {
  t = track("a");
  EXPECT_EQ(click_at({900 - 32, 28}), w::RowAction::None);
  EXPECT_TRUE(ctx.is_popup_open(row_id().with("more").with("menu-popup")));
}

TEST_F(Row, MenuEntryAddsToTheQueue) {
  auto before = a->playback.queue.size();
  choose("Ajouter à la fin de la file");
  ASSERT_EQ(a->playback.queue.size(), before + 1);
  EXPECT_EQ(a->playback.queue.back().id, "a");
}

// The menu's library entries call their actions with the row's track.
TEST_F(Row, MenuEntriesReachTheLibraryActions) {
  t.id = "a b";
  choose("Ajouter à une playlist");
  ASSERT_TRUE(a->dialogs.playlist_picker);
  EXPECT_EQ(a->dialogs.playlist_picker->track.id, "a b");
  choose("Ajouter aux titres likés");
  EXPECT_TRUE(a->library.liked_ids.count("a b"));
  choose("Télécharger");
  ASSERT_TRUE(a->current_toast());
  EXPECT_EQ(a->current_toast()->text, "Téléchargement de Quelqu'un - Un titre.mp3…");
  choose("Démarrer une radio");
  EXPECT_EQ(a->navigation.page, app::Page::track_radio("a b"));
  EXPECT_TRUE(a->browsing.track_radios.count("a b"));

  // A video-backed track is shared as a link to the public web site, not the API origin.
  t.id = "dQw4w9WgXcQ";
  choose("Partager");
  EXPECT_EQ(ctx.clipboard_text(), "https://onmira.fr/?play=dQw4w9WgXcQ");
  EXPECT_EQ(a->current_toast()->text, "Lien copié");
}

TEST_F(Row, DoubleClickPlaysOnTheArtistAndTheMoreButton) {
  float la = ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(13));
  float lt = ui::css::line_h(ctx.screen_ui(), ui::FontId::named(15, "medium"));
  Vec2 artist(115, 28 - (lt + la) / 2 + lt + la / 2);
  Vec2 more(900 - 32, 28);
  for (Vec2 at : {artist, more}) {
    answered();
    for (bool down : {false, true, false, true, false, false}) frame(at, down);
    EXPECT_EQ(answered(), w::RowAction::Play) << at.x;
    for (int i = 0; i < 30; ++i) frame(Vec2{1, 690});  // apart
  }
}

// The menu of the more button hangs below the row: it stays while the pointer goes down to it.
TEST_F(Row, MoreMenuEntriesCanBeReached) {
  Vec2 more(900 - 32, 28);
  click(more);
  hover(more);
  float row_h = 20 + ui::css::line_h(ctx.screen_ui(), ui::FontId::proportional(14));
  Vec2 enqueue(800, 44 + 4 + row_h * 1.5f);  // "Ajouter à la fin de la file", below the row
  auto before = a->playback.queue.size();
  hover(enqueue);
  click(enqueue);
  ASSERT_EQ(a->playback.queue.size(), before + 1);
  EXPECT_EQ(a->playback.queue.back().id, "a");
}

}  // namespace
