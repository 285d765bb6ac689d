// One effect unit of the top band: its effect (a menu and previous / next), the dry/wet and
// parameter knobs, the length in beats and the decks and master it acts on. Everything shown
// is read from the DJ state and every action is a control name or the effect menu's choice.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"

namespace dj::view {

// Lays out one effect unit and handles its input in the same pass. Buttons and knobs are handed
// control names built from the unit's prefix, while the effect menu sets the type directly. The
// header is placed from both edges inward so that the selector takes what is left; below it the
// knobs and the beat length run from the left and the assignment buttons from the right. The label
// helpers turn engine values into the short texts shown.
std::string fx_param_label(std::uint8_t type) {
  const char* l = engine::fx_info(type).param_label;
  // An effect without a parameter has an empty label, not a null one, since the first character is
  // read here.
  return *l ? l : "Aucun";
}

// The index is clamped before the cast so that a negative or large one cannot wrap to another
// entry. A multiplier of 0.25 gives "1/4"; 0.75 needs its own case because 1 / 0.75 would round to
// "1/1".
std::string beats_text(int index) {
  const double b = engine::beat_multiplier(static_cast<std::uint8_t>(std::clamp(index, 0, 255)));
  if (b >= 1) return std::to_string(static_cast<long>(std::lround(b)));
  if (std::abs(b - 0.75) < 0.000001) return "3/4";
  return "1/" + std::to_string(static_cast<long>(std::lround(1 / b)));
}

void fx_unit(ui::Ui& ui, Dj& dj, const Ctx& ctx, int unit, Rect r) {
  const ui::Painter& p = ui.painter();
  const engine::FxUnit& u = dj.fx[unit];
  const std::string pre = unit == 0 ? "fx1" : "fx2";
  const Color accent = ctx.colours[0];
  panel(p, r, kPanelRadius, kPanel, kBorder);

  // Header: title, previous, selector, next, ON.
  const float top = r.min.y + 6, bottom = r.min.y + 34, cy = r.min.y + 20;
  const Rect title = text_at(p, Anchor::Min, Anchor::Centre, "FX" + std::to_string(unit + 1), black(10),
                             {r.min.x + 8, cy}, 0.1f, INFINITY, kText2);
  const ButtonSpec prev = spec(pre + ".prev", "", ui::icon::chevron_left, "Effet précédent", accent);
  const float px0 = r.min.x + 8 + title.width() + 4;
  button(ui, dj, ctx, Rect({px0, top}, {px0 + 29, bottom}), prev);

  // ON is measured and placed before the next button and the selector, as both take their right
  // edge from its left one.
  const ButtonSpec on = spec(pre + ".on", "ON", std::nullopt, unit == 0 ? "Activer l'effet 1" : "Activer l'effet 2",
                            Color::hex(0xff9f1c));
  const float won = text_w(p, "ON", bold(11), 0.04f);
  const float on_l = r.max.x - 8 - (won + 18);
  button(ui, dj, ctx, Rect({on_l, top}, {r.max.x - 8, bottom}), on);

  const ButtonSpec next = spec(pre + ".next", "", ui::icon::chevron_right, "Effet suivant", accent);
  button(ui, dj, ctx, Rect({on_l - 33, top}, {on_l - 4, bottom}), next);

  // In a narrow unit this width can drop to zero or below. The painting is then skipped, but the
  // response is still made because the drop list below needs it.
  const Rect sel({px0 + 29 + 4, cy - 12}, {on_l - 33 - 4, cy + 12});
  const ui::Response box = ui.interact(sel.intersect(ui.clip_rect()), wid("djx-fxsel", unit), ui::Sense::Click);
  if (sel.width() > 0) {
    panel(p, sel, kCompactRadius, Color::hex(0x0d0f13), box.hovered ? kBorderHover : kBorder);
    text_at(p, Anchor::Min, Anchor::Centre, engine::fx_info(u.type).name, bold(11), {sel.min.x + 6, cy}, 0,
            sel.width() - 26, kText);
    text_at(p, Anchor::Max, Anchor::Centre, ui::icon::chevron_down, icons(8), {sel.max.x - 8, cy}, 0, INFINITY, kText);
  }
  if (box.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  // Entries are listed in type order, so the picked index is itself the effect type and can be
  // cast back. The list is at least 150 wide even when the field is smaller.
  std::vector<std::string> names;
  for (std::uint8_t t = 0; t < engine::FX_TYPES; ++t) names.emplace_back(engine::fx_info(t).name);
  if (auto t = drop_list(ui, box, std::max(sel.width(), 150.0f), names, u.type, bold(11), 24, accent))
    dj.set_fx_type(unit, static_cast<std::uint8_t>(*t));

  // Knobs.
  const float ks = ctx.short_screen ? 28 : 32;
  const std::string plabel = textutil::upper(fx_param_label(u.type));
  const float wd = text_w(p, "DOSAGE", black(8), 0.08f), wp = text_w(p, plabel, black(8), 0.08f);
  const float ky = r.min.y + 38 + ks / 2;
  const float wx = r.min.x + 8 + ks / 2;
  // Each knob takes the wider of its dial and its label, so neighbouring labels cannot overlap.
  // With a dial of 28 and labels of 40 and 30, the centres are 20 + 8 + 15 = 43 apart.
  const float kx = wx + std::max(ks, wd) / 2 + 8 + std::max(ks, wp) / 2;
  const Rect wet = knob(ui, dj, pre + ".wet", "DOSAGE", accent, {wx, ky}, ks);
  const Rect prm = knob(ui, dj, pre + ".param", plabel, accent, {kx, ky}, ks);
  // For effects of this mode both knobs are dimmed by a dark veil. It has to come after the knobs
  // to lie over them, and being paint alone it does not stop them from taking input.
  if (engine::fx_info(u.type).mode == engine::FxInfo::Deck) {
    p.rect_filled(wet.expand(6), {}, Color{12, 13, 16, 165});
    p.rect_filled(prm.expand(6), {}, Color{12, 13, 16, 165});
  }

  // Length in beats.
  const float yt = r.min.y + 38 + (ks + 11) / 2;
  const float tx = kx + std::max(ks, wp) / 2 + 8;
  const ButtonSpec down = spec(pre + ".beats.down", "", ui::icon::minus, "Durée plus courte", accent);
  button(ui, dj, ctx, Rect({tx, yt - 19}, {tx + 29, yt + 9}), down);
  const Rect field({tx + 31, yt - 19}, {tx + 65, yt + 9});
  text_at(p, Anchor::Centre, Anchor::Centre, beats_text(u.beats), mono_bold(12), field.center(), 0, INFINITY, kText);
  const ButtonSpec up = spec(pre + ".beats.up", "", ui::icon::plus, "Durée plus longue", accent);
  button(ui, dj, ctx, Rect({tx + 67, yt - 19}, {tx + 96, yt + 9}), up);
  text_at(p, Anchor::Centre, Anchor::Min, "TEMPS", black(8), {field.center().x, yt + 11}, 0.1f, INFINITY, kText2);

  // Assignment: decks 1 … n, then the master.
  const float bw = ctx.narrow ? 20 : 24;
  // Buttons are placed from the right edge leftward, the master first and then the decks from n
  // down to 1, so they read 1 to n and M on screen.
  float x = r.max.x - 8 - bw;
  ButtonSpec m = spec(pre + ".assign.m", "M", std::nullopt, "Appliquer au maître", accent);
  m.compact = true;
  button(ui, dj, ctx, Rect({x, yt - 12}, {x + bw, yt + 12}), m);
  const int n = dj.deck_count();
  for (int k = n; k >= 1; --k) {
    x -= 3 + bw;
    // Deck 1 maps to the suffix "a", deck 2 to "b" and so on. The colour table holds four entries,
    // so the deck count must not go above 4.
    ButtonSpec d = spec(pre + ".assign." + std::string(1, static_cast<char>('a' + k - 1)), std::to_string(k),
                        std::nullopt, std::nullopt, ctx.colours[k - 1]);
    d.compact = true;
    button(ui, dj, ctx, Rect({x, yt - 12}, {x + bw, yt + 12}), d);
  }
}

}  // namespace dj::view
