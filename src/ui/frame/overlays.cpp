/*
 * Draws three surfaces above the page, each in an area of its own: a short message, a list of
 * search completions and an update offer. Each function first decides from the app's state whether
 * to draw, then takes its rectangle from font measurements and paints inside it, so both steps
 * must use the same fonts and paddings. Clicks on the completions and the update card only set
 * local variables; the app is called once the area has been drawn. The completions also keep a
 * hover flag in the context between frames.
 */
#include "ui/frame/overlays.hpp"

#include <cmath>

#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"

namespace ui {
namespace {

std::uint8_t mixc(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>(std::lround((0.7 * a + 0.12 * b) / 0.82));
}

}  // namespace

void toast(Context& ctx, app::App& app) {
  const auto& t = app.current_toast();
  if (!t) return;
  const theme::Palette& pal = app.appearance.palette;
  const bool term = pal.term;
  const std::string text = term ? textutil::upper(t->text) : t->text;
  const FontId font = kit::semibold(term ? 12 : 14);
  const Rect screen = ctx.screen_rect();
  Ui probe = ctx.screen_ui();
  const float wrap = std::max(1.0f, screen.width() - 120);
  std::vector<std::string> lines = css::wrap_lines(probe, text, font, wrap);
  if (lines.empty()) lines.push_back(std::string());
  float tw = 0;
  for (const auto& l : lines) tw = std::max(tw, css::galley(probe, l, font, pal.text, term ? 0.5f : 0, INFINITY)->rect.width());
  const float lh = css::line_h(probe, font);
  // Padding is 24 left and right, 10 above and below: two lines of height 20 give a box 60 high.
  // The box is then placed by its bottom edge, so more lines make it grow upwards.
  const Vec2 size{tw + 48, lh * static_cast<float>(lines.size()) + 20};
  const Vec2 anchor{screen.center().x, screen.max.y - 110};
  const Rect r = Rect::from_min_size({anchor.x - size.x / 2, anchor.y - size.y}, size);
  ctx.area(Id::of("toast"), r, [&](Ui& ui) {
    const Painter& p = ui.painter();
    p.shadow(r, kit::corner(kit::kCorner), Shadow{{0, 4}, 24, 0, Color{0, 0, 0, 77}});
    // A failure is told in the error colour, never in the success one.
    const Color tone = t->error ? pal.error : pal.primary;
    Color fg;
    if (!term) {
      p.rect_filled(r, kit::kCorner, tone);
      fg = t->error ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
    } else {
      p.rect(r, 0, pal.bg_elevated, Stroke{1, tone});
      fg = pal.text;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      GalleyPtr g = css::galley(ui, lines[i], font, fg, term ? 0.5f : 0, INFINITY);
      css::put(ui, font, g, fg, r.min.x + 24, r.min.y + 10 + lh * static_cast<float>(i), lh);
    }
  }, Context::AreaStyle{.margin = 32, .interactable = false});
  // Asks for another frame in half a second, so the message's presence is checked again even when
  // no input arrives.
  ctx.request_repaint_after(0.5);
}

std::optional<std::size_t> suggestion_split(std::string_view query, std::string_view suggestion) {
  const std::string q = textutil::lower(textutil::trim_white_space(query));
  const std::string s = textutil::lower(suggestion);
  if (q.empty() || !s.starts_with(q)) return std::nullopt;
  // This length counts bytes of the lower-cased query but is applied to the suggestion as written,
  // and changing case can change how many bytes a character takes. Hence the two checks that
  // follow: the cut must lie within the string and not on a UTF-8 continuation byte. For " Da" and
  // "Daft", n is 2, which leaves "ft" for the bold part.
  const std::size_t n = q.size();
  if (n > suggestion.size()) return std::nullopt;
  if (n < suggestion.size() && (static_cast<unsigned char>(suggestion[n]) & 0xC0) == 0x80)
    return std::nullopt;  // inside a character of the suggestion as written
  return n;
}

void suggestions(app::App& app, const Context& ctx, Rect pill, bool focused) {
  const Id hover_id = Id::of("suggest-hover").with("topbar-search");
  // The flag left by the previous frame. It keeps the popup open when the field has lost focus but
  // the pointer is over the list, so that a row can still be clicked.
  const bool hover = ctx.data_get<bool>(hover_id).value_or(false);
  const bool shown = !app.browsing.search.suggestions.empty() && (focused || hover) &&
                     !textutil::trim_white_space(app.browsing.search.query).empty();
  if (!shown) {
    // Lowered on hiding, otherwise a list arriving later would open without focus.
    if (hover) ctx.data_set<bool>(hover_id, false);
    return;
  }
  const theme::Palette& pal = app.appearance.palette;
  Ui probe = ctx.screen_ui();
  const float px = css::hairline(probe);
  const FontId font = FontId::proportional(14);
  const float row_h = ctx.fonts().row_height(font) + 18;
  const float width = std::max(pill.width(), 300.0f);
  // The rows plus, at top and bottom, 6 of padding and one hairline; the row rectangles below
  // start at the same offset.
  const float height = static_cast<float>(app.browsing.search.suggestions.size()) * row_h + 12 + 2 * px;
  const Rect box = Rect::from_min_size({pill.min.x, pill.max.y + 8}, {width, height});
  std::optional<std::string> chosen;
  bool inside = false;
  Context c = ctx;
  c.area(Id::of("search-suggest"), box, [&](Ui& ui) {
    const Painter& p = ui.painter();
    const float rad = kit::corner(kit::kCornerCard);
    p.shadow(box, rad, Shadow{{0, 16}, 80, 0, Color{0, 0, 0, 102}});
    p.rect_filled(box, rad, pal.surface);
    const Color b = pal.border, t = pal.text;
    p.rect_stroke(box, rad, Stroke{1, Color::unmultiplied(mixc(b.r, t.r), mixc(b.g, t.g), mixc(b.b, t.b), 209)});
    for (std::size_t i = 0; i < app.browsing.search.suggestions.size(); ++i) {
      const std::string& sug = app.browsing.search.suggestions[i];
      const Rect row = Rect::from_min_size(
          {box.min.x + px + 6, box.min.y + px + 6 + static_cast<float>(i) * row_h},
          {width - 2 * px - 12, row_h});
      Response r = ui.interact(row, Id::of("suggest").with(i), Sense::Click);
      if (r.hovered) {
        ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
        p.rect_filled(row, kit::corner(kit::kCorner), pal.surface_hover);
      }
      const float cy = row.center().y;
      css::icon(ui, icon::magnifying_glass, r.hovered ? pal.text : pal.text_secondary,
                row.min.x + 18, cy, 13);
      const float x = row.min.x + 38, maxw = row.max.x - 10 - x;
      // A cut at the very end leaves nothing for the bold part, so such a row is drawn in one
      // piece like one without a match. Otherwise the bold rest starts where the regular part
      // ended and gets only the width left over.
      if (auto cut = suggestion_split(app.browsing.search.query, sug); cut && *cut < sug.size()) {
        Rect a = css::text_mid(ui, font, pal.text, std::string_view(sug).substr(0, *cut), x, cy, maxw);
        css::text_mid(ui, kit::bold(14), pal.text, std::string_view(sug).substr(*cut),
                      a.max.x, cy, std::max(0.0f, maxw - a.width()));
      } else {
        css::text_mid(ui, font, pal.text, sug, x, cy, maxw);
      }
      if (r.clicked) chosen = sug;
    }
  }, Context::AreaStyle{.margin = 80});
  if (auto ptr = ctx.input().pointer) inside = box.contains(*ptr);
  ctx.data_set<bool>(hover_id, inside);
  (void)probe;
  // Done after the loop because the call receives the app that owns the list being walked; chosen
  // holds its own copy of the text.
  if (chosen) app.pick_search_suggestion(std::move(*chosen));
}

std::vector<std::string> card_lines(std::vector<std::string> lines) {
  if (lines.size() > 4) {
    lines.resize(4);
    lines[3] += "…";
  }
  return lines;
}

void update_card(Context& ctx, app::App& app) {
  const auto* ready = std::get_if<updater::state::Ready>(&app.updates.state);
  if (!ready) return;
  const updater::Release& rel = ready->release;
  // A mandatory release is shown even after a dismissal, and it gets no button to put it off.
  if (app.updates.dismissed && !rel.mandatory) return;
  const theme::Palette& pal = app.appearance.palette;
  Ui probe = ctx.screen_ui();
  const FontId title_font = kit::bold(15);
  const FontId body_font = FontId::proportional(13);
  const std::string title = "Version " + rel.version + " prête";
  const std::string notes =
      rel.notes.empty() ? "Elle s'installe au redémarrage, ou toute seule quand vous quittez." : rel.notes;
  const std::vector<std::string> title_lines = css::wrap_lines(probe, title, title_font, 288);
  const std::vector<std::string> lines = card_lines(css::wrap_lines(probe, notes, body_font, 288));
  const float tlh = css::line_h(probe, title_font), blh = css::line_h(probe, body_font);
  const float title_h = tlh * static_cast<float>(std::max<std::size_t>(1, title_lines.size()));
  const float button_h = kit::action_button("Redémarrer", false, kit::ActionLook::Compact).measure(probe).y;
  // Adds up the same steps the drawing takes: padding, title, gap, notes, gap, button, padding.
  // With a title of 20, two note lines of 18 and a button of 30 it is 138. A changed gap has to be
  // changed in both places.
  const float height = 16 + title_h + 6 + static_cast<float>(lines.size()) * blh + 14 + button_h + 16;
  const Rect screen = ctx.screen_rect();
  const Rect card({screen.max.x - 16 - 320, screen.max.y - 106 - height},
                  {screen.max.x - 16, screen.max.y - 106});
  bool restart = false, later = false;
  ctx.area(Id::of("update-card"), card, [&](Ui& ui) {
    const Painter& p = ui.painter();
    const float rad = kit::corner(kit::kCornerCard);
    p.shadow(card, rad, Shadow{{0, 8}, 32, 0, Color{0, 0, 0, 130}});
    const Color fill = pal.glass ? Color{19, 19, 24, 240} : pal.bg_elevated;
    p.rect(card, rad, fill, Stroke{1, pal.term ? pal.primary : pal.border});
    ui.interact(card, Id::of("update-card-surface"), Sense::Click);
    float y = card.min.y + 16;
    for (const auto& l : title_lines) {
      css::put(ui, title_font, css::galley(ui, l, title_font, pal.text, 0, INFINITY), pal.text,
               card.min.x + 16, y, tlh);
      y += tlh;
    }
    y = card.min.y + 16 + title_h + 6;
    for (const auto& l : lines) {
      css::put(ui, body_font, css::galley(ui, l, body_font, pal.text_secondary, 0, INFINITY),
               pal.text_secondary, card.min.x + 16, y, blh);
      y += blh;
    }
    y += 14;
    const css::Btn restart_btn = kit::action_button("Redémarrer", false, kit::ActionLook::Compact);
    restart = restart_btn.at(ui, pal, card.min.x + 16, y).clicked;
    if (!rel.mandatory) {
      const float x = card.min.x + 16 + restart_btn.measure(ui).x + 10;
      later = kit::action_button("Plus tard", true, kit::ActionLook::Compact).at(ui, pal, x, y).clicked;
    }
  }, Context::AreaStyle{.margin = 40});
  // The quit is requested only if launch_installer returns true; otherwise the program keeps
  // running.
  if (restart && app.launch_installer(true)) app.request_quit();
  if (later) app.dismiss_update();
}

}  // namespace ui
