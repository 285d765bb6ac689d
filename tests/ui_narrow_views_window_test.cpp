// Views of the whole window at the sizes they are looked at, the smallest (820 × 540) above
// all: a friend's profile and an artist's page whose names are too wide for their line at
// their own size, the support page's list and the staff console beside the collapsed
// sidebar, and the now-playing panel playing and idle. Each is checked on the headless frames
// of each picture's size (texts whole, words whole, inside the page frame) and on its picture
// (the cards' and the square's pixels).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "app/app.hpp"
#include "support/view_test.hpp"
#include "ui/frame.hpp"
#include "ui/kit/icons.hpp"

using namespace testing_support;
using ui::Rect;
using ui::Vec2;

namespace {

constexpr Vec2 kSmallest{820, 540};

std::vector<std::string> words_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The pixels of the picture inside the rectangle within `tol` of the colour.
std::size_t pixels_of(const ui::ColorImage& img, Rect r, ui::Color c, int tol = 3) {
  std::size_t n = 0;
  for (int y = std::max(0, int(r.min.y)); y < std::min(img.height, int(r.max.y)); ++y)
    for (int x = std::max(0, int(r.min.x)); x < std::min(img.width, int(r.max.x)); ++x) {
      const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
      if (std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol) ++n;
    }
  return n;
}

class NarrowViews : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
  }
  static std::string name(Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }
  // The sidebar's right edge in this window, where the page area starts.
  float sidebar_edge() const {
    return ui::frame_layout(Rect({0, 0}, screen), ui::frame_inputs(*a, 1)).sidebar.max.x;
  }
  // The window's picture at each size the views are looked at (<name>-<w>x<h>), then the checks
  // given its name and picture, on headless frames of its size. False without a display.
  bool each_size(const std::string& shot_name, const std::function<void(const std::string&, const ui::ColorImage&)>& check) {
    const Vec2 own = screen;
    for (Vec2 s : {Vec2{1400, 900}, Vec2{900, 600}, kSmallest}) {
      screen = s;
      const std::string at = shot_name + "-" + name(s);
      const ui::ColorImage img = shot(at);
      if (img.width == 0) return false;
      EXPECT_EQ(img.width, int(s.x)) << at;
      frames(6);
      check(at, img);
    }
    screen = own;
    return true;
  }
  // Every text drawn of a name (a line of it, or all of it) is made of its whole words, is
  // drawn whole, and ends left of the text `beside` (a button at the header's right); together
  // they give the name in order.
  void expect_whole_words(const std::string& at, const std::string& full, std::string_view beside) {
    const std::vector<std::string> words = words_of(full);
    const auto button = text_rect(beside);
    ASSERT_TRUE(button) << at;
    std::string seen;
    for (const auto& t : ctx.drawn_texts()) {
      if (t.text.size() < 2 || full.find(t.text) == std::string::npos) continue;
      if (seen.find(t.text) != std::string::npos) continue;  // a name style paints it in slices
      for (const std::string& w : words_of(t.text))
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end())
            << at << ": «" << t.text << "» breaks a word of «" << full << "»";
      EXPECT_TRUE(drawn_whole(t.text)) << at << ": «" << t.text << "» is cut";
      EXPECT_LT(t.shown.max.x, button->min.x) << at << ": «" << t.text << "» runs into the button";
      seen += (seen.empty() ? "" : " ") + t.text;
    }
    EXPECT_EQ(seen, full) << at;
  }
};

// ---- A friend's profile ------------------------------------------------------------------------

const char* kNames[] = {"camille", "camille dubois lefèvre"};

class FriendName : public NarrowViews {
 protected:
  void routes() override {
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    for (int i = 0; i < 2; ++i) {
      srv.on("GET", "/api/users/f" + std::to_string(i) + "/trophies", Reply::json(R"({"trophies":[]})"));
      srv.on("GET", "/api/users/f" + std::to_string(i),
             Reply::json(api::Json{{"id", "f" + std::to_string(i)},
                                   {"username", kNames[i]},
                                   {"friendStatus", "friends"},
                                   {"createdAt", "2024-03-05"},
                                   {"friendsCount", 3},
                                   {"profile", {{"avatar", "🎧"}, {"accentColor", "#2E7D32"}}},
                                   {"importedTracks", api::Json::array()}}
                             .dump()));
    }
  }
  void open(int i) {
    const std::string id = "f" + std::to_string(i);
    a->navigate(app::Page::profile(id));
    // The friend's trophies and playlists too, so that the pictures show the page settled.
    ASSERT_TRUE(drawn_until([&] {
      return a->profiles.pages[id].is_ready() && a->profiles.trophies[id].is_ready() && a->profiles.playlists[id].is_ready();
    }));
    frames();
  }
};

