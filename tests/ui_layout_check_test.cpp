// One check of the whole window's layout over every page, panel and dialog, at the sizes a user
// meets (1400×900, 900×600 and the smallest window, 820×540), from what the toolkit recorded of
// a headless frame: no text lies over another text, a control or a picture (except over the
// control it labels, or a picture it was drawn on); nothing shows outside the window or is cut
// by its clip (only scrolled out of view); no wrapped line ends inside a word that would have
// fitted on a line of its own. Where a view draws two things over each other by design the row
// names those two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "support/account_modals.hpp"
#include "support/data_states.hpp"
#include "support/realistic.hpp"
#include "support/view_test.hpp"
#include "ui/gui/probe.hpp"
#include "ui/kit/icons.hpp"

namespace {

using namespace testing_support;
using Kind = app::Page::Kind;

// Two things a view draws over each other on purpose: a text holding `a` over a text, or a
// control or picture labelled by a text, holding `b` ("" for a picture with no text on it).
struct Overlap {
  std::string a, b;
};

struct Scene {
  std::string name;
  std::function<void(ViewTest&, app::App&)> set;
  // Where the pointer rests once the view is drawn (a hovered row shows its buttons).
  std::function<std::optional<ui::Vec2>(ViewTest&)> pointer = {};
  std::vector<Overlap> allowed = {};
};

constexpr float kSlack = 1.5f;  // points of rounding a layout may leave between two things

bool within(ui::Rect in, ui::Rect out) {
  return in.min.x >= out.min.x - kSlack && in.min.y >= out.min.y - kSlack && in.max.x <= out.max.x + kSlack &&
         in.max.y <= out.max.y + kSlack;
}
bool overlap(ui::Rect a, ui::Rect b) {
  const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
  const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
  return w > kSlack && h > kSlack;
}
// Whether the text is the control's label: across, inside it; up and down, a font's box is
// taller than its letters, so most of its height inside is enough.
bool labels(ui::Rect text, ui::Rect control) {
  if (text.min.x < control.min.x - kSlack || text.max.x > control.max.x + kSlack) return false;
  const float h = std::min(text.max.y, control.max.y) - std::max(text.min.y, control.min.y);
  return h >= 0.6f * text.height() || within(text, control);
}
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

// The text as a message shows it: icon glyphs (private use) by their code point.
std::string readable(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xEF && i + 2 < s.size()) {
      const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      if (cp >= 0xE000 && cp <= 0xF8FF) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", cp);
        out += buf;
        i += 3;
        continue;
      }
    }
    out += s[i++];
  }
  if (out.size() <= 60) return out;
  std::size_t cut = 57;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return out.substr(0, cut) + "…";
}
std::string where(ui::Rect r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f)-(%.0f,%.0f)", r.min.x, r.min.y, r.max.x, r.max.y);
  return buf;
}

struct Text {
  Painted p;
  ui::TextLayout l;
  std::size_t index;
};

