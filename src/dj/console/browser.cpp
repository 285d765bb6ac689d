// The console's track browser in the bottom band: the source tree, the search bar with the
// count and the analyse button, the sortable column header and the list of the displayed rows
// (only the visible ones are laid out), the per-deck load buttons, double-click loading and
// dragging a row onto a deck; then the sampler on the right.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "desktop/images.hpp"
#include "ui/fonts.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"

namespace dj::view {
namespace {

// Draws the console's bottom band anew on each call: bottom_view cuts it into tree, list and
// sampler, and the pieces talk through dj.browser. A click in the tree sets the source, the header
// edits the query and the sort order, and list_view shows ctx.tracks as given, without filtering
// or sorting them itself. A dragged row is kept in the UI context under kDragId: row_view stores
// it, drag_label paints it at the pointer, and drop_target clears it and loads the deck when the
// button is up. Row indices, including browser.sel, are positions in ctx.tracks, so they lose
// their meaning when that list changes.
constexpr float kRowH = 26;
constexpr Color kRowSel = Color::hex(0x14161b);
constexpr Color kRowHover = Color::hex(0x171a20);
constexpr Color kRowLine = Color::hex(0x181b21);
constexpr Color kTreeHover = Color::hex(0x1b1e25);
// Where a source's label starts in the tree (its icon centred before it), and in the narrower
// icon column of a narrow tree.
constexpr float kTreeLabelX = 30, kTreeNarrowLabelX = 24;

// Pairs of playlist id and name. Being thread-local, the list is seen only on the thread that
// called set_playlists, so that call and tree_view have to run on the same one.
thread_local std::vector<std::pair<std::string, std::string>> PLAYLISTS;

// Key of the drag payload in the UI context. It is read and written as
// std::optional<models::Track> everywhere, where an empty optional means that nothing is being
// dragged.
const ui::Id kDragId = ui::Id::of("djx-drag-track");

using ui::kit::mono;
using ui::kit::mono_xbold;

// Column layout of the list: left edges and widths.
struct Columns {
  // Indexed alike by the header and the rows: 0 number, 1 artwork, 2 title, 3 artist, 4 BPM, 5
  // key, 6 duration, 7 load buttons. A change of order has to be made in columns(), column_header,
  // row_view and load_buttons together.
  float x[8];
  float w[8];
};
Columns columns(float x0, float width, int decks) {
  // Room for the load buttons, which start 6 points in and step by 24 with a width of 22: four of
  // them end at 100, two at 52.
  const float load = decks >= 4 ? 116 : 66;
  // 234 is the sum of the five other fixed widths (34 + 30 + 62 + 58 + 50); title and artist share
  // what is left. With a width of 900 and two decks, each gets (900 - 234 - 66) / 2 = 300. The
  // floor of 40 means that under 380 points with two decks the columns run past the given width.
  const float flex = std::max(40.0f, (width - 234 - load) / 2);
  const float w[8] = {34, 30, flex, flex, 62, 58, 50, load};
  Columns c{};
  float x = x0;
  for (int i = 0; i < 8; ++i) {
    c.x[i] = x;
    c.w[i] = w[i];
    x += w[i];
  }
  return c;
}

// Looks through the whole deck array, not just the decks on screen, so a track held by a deck that
// is currently hidden still counts.
bool on_a_deck(const Dj& dj, const std::string& id) {
  for (const Deck& d : dj.decks)
    if (d.track && d.track->id == id) return true;
  return false;
}

// The width of a console button of this label and icon at the header's size.
float button_w(const ui::Painter& p, std::string_view label, std::string_view glyph) {
  return text_w(p, label, bold(11), 0.04f) + text_w(p, glyph, icons(11), 0) + 5 + 20;
}

// A list that did not come: the warning before the first line of the message, the retry under
// the last, held together in the middle of a short list (the smallest window leaves it a few
// rows), else where the empty text goes.
void failure_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, const std::string& text) {
  const ui::Painter& p = ui.painter();
  const std::string warn = ui::icon::triangle_exclamation;
  const float lead = text_w(p, warn, icons(12), 0) + 6;
  // The icon's width is taken off every line, though only the first carries it, so that the first
  // line cannot overflow once the icon stands before it.
  const auto lines = ui::css::wrap_lines(ui, text, plain(12), std::max(r.width() - 20 - lead, 20.0f));
  const float lh = ui::css::line_h(ui, plain(12));
  const float block = lh * static_cast<float>(lines.size()) + 8 + 24;
  // Centres the block but keeps it between 4 and 30 points from the top. A height of 100 with a
  // block of 64 gives 18; a tall list stops at 30, the offset list_view uses for its empty text.
  float y = r.min.y + std::clamp((r.height() - block) / 2, 4.0f, 30.0f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float indent = i == 0 ? lead : 0;
    // The indent counts in the centring, so icon and first line are centred as one piece and the
    // following lines on their text alone.
    const float x = r.center().x - (text_w(p, lines[i], plain(12), 0) + indent) / 2;
    if (i == 0) text_at(p, Anchor::Min, Anchor::Centre, warn, icons(12), {x, y + lh / 2}, 0, INFINITY, kRed);
    text_at(p, Anchor::Min, Anchor::Min, lines[i], plain(12), {x + indent, y}, 0, INFINITY, kText2);
    y += lh;
  }
  const std::string label = "Réessayer", glyph = ui::icon::rotate_right;
  const float bw = button_w(p, label, glyph);
  const Rect rb({r.center().x - bw / 2, y + 8}, {r.center().x + bw / 2, y + 32});
  if (!view::button(ui, dj, ctx, rb, view::spec("#retry", label, glyph)).clicked) return;
  // The catalogue search is started again directly; for another source only a flag is raised here.
  if (dj.browser.source == "catalog") dj.retry_search();
  else dj.browser.retry = true;
}

void header_bar(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect bar) {
  const ui::Painter& p = ui.painter();
  const float cy = bar.center().y;
  text_at(p, Anchor::Min, Anchor::Centre, ui::icon::magnifying_glass, icons(12), {bar.min.x + 8, cy}, 0,
          INFINITY, kText2);

  // The analyse button at the right, the count to its left, the search box before them.
  const std::string label = dj.browser.progress ? std::to_string(dj.browser.progress->first) + "/" +
                                                      std::to_string(dj.browser.progress->second)
                                                : std::string("Analyser");
  const std::string glyph = ui::icon::wave_square;
  // The width follows the label, which turns from "Analyser" into a progress such as "3/40". The
  // count and the right end of the search box are placed from this button, so they shift with it.
  const float bw = button_w(p, label, glyph);
  const Rect ab({bar.max.x - 8 - bw, cy - 12}, {bar.max.x - 8, cy + 12});
  ButtonSpec s = view::spec("#analyse", label, glyph, std::string("Analyser BPM et tonalité de toute la liste"));
  if (view::button(ui, dj, ctx, ab, s).clicked) dj.analyse_list(ctx.tracks, ctx.api);
  const std::string count = count_text(ctx.tracks.size());
  const Rect cr = text_at(p, Anchor::Max, Anchor::Centre, count, plain(11), {ab.min.x - 8, cy}, 0, INFINITY, kText2);

  // Takes the space left before the count, but its right edge stays at least 80 points into the
  // bar, which keeps the box 52 points wide or more.
  const Rect box({bar.min.x + 28, cy - 13}, {std::max(cr.min.x - 12, bar.min.x + 80), cy + 13});
  // Focus is known only once text_edit has run, after the border is painted. It is therefore kept
  // in the context, and the border shows the focus of the previous frame.
  bool& focused = ui.ctx().data<bool>(ui::Id::of("djx-search-focus"), false);
  p.rect(box, ui::CornerRadius(kCompactRadius), Color::hex(0x0d0f13), line1(focused ? ctx.colours[0] : kBorder), ui::StrokeKind::Inside);
  ui::TextEditOptions o;
  o.hint = "Rechercher un titre, un artiste, un BPM, une tonalité…";
  o.hint_color = kText2;
  o.text_color = kText;
  o.font_size = 12;
  o.request_focus = dj.browser.focus_search;
  // The request serves once. Left set, it would pull the focus back into the field on every frame.
  dj.browser.focus_search = false;
  const ui::Response r = ui.text_edit(Rect({box.min.x + 8, box.min.y}, {box.max.x - 8, box.max.y}), "djx-search", dj.browser.query, o);
  focused = r.has_focus;
}

// Paints the titles and records the chosen order in sort_col and sort_dir; the rows themselves are
// not reordered here.
void column_header(ui::Ui& ui, Dj& dj, const Columns& c, Rect row) {
  const ui::Painter& p = ui.painter();
  p.rect_filled(row, {}, Color::hex(0x15171c));
  static constexpr const char* labels[8] = {"#", "", "TITRE", "ARTISTE", "BPM", "TONALITÉ", "DURÉE", "CHARGER"};
  // The value stored in browser.sort_col for each column; -1 marks the artwork and load columns,
  // which cannot be sorted. These are not column positions: TITRE is column 2 but sort id 1.
  static constexpr int sort_ids[8] = {0, -1, 1, 2, 3, 4, 5, -1};
  Browser& b = dj.browser;
  for (int i = 0; i < 8; ++i) {
    if (!*labels[i]) continue;
    const bool sorted = sort_ids[i] >= 0 && b.sort_col == sort_ids[i];
    std::string text = labels[i];
    if (sorted) text += b.sort_dir >= 1 ? " ▲" : " ▼";
    // A label that does not fit its column loses its tracking, then a size or two, before it
    // is cut ("TONALITÉ ▲" in 58 points).
    float sp = 0.06f, size = 10;
    if (text_w(p, text, black(size), sp) > c.w[i] - 8) sp = 0;
    while (size > 8 && text_w(p, text, black(size), sp) > c.w[i] - 8) size -= 1;
    text_at(p, Anchor::Min, Anchor::Centre, text, black(size), {c.x[i] + 6, row.center().y}, sp, c.w[i] - 4,
            sorted ? kWhite : kText2);
    if (sort_ids[i] < 0) continue;
    const Rect cell({c.x[i], row.min.y}, {c.x[i] + c.w[i], row.max.y});
    const ui::Response resp = ui.interact(cell.intersect(ui.clip_rect()), wid("djx-th", i), ui::Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
    if (resp.clicked) {
      // A second click on the sorted column flips the sign of sort_dir; another column starts at
      // 1, shown as ▲.
      if (sorted) {
        b.sort_dir = -b.sort_dir;
      } else {
        b.sort_col = static_cast<std::uint8_t>(sort_ids[i]);
        b.sort_dir = 1;
      }
    }
  }
}

void load_buttons(ui::Ui& ui, Dj& dj, const Ctx& ctx, const Columns& c, Rect row, int n, const models::Track& t,
                  std::size_t index) {
  const ui::Painter& p = ui.painter();
  for (int k = 0; k < n; ++k) {
    const float x = c.x[7] + 6 + 24 * static_cast<float>(k);
    const Rect b({x, row.center().y - 10}, {x + 22, row.center().y + 10});
    const Color dc = ctx.colours[static_cast<std::size_t>(k)];
    // Four ids are reserved per row, whatever the number of decks, so no two buttons share one:
    // row 3, second deck gives 3 * 4 + 1 = 13.
    const ui::Response resp =
        ui.interact(b.intersect(ui.clip_rect()), wid("djx-load", static_cast<std::int64_t>(index * 4 + static_cast<std::size_t>(k))),
                    ui::Sense::Click);
    // Darkens the deck's colour to 45 % per channel, 200 becoming 90. The alpha is raised by
    // 140.25 to make up for it, so an opaque colour stays opaque: 0.45 * 255 + 140.25 = 255.
    auto ch = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.45)); };
    const Color border = Color::unmultiplied(ch(dc.r), ch(dc.g), ch(dc.b),
                                             static_cast<std::uint8_t>(std::min(255L, std::lround(0.45 * dc.a + 140.25))));
    if (resp.hovered) {
      p.rect_filled(b, ui::CornerRadius(kBadgeRadius), dc);
      ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
    }
    p.rect_stroke(b, ui::CornerRadius(kBadgeRadius), line1(border), ui::StrokeKind::Inside);
    text_at(p, Anchor::Centre, Anchor::Centre, std::to_string(k + 1), black(10), b.center(), 0, INFINITY,
            resp.hovered ? kBlack : dc);
    if (resp.clicked) dj.load_track(k, t, ctx.api);
  }
}