TEST_F(FriendName, ShrinksThenWrapsBetweenWordsAtEverySize) {
  for (int i = 0; i < 2; ++i) {
    open(i);
    screen = kSmallest;
    frames();
    expect_whole_words(std::string(kNames[i]) + " " + name(screen), kNames[i], "Retirer des amis");
    OM_NEED_DISPLAY();
    each_size("narrow-profile-" + std::to_string(i), [&](const std::string& at, const ui::ColorImage&) {
      expect_whole_words(at, kNames[i], "Retirer des amis");
      EXPECT_TRUE(drawn_whole("Retirer des amis")) << at;
      EXPECT_TRUE(drawn_whole("Membre depuis mars 2024")) << at;
    });
  }
}

// ---- An artist's page ---------------------------------------------------------------------------

// A short name, and one whose second word alone is wider than the header's line at the name's
// own size in the smallest windows.
const char* kArtists[] = {"Daft Punk", "Orchestre Philharmonique de Radio France"};

class ArtistName : public NarrowViews {
 protected:
  void show(int i) {
    const std::string id = "ar" + std::to_string(i);
    models::ArtistPage page;
    page.name = kArtists[i];
    a->library.artist_pages[id] = app::Loadable<models::ArtistPage>::ready(page);
    library::ArtistAbout about;
    about.facts = {"Groupe", "France", "1967 – aujourd'hui"};
    about.loaded = about.requested = true;
    a->browsing.artist_about[id] = about;
    a->navigation.page = app::Page::artist(id);
  }
  static constexpr const char* kFacts = "Groupe • France • 1967 – aujourd'hui";
  // The name between the label above it and the facts below it, all whole.
  void expect_header(const std::string& at, int i) {
    expect_whole_words(at, kArtists[i], ui::icon::thumbtack);
    const auto label = text_rect("ARTISTE"), facts = text_rect(kFacts);
    ASSERT_TRUE(label && facts) << at;
    EXPECT_TRUE(drawn_whole(kFacts)) << at;
    for (const auto& t : ctx.drawn_texts()) {
      if (t.text.size() < 2 || std::string_view(kArtists[i]).find(t.text) == std::string_view::npos) continue;
      EXPECT_GE(t.shown.min.y, label->max.y) << at << ": «" << t.text << "» over the label";
      EXPECT_LE(t.shown.max.y, facts->min.y) << at << ": «" << t.text << "» over the facts";
    }
  }
};

TEST_F(ArtistName, ShrinksThenWrapsBetweenWordsAtEverySize) {
  for (int i = 0; i < 2; ++i) {
    show(i);
    for (Vec2 s : {Vec2{900, 600}, kSmallest}) {
      screen = s;
      frames();
      expect_header(std::string(kArtists[i]) + " " + name(s), i);
    }
    OM_NEED_DISPLAY();
    each_size("narrow-artist-" + std::to_string(i), [&](const std::string& at, const ui::ColorImage&) { expect_header(at, i); });
  }
}

// ---- The support page --------------------------------------------------------------------------

