// One check of the whole window's layout over every page, panel and dialog, at the sizes a user
// meets (1400×900, 900×600 and the smallest window, 820×540), from what the toolkit recorded of
// a headless frame: no text lies over another text, a control or a picture (except over the
// control that drew it as its label, or a picture it was drawn on); no two controls overlap
// unless one holds the other; nothing shows outside the window or is cut
// by its clip (only scrolled out of view); no wrapped line ends inside a word that would have
// fitted on a line of its own. Where a view draws two things over each other by design the row
// names those two. Each row names a text only its view draws, so a dialog or a state that never
// opened fails rather than passing empty; and small scenes of the faults the check was tried
// with show that it still reports each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "dj/console/mod.hpp"
#include "support/account_modals.hpp"
#include "support/data_states.hpp"
#include "support/realistic.hpp"
#include "support/view_test.hpp"
#include "ui/css.hpp"
#include "ui/gui/probe.hpp"
#include "ui/kit/icons.hpp"
#include "ui/widgets.hpp"

namespace {

using namespace testing_support;
namespace css = ui::css;
namespace widgets = ui::widgets;
using Kind = app::Page::Kind;

// Two things a view draws over each other on purpose: a text holding `a` over a text, or a
// control or picture labelled by a text, holding `b` ("" for a picture with no text on it).
struct Overlap {
  std::string a, b;
};

struct Scene {
  std::string name;
  // A text only this view draws (part of one): the proof that it is on screen.
  std::string marker;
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