// Draws one row and handles its clicks and drag. ref_code is the key code to compare with; when it
// is none, no key gets the compatibility underline.
void row_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, const Columns& c, Rect row, std::size_t i,
              std::optional<std::string> ref_code, int decks) {
  const models::Track& t = ctx.tracks[i];
  const ui::Painter& p = ui.painter();
  ui::Context cx = ui.ctx();
  // The hit area is cut to the visible part, so a row half scrolled out does not react over the
  // header or below the list.
  const ui::Response resp =
      ui.interact(row.intersect(ui.clip_rect()), wid("djx-row", static_cast<std::int64_t>(i)), ui::Sense::ClickAndDrag);
  Browser& b = dj.browser;
  // Selection wins over hover: a selected row keeps its tint under the pointer.
  if (b.sel == static_cast<std::int32_t>(i)) p.rect_filled(row, {}, ui::kit::mix(ctx.colours[0], kRowSel, 0.16f));
  else if (resp.hovered) p.rect_filled(row, {}, kRowHover);
  p.rect_filled(Rect({row.min.x, row.max.y - 1}, row.max), {}, kRowLine);
  const float cy = row.center().y;

  text_at(p, Anchor::Min, Anchor::Centre, std::to_string(i + 1), plain(12), {c.x[0] + 6, cy}, 0, c.w[0] - 8, kText2);
  {
    const Rect sq = Rect::from_center_size({c.x[1] + c.w[1] / 2, cy}, {22, 22});
    ui::TextureHandle tex;
    // The artwork may be absent at several stages: no image store, no address for the track, or no
    // texture from the store. Each of them leaves tex empty and falls back to the music glyph.
    if (ctx.images)
      if (auto url = t.art(60)) tex = ctx.images->get(*url).value_or(nullptr);
    if (tex && tex->id) p.image_rounded(tex->id, sq, ui::CornerRadius(kHandleRadius));
    else text_at(p, Anchor::Centre, Anchor::Centre, ui::icon::music, icons(11), sq.center(), 0, INFINITY, kText2);
  }
  text_at(p, Anchor::Min, Anchor::Centre, t.title.empty() ? std::string("Sans titre") : t.title, plain(12),
          {c.x[2] + 6, cy}, 0, c.w[2] - 12, on_a_deck(dj, t.id) ? ctx.colours[0] : kText);
  text_at(p, Anchor::Min, Anchor::Centre, t.artist.empty() ? std::string("Artiste inconnu") : t.artist, plain(12),
          {c.x[3] + 6, cy}, 0, c.w[3] - 12, Color::hex(0xaab0ba));
  // BPM and key come from dj.meta by track id. A track without an entry leaves both cells blank,
  // and each value is also checked on its own, so one can show without the other.
  auto it = dj.meta.find(t.id);
  if (it != dj.meta.end()) {
    const Meta& m = it->second;
    if (m.bpm > 0)
      text_at(p, Anchor::Min, Anchor::Centre, fmt_bpm(m.bpm), mono(12), {c.x[4] + 6, cy}, 0, c.w[4] - 8,
              Color::hex(0xd7dbe2));
    // The 24 key numbers run from 0 to 23; anything outside is treated as unknown and never
    // reaches camelot().
    if (m.key >= 0 && m.key <= 23) {
      const std::string code = camelot(m.key);
      const Color kc = key_colour(code);
      const Rect kr = text_at(p, Anchor::Min, Anchor::Centre, code, mono_xbold(11), {c.x[5] + 6, cy}, 0, c.w[5] - 8, kc);
      if (ref_code && keys_compatible(code, *ref_code))
        p.rect_filled(Rect({kr.min.x, kr.max.y + 1}, {kr.max.x, kr.max.y + 2}), {}, kc);
    }
  }
  if (t.durationMs && *t.durationMs > 0) {
    // Rounded to the whole second before splitting, so the seconds never show 60: 239,600 ms
    // becomes 240 s and reads 4:00.
    const long long s = std::llround(static_cast<double>(*t.durationMs) / 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    text_at(p, Anchor::Min, Anchor::Centre, buf, plain(12), {c.x[6] + 6, cy}, 0, c.w[6] - 8, kText2);
  }
  load_buttons(ui, dj, ctx, c, row, decks, t, i);

  // Tested before the plain click, so a double click loads and does not also go through the
  // selection branch. When double_click_deck finds no deck, nothing is loaded.
  if (resp.double_clicked) {
    if (auto d = double_click_deck(dj)) dj.load_track(*d, t, ctx.api);
  } else if (resp.clicked) {
    b.sel = static_cast<std::int32_t>(i);
  }
  // The payload is a copy of the track, so the drag does not depend on the row staying laid out or
  // on ctx.tracks staying the same.
  if (resp.drag_started) cx.data_set<std::optional<models::Track>>(kDragId, t);
  if (resp.hovered) cx.set_cursor_icon(resp.dragged ? ui::CursorIcon::Grabbing : ui::CursorIcon::Grab);
}

// The label that follows the pointer while a row is dragged, above everything.
void drag_label(const ui::Context& cx) {
  const std::optional<models::Track> t = dragged_track(cx);
  const std::optional<Vec2> at = cx.input().pointer;
  if (!t || !at) return;
  cx.set_cursor_icon(ui::CursorIcon::Grabbing);
  const ui::Painter p = cx.layer_painter(ui::Layer::Foreground);
  const std::string text = (t->artist.empty() ? std::string("Artiste inconnu") : t->artist) + " - " +
                           (t->title.empty() ? std::string("Sans titre") : t->title);
  const ui::GalleyPtr g = cx.layout_no_wrap(text, bold(12), kWhite);
  // Set off from the pointer by (12, 8). The added 16 by 10 is the padding on both sides, matching
  // the (8, 5) at which the text is painted.
  const Rect r = Rect::from_min_size(*at + Vec2(12, 8), g->size() + Vec2(16, 10));
  p.rect(r, ui::CornerRadius(kButtonRadius), kRowLine, line1(kBorder), ui::StrokeKind::Inside);
  p.galley(r.min + Vec2(8, 5), g, kWhite);
}

}  // namespace

