// The DJ console drawn for real at 1400×900, 900×600 and the smallest window, with two and with
// four decks: long French titles with CJK and emoji, a short one, an empty deck and one still
// downloading. Each picture is checked for what the small windows used to lose: a deck title
// that reads, the narrow deck buttons' labels whole, and the waveform's bar and beat over a
// backing of their own, apart from the zoom buttons. With OM_TEST_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "app/app.hpp"
#include "base/textutil.hpp"
#include "dj/console/mod.hpp"
#include "dj/engine/files.hpp"
#include "support/dj_fakes.hpp"
#include "support/view_test.hpp"

using namespace testing_support;

namespace {

class DjConsoleShots : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    a->dj = make_dj(std::make_shared<DjClock>(), ports);
  }
  // A deck holding an analysed track whose waveform fills its rows, halfway through it.
  void load(int deck, models::Track t) {
    dj::Dj& d = *a->dj;
    auto pcm = std::make_shared<dj::engine::Pcm>();
    pcm->left.assign(60 * 48000, 0.f);
    pcm->right = pcm->left;
    dj::analysis::Analysis an;
    an.bpm = 128;
    an.key = 9;
    for (auto* band : {&an.wave.low, &an.wave.mid, &an.wave.high, &an.wave.peak}) band->assign(60 * 150, 250);
    d.decks[deck].track = t;
    d.apply(dj::msg::Loaded{deck, d.decks[deck].load_gen, an, pcm, std::make_shared<dj::analysis::Waveform>(an.wave)});
    d.decks[deck].track = std::move(t);
    d.seek(deck, 30);
  }
  // Forty liked titles in the browser, long enough that its rows run under what stands in
  // front of the console.
  void browse_liked_rows() {
    std::vector<models::Track> liked;
    for (int i = 0; i < 40; ++i)
      liked.push_back({.id = "l" + std::to_string(i), .title = "Titre aimé numéro " + std::to_string(i) + " (version longue du soir)",
                       .artist = "Orchestre de la Nuit Électrique", .durationMs = 200000});
    a->library.liked = std::move(liked);
    a->dj->browser.source = "liked";
  }
  std::shared_ptr<FakePorts::Shared> ports;
};

// Pixels of the picture whose centre lies in the rectangle and that are bright: a white or
// coloured waveform, not a dark backing.
std::size_t bright(const ui::ColorImage& img, ui::Rect r) {
  std::size_t n = 0;
  for (int y = std::max(0, int(std::ceil(r.min.y - 0.5f))); y < std::min(img.height, int(std::ceil(r.max.y - 0.5f))); ++y)
    for (int x = std::max(0, int(std::ceil(r.min.x - 0.5f))); x < std::min(img.width, int(std::ceil(r.max.x - 0.5f))); ++x) {
      const std::uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
      if (std::max({p[0], p[1], p[2]}) > 90) ++n;
    }
  return n;
}

// The pixels of `box` that `checked` keeps, against a flat fill (each channel within 6): how
// many were looked at, how many were off it, and the first of those.
struct OffFill {
  int seen = 0, off = 0;
  std::string first;
};
OffFill off_fill(const ui::ColorImage& img, ui::Rect box, ui::Color fill, const std::function<bool(ui::Vec2)>& checked) {
  OffFill f;
  for (int y = int(box.min.y); y < int(box.max.y); ++y)
    for (int x = int(box.min.x); x < int(box.max.x); ++x) {
      if (!checked({x + 0.5f, y + 0.5f})) continue;
      const std::uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
      ++f.seen;
      if (std::abs(p[0] - fill.r) > 6 || std::abs(p[1] - fill.g) > 6 || std::abs(p[2] - fill.b) > 6) {
        if (f.off++ == 0) f.first = std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(p[0]) + " " +
                                    std::to_string(p[1]) + " " + std::to_string(p[2]);
      }
    }
  return f;
}

}  // namespace