class SupportFrame : public NarrowViews {
 protected:
  void SetUp() override {
    NarrowViews::SetUp();
    std::vector<api::Json> tickets;
    for (int i = 0; i < 3; ++i)
      tickets.push_back({{"id", "t" + std::to_string(i)},
                         {"subject", i == 1 ? "La lecture s'arrête toute seule après quelques secondes" : "Problème n°" + std::to_string(i + 1)},
                         {"status", i ? "pending" : "open"},
                         {"priority", "high"},
                         {"category", "bug"},
                         {"updatedAt", "2026-12-20T10:00:00Z"}});
    a->support.support_list = app::Loadable<std::vector<api::Json>>::ready(tickets);
    a->navigation.page = app::Page(app::Page::Kind::Support);
  }
  // The heading's icon and title, and each card's subject, start 24 points (and the card's
  // padding) clear of the sidebar, whole.
  void expect_in_frame(const std::string& at) {
    const float edge = sidebar_edge();
    for (const std::string& t : {std::string(ui::icon::headset), std::string("Support"), std::string("Nouveau ticket"),
                                std::string("Problème n°1"), std::string("Problème n°3")}) {
      const auto r = text_rect(t);
      ASSERT_TRUE(r) << at << ": no «" << t << "»";
      EXPECT_TRUE(drawn_whole(t)) << at << ": «" << t << "» is cut";
      EXPECT_GE(r->min.x, edge + 24) << at << ": «" << t << "» is not 24 points clear of the sidebar";
      EXPECT_LE(r->max.x, screen.x - 8 - 24) << at << ": «" << t << "» passes the frame's right margin";
    }
  }
};

TEST_F(SupportFrame, HeadingAndCardsStandInsideThePageFrame) {
  for (Vec2 s : {Vec2{900, 600}, kSmallest}) {
    screen = s;
    frames();
    expect_in_frame(name(s));
  }
  OM_NEED_DISPLAY();
  const ui::Color surface = a->appearance.palette.surface;
  each_size("narrow-support", [&](const std::string& at, const ui::ColorImage& img) {
    expect_in_frame(at);
    // In the picture, the first card's fill starts no nearer the sidebar than 24 points: the
    // 24 points right of the sidebar, level with its subject, hold none of it.
    const auto subject = text_rect("Problème n°1");
    ASSERT_TRUE(subject) << at;
    const float edge = sidebar_edge();
    const float cy = subject->center().y;
    EXPECT_EQ(pixels_of(img, Rect({edge + 1, cy - 4}, {edge + 23, cy + 4}), surface), 0u)
        << at << ": a card touches the sidebar";
    EXPECT_GT(pixels_of(img, Rect({edge + 25, cy - 4}, {subject->min.x - 1, cy + 4}), surface), 0u)
        << at << ": no card fill before its subject";
  });
}

// ---- The staff console -------------------------------------------------------------------------

class AdminFrame : public NarrowViews {
 protected:
  void SetUp() override {
    NarrowViews::SetUp();
    a->login.user->isAdmin = true;
    api::Json users = api::Json::array();
    for (const char* n : {"Zoé", "Léa", "Noé"}) users.push_back({{"id", n}, {"username", n}, {"email", "a@exemple.fr"}});
    a->admin.admin = app::Loadable<api::Json>::ready(
        {{"users", users}, {"actionLog", api::Json::array()}, {"streamFailures", api::Json::array()}, {"crashReports", api::Json::array()}});
    a->navigation.page = app::Page(app::Page::Kind::Admin);
  }
  // The heading, its button and the tabs stand 24 points clear of the sidebar and of the
  // frame's right margin, the heading 24 points below the top bar's end, all whole.
  void expect_in_frame(const std::string& at) {
    const float edge = sidebar_edge();
    const auto heading = text_rect("Administration");
    ASSERT_TRUE(heading) << at;
    for (const std::string& t : {std::string(ui::icon::shield_halved), std::string("Administration"),
                                std::string("Rafraîchir"), std::string("Utilisateurs  3"), std::string("Journal  0")}) {
      const auto r = text_rect(t);
      ASSERT_TRUE(r) << at << ": no «" << t << "»";
      EXPECT_TRUE(drawn_whole(t)) << at << ": «" << t << "» is cut";
      EXPECT_GE(r->min.x, edge + 24) << at << ": «" << t << "» is not 24 points clear of the sidebar";
      EXPECT_LE(r->max.x, screen.x - 8 - 24) << at << ": «" << t << "» passes the frame's right margin";
    }
    EXPECT_GE(heading->min.y, 8 + 64 + 24) << at << ": the heading is not 24 points below the top bar";
  }
};

TEST_F(AdminFrame, HeadingAndTabsStandInsideThePageFrame) {
  for (Vec2 s : {Vec2{900, 600}, kSmallest}) {
    screen = s;
    frames();
    expect_in_frame(name(s));
  }
  OM_NEED_DISPLAY();
  each_size("narrow-admin", [&](const std::string& at, const ui::ColorImage&) { expect_in_frame(at); });
}

// ---- The now-playing panel ---------------------------------------------------------------------