// Replaces the whole list, so an empty vector also removes the PLAYLISTS heading from the tree.
void set_playlists(std::vector<std::pair<std::string, std::string>> lists) { PLAYLISTS = std::move(lists); }
std::vector<std::pair<std::string, std::string>> cx_playlists() { return PLAYLISTS; }

std::optional<models::Track> dragged_track(const ui::Context& cx) {
  // Two levels of absence become one: a value never stored and a stored empty optional both come
  // back as none.
  return cx.data_get<std::optional<models::Track>>(kDragId).value_or(std::nullopt);
}

// Picks the deck a double click loads, in two passes over the decks in use: first one that is
// neither loaded nor playing, then one that is merely not playing, whose track is replaced. With
// deck 0 loaded but stopped and deck 1 empty the answer is 1; with both loaded and only deck 0
// playing it is 1 again. When all of them play the answer is none, so a playing deck is never
// interrupted.
std::optional<int> double_click_deck(const Dj& dj) {
  const int n = std::clamp(dj.deck_count(), 2, 4);
  for (int k = 0; k < n; ++k)
    if (!dj.decks[static_cast<std::size_t>(k)].loaded && !dj.decks[static_cast<std::size_t>(k)].playing) return k;
  for (int k = 0; k < n; ++k)
    if (!dj.decks[static_cast<std::size_t>(k)].playing) return k;
  return std::nullopt;
}