TEST_F(DjConsoleShots, DeckTitlesAndTheBarCountReadAtEverySize) {
  const std::string long_title = "Voyage au bout de la nuit électrique (version longue)";
  const std::string cjk_title = "Bal des lucioles 🌙 夜の散歩 (remix étendu)";
  load(0, {.id = "t0", .title = long_title, .artist = "Orchestre de l'Opéra de Lyon & 東京フィル 🎻"});
  load(1, {.id = "t1", .title = "Ode", .artist = "Zaz"});
  a->dj->decks[3].track = models::Track{.id = "t3", .title = cjk_title, .artist = "Léa Dubois-Martin"};
  a->dj->decks[3].status = dj::LoadStatus{"Téléchargement", 0.42, 0};
  for (int n : {2, 4}) {
    a->dj->prefs.deck_count = n;
    const std::string name = "dj-console-" + std::to_string(n) + "-decks";
    std::optional<ui::ColorImage> img;
    ASSERT_TRUE(shot_each_size(
        name, [&] { frames(); },
        [&](const std::string& at) {
          // The title, as cut, keeps a dozen characters of the long one and all of the short one.
          auto stem_of = [&](const std::string& title) -> std::string {
            std::string best;
            for (const Painted& t : painted(ctx)) {
              std::string s = t.text;
              if (s.ends_with("…")) s.resize(s.size() - std::string("…").size());
              if (!s.empty() && title.starts_with(s) && s.size() > best.size()) best = s;
            }
            return best;
          };
          EXPECT_TRUE(drawn_whole("Ode")) << at;
          EXPECT_GE(textutil::to_u32(stem_of(long_title)).size(), 12u) << at << ": " << stem_of(long_title);
          if (n == 4) {
            EXPECT_GE(textutil::to_u32(stem_of(cjk_title)).size(), 12u) << at << ": " << stem_of(cjk_title);
            EXPECT_TRUE(shows("Glisse un titre")) << at;
          }
          // The narrow buttons of a deck keep their whole label.
          for (const char* label : {"KEY SYNC", "CUE"}) EXPECT_TRUE(drawn_whole(label)) << label << " " << at;
        }))
        << "no display";
    // The last picture is the smallest window's: the bar and beat of deck 1 stand left of the
    // zoom buttons on a dark backing, the waveform kept from under them.
    screen = {820, 540};
    const ui::ColorImage small = shot(name + "-checked-820x540");
    ASSERT_GT(small.width, 0);
    const auto minus = ctx.widget_rect(ui::Id::of("djx-zoom").with(static_cast<std::uint64_t>(-1)));
    const auto plus = ctx.widget_rect(ui::Id::of("djx-zoom").with(std::uint64_t{1}));
    const auto wave = ctx.widget_rect(ui::Id::of("djx-wave").with(std::uint64_t{0}));
    ASSERT_TRUE(minus && plus && wave);
    std::optional<ui::Rect> count;
    for (const Painted& t : painted(ctx))
      if (std::regex_match(t.text, std::regex("-?[0-9]+\\.[1-4]")) && wave->contains(t.rect.center())) count = t.rect;
    ASSERT_TRUE(count) << "no bar count on deck 1's row";
    EXPECT_FALSE(count->expand(2).intersects(*minus)) << "the bar count runs under −";
    EXPECT_FALSE(count->expand(2).intersects(*plus)) << "the bar count runs under +";
    // Beside and over and under the text, where a backing is and the waveform would be.
    const ui::Rect c = *count;
    const ui::Rect sides[4] = {{{c.min.x - 3, c.min.y}, {c.min.x, c.max.y}}, {{c.max.x, c.min.y}, {c.max.x + 3, c.max.y}},
                               {{c.min.x, c.min.y - 1.5f}, {c.max.x, c.min.y}}, {{c.min.x, c.max.y}, {c.max.x, c.max.y + 1.5f}}};
    for (const ui::Rect& side : sides) EXPECT_EQ(bright(small, side), 0u) << "the waveform shows round the bar count";
    EXPECT_GT(bright(small, ui::Rect({wave->min.x + 20, wave->min.y}, {wave->min.x + 60, wave->max.y})), 100u)
        << "the row's waveform is drawn";
    // Four decks scroll down there: the bar's thumb is painted at the top of the bar, right of
    // the console and its close button.
    if (n == 4) {
      const auto bar = ctx.widget_rect(ui::Id::of("djx-scroll").with(std::uint64_t{1}));
      const auto close = ctx.widget_rect(ui::Id::of("djx").with("#close"));
      ASSERT_TRUE(bar && close);
      EXPECT_LE(close->max.x, bar->min.x) << "the close button runs under the bar";
      const int x = static_cast<int>(bar->center().x);
      for (int y = static_cast<int>(bar->min.y) + 4; y < static_cast<int>(bar->min.y) + 40; ++y) {
        const std::uint8_t* px = &small.rgba[(std::size_t(y) * std::size_t(small.width) + std::size_t(x)) * 4];
        EXPECT_TRUE(std::abs(px[0] - 0x3a) < 12 && std::abs(px[1] - 0x3f) < 12 && std::abs(px[2] - 0x4b) < 12)
            << "no thumb at (" << x << "," << y << "): " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
      }
    }
    screen = {1400, 900};
  }
}