    // A picture is named by the texts drawn on it, a control by the texts it drew.
    auto label_of = [&](ui::Rect r, std::uint32_t layer, std::size_t from = 0) {
      std::vector<std::string> on;
      for (const Text& t : texts)
        if (t.l.layer == layer && t.index >= from && within(t.p.visible, r)) on.push_back(t.p.text);
      return on;
    };
    auto drew = [](const ui::DrawnControl& c, std::size_t index) {
      return std::find(c.texts.begin(), c.texts.end(), index) != c.texts.end();
    };
    auto drawn_by = [&](const ui::DrawnControl& c) {
      std::vector<std::string> on;
      for (const Text& t : texts)
        if (drew(c, t.index)) on.push_back(t.p.text);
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
        // Its label is a text the control drew, inside it: a row-wide control does not make its
        // own any stray text that lies over it.
        if (c.layer != t.l.layer || !overlap(t.p.visible, c.rect)) continue;
        if (drew(c, t.index) && labels(t.p.visible, c.rect)) continue;
        const auto label = drawn_by(c);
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
    // Two controls overlap only when one holds the other (a row and its own button): else a
    // click near their edge goes to the one drawn last.
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const ui::DrawnControl &c = controls[i], &d = controls[j];
        if (c.layer != d.layer || !overlap(c.rect, d.rect) || within(c.rect, d.rect) || within(d.rect, c.rect)) continue;
        const auto held = drawn_by(c), other = drawn_by(d);
        if (std::any_of(held.begin(), held.end(), [&](const std::string& t) { return may(t, other); })) continue;
        out.push_back("the control holding " + named(held, c.rect) + " over the control holding " + named(other, d.rect));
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

// An equaliser band's kill button sits on its knob's corner; the zoom buttons lie on the
// waveform they zoom.
const std::vector<Overlap> kDjOverlays = {{"K", "AIGU"}, {"K", "MÉDIUM"}, {"K", "GRAVE"}, {ui::icon::plus, ""}, {ui::icon::minus, ""}};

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
      {"liked-hovered-row", "TITRE",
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
      {"liked-empty", "Date d'ajout",
       [=](ViewTest&, app::App& a) {
         library(a);
         a.library.liked = std::vector<models::Track>{};
         page(a, app::Page(Kind::Liked));
       }},
      {"liked-huge", "5000 titres",
       [=](ViewTest&, app::App& a) {
         library(a);
         a.library.liked = r::tracks(5000);
         page(a, app::Page(Kind::Liked));
       }},
      {"home", "Bon après-midi", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
       }},
      {"library", "Ta bibliothèque", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Library));
       }},
      {"playlist", "Visible par vos amis", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::playlist("p3"));
       }},
      {"search-results", "夜に駆ける", [=](ViewTest&, app::App& a) {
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
      {"settings", "Paramètres", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Settings));
       }},
      {"stats", "Mes statistiques", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Stats));
       }},
      {"support", "Nouveau ticket", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Support));
       }},
      {"friends", "Chercher quelqu'un", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Friends));
       }},
      {"friend-profile", "Ajouter en ami", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::profile("f0"));
         models::UserProfile p;
         p.id = "f0";
         p.username = r::kPeople[0];
         a.profiles.pages["f0"] = app::Loadable<models::UserProfile>::ready(p);
       }},
      {"shop", "Battle Pass", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Shop));
       }},
      {"queue-panel-500", "Vider", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.playback.queue = r::tracks(500);
         a.playback.queue_index = 2;
         a.chrome.right_panel = app::RightPanel::Queue;
       }},
      {"now-playing-panel", "En cours de lecture",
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
      {"devices-panel", "Écouter sur", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.chrome.right_panel = app::RightPanel::Devices;
       }},
      {"social-panel", "Rechercher un ami", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page(Kind::Search));
         a.chrome.social_panel = true;
       }},
      {"fullscreen-player", ui::icon::compress, [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.play_list(r::tracks(12), 0);
         a.chrome.fullscreen = true;
       }},
      {"new-playlist-dialog", "Créer", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.new_playlist = app::NewPlaylist{};
       }},
      {"delete-playlist-dialog", "Supprimer la playlist", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.delete_playlist = app::DeletePlaylist{r::playlists().front()};
       }},
      {"edit-playlist-dialog", "Modifier la playlist", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::playlist("p0"));
         a.dialogs.edit_playlist = app::EditPlaylist{"p0", r::kPlaylists[0],
                                                    "Pour les après-midi gris : chansons douces, 弦楽 et 🌧️ ambiances."};
       }},
      {"duplicate-track-dialog", "Ajouter quand même", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.duplicate = app::DuplicateTrack{r::playlists().front(), r::track(0)};
       }},
      {"save-queue-dialog", "Enregistrer la file", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.playback.queue = r::tracks(30);
         a.dialogs.save_queue = app::SaveQueue{"File d'attente du samedi soir chez Maximilien-Alexandre"};
       }},
      {"versions-dialog", "Choisir une autre version", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.versions = app::VersionPicker{r::track(0), app::Loadable<std::vector<models::Track>>::ready(r::tracks(8))};
       }},
      {"playlist-picker-dialog", "Ajouter à une playlist", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.dialogs.playlist_picker = app::PlaylistPicker{r::track(0)};
       }},
      {"admin", "Chargement de la console", [=](ViewTest&, app::App& a) {
         library(a);
         a.login.user->isAdmin = true;
         page(a, app::Page(Kind::Admin));
       }},
      {"artist-page", "Titres populaires", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::artist("a0"));
         a.library.artist_pages["a0"] = app::Loadable<models::ArtistPage>::ready(models::ArtistPage{
             .name = r::kArtists[0],
             .description = "Chanteur et acteur, figure de la chanson française d'après-guerre, connu pour ses "
                            "interprétations de Prévert et de Kosma.",
             .thumbnail = {}, .songs = r::tracks(10), .albums = r::albums(), .singles = r::albums(),
             .similarArtists = r::artists()});
       }},
      {"album-page", "ALBUM", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::album("b0"));
         a.library.album_pages["b0"] = app::Loadable<models::AlbumPage>::ready(
             models::AlbumPage{.name = r::kTitles[0], .artist = r::kArtists[0], .year = "1962", .thumbnail = {},
                               .tracks = r::tracks(14)});
       }},
      {"notifications-popup", "souhaite être votre ami",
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
      {"user-menu", "Déconnexion",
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
      {"toast", "Ajouté à « ", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.toast(std::string("Ajouté à « ") + r::kPlaylists[0] + " »");
       }},
      {"dj-console", "2 platines", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.open_dj();
       }, {}, kDjOverlays},
      {"dj-console-4-decks", "4 platines", [=](ViewTest&, app::App& a) {
         library(a);
         page(a, app::Page::home());
         a.open_dj();
         a.dj->prefs.deck_count = 4;
       }, {}, kDjOverlays},
  };
  // The header and controls rows of the list pages, as a loaded feed and a shared link leave
  // them, turned down to their first track.
  auto feed = [](app::App& a) {
    app::Home h;
    h.top50 = r::tracks(50);
    h.recent = r::tracks(30);
    h.mixes.push_back(models::DailyMix{"m1", "Mix du jour n°1 : chanson française, variété et nouvelles voix",
                                       "Yves Montand, Édith Piaf, Zaz et bien d'autres", std::nullopt, r::tracks(25)});
    a.browsing.home = std::move(h);
  };
  // The page turned down notch by notch until its first row shows below its controls row.
  auto to_first_row = [](ViewTest& t) -> std::optional<ui::Vec2> {
    auto& check = static_cast<LayoutCheck&>(t);
    for (int i = 0; i < 12 && !check.at_text("Les Feuilles"); ++i) {
      t.hover({t.screen.x / 2, t.screen.y / 2});
      t.ctx.feed_wheel(-1);
      t.frames(3);
    }
    EXPECT_TRUE(check.at_text("Les Feuilles")) << "no track row in view at " << t.screen.x;
    return std::nullopt;
  };
  for (Scene s : std::vector<Scene>{
           {"liked-controls", "Date d'ajout", [=](ViewTest&, app::App& a) {
              library(a);
              page(a, app::Page(Kind::Liked));
            }, to_first_row},
           {"playlist-controls", "Ordre personnalisé", [=](ViewTest&, app::App& a) {
              library(a);
              page(a, app::Page::playlist("p3"));
            }, to_first_row},
           {"mix", "MIX DU JOUR", [=](ViewTest&, app::App& a) {
              library(a);
              feed(a);
              page(a, app::Page::mix("m1"));
            }, to_first_row},
           {"top50", "Top 50 France", [=](ViewTest&, app::App& a) {
              library(a);
              feed(a);
              page(a, app::Page(Kind::Top50));
            }, to_first_row},
           {"recent", "HISTORIQUE", [=](ViewTest&, app::App& a) {
              library(a);
              feed(a);
              page(a, app::Page(Kind::Recent));
            }, to_first_row},
           {"shared-playlist", "PLAYLIST PARTAGÉE", [=](ViewTest&, app::App& a) {
              library(a);
              page(a, app::Page::shared("k7Qz"));
              a.library.shared_collections["k7Qz"] = app::Loadable<models::SharedCollection>::ready(models::SharedCollection{
                  .name = "Les plus belles chansons d'amour des années quatre-vingt, choisies par Maximilien-Alexandre",
                  .description = "Pour les longs trajets en voiture : 🚗 balades, 恋の歌 et refrains à chanter à tue-tête.",
                  .cover = std::nullopt, .ownerName = "Marie-Christine de La Rochefoucauld", .tracks = r::tracks(18)});
            }, to_first_row},
       })
    out.push_back(std::move(s));
  // The account modals, as the account's window test opens them, each by its own words.
  const std::map<std::string, std::string> account_says = {
      {"password", "Changer le mot de passe"}, {"password-error", "Entrez votre mot de passe actuel."}, {"delete-account", "Supprimer mon compte"},
      {"delete-busy", "Un instant…"}, {"secret", "whsec_9f8e7d6c5b4a"}, {"legal", "Politique de confidentialité"},
      {"legal-loading", "Conditions d'utilisation"}, {"downloads", "Onmira 3DS (.cia)"},
      {"downloads-empty", "Aucun téléchargement disponible."}, {"upload", "Ce son existe déjà"}, {"upload-edit", "Modifier le son"}};
  for (auto& [name, open_it] : account_modals())
    out.push_back({"account-" + name, account_says.count(name) ? account_says.at(name) : "?" + name,
                   [=, f = open_it](ViewTest&, app::App& a) {
                     library(a);
                     page(a, app::Page(Kind::Settings));
                     a.login.user->hasPassword = true;
                     f(a);
                   }});
  // Each view of the data-state table answered empty and failed (its error's words laid out).
  // What a view answered empty shows at every size, where it has no sentence of its own for it
  // or the smaller windows leave that below the fold.
  const std::map<std::string, std::string> empty_says = {{"recap-story", ui::icon::xmark},
                                                         {"album", "Discovery"},
                                                         {"shop-boutique", "dépensez-les"},
                                                         {"shop-bonus", "Bonus quotidien récupéré"},
                                                         {"shop-pass", "Débloquer le Pass"},
                                                         {"shop-ranking", "Classements des saisons passées"},
                                                         {"friends-search", "léa"}};
  for (const data_states::View& v : data_states::views())
    for (const data_states::Fault& f : {data_states::kFaults[4], data_states::kFaults[1]}) {
      const std::string says = f.message                  ? (v.failed ? v.failed : f.message)
                               : empty_says.count(v.name) ? empty_says.at(v.name)
                                                          : v.empty;
      out.push_back({std::string(v.name) + "-" + f.name, says, [=](ViewTest&, app::App& a) { v.set(a, f); }});
    }
  return out;
}