// The French plural starts at two: "0 titre", "1 titre", "2 titres".
std::string count_text(std::size_t n) { return std::to_string(n) + " titre" + (n >= 2 ? "s" : ""); }

void tree_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r) {
  const std::vector<std::pair<std::string, std::string>> lists = cx_playlists();
  ui.scroll_area(r, "djx-tree", [&](ui::Ui& s) {
    const float x0 = s.max_rect().min.x, x1 = s.max_rect().max.x;
    float y = s.max_rect().min.y;
    // The sources' labels in the tree's own type and column while they all fit, else in a
    // narrower icon column, then a size or two smaller: a fixed source never loses its end.
    float label_x = kTreeLabelX, margin = kTreeLabelX + 10, size = 12;
    // margin covers the label's left edge plus the space kept at its right. The 0.05 absorbs
    // rounding, so a label that fits exactly is not taken as too wide.
    auto fit = [&] {
      for (const Source& src : fixed_sources())
        if (text_w(s.painter(), src.label, plain(size), 0) > x1 - x0 - margin + 0.05f) return false;
      return true;
    };
    // The lambda reads label size and margin by reference, so every later call measures with the
    // values just changed. The size goes no lower than 10, even if a label still does not fit;
    // text_at then gets the remaining width as its limit.
    if (!fit()) {
      label_x = kTreeNarrowLabelX;
      margin = kTreeNarrowLabelX + 6;
      while (size > 10 && !fit()) size -= 1;
    }
    // Draws one source and moves y down by its 28 points, so the order of the calls is the order
    // on screen.
    auto row = [&](const std::string& id, const std::string& label, const std::string& glyph) {
      const Rect rr({x0, y}, {x1, y + 28});
      y += 28;
      const ui::Response resp = s.interact(rr.intersect(s.clip_rect()), wid("djx-src", id), ui::Sense::Click);
      const bool sel = dj.browser.source == id;
      const ui::Painter& p = s.painter();
      if (sel) p.rect_filled(rr, ui::CornerRadius(kCompactRadius), ui::kit::mix(ctx.colours[0], kTreeHover, 0.18f));
      else if (resp.hovered) p.rect_filled(rr, ui::CornerRadius(kCompactRadius), kTreeHover);
      text_at(p, Anchor::Centre, Anchor::Centre, glyph, icons(12), {rr.min.x + label_x / 2, rr.center().y}, 0, INFINITY,
              sel ? ctx.colours[0] : kText2);
      text_at(p, Anchor::Min, Anchor::Centre, label, plain(size), {rr.min.x + label_x, rr.center().y}, 0,
              rr.width() - margin, sel ? kWhite : Color::hex(0xc5cad3));
      if (resp.hovered) s.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
      if (resp.clicked) {
        dj.browser.source = id;
        // The selection is an index into the list being left; kept, it would point at an unrelated
        // track of the new source.
        dj.browser.sel = -1;
      }
    };
    for (const Source& src : fixed_sources()) row(src.id, src.label, ui::fa_glyph(src.icon));
    if (!lists.empty()) {
      y += 8;
      text_at(s.painter(), Anchor::Min, Anchor::Centre, "PLAYLISTS", black(9), {x0 + 8, y + 7}, 0.12f, INFINITY, kText2);
      y += 14 + 2;
      const std::string note = ui::icon::music;
      // The "pl:" prefix becomes part of browser.source and sets playlist ids apart from those of
      // the fixed sources.
      for (const auto& [id, name] : lists) row("pl:" + id, name, note);
    }
    // Tells the scroll area where the content ends, since the rows are placed by hand.
    s.set_cursor({x0, y});
  });
}