models::Track song() {
  models::Track t;
  t.id = "aaaaaaaaaaa";
  t.title = "La Vie en rose";
  t.artist = "Édith Piaf";
  t.artistId = "ar1";
  t.albumId = "al1";
  t.durationMs = 200000;
  return t;
}

class PanelAtSizes : public NarrowViews {
 protected:
  void SetUp() override {
    NarrowViews::SetUp();
    a->chrome.right_panel = app::RightPanel::NowPlaying;
  }
  void play(const std::vector<std::string>& lines) {
    a->playback.queue = {song()};
    a->playback.queue_index = 0;
    models::Lyrics l;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      models::LyricLine line;
      line.text = lines[i];
      line.time = 5.0 * i;
      line.end = 5.0 * i + 5;
      l.synced.push_back(line);
    }
    a->lyrics.cache[song().id] = app::Loadable<models::Lyrics>::ready(l);
    engine->play(1, 200);
  }
  // The panel's column in this window.
  Rect column() const { return Rect({screen.x - 340, 0}, {screen.x, screen.y - 90}); }
};

const std::vector<std::string> kTwoLines = {"Sous le ciel de Paris", "S'envole une chanson"};

// Playing: the box shows both lines of a short song whole (so it holds more than one line and
// has nothing to scroll), below the actions and inside the column.
TEST_F(PanelAtSizes, PlayingShowsTheLyricsLinesWhole) {
  play(kTwoLines);
  auto check = [&](const std::string& at) {
    const auto heading = text_rect("Paroles");
    ASSERT_TRUE(heading && drawn_whole("Paroles")) << at;
    for (const std::string& line : kTwoLines) {
      EXPECT_TRUE(drawn_whole(line)) << at << ": «" << line << "» is not whole in the lyrics box";
      const auto r = text_rect(line);
      ASSERT_TRUE(r) << at << ": no «" << line << "»";
      EXPECT_TRUE(column().contains(r->min) && column().contains(r->max)) << at << ": «" << line << "»";
      EXPECT_GT(r->min.y, heading->max.y) << at << ": «" << line << "» above the heading";
    }
  };
  screen = kSmallest;
  frames(6);
  check(name(screen));
  OM_NEED_DISPLAY();
  const ui::Color handle = a->appearance.palette.text_muted;
  each_size("narrow-panel-playing", [&](const std::string& at, const ui::ColorImage& img) {
    check(at);
    // No scroll bar: the right edge of the lyrics box, level with the lines, holds no handle.
    const auto first = text_rect(kTwoLines[0]), second = text_rect(kTwoLines[1]);
    ASSERT_TRUE(first && second) << at;
    EXPECT_EQ(pixels_of(img, Rect({screen.x - 16 - 20 - 12, first->min.y}, {screen.x - 16 - 20, second->max.y}), handle), 0u)
        << at << ": a scroll bar beside lines that fit";
  });
}

// Lines long enough to wrap in the lyrics box.
const std::vector<std::string> kLongLines = {
    "Sous le ciel de Paris s'envole une chanson venue du fond des rues",
    "Elle est née d'aujourd'hui dans le cœur d'un garçon qui rêvait",
    "Sous le pont de Bercy un philosophe assis médite au bord de l'eau",
    "Deux musiciens, quelques badauds, puis les gens par milliers s'arrêtent",
    "Le ciel de Paris a son secret pour lui et jusqu'au soir il chante",
    "Quand il voit de grands amoureux il leur sourit comme un vieil ami",
    "Près de Notre-Dame parfois couve un drame mais à Paris tout s'arrange",
    "Le soleil revient sur les quais et la Seine emporte nos chagrins",
};

