// "Réglages du mode DJ": the modal over the console with its four tabs (MIDI controllers,
// profiles and learned mappings; headphone routing and level matching; keyboard shortcuts;
// analysis range and deck defaults). Every change goes to the DJ state at once and is saved.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "base/saturate.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"

namespace dj::view {
namespace {

// The order is the value of settings_tab, and the switch in settings() relies on it.
constexpr const char* kTabs[4] = {"MIDI", "Audio", "Clavier", "Préférences"};
// Fractions of the track's tempo: 0.06 is shown as ±6 %. The index picked in the range menu is
// used directly as an index here.
constexpr double kRanges[7] = {0.04, 0.06, 0.08, 0.1, 0.16, 0.25, 0.5};
constexpr float kDialogRadius = 12;

void heading(ui::Ui& ui, std::string_view text) {
  ui.add_space(4);
  const float h = 16;
  auto [r, _] = ui.allocate_exact_size({ui.available_width(), h}, ui::Sense::Hover);
  text_at(ui.painter(), Anchor::Min, Anchor::Centre, textutil::upper(text), bold(11), {r.min.x, r.center().y}, 0,
          INFINITY, kText2);
  ui.add_space(4);
}

// Allocates one row of 17 per wrapped line, so the height taken in the scroll area follows the
// text and the width available.
void help(ui::Ui& ui, std::string_view text) {
  const ui::FontId f = plain(12);
  const float w = ui.available_width();
  for (const std::string& l : ui::css::wrap_lines(ui, text, f, w)) {
    auto [r, _] = ui.allocate_exact_size({w, 17}, ui::Sense::Hover);
    text_at(ui.painter(), Anchor::Min, Anchor::Centre, l, f, {r.min.x, r.center().y}, 0, INFINITY, kText2);
  }
}

// The modal's plain button at (x, y); clicked this frame.
bool plain_button(ui::Ui& ui, ui::Id id, Rect r, std::string_view label, float size) {
  // The click area is cut to the visible region, so the part of a button scrolled out of the body
  // does not react. Drawing still uses the full rectangle.
  const ui::Response resp = ui.interact(r.intersect(ui.clip_rect()), id, ui::Sense::Click);
  panel(ui.painter(), r, 6, resp.hovered ? Color::hex(0x262a33) : Color::hex(0x1c1f26),
        resp.hovered ? kBorderHover : kBorder);
  text_at(ui.painter(), Anchor::Centre, Anchor::Centre, label, plain(size), r.center(), 0, r.width() - 8, kText);
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  return resp.clicked;
}

float button_w(const ui::Ui& ui, std::string_view label, float size) {
  return text_w(ui.painter(), label, plain(size), 0) + 24;
}

// A button on a row of its own.
bool row_button(ui::Ui& ui, std::string_view id, std::string_view label) {
  // The row takes the full width, which puts the next widget below, while the button itself is
  // only as wide as its label plus padding.
  auto [row, _] = ui.allocate_exact_size({ui.available_width(), 28}, ui::Sense::Hover);
  const Rect r = Rect::from_min_size({row.min.x, row.min.y + 1}, {button_w(ui, label, 13), 26});
  return plain_button(ui, wid("djx-btn", id), r, label, 13);
}

// Flips `value` in place and returns true only on the frame of the click, which is when callers
// save. The box and its label react, not the empty rest of the row.
bool check(ui::Ui& ui, std::string_view id, std::string_view label, bool& value, Color accent) {
  auto [row, _] = ui.allocate_exact_size({ui.available_width(), 26}, ui::Sense::Hover);
  const float lw = text_w(ui.painter(), label, plain(13), 0);
  const Rect hit = Rect::from_min_size(row.min, {24 + lw, 26}).intersect(row);
  const ui::Response resp = ui.interact(hit.intersect(ui.clip_rect()), wid("djx-check", id), ui::Sense::Click);
  const Rect box = Rect::from_center_size({row.min.x + 8, row.center().y}, {16, 16});
  const ui::Painter& p = ui.painter();
  panel(p, box, kBadgeRadius, value ? accent : Color::hex(0x1c1f26), value ? accent : resp.hovered ? kBorderHover : kBorder);
  if (value)
    p.line({{box.min.x + 3.5f, box.center().y}, {box.min.x + 6.5f, box.max.y - 4}, {box.max.x - 3.5f, box.min.y + 4}},
           ui::Stroke{2, kBlack});
  text_at(p, Anchor::Min, Anchor::Centre, label, plain(13), {row.min.x + 24, row.center().y}, 0, row.width() - 24, kText);
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  // Flipped after drawing, so the box shows its new state from the next frame on.
  if (resp.clicked) value = !value;
  return resp.clicked;
}

// Edits `value` in place and returns true on a frame that changed it; storing the result is left
// to the caller.
bool int_slider(ui::Ui& ui, std::string_view id, std::string_view label, int& value, int lo, int hi, Color accent) {
  auto [row, _] = ui.allocate_exact_size({ui.available_width(), 26}, ui::Sense::Hover);
  // Keeps at least 120 beside the track for the number and label: a row of 500 gets a track of
  // 260, a row of 300 one of 180.
  const float w = std::min(260.0f, row.width() - 120);
  const Rect track = Rect::from_min_size({row.min.x, row.center().y - 8}, {w, 16});
  const ui::Response resp = ui.interact(track.intersect(ui.clip_rect()), wid("djx-slider", id), ui::Sense::ClickAndDrag);
  // A stored value outside the range is shown as it is and kept until the slider moves: only a
  // move stores a value.
  const int before = value;
  // Pressing anywhere on the track jumps there at once, and dragging past an end holds that end.
  // Halfway along a 50 to 120 slider, f is 0.5 and the value 50 + 35 = 85.
  if (resp.is_pointer_button_down_on) {
    if (auto q = ui.ctx().input().pointer) {
      const float f = std::clamp((q->x - track.min.x) / std::max(track.width(), 1.0f), 0.0f, 1.0f);
      value = lo + static_cast<int>(std::lround(f * static_cast<float>(hi - lo)));
    }
  }
  // One step per frame, however far the wheel turned. A stored value outside the range is pulled
  // in by the first step: 130 on a slider ending at 120 becomes 120.
  if (resp.hovered && ui.ctx().input().wheel.y != 0)
    value = std::clamp(value + (ui.ctx().input().wheel.y > 0 ? 1 : -1), lo, hi);
  // Worked out again from the integer, so the handle sits on whole steps. The clamp keeps it on
  // the track for an out-of-range value, and the max avoids dividing by zero when lo equals hi.
  const float f = std::clamp(static_cast<float>(value - lo) / static_cast<float>(std::max(hi - lo, 1)), 0.0f, 1.0f);
  const ui::Painter& p = ui.painter();
  const float cy = track.center().y;
  p.rect_filled(Rect({track.min.x, cy - 2}, {track.max.x, cy + 2}), ui::CornerRadius(kBarRadius), Color::hex(0x252932));
  p.rect_filled(Rect({track.min.x, cy - 2}, {track.min.x + f * w, cy + 2}), ui::CornerRadius(kBarRadius), accent);
  p.circle_filled({track.min.x + f * w, cy}, resp.hovered || resp.is_pointer_button_down_on ? 7.0f : 6.0f, kWhite);
  text_at(p, Anchor::Min, Anchor::Centre, std::to_string(value) + "  " + std::string(label), plain(13),
          {track.max.x + 12, cy}, 0, row.max.x - track.max.x - 12, kText);
  if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::ResizeHorizontal);
  return value != before;
}

// A drop-down menu over `r`; the index picked this frame.
std::optional<std::size_t> menu(ui::Ui& ui, ui::Id id, Rect r, std::string_view closed,
                                const std::vector<std::string>& entries, std::optional<std::size_t> selected,
                                Color accent) {
  // `closed` is separate from `selected` so the field can show a placeholder, or a stored value
  // that matches none of the entries.
  const ui::Response field = ui.interact(r.intersect(ui.clip_rect()), id, ui::Sense::Click);
  const ui::Painter& p = ui.painter();
  panel(p, r, kButtonRadius, Color::hex(0x1c1f26), field.hovered ? kBorderHover : kBorder);
  text_at(p, Anchor::Min, Anchor::Centre, closed, plain(13), {r.min.x + 10, r.center().y}, 0, r.width() - 34, kText);
  text_at(p, Anchor::Max, Anchor::Centre, ui::icon::chevron_down, icons(9), {r.max.x - 10, r.center().y}, 0, INFINITY, kText);
  if (field.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  return drop_list(ui, field, r.width() - 8, entries, selected, plain(13), 26, accent);
}

void midi_tab(ui::Ui& ui, Dj& dj, const Ctx& ctx) {
  midi::Midi& m = *dj.midi;
  heading(ui, "Contrôleurs MIDI");
  if (!m.enabled) {
    if (row_button(ui, "midi-on", "Activer le MIDI")) {
      m.enabled = true;
      m.save();
      m.last_scan.reset();
    }
    help(ui, "Branche ton contrôleur puis active le MIDI : les Pioneer DDJ-400 / FLX4 et Hercules Inpulse sont "
             "reconnus tout seuls.");
  } else if (m.ports.empty()) {
    help(ui, "Aucun contrôleur branché.");
  }
  std::vector<std::string> labels;
  for (const midi::Profile& pr : midi::PROFILES) labels.emplace_back(pr.label);
  // Loops over a copy of the port list, so the loop stays valid even if a call in its body changes
  // m.ports.
  for (const std::string& port : std::vector<std::string>(m.ports)) {
    auto [row, _] = ui.allocate_exact_size({ui.available_width(), 30}, ui::Sense::Hover);
    const Rect name = text_at(ui.painter(), Anchor::Min, Anchor::Centre, port, bold(13), {row.min.x, row.center().y}, 0,
                              row.width() - 270, kText);
    // Stays empty when the port has no applied profile or its id is not in the list; the field
    // then shows "Profil…".
    std::optional<std::size_t> sel;
    if (auto it = m.applied.find(port); it != m.applied.end())
      for (std::size_t i = 0; i < midi::PROFILES.size(); ++i)
        if (it->second == midi::PROFILES[i].id) sel = i;
    // Placed just after the port's name as drawn. The name is limited to the row's width less 270,
    // which leaves room for the gap of 10 and the menu's 260.
    const Rect box = Rect::from_min_size({name.max.x + 10, row.min.y + 2}, {260, 26});
    if (auto pick = menu(ui, wid("djx-prof", port), box, sel ? labels[*sel] : "Profil…", labels, sel, ctx.colours[0]))
      m.apply_profile(port, midi::PROFILES[*pick].id);
  }
  ui.add_space(8);
  if (row_button(ui, "learn", "Apprendre des commandes")) dj.set_learn(true);

  heading(ui, "Correspondances");
  // The loop only notes which row to drop. Erasing inside it would leave `mm` dangling and shift
  // the rows still to be drawn.
  std::optional<std::size_t> remove;
  const float w = ui.available_width();
  for (std::size_t i = 0; i < m.maps.size(); ++i) {
    const midi::MidiMap& mm = m.maps[i];
    auto [row, _] = ui.allocate_exact_size({w, 24}, ui::Sense::Hover);
    if (i % 2 == 1) ui.painter().rect_filled(row, ui::CornerRadius(kHandleRadius), Color::hex(0x181b21));
    const ui::Painter& p = ui.painter();
    const float cy = row.center().y;
    // Column starts as shares of the width, with the last fixed from the right edge. For a width
    // of 700 they lie 4, 200, 382 and 626 from the row's left, and each text stops 12 before the
    // next column.
    const float c1 = row.min.x + 4, c2 = c1 + w * 0.28f, c3 = c2 + w * 0.26f, c4 = row.max.x - 74;
    text_at(p, Anchor::Min, Anchor::Centre, mm.ctl, plain(12), {c1, cy}, 0, c2 - c1 - 12, kText);
    text_at(p, Anchor::Min, Anchor::Centre, midi::describe(mm.type, mm.ch, mm.num), plain(12), {c2, cy}, 0,
            c3 - c2 - 12, kText2);
    text_at(p, Anchor::Min, Anchor::Centre, mm.dev + (mm.shift ? " · SHIFT" : ""), plain(11), {c3, cy}, 0, c4 - c3 - 12,
            kText2);
    // The index in the id keeps two identical mappings apart. After a removal, the rows below take
    // over the ids of the ones above.
    if (plain_button(ui, wid("djx-maps", static_cast<std::int64_t>(i)), Rect({c4, row.min.y + 2}, {row.max.x - 4, row.max.y - 2}),
                     "Retirer", 11))
      remove = i;
  }
  if (remove) {
    m.maps.erase(m.maps.begin() + static_cast<std::ptrdiff_t>(*remove));
    m.save();
  }
  if (!m.maps.empty()) {
    ui.add_space(6);
    if (row_button(ui, "clear", "Tout effacer")) {
      m.maps.clear();
      // Applied profiles are forgotten together with their mappings, so the port menus go back to
      // "Profil…".
      m.applied.clear();
      m.save();
    }
  }
}

// Both settings here follow the same order: change the preference, save it, then call apply_mixer
// so that the mixer is brought up to date with it.
void audio_tab(ui::Ui& ui, Dj& dj, const Ctx& ctx) {
  heading(ui, "Casque (pré-écoute)");
  const char* split = "Split mono (gauche : salle, droite : casque)";
  auto [row, _] = ui.allocate_exact_size({ui.available_width(), 30}, ui::Sense::Hover);
  // Any stored value other than "split" is shown as no headphones.
  const bool is_split = dj.prefs.phones == "split";
  if (auto pick = menu(ui, ui::Id::of("djx-phones"), Rect::from_min_size({row.min.x, row.min.y + 2}, {320, 26}),
                       is_split ? split : "Pas de casque", {"Pas de casque", split},
                       std::optional<std::size_t>(is_split ? 1 : 0), ctx.colours[0])) {
    const std::string v = *pick == 1 ? "split" : "none";
    // Picking the entry already in force neither saves nor touches the mixer.
    if (v != dj.prefs.phones) {
      dj.prefs.phones = v;
      (void)dj.save_prefs();
      dj.apply_mixer();
    }
  }
  help(ui, "En split, branche un câble en Y : l'oreille gauche part en salle, la droite dans ton casque avec la "
           "pré-écoute (boutons casque des voies).");
  heading(ui, "Niveaux");
  if (check(ui, "autogain", "Nivellement automatique des titres (gain conseillé par l'analyse)", dj.prefs.auto_gain,
            ctx.colours[0])) {
    (void)dj.save_prefs();
    dj.apply_mixer();
  }
}

void keys_tab(ui::Ui& ui, Dj& dj) {
  heading(ui, "Raccourcis clavier");
  help(ui, "Clique une commande puis appuie sur la touche à lui associer. Échap annule.");
  std::vector<std::pair<std::string, std::string>> pairs;
  // dj.keys goes from key to control; the pairs are turned round and sorted so the list reads by
  // control in a steady order. A control bound to two keys gets two rows.
  for (const auto& [code, ctl] : dj.keys) pairs.emplace_back(ctl, code);
  std::sort(pairs.begin(), pairs.end());
  ui.add_space(4);
  for (const auto& [ctl, code] : pairs) {
    auto [row, _] = ui.allocate_exact_size({ui.available_width(), 26}, ui::Sense::Hover);
    // The wait is tied to the control, not to one of its keys, so every row of that control shows
    // the ellipsis.
    const bool pending = dj.key_capture && *dj.key_capture == ctl;
    const Rect b = Rect::from_min_size({row.min.x, row.min.y + 1}, {64, 24});
    // Only marks the control as waiting for a key; no binding changes here. The id joins control
    // and key because neither the control alone nor the row's position would identify a binding.
    if (plain_button(ui, wid("djx-keys", ctl + "|" + code), b, pending ? "…" : key_label(code), 12)) dj.key_capture = ctl;
    text_at(ui.painter(), Anchor::Min, Anchor::Centre, ctl, plain(12), {b.max.x + 14, row.center().y}, 0, INFINITY, kText);
  }
  ui.add_space(8);
  if (row_button(ui, "keys-default", "Raccourcis par défaut")) {
    // Replaces the whole table, so the user's own bindings are dropped along with the rest.
    dj.keys = key_defaults();
    (void)dj.save_prefs();
  }
}

void prefs_tab(ui::Ui& ui, Dj& dj, const Ctx& ctx) {
  Prefs& pr = dj.prefs;
  heading(ui, "Analyse");
  // The sliders work on int copies, written back only after a move, so just showing the tab leaves
  // the stored limits alone. A move of either slider stores both.
  int lo = om::saturate_i32(pr.bpm_min), hi = om::saturate_i32(pr.bpm_max);
  bool moved = int_slider(ui, "bpm-min", "BPM minimum", lo, 50, 120, ctx.colours[0]);
  // The call stands to the left of || so that it runs every time. The other way round, moving the
  // first slider would skip this one for a frame and make the rows below jump. The two ranges meet
  // at 120, so the sliders cannot set a minimum above the maximum.
  moved = int_slider(ui, "bpm-max", "BPM maximum", hi, 120, 220, ctx.colours[0]) || moved;
  if (moved) {
    pr.bpm_min = lo;
    pr.bpm_max = hi;
    (void)dj.save_prefs();
  }
  heading(ui, "Platines");
  bool changed = check(ui, "keylock", "Key lock par défaut", pr.keylock, ctx.colours[0]);
  // The call comes before || here and below for the same reason: each checkbox must be drawn even
  // after an earlier one changed.
  changed = check(ui, "quantize", "Quantize par défaut", pr.quantize, ctx.colours[0]) || changed;
  changed = check(ui, "vinyl", "Mode vinyle par défaut (toucher le jog scratche)", pr.vinyl, ctx.colours[0]) || changed;
  ui.add_space(4);
  auto [row, _] = ui.allocate_exact_size({ui.available_width(), 30}, ui::Sense::Hover);
  const Rect l = text_at(ui.painter(), Anchor::Min, Anchor::Centre, "Plage du tempo par défaut", plain(13),
                         {row.min.x, row.center().y}, 0, INFINITY, kText);
  std::vector<std::string> labels;
  std::optional<std::size_t> sel;
  for (std::size_t i = 0; i < std::size(kRanges); ++i) {
    labels.push_back(range_label(kRanges[i]));
    // Matched with a small tolerance instead of exact equality. A range that is not in the list,
    // such as 0.2, selects no entry, yet the closed field still reads ±20 %.
    if (std::abs(kRanges[i] - pr.pitch_range) < 1e-9) sel = i;
  }
  const auto pick = menu(ui, ui::Id::of("djx-range"), Rect::from_min_size({l.max.x + 12, row.min.y + 2}, {120, 26}),
                         range_label(pr.pitch_range), labels, sel, ctx.colours[0]);
  // At most one save per frame: this branch also stores a checkbox changed in the same frame, and
  // the branch below covers a checkbox change alone.
  if (pick && kRanges[*pick] != pr.pitch_range) {
    pr.pitch_range = kRanges[*pick];
    (void)dj.save_prefs();
  } else if (changed) {
    (void)dj.save_prefs();
  }
}

}  // namespace

// Shortens a key code for its button: "KeyA" gives "A", "Digit1" gives "1", "ArrowLeft" gives
// "Left". Codes without a listed prefix, or with nothing after it, come back unchanged.
std::string key_label(std::string_view code) {
  if (code == "Comma") return ",";
  if (code == "Slash") return "/";
  for (std::string_view pre : {"Key", "Digit", "Arrow"})
    if (code.starts_with(pre) && code.size() > pre.size()) return std::string(code.substr(pre.size()));
  return std::string(code);
}

// Rounds to a whole percent, so a product just below 6 still reads ±6 %; a finer range such as
// 0.125 loses its fraction.
std::string range_label(double range) {
  return "±" + std::to_string(std::llround(range * 100)) + " %";
}

// Drawn back to front on each call: dimmed background, box, title row, tabs, then the scrolling
// body. Closing returns at once, so nothing further is drawn or handled in that call.
void settings(ui::Ui& root, Dj& dj, const Ctx& ctx, Rect a) {
  root.ctx().area(ui::Id::of("djx-modal"), a, [&](ui::Ui& ui) {
    const ui::Painter& p = ui.painter();
    p.rect_filled(a, {}, Color{0, 0, 0, 153});
    const ui::Response bg = ui.interact(a, ui::Id::of("djx-modal-bg"), ui::Sense::Click);
    // A share of the area up to a fixed limit: in 1000 by 600 the box is 760 by 516.
    const float w = std::min(0.94f * a.width(), 760.0f), h = std::min(0.86f * a.height(), 620.0f);
    const Rect box = Rect::from_center_size(a.center(), {w, h});
    p.shadow(box, ui::CornerRadius(kDialogRadius), ui::Shadow{{0, 20}, 120, 0, Color{0, 0, 0, 178}});
    panel(p, box, kDialogRadius, Color::hex(0x13151a), kBorder);
    if (bg.clicked) {
      // The background's click area also spans the box, so the pointer's position decides: only a
      // click outside the box closes the modal.
      if (auto q = ui.ctx().input().pointer; q && !box.contains(*q)) {
        dj.settings_open = false;
        return;
      }
    }
    text_at(p, Anchor::Min, Anchor::Centre, "Réglages du mode DJ", bold(16), {box.min.x + 14, box.min.y + 24}, 0,
            INFINITY, kText);
    if (button(ui, dj, ctx, Rect({box.max.x - 43, box.min.y + 10}, {box.max.x - 14, box.min.y + 38}),
               spec("#modal-close", "", ui::icon::xmark))
            .clicked) {
      dj.settings_open = false;
      return;
    }
    p.rect_filled(Rect({box.min.x, box.min.y + 48}, {box.max.x, box.min.y + 49}), {}, kBorder);
    float x = box.min.x + 14;
    // Read before the tab clicks are handled, so on the frame of a click the highlight is still on
    // the old tab while the body below already shows the new one. The clamp highlights the last
    // tab for any larger number.
    const int tab = std::min<int>(dj.settings_tab, 3);
    for (int i = 0; i < 4; ++i) {
      const float tw = text_w(p, kTabs[i], bold(12), 0) + 24;
      const Rect t({x, box.min.y + 56}, {x + tw, box.min.y + 90});
      const ui::Response r = ui.interact(t, wid("djx-tab", i), ui::Sense::Click);
      if (r.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
      if (r.clicked) dj.settings_tab = static_cast<std::uint8_t>(i);
      text_at(p, Anchor::Centre, Anchor::Centre, kTabs[i], bold(12), t.center(), 0, INFINITY, i == tab ? kWhite : kText2);
      if (i == tab) p.rect_filled(Rect({t.min.x, t.max.y - 2}, t.max), {}, ctx.colours[0]);
      x += tw + 2;
    }
    p.rect_filled(Rect({box.min.x, box.min.y + 90}, {box.max.x, box.min.y + 91}), {}, kBorder);
    const Rect body({box.min.x + 14, box.min.y + 102}, {box.max.x - 14, box.max.y - 16});
    ui::Ui child = ui.child(body, "djx-body");
    ui::ScrollStyle ss;
    ss.width = 6;
    ss.handle = Color::hex(0x3a3f4b);
    ss.handle_hovered = Color::hex(0x4a505e);
    child.set_scroll_style(ss);
    child.scroll_area(body, "djx-settings", [&](ui::Ui& in) {
      in.set_spacing(2);
      switch (dj.settings_tab) {
        case 0: midi_tab(in, dj, ctx); break;
        case 1: audio_tab(in, dj, ctx); break;
        case 2: keys_tab(in, dj); break;
        // Takes 3 and anything above it, in step with the clamp used for the highlight.
        default: prefs_tab(in, dj, ctx); break;
      }
    });
  });
}

}  // namespace dj::view