// The faults the check was tried with, each drawn through the toolkit and the kit in a small
// scene beside what the same scene may draw: the check reports each fault by its texts, and
// nothing else. Were the toolkit to stop recording controls, pictures or split words, the
// scene's fault would go unreported.
TEST_F(LayoutCheck, ReportsTheFaultsItWasTriedWith) {
  const theme::Palette pal = a->appearance.palette;
  const ui::FontId font = ui::FontId::proportional(14);
  const float inf = std::numeric_limits<float>::infinity();
  auto button = [&](ui::Ui& ui, const char* label, float x, float y) {
    css::Btn b;
    b.label = label;
    return b.at(ui, pal, x, y);
  };
  struct Case {
    const char* name;
    std::function<void(ui::Ui&)> draw;
    // Each finding expected, by the texts it must name.
    std::vector<std::vector<std::string>> says;
  };
  const std::vector<Case> cases = {
      {"a label moved over its neighbour",
       [&](ui::Ui& ui) {
         const ui::Rect prev = ui::Rect::from_min_size({100, 100}, {120, 36});
         (void)ui.interact(prev, ui.id().with("prev"), ui::Sense::Click);
         css::text_mid(ui, font, pal.text, "Précédent", prev.min.x + 70, prev.center().y, inf);
         button(ui, "Suivant", prev.max.x + 12, prev.min.y);
         button(ui, "Annuler", 100, 200);  // its own label: nothing to say
         // A label put first, then the control that takes the click on it: its own too.
         const ui::Rect link = css::text_mid(ui, font, pal.text, "Yves Montand", 300, 220, inf);
         (void)ui.interact(link, ui.id().with("link"), ui::Sense::Click);
       },
       {{"«Précédent» over the control holding «Suivant»"}, {"«Précédent» over the control holding «Précédent»"}}},
      {"a text over a picture painted after it",
       [&](ui::Ui& ui) {
         css::text_mid(ui, font, pal.text, "Les Feuilles mortes", 100, 120, inf);
         widgets::paint_gradient_rounded(ui, ui::Rect::from_min_size({90, 100}, {80, 80}), {}, pal.primary, pal.bg);
         // A glyph drawn on its own cover, after it, is the cover's.
         widgets::paint_gradient_rounded(ui, ui::Rect::from_min_size({300, 100}, {80, 80}), {}, pal.primary, pal.bg);
         css::icon(ui, ui::icon::heart, pal.text, 340, 140, 30);
       },
       {{"«Les Feuilles mortes» over the picture holding nothing"}}},
      {"a word broken inside",
       [&](ui::Ui& ui) {
         // A line the wrap cut inside a word it measured to fit a line of its own.
         ui::note_split_word(ui.ctx(), false);
         css::text_mid(ui, font, pal.text, "Orchestre Philhar", 100, 100, inf);
         css::text_mid(ui, font, pal.text, "monique de Radio France", 100, 120, inf);
         // A word wider than the line alone is cut, rightly.
         css::paragraph(ui, font, pal.text, "Anticonstitutionnellement", 4, 100, 200, 60, 18, true);
       },
       {{"«Orchestre Philhar» ends inside a word that fits a line"}}},
      {"a text cut by a clip that does not scroll",
       [&](ui::Ui& ui) {
         ui::Ui box = ui.child(ui::Rect::from_min_size({100, 100}, {90, 40}), "box");
         css::text_mid(box, font, pal.text, "Sous le ciel de Paris", 100, 120, inf);
         // Lines below a scrolling list's edge are only scrolled out of view.
         ui.scroll_area(ui::Rect::from_min_size({400, 100}, {200, 50}), "list", [&](ui::Ui& list) {
           for (const char* line : {"La Javanaise", "Bohemian Rhapsody", "Désenchantée", "L'Aventurier", "Ma liste"})
             css::text_mid(list, font, pal.text, line, list.max_rect().min.x, list.allocate_space({150, 18}).center().y, inf);
         });
       },
       {{"«Sous le ciel de Paris» is cut by its clip on the right"}}},
      {"a stray text over a row-wide control",
       [&](ui::Ui& ui) {
         // The text of a block above that slid down onto the row, drawn before the row was
         // laid out.
         css::text_mid(ui, font, pal.text, "Sous le ciel de Paris", 400, 128, inf);
         ui.set_cursor({100, 100});
         const ui::Rect row = ui.allocate_exact_size({600, 56}, ui::Sense::Hover).first;
         (void)ui.interact(row, ui.id().with("row"), ui::Sense::Click);
         css::text_mid(ui, font, pal.text, "La Javanaise", 140, 120, inf);
         // Its own button, and the duration it draws after it: the row's still.
         css::button_at(ui, "more", ui::icon::ellipsis, 668, 128, 16, pal.text, pal.text, "Plus");
         css::text_mid(ui, font, pal.text, "3:45", 600, 128, inf);
         // Once a control below it has taken input, the row draws no more.
         button(ui, "Annuler", 100, 200);
         css::text_mid(ui, font, pal.text, "Zaz", 140, 140, inf);
       },
       {{"«Sous le ciel de Paris» over the control holding «La Javanaise»"},
        {"«Zaz» over the control holding «La Javanaise»"}}},
  };
  for (const Case& c : cases) {
    draw = [&](ui::Context& cx) {
      ui::Ui ui = cx.screen_ui();
      c.draw(ui);
    };
    frames(3);
    const std::vector<std::string> found = findings({});
    std::string all;
    for (const std::string& f : found) all += "  " + f + "\n";
    EXPECT_EQ(found.size(), c.says.size()) << c.name << ":\n" << all;
    for (const auto& finding : c.says)
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& f) {
        return std::all_of(finding.begin(), finding.end(), [&](const std::string& part) { return f.find(part) != std::string::npos; });
      })) << c.name << ": no finding names " << finding.front() << "\n" << all;
  }
}