// A notice over the browser's rows, as a prefs file that is a FIFO or MIDI with no sequencer
// gives one: nothing of the console is painted over the pill, so its words read on its fill.
TEST_F(DjConsoleShots, TheNoticePillStandsOverTheBrowser) {
  browse_liked_rows();
  const std::string text = "MIDI indisponible : le séquenceur du système ne s'ouvre pas";
  a->dj->notify(text);
  for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
    screen = size;
    const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
    const ui::ColorImage img = shot("dj-notice-" + at);
    ASSERT_GT(img.width, 0) << "no display";
    frames();  // the same frame headless, for where its texts lie
    ASSERT_TRUE(shows("Orchest")) << at << ": rows are drawn";
    const std::optional<ui::Rect> words = text_rect(text);
    ASSERT_TRUE(words) << at;
    // The pill's fill between its border and its words, all round them (its rounded corners
    // left out).
    const ui::Rect pill({words->min.x - 14, words->min.y - 9}, {words->max.x + 14, words->max.y + 9});
    const ui::Rect across({pill.min.x + 3, words->min.y}, {pill.max.x - 3, words->max.y});
    const ui::Rect down({words->min.x, pill.min.y + 2}, {words->max.x, pill.max.y - 2});
    const OffFill f = off_fill(img, pill, ui::Color::hex(0x1c1f26), [&](ui::Vec2 c) {
      return !words->expand(1).contains(c) && (across.contains(c) || down.contains(c));
    });
    EXPECT_GT(f.seen, 500) << at;
    EXPECT_EQ(f.off, 0) << at << ": the console shows through the pill, first at " << f.first;
  }
  screen = {1400, 900};
}

// The notice of unreadable DJ files (FIFOs where the files should be), with each file's
// reason: wider than the window, it goes on onto more lines inside it, every word of it drawn
// whole on the pill's fill, with one such file and with all three.
TEST_F(DjConsoleShots, AWideNoticeWrapsInsideTheWindow) {
  browse_liked_rows();
  const char* files[] = {"dj-prefs.json", "dj-meta.json", "dj-midi.json"};
  for (std::size_t n : {1u, 3u}) {
    // A file's failure is told once in a run: the second DJ state reads from a folder of its own.
    if (n == 3) env_.set("XDG_CONFIG_HOME", dir_ / "config-three");
    for (std::size_t i = 0; i < n; ++i) {
      const std::string path = dj::dj_dir() + "/" + files[i];
      if (!std::filesystem::exists(path)) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      }
    }
    a->dj = make_dj(std::make_shared<DjClock>(), ports);
    browse_liked_rows();
    ASSERT_TRUE(a->dj->notice);
    const std::string text = a->dj->notice->first;
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_NE(text.find(std::string(files[i]) + " (ce n'est pas un fichier ordinaire)"), std::string::npos) << text;
    auto bare = [](std::string t) {
      std::erase(t, ' ');
      return t;
    };
    for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
      screen = size;
      const std::string at = std::to_string(n) + " file(s) at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
      const ui::ColorImage img = shot("dj-wide-notice-" + std::to_string(n) + "-" + std::to_string(int(size.x)));
      ASSERT_GT(img.width, 0) << "no display";
      frames();  // the same frame headless, for where its texts lie
      // The notice's lines: the white texts that are pieces of it, top to bottom.
      std::vector<Painted> lines;
      for (const Painted& p : painted(ctx))
        if (p.color == ui::Color::hex(0xffffff) && p.text.size() > 12 && text.find(p.text) != std::string::npos) lines.push_back(p);
      std::sort(lines.begin(), lines.end(), [](const Painted& x, const Painted& y) { return x.rect.min.y < y.rect.min.y; });
      std::string all;
      std::optional<ui::Rect> box;
      for (const Painted& l : lines) {
        all += l.text;
        box = box ? box->union_with(l.rect) : l.rect;
        EXPECT_TRUE(inside_window(l.rect)) << at << ": «" << l.text << "» runs from x " << l.rect.min.x << " to " << l.rect.max.x;
        EXPECT_TRUE(l.visible.min.x == l.rect.min.x && l.visible.max.x == l.rect.max.x && l.visible.min.y == l.rect.min.y &&
                    l.visible.max.y == l.rect.max.y) << at << ": «" << l.text << "» is cut";
      }
      EXPECT_EQ(bare(all), bare(text)) << at << ": the notice is not shown whole";
      ASSERT_TRUE(box) << at;
      if (size.x < 1000) {
        EXPECT_GE(lines.size(), 2u) << at;
      }
      // On the picture: each line's words, and the pill's fill beside the lines.
      for (const Painted& l : lines) EXPECT_GT(bright(img, l.rect), 40u) << at << ": «" << l.text << "» is not drawn";
      const ui::Rect beside({box->min.x - 12, box->min.y}, {box->min.x - 3, box->max.y});
      const OffFill f = off_fill(img, beside, ui::Color::hex(0x1c1f26), [](ui::Vec2) { return true; });
      EXPECT_GT(f.seen, 50) << at;
      EXPECT_EQ(f.off, 0) << at << ": no pill beside the lines, first at " << f.first;
    }
  }
  screen = {1400, 900};
}