class LayoutCheck : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    // Refreshes would replace the scene's lists with the loopback service's empty answers.
    for (const char* path : {"/api/friends/activity", "/api/friends/requests", "/api/users/search"})
      srv.on("GET", path, Reply::json("{}", 503));
    a->login.user = signed_in_user();
  }

  // What a user would find wrong in the last frame, one line a finding.
  std::vector<std::string> findings(const std::vector<Overlap>& allowed) const {
    std::vector<Text> texts;
    const std::vector<Painted> all = painted(ctx);
    const auto& layouts = ui::drawn_layouts(ctx);
    for (std::size_t i = 0; i < all.size() && i < layouts.size(); ++i)
      if (!blank(all[i].text)) texts.push_back({all[i], layouts[i], i});
    const std::vector<ui::DrawnControl> controls = ui::drawn_controls(ctx);
    const std::vector<ui::DrawnPicture>& pictures = ui::drawn_pictures(ctx);

    // A control or picture is named by the texts drawn on it.
    auto label_of = [&](ui::Rect r, std::uint32_t layer, std::size_t from = 0) {
      std::vector<std::string> on;
      for (const Text& t : texts)
        if (t.l.layer == layer && t.index >= from && within(t.p.visible, r)) on.push_back(t.p.text);
      return on;
    };
    // Whether the row lets the text lie over the other thing (a text, or what is drawn on a
    // control or picture), either way round.
    auto may = [&](const std::string& text, const std::vector<std::string>& other) {
      auto any = [&](const std::string& part) {
        return std::any_of(other.begin(), other.end(), [&](const std::string& x) { return x.find(part) != std::string::npos; });
      };
      for (const Overlap& o : allowed) {
        if (text.find(o.a) != std::string::npos && (o.b.empty() ? other.empty() : any(o.b))) return true;
        if (!o.b.empty() && text.find(o.b) != std::string::npos && any(o.a)) return true;
      }
      return false;
    };
    auto named = [&](const std::vector<std::string>& label, ui::Rect r) {
      std::string s;
      for (std::size_t i = 0; i < label.size() && i < 2; ++i) s += (i ? " " : "") + std::string("«") + readable(label[i]) + "»";
      return (label.empty() ? std::string("nothing") : s) + " at " + where(r);
    };

    std::vector<std::string> out;
    const ui::Rect window({0, 0}, {screen.x, screen.y});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      const std::string name = "«" + readable(t.p.text) + "»";
      if (!within(t.p.visible, window)) out.push_back(name + " shows outside the window at " + where(t.p.visible));
      // Cut by its clip: a side of the layout beyond the part that shows, unless a scroll
      // area's edge cut it along the axis that scrolls.
      const ui::Rect w = t.p.rect, v = t.p.visible;
      const auto& sv = t.l.scroll_view;
      auto scrolled = [&](float edge, bool axis) { return sv && axis && std::abs(edge) < kSlack; };
      const bool cut_l = w.min.x < v.min.x - kSlack && !(sv && scrolled(v.min.x - sv->min.x, t.l.scroll_x));
      const bool cut_r = w.max.x > v.max.x + kSlack && !(sv && scrolled(v.max.x - sv->max.x, t.l.scroll_x));
      const bool cut_t = w.min.y < v.min.y - kSlack && !(sv && scrolled(v.min.y - sv->min.y, t.l.scroll_y));
      const bool cut_b = w.max.y > v.max.y + kSlack && !(sv && scrolled(v.max.y - sv->max.y, t.l.scroll_y));
      if (cut_l || cut_r || cut_t || cut_b)
        out.push_back(name + " is cut by its clip" + (cut_l ? " on the left" : "") + (cut_r ? " on the right" : "") +
                      (cut_t ? " at the top" : "") + (cut_b ? " at the bottom" : "") + ": " + where(w) + " shows " +
                      where(v));
      if (t.l.split_word && !t.l.word_wider_than_line) out.push_back(name + " ends inside a word that fits a line");

      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        const Text& u = texts[j];
        if (u.l.layer != t.l.layer || !overlap(t.p.visible, u.p.visible)) continue;
        // Lines of a paragraph set tighter than their fonts' boxes touch by a few points.
        const float h = std::min(t.p.visible.max.y, u.p.visible.max.y) - std::max(t.p.visible.min.y, u.p.visible.min.y);
        if (h < 0.3f * std::min(t.p.visible.height(), u.p.visible.height())) continue;
        if (u.p.text == t.p.text) continue;  // drawn twice in place: a shadow, a fade
        if (may(t.p.text, {u.p.text})) continue;
        out.push_back(name + " over «" + readable(u.p.text) + "» at " + where(t.p.visible));
      }
      for (const ui::DrawnControl& c : controls) {
        if (c.layer != t.l.layer || !overlap(t.p.visible, c.rect) || labels(t.p.visible, c.rect)) continue;
        const auto label = label_of(c.rect, c.layer);
        if (may(t.p.text, label)) continue;
        out.push_back(name + " over the control holding " + named(label, c.rect));
      }
      for (const ui::DrawnPicture& pic : pictures) {
        if (pic.layer != t.l.layer || !overlap(t.p.visible, pic.rect)) continue;
        // A text drawn on a picture after it is the picture's own (a glyph on a placeholder).
        if (t.index >= pic.texts_before && within(t.p.visible, pic.rect)) continue;
        const auto label = label_of(pic.rect, pic.layer, pic.texts_before);
        if (may(t.p.text, label)) continue;
        out.push_back(name + " over the picture holding " + named(label, pic.rect));
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // The centre of the first text drawn starting with `prefix`.
  std::optional<ui::Vec2> at_text(std::string_view prefix) const {
    for (const auto& t : ctx.drawn_texts())
      if (t.text.starts_with(prefix)) return t.shown.center();
    return std::nullopt;
  }
};

