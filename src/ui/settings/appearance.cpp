// The two appearance cards: the interface style ("Standard" or "8 bits") and transparent mode
// with its motion intensity, its background source and the background colour.
#include <cmath>
#include <cstdio>

#include "ui/settings/internal.hpp"

namespace ui::settings {
namespace {

// The first text of each pair is the key handed to the setter, the second is the label shown.
constexpr std::pair<std::string_view, std::string_view> kStyles[] = {{"standard", "Standard"}, {"8bit", "8 bits"}};
// The key "color" is also compared literally below to decide whether the swatches appear.
constexpr std::pair<std::string_view, std::string_view> kSources[] = {
    {"cover", "Pochette"}, {"cover-color", "Couleur de la pochette"}, {"color", "Couleur"}};
constexpr std::uint32_t kGlassSwatches[] = {0x1db954, 0x2e86de, 0x8e44ad, 0xe0245e,
                                            0xe74c3c, 0xf39c12, 0x17a2b8, 0x546e7a};

}  // namespace

float glass_intensity(float fraction) {
  // Needed because clamping and rounding would let a NaN through. An infinite fraction gives 0 as
  // well, not the maximum.
  if (!std::isfinite(fraction)) return 0;
  // Rounds to one of 21 stops, then scales: 0.52 gives 10.4, so 10 and an intensity of 100; 0.53
  // gives 10.6, so 11 and 110.
  return std::round(std::clamp(fraction, 0.0f, 1.0f) * 20) * 10;
}

void style_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "8 bits : polices pixel, angles droits et cadres de vieille console, aux couleurs de votre thème.");
  // A style never chosen shows "Standard" as the current choice.
  if (auto v = segments(ui, app.appearance.palette, "ui-style", kStyles, app.appearance.ui_style.value_or("standard"), 255))
    app.set_ui_style(*v);
}

void glass_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Rend l'interface translucide. En fond : la pochette du morceau en cours floutée, sa couleur dominante, ou la "
           "couleur de votre choix. Vos couleurs d'accent sont conservées.");
  if (toggle(ui, pal, app.appearance.glass.on, "Activer le mode transparent")) app.set_glass(!app.appearance.glass.on);
  if (!app.appearance.glass.on) return;

  ui.add_space(16);
  char pct[32];
  // The trailing space separates the number from the "(0 = figé)" span that follows. A non-finite
  // intensity is shown as 0.
  std::snprintf(pct, sizeof pct, "%.0f%% ", std::isfinite(app.appearance.glass.motion) ? app.appearance.glass.motion : 0.0f);
  const std::string label = std::string("Intensité du mouvement : ") + pct;
  const Span spans[] = {{plain(14), label, 0, pal.text_secondary}, {plain(14), "(0 = figé)", 0, pal.text_secondary.faded(0.6f)}};
  rich(ui, spans, false);
  ui.add_space(6);
  const Rect row = css::row(ui, 20);
  const Rect slider = Rect::from_min_size(row.min + Vec2{2, 2}, {std::min(row.width() - 4, 340.0f), 16});
  // Dividing by 200 turns the stored intensity into the slider's fraction, and glass_intensity
  // does the reverse: 150 is drawn at 0.75, and a pointer at 0.75 gives 150 again.
  if (auto f = range(ui, pal, "glass", slider, app.appearance.glass.motion / 200, pal.accent_text))
    app.drag_glass_motion(glass_intensity(*f));

  ui.add_space(16);
  css::block_text(ui, plain(14), pal.text_secondary, "Fond");
  ui.add_space(6);
  if (auto v = segments(ui, pal, "glass-source", kSources, app.appearance.glass.source, 18)) app.set_glass_source(*v);
  if (app.appearance.glass.source == "color") {
    ui.add_space(12);
    const Rect cr = css::row(ui, 28);
    // Until a colour is chosen, the theme's primary colour stands in, both for the ring around a
    // matching swatch and as the picker's starting colour.
    const Color current = app.appearance.glass.color.value_or(pal.primary);
    for (std::size_t i = 0; i < std::size(kGlassSwatches); ++i) {
      const Color c = Color::hex(kGlassSwatches[i]);
      // Swatches are 28 points wide at a pitch of 36, so the eighth ends at 7 × 36 + 28 = 280. The
      // picker at 290 and its caption at 328 rely on that; a ninth swatch would run under them.
      const Rect sq28 = Rect::from_min_size({cr.min.x + 36 * static_cast<float>(i), cr.min.y}, {28, 28});
      // The index is part of the id, so that each swatch is told apart when clicked.
      const Response r = ui.interact(sq28, ui.id().with("glass-color").with(static_cast<std::uint64_t>(i)), Sense::Click);
      if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      ui.painter().circle_filled(sq28.center(), 14, c);
      if (c == current) ui.painter().circle_stroke(sq28.center(), 12, Stroke{2, pal.text});
      if (r.clicked) app.set_glass_colour(c);
    }
    // The picker works on a copy, and the application hears of the colour only when it has
    // changed.
    Color edit = current;
    if (color_input(ui, "glass", Rect::from_min_size({cr.min.x + 290, cr.min.y}, {32, 28}), edit))
      app.edit_glass_colour(edit);
    css::text_mid(ui, plain(14), pal.text_secondary, "Autre…", cr.min.x + 328, cr.center().y, 200);
  }
  // A drag or a colour edit is sent once, when no pointer button is held any more.
  const auto& in = ui.ctx().input();
  const bool held = in.pointer_down(PointerButton::Primary) || in.pointer_down(PointerButton::Secondary) ||
                    in.pointer_down(PointerButton::Middle);
  // Kept after the slider and the picker so that a change made in this same frame is already in
  // when the commit runs.
  if (app.appearance.glass.pending && !held) app.commit_glass();
}

}  // namespace ui::settings