// The notice takes no pointer: a click on its words over a browser row selects that row, as
// it would with no notice shown.
TEST_F(DjConsoleShots, AClickThroughTheNoticeReachesTheRowBeneath) {
  browse_liked_rows();
  const std::string text = "MIDI indisponible : le séquenceur du système ne s'ouvre pas";
  a->dj->notify(text);
  frames();
  const std::optional<ui::Rect> words = text_rect(text);
  ASSERT_TRUE(words);
  std::optional<std::int32_t> beneath;
  for (std::int32_t i = 0; i < 40; ++i)
    if (auto r = ctx.widget_rect(ui::Id::of("djx-row").with(static_cast<std::uint64_t>(i))); r && r->contains(words->center()))
      beneath = i;
  ASSERT_TRUE(beneath) << "no browser row under the notice";
  ASSERT_NE(a->dj->browser.sel, *beneath);
  click(words->center());
  EXPECT_EQ(a->dj->browser.sel, *beneath) << "the notice swallows the click";
  ASSERT_TRUE(a->dj->notice) << "the notice went before the click";
}

// MIDI learn over the browser's rows: nothing of the console is painted over the banner, so its
// words read on its fill, and its "Terminer" still ends learn mode.
TEST_F(DjConsoleShots, TheLearnBannerStandsOverTheBrowser) {
  browse_liked_rows();
  a->dj->set_learn(true);
  const ui::Id done = ui::Id::of("djx").with("#learn-done");
  for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
    screen = size;
    const std::string at = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
    const ui::ColorImage img = shot("dj-learn-" + at);
    ASSERT_GT(img.width, 0) << "no display";
    frames();  // the same frame headless, for where its texts lie
    ASSERT_TRUE(shows("Orchest")) << at << ": rows are drawn";
    // The banner, from its words (the only texts in its colour) and its button.
    std::optional<ui::Rect> words;
    float th = 0;
    for (const Painted& t : painted(ctx))
      if (t.color == ui::Color::hex(0xfff3c4)) {
        words = words ? words->union_with(t.rect) : t.rect;
        th += t.rect.height();
      }
    const std::optional<ui::Rect> button = rect_of(done);
    ASSERT_TRUE(words && button) << at;
    const float h = std::max(th, 28.0f) + 16, mid = button->center().y;
    const ui::Rect banner({words->min.x - 38, mid - h / 2}, {button->max.x + 10, mid + h / 2});
    // Its fill between its border and what it holds, its rounded corners left out.
    const ui::Rect across({banner.min.x + 3, words->min.y}, {banner.max.x - 3, words->max.y});
    const ui::Rect down({banner.min.x + 12, banner.min.y + 2}, {banner.max.x - 12, banner.max.y - 2});
    const ui::Rect icon({banner.min.x + 12, mid - 9}, {banner.min.x + 30, mid + 9});
    const OffFill f = off_fill(img, banner, ui::Color::hex(0x1c1a10), [&](ui::Vec2 c) {
      return !(words->expand(1).contains(c) || button->expand(1).contains(c) || icon.contains(c)) &&
             (across.contains(c) || down.contains(c));
    });
    EXPECT_GT(f.seen, 500) << at;
    EXPECT_EQ(f.off, 0) << at << ": the console shows through the banner, first at " << f.first;
  }
  ASSERT_TRUE(click(done));
  EXPECT_FALSE(a->dj->learn) << "Terminer no longer ends learn mode";
  screen = {1400, 900};
}