void list_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r) {
  // The same clamp as in bottom_view, which lays out the header; the two must agree or the titles
  // would no longer stand over their columns.
  const int decks = std::clamp(dj.deck_count(), 2, 4);
  const std::size_t n = ctx.tracks.size();
  // Worked out once for the whole list, then handed to each row for its key comparison.
  const std::optional<int> ref = reference_key(dj);
  const std::optional<std::string> ref_code = ref ? std::optional(camelot(*ref)) : std::nullopt;
  if (n == 0) {
    // Empty only once answered: a search or a list that failed says why, with a retry.
    std::string text;
    bool failed = false;
    if (dj.browser.source == "catalog") {
      if (dj.browser.searching) text = "Recherche…";
      else if (dj.browser.search_failure) {
        text = "Recherche impossible : " + *dj.browser.search_failure;
        failed = true;
      } else {
        text = "Tape au moins deux lettres pour chercher dans le catalogue.";
      }
    } else if (ctx.not_come) {
      text = ctx.not_come->text;
      failed = ctx.not_come->failed;
    } else {
      // An empty query means the list itself has nothing; otherwise the filter left nothing.
      text = dj.browser.query.empty() ? "Cette liste est vide." : "Aucun titre ne correspond.";
    }
    if (!failed) {
      float y = r.min.y + 30;
      for (const std::string& line : ui::css::wrap_lines(ui, text, plain(12), std::max(r.width() - 20, 20.0f)))
        y = text_at(ui.painter(), Anchor::Centre, Anchor::Min, line, plain(12), {r.center().x, y}, 0, INFINITY, kText2)
                .max.y;
      return;
    }
    failure_view(ui, dj, ctx, r, text);
    return;
  }
  // The source is part of the id, so each source has a scroll state of its own.
  ui.scroll_area(r, "djx-rows" + dj.browser.source, [&](ui::Ui& s) {
    const Rect in = s.max_rect();
    const Columns c = columns(in.min.x, in.width(), decks);
    // Only the rows inside the visible part are laid out.
    const float off = r.min.y - in.min.y;
    // off is how far the content has scrolled above the visible top. With off = 100 and a height
    // of 260, first is floor(100 / 26) = 3 and last is ceil(360 / 26) + 1 = 15, so rows 3 to 14
    // are drawn. The extra row is a margin at the lower edge, and n caps the end.
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(off / kRowH)));
    const auto last = std::min(n, static_cast<std::size_t>(std::max(0.0f, std::ceil((off + r.height()) / kRowH))) + 1);
    for (std::size_t i = first; i < last; ++i) {
      const Rect row({in.min.x, in.min.y + static_cast<float>(i) * kRowH},
                     {in.max.x, in.min.y + static_cast<float>(i + 1) * kRowH});
      row_view(s, dj, ctx, c, row, i, ref_code, decks);
    }
    // The height of all n rows, drawn or not, so the scroll range covers the full list.
    s.set_cursor({in.min.x, in.min.y + static_cast<float>(n) * kRowH});
  });
}