std::string squeezed(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// The lyric lines of the last frame drawn whole in the column: a line is drawn as its rows,
// one text each and one after the other, and is whole when every row of it shows whole.
int whole_lines(const std::vector<Painted>& all, Rect column, const std::vector<std::string>& lines) {
  std::vector<const Painted*> texts;
  for (const Painted& p : all)
    if (column.contains(p.rect.center()) && !squeezed(p.text).empty()) texts.push_back(&p);
  auto whole = [](const Painted& p) {
    return p.visible.min.x <= p.rect.min.x + 0.5f && p.visible.min.y <= p.rect.min.y + 0.5f &&
           p.visible.max.x >= p.rect.max.x - 0.5f && p.visible.max.y >= p.rect.max.y - 0.5f;
  };
  int n = 0;
  std::size_t k = 0;
  for (const std::string& line : lines) {
    const std::string want = squeezed(line);
    for (std::size_t start = k; start < texts.size(); ++start) {
      std::string rest = want;
      bool all_whole = true;
      std::size_t i = start;
      while (i < texts.size() && !rest.empty()) {
        const std::string t = squeezed(texts[i]->text);
        if (rest.compare(0, t.size(), t) != 0) break;
        rest.erase(0, t.size());
        all_whole = all_whole && whole(*texts[i]);
        ++i;
      }
      if (!rest.empty()) continue;
      if (all_whole) ++n;
      k = i;
      break;
    }
  }
  return n;
}

// Wrapping lines: a larger window never shows fewer whole lines than a smaller one, and every
// size shows more than one whole line under the actions.
TEST_F(PanelAtSizes, ALargerWindowNeverShowsFewerLyricLines) {
  play(kLongLines);
  std::vector<int> counts;
  auto check = [&](const std::string& at) {
    const int n = whole_lines(painted(ctx), column(), kLongLines);
    EXPECT_GE(n, 2) << at << ": one whole lyric line or none";
    if (!counts.empty()) {
      EXPECT_GE(n, counts.back()) << at << ": fewer whole lines than in the smaller window";
    }
    counts.push_back(n);
    EXPECT_TRUE(drawn_whole("Paroles")) << at;
    EXPECT_TRUE(drawn_whole("La Vie en rose")) << at;
  };
  for (Vec2 s : {kSmallest, Vec2{900, 600}, Vec2{1400, 900}}) {
    screen = s;
    frames(6);
    check(name(s));
  }
  // The tallest window still shows the cover above the title.
  const auto title = text_rect("La Vie en rose");
  ASSERT_TRUE(title);
  bool cover = false;
  for (const auto& c : ui::drawn_pictures(ctx))
    if (column().contains(c.rect.center()) && c.rect.width() > 200 && c.rect.max.y <= title->min.y) cover = true;
  EXPECT_TRUE(cover) << "no cover in the 1400 × 900 window";
  OM_NEED_DISPLAY();
  std::vector<int> shown;
  each_size("narrow-panel-wrapping", [&](const std::string& at, const ui::ColorImage&) {
    shown.push_back(whole_lines(painted(ctx), column(), kLongLines));
    EXPECT_GE(shown.back(), 2) << at;
  });
  // Pictures from the largest down: each shows at least what the next smaller one does.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i - 1], shown[i]);
}

// Idle: the note shows whole under the heading, and no empty square takes the panel's room.
TEST_F(PanelAtSizes, IdleShowsTheNoteAndNoEmptySquareWhereItDoesNotFit) {
  a->playback.queue.clear();
  a->playback.queue_index.reset();
  auto check = [&](const std::string& at) {
    EXPECT_TRUE(drawn_whole("Aucune parole disponible")) << at;
    EXPECT_TRUE(drawn_whole("Paroles")) << at;
    const auto heading = text_rect("Paroles"), note = text_rect("Aucune parole disponible");
    ASSERT_TRUE(heading && note) << at;
    EXPECT_GT(note->min.y, heading->max.y) << at;
    EXPECT_TRUE(column().contains(note->max)) << at;
  };
  screen = kSmallest;
  frames();
  check(name(screen));
  OM_NEED_DISPLAY();
  const ui::Color surface = a->appearance.palette.surface;
  each_size("narrow-panel-idle", [&](const std::string& at, const ui::ColorImage& img) {
    check(at);
    // The placeholder square is whole (W × W) or left out, never an empty square squeezed in.
    const auto heading = text_rect("Paroles");
    ASSERT_TRUE(heading) << at;
    const std::size_t square = pixels_of(img, Rect({column().min.x + 1, 48}, {column().max.x, heading->min.y}), surface);
    const float w = 340 - 1 - 32;
    if (screen.y < 900) EXPECT_LT(square, 200u) << at << ": an empty square above the lyrics";
    else EXPECT_GT(square, std::size_t(w * w * 0.9f)) << at << ": the placeholder square is not whole";
  });
}

}  // namespace