TEST_F(LayoutCheck, EveryViewAtEverySize) {
  // A marker must be the view's own: the plain search page, the sidebar and the bars do not
  // draw it.
  a->prefs.autoplay = false;
  a->navigation.page = app::Page(Kind::Search);
  a->library.liked = realistic::tracks(40);
  a->library.playlists = realistic::playlists();
  frames(4);
  std::vector<std::string> plain;
  for (const auto& t : ctx.drawn_texts()) plain.push_back(t.text);
  ASSERT_TRUE(shows("Ma liste")) << "the plain page shows no sidebar";
  std::string failures;
  for (const Scene& s : scenes()) {
    EXPECT_FALSE(std::any_of(plain.begin(), plain.end(), [&](const std::string& t) { return t.find(s.marker) != std::string::npos; }))
        << s.name << ": «" << s.marker << "» is drawn without its view too";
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
      // Its marker as it opens, or once the pointer opened or scrolled it.
      bool on_screen = shows(s.marker);
      if (s.pointer)
        if (auto at = s.pointer(*this)) {
          hover(*at);
          frames(3);
          EXPECT_TRUE(shows(ui::icon::ellipsis)) << s.name << ": the hovered row shows no more button";
        }
      on_screen = on_screen || shows(s.marker);
      const std::string at = s.name + " " + std::to_string(int(size.x)) + "×" + std::to_string(int(size.y));
      if (!on_screen) found += "  " + at + ": the view is not on screen (no «" + s.marker + "»)\n";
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