// Makes r a place to drop a row for this deck; the top edge goes into the id, so one deck can have
// several such areas at different heights.
void drop_target(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r, int deck) {
  ui::Context cx = ui.ctx();
  // Hover only: while a row is dragged the row holds the pointer, so the pointer's place
  // decides, not the toolkit's hover.
  const ui::Response resp = ui.interact(r.intersect(ui.clip_rect()),
                                        wid("djx-drop", static_cast<std::int64_t>(deck)).with(static_cast<std::uint64_t>(
                                            static_cast<std::int64_t>(r.min.y))),
                                        ui::Sense::Hover);
  const std::optional<models::Track> t = dragged_track(cx);
  if (!t || !resp.contains_pointer) return;
  ui.painter().rect_stroke(r, ui::CornerRadius(kPanelRadius), ui::Stroke{2, ctx.colours[static_cast<std::size_t>(deck & 3)]},
                           ui::StrokeKind::Inside);
  // The payload lives until the end of the frame the button is let go in (see frame()).
  if (!cx.input().pointer_down(ui::PointerButton::Primary)) {
    // Cleared before loading, so that another target handled later in the same frame finds no
    // payload and the track is loaded once.
    cx.data_set<std::optional<models::Track>>(kDragId, std::nullopt);
    dj.load_track(deck, *t, ctx.api);
  }
}