std::vector<Scene> scenes() {
  namespace r = realistic;
  auto page = [](app::App& a, app::Page p) {
    a.navigation.page = std::move(p);
    a.chrome.right_panel = app::RightPanel::Closed;
    a.chrome.social_panel = false;
    a.chrome.fullscreen = false;
  };
  // The library the pages read: long lists of long names.
  auto library = [](app::App& a) {
    a.library.liked = r::tracks(40);
    a.library.playlists = r::playlists();
    a.social.friends = r::friends();
    a.loads.asked = {app::SignedInLoad::Friends};
    a.loads.arrived = {app::SignedInLoad::Friends};
  };
  std::vector<Scene> out = {
      {"liked-hovered-row",
       [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Liked));
       },
       [](ViewTest& t) -> std::optional<ui::Vec2> {
         // The page turned down a few notches under the pointer, so that rows show in the
         // smaller windows too; then the first row it shows.
         t.hover({t.screen.x / 2, t.screen.y / 2});
         t.ctx.feed_wheel(-3);
         t.frames(4);
         for (const char* title : r::kTitles)
           if (auto at = static_cast<LayoutCheck&>(t).at_text(std::string_view(title).substr(0, 5))) return at;
         ADD_FAILURE() << "no track row in view at " << t.screen.x;
         return std::nullopt;
       }},
      {"liked-empty",
       [=](ViewTest&, app::App& a) {
         library(a);
         a.library.liked = std::vector<models::Track>{};
         page(a, app::Page(Kind::Liked));
       }},
      {"liked-huge",
       [=](ViewTest&, app::App& a) {
         library(a);
         a.library.liked = r::tracks(5000);
         page(a, app::Page(Kind::Liked));
       }},
      {"home", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
       }},
      {"library", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Library));
       }},
      {"playlist", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::playlist("p3"));
       }},
      {"search-results", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Search));
         a.browsing.search.query = "les feuilles";
         app::SearchResults res;
         res.query = "les feuilles";
         res.tracks = r::tracks(20);
         res.artists = r::artists();
         res.albums = r::albums();
         a.browsing.search.results = res;
       }},
      {"settings", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Settings));
       }},
      {"stats", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Stats));
       }},
      {"support", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Support));
       }},
      {"friends", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Friends));
       }},
      {"friend-profile", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::profile("f0"));
         models::UserProfile p;
         p.id = "f0";
         p.username = r::kPeople[0];
         a.profiles.pages["f0"] = app::Loadable<models::UserProfile>::ready(p);
       }},
      {"shop", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Shop));
       }},
      {"queue-panel-500", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.playback.queue = r::tracks(500);
         a.playback.queue_index = 2;
         a.chrome.right_panel = app::RightPanel::Queue;
       }},
      {"now-playing-panel",
       [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.play_list(r::tracks(12), 0);
         a.chrome.right_panel = app::RightPanel::NowPlaying;
       },
       [](ViewTest& t) -> std::optional<ui::Vec2> {
         EXPECT_TRUE(t.shows("En cours de lecture") && t.shows("Les Feuilles")) << "no track in the panel";
         return std::nullopt;
       }},
      {"devices-panel", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.chrome.right_panel = app::RightPanel::Devices;
       }},
      {"social-panel", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Search));
         a.chrome.social_panel = true;
       }},
      {"fullscreen-player", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.play_list(r::tracks(12), 0);
         a.chrome.fullscreen = true;
       }},
      {"new-playlist-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.new_playlist = app::NewPlaylist{};
       }},
      {"delete-playlist-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.delete_playlist = app::DeletePlaylist{r::playlists().front()};
       }},
      {"edit-playlist-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::playlist("p0"));
         a.dialogs.edit_playlist = app::EditPlaylist{"p0", r::kPlaylists[0],
                                                    "Pour les après-midi gris : chansons douces, 弦楽 et 🌧️ ambiances."};
       }},
      {"duplicate-track-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.duplicate = app::DuplicateTrack{r::playlists().front(), r::track(0)};
       }},
      {"save-queue-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.playback.queue = r::tracks(30);
         a.dialogs.save_queue = app::SaveQueue{"File d'attente du samedi soir chez Maximilien-Alexandre"};
       }},
      {"versions-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.versions = app::VersionPicker{r::track(0), app::Loadable<std::vector<models::Track>>::ready(r::tracks(8))};
       }},
      {"playlist-picker-dialog", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.playlist_picker = app::PlaylistPicker{r::track(0)};
       }},
      {"admin", [=](ViewTest&, app::App& a) {
         library(a);
         a.login.user->isAdmin = true;
         page(a, app::Page(Kind::Admin));
       }},
      {"artist-page", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::artist("a0"));
         a.library.artist_pages["a0"] = app::Loadable<models::ArtistPage>::ready(models::ArtistPage{
             .name = r::kArtists[0],
             .description = "Chanteur et acteur, figure de la chanson française d'après-guerre, connu pour ses "
                            "interprétations de Prévert et de Kosma.",
             .thumbnail = {}, .songs = r::tracks(10), .albums = r::albums(), .singles = r::albums(),
             .similarArtists = r::artists()});
       }},
      {"album-page", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::album("b0"));
         a.library.album_pages["b0"] = app::Loadable<models::AlbumPage>::ready(
             models::AlbumPage{.name = r::kTitles[0], .artist = r::kArtists[0], .year = "1962", .thumbnail = {},
                               .tracks = r::tracks(14)});
       }},
      {"notifications-popup",
       [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         for (std::size_t i = 0; i < 3; ++i) a.social.requests.push_back(people::person("q" + std::to_string(i), r::kPeople[i]));
       },
       [](ViewTest& t) -> std::optional<ui::Vec2> {
         t.click_text(ui::icon::bell);
         t.frames();  // the popup takes its measured size
         EXPECT_TRUE(t.shows("souhaite être votre ami")) << "the notifications did not open";
         return std::nullopt;
       }},
      {"user-menu",
       [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
       },
       [](ViewTest& t) -> std::optional<ui::Vec2> {
         t.click(ui::Id::of("user-menu"));
         t.frames();
         EXPECT_TRUE(t.shows("Déconnexion")) << "the account menu did not open";
         return std::nullopt;
       }},
      {"toast", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.toast(std::string("Ajouté à « ") + r::kPlaylists[0] + " »");
       }},
      {"dj-console", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.open_dj();
       }},
      {"dj-console-4-decks", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.open_dj();
         a.dj->prefs.deck_count = 4;
       }},
  };
  // The account modals, as the account's window test opens them.
  for (auto& [name, open_it] : account_modals())
    out.push_back({"account-" + name, [=, f = open_it](ViewTest&, app::App& a) {
                     library(a);
                     page(a, app::Page(Kind::Settings));
                     a.login.user->hasPassword = true;
                     f(a);
                   }});
  // Each view of the data-state table answered empty and failed (its error's words laid out).
  for (const data_states::View& v : data_states::views())
    for (const data_states::Fault& f : {data_states::kFaults[4], data_states::kFaults[1]}) {
      out.push_back({std::string(v.name) + "-" + f.name, [=](ViewTest&, app::App& a) { v.set(a, f); }});
    }
  return out;
}

TEST_F(LayoutCheck, EveryViewAtEverySize) {
  std::string failures;
  for (const Scene& s : scenes()) {
    std::string found;
    for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
      // Each view in an App of its own, as a user who opened it finds it.
      a.reset();
      a = make();
      a->prefs.autoplay = false;
      a->login.user = signed_in_user();
      screen = size;
      s.set(*this, *a);
      frame(std::nullopt);
      frames(4);
      if (s.pointer)
        if (auto at = s.pointer(*this)) {
          hover(*at);
          frames(3);
          EXPECT_TRUE(shows(ui::icon::ellipsis)) << s.name << ": the hovered row shows no more button";
        }
      const std::string at = s.name + " " + std::to_string(int(size.x)) + "×" + std::to_string(int(size.y));
      if (std::getenv("OM_LAYOUT_COUNTS"))
        std::printf("%s: %zu texts, %zu controls, %zu pictures\n", at.c_str(), ctx.drawn_texts().size(),
                    ui::drawn_controls(ctx).size(), ui::drawn_pictures(ctx).size());
      for (const std::string& f : findings(s.allowed)) found += "  " + at + ": " + f + "\n";
    }
    failures += found;
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