void bottom_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r) {
  const ui::Painter& p = ui.painter();
  const float tree_w = ctx.narrow ? 160 : 190;
  const float samp_w = ctx.narrow ? 180 : 210;
  const Rect tree(r.min, {r.min.x + tree_w, r.max.y});
  const Rect list({tree.max.x + 6, r.min.y}, {r.max.x - samp_w - 6, r.max.y});
  panel(p, tree, kPanelRadius, kPanel, kBorder);
  panel(p, list, kPanelRadius, kPanel, kBorder);
  tree_view(ui, dj, ctx, tree.shrink(6));

  // Called on every frame while the catalogue is shown, not just after an edit. It runs before
  // header_bar, so text typed in this frame is passed on in the next one.
  if (dj.browser.source == "catalog") dj.search_catalog(dj.browser.query, ctx.api);
  const Rect bar(list.min, {list.max.x, list.min.y + 36});
  header_bar(ui, dj, ctx, bar);
  p.rect_filled(Rect({list.min.x + 1, bar.max.y}, {list.max.x - 1, bar.max.y + 1}), {}, kBorder);
  const Rect head({list.min.x + 1, bar.max.y + 1}, {list.max.x - 1, bar.max.y + 23});
  const int decks = std::clamp(dj.deck_count(), 2, 4);
  // The header lies outside the scroll area, so the scroll bar's width and margins are taken off
  // here to give its columns the same width as the rows'.
  const float bar_w = ui.scroll_style().width + 2 * ui.scroll_style().inner_margin;
  column_header(ui, dj, columns(head.min.x, head.width() - bar_w, decks), head);
  list_view(ui, dj, ctx, Rect({head.min.x, head.max.y}, {head.max.x, list.max.y - 4}));
  sampler_view(ui, dj, ctx, Rect({r.max.x - samp_w, r.min.y}, r.max));
  drag_label(ui.ctx());
}

}  // namespace dj::view
