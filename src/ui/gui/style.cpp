// The style presets of the dark and light themes.
#include "ui/gui.hpp"
#include "ui/gui/internal.hpp"

namespace ui {

// Only the visuals are replaced; every other Style field keeps the default it was constructed
// with, so a change to those defaults reaches this preset too.
Style light_preset() {
  Style s;
  s.visuals = Visuals::light();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Style presets

namespace {
// The presets' corner radii: a widget's, and a window's or a menu's.
constexpr float kWidgetRadius = 2;
constexpr float kWindowRadius = 6;

// Builds the look of one widget state. The same colour goes into both leading fill fields, so a
// preset state can't give them different values through this helper. Expansion stays 0 unless the
// caller passes it, as the hovered and active states do.
WidgetVisuals wv(Color bg, Stroke border, Stroke fg, float expansion = 0) {
  return WidgetVisuals{bg, bg, border, CornerRadius(kWidgetRadius), fg, expansion};
}
}  // namespace

// Fields not assigned here keep the defaults of Visuals, so a new field needs a value here and in
// light() if the themes are to differ in it.
Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  v.hyperlink_color = Color::rgb(90, 170, 255);
  v.selection = {Color::rgb(0, 92, 128), Stroke{1, Color::rgb(192, 222, 255)}};
  v.faint_bg_color = Color::rgb(10, 10, 10);
  v.extreme_bg_color = Color::rgb(10, 10, 10);
  v.window_fill = Color::rgb(27, 27, 27);
  v.panel_fill = Color::rgb(27, 27, 27);
  v.window_stroke = Stroke{1, Color::rgb(60, 60, 60)};
  v.window_corner_radius = CornerRadius(kWindowRadius);
  v.menu_corner_radius = CornerRadius(kWindowRadius);
  v.popup_shadow = Shadow{{6, 10}, 8, 0, Color{0, 0, 0, 96}};
  v.warn_fg_color = Color::rgb(255, 143, 0);
  v.error_fg_color = Color::rgb(255, 0, 0);
  // Same colour as the selection's stroke above; light() pairs the two in the same way, so change
  // them together.
  v.text_cursor_color = Color::rgb(192, 222, 255);
  // The fill equals window_fill and panel_fill, so only the border and the text set such a widget
  // apart from its background.
  v.widgets.noninteractive = wv(Color::rgb(27, 27, 27), Stroke{1, Color::rgb(60, 60, 60)},
                                Stroke{1, Color::rgb(140, 140, 140)});
  // A zero-width border: at rest the fill alone (60 against the panel's 27) marks the widget.
  v.widgets.inactive = wv(Color::rgb(60, 60, 60), Stroke{0, {}}, Stroke{1, Color::rgb(180, 180, 180)});
  v.widgets.hovered = wv(Color::rgb(70, 70, 70), Stroke{1, Color::rgb(150, 150, 150)},
                         Stroke{1.5f, Color::rgb(240, 240, 240)}, 1);
  // The fill drops below the resting one (55 against 60) while hovering raises it to 70; the white
  // border and the thicker foreground stroke carry the emphasis.
  v.widgets.active = wv(Color::rgb(55, 55, 55), Stroke{1, Color::rgb(255, 255, 255)},
                        Stroke{2, Color::rgb(255, 255, 255)}, 1);
  v.widgets.open = wv(Color::rgb(45, 45, 45), Stroke{1, Color::rgb(60, 60, 60)},
                      Stroke{1, Color::rgb(210, 210, 210)});
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.hyperlink_color = Color::rgb(0, 155, 255);
  v.selection = {Color::rgb(144, 209, 255), Stroke{1, Color::rgb(0, 83, 125)}};
  v.faint_bg_color = Color::rgb(252, 252, 252);
  v.extreme_bg_color = Color::rgb(255, 255, 255);
  v.window_fill = Color::rgb(248, 248, 248);
  v.panel_fill = Color::rgb(248, 248, 248);
  v.window_stroke = Stroke{1, Color::rgb(190, 190, 190)};
  v.window_corner_radius = CornerRadius(kWindowRadius);
  v.menu_corner_radius = CornerRadius(kWindowRadius);
  // Alpha 25 of 255 is about 10%, against about 38% (96) in dark().
  v.popup_shadow = Shadow{{6, 10}, 8, 0, Color{0, 0, 0, 25}};
  v.warn_fg_color = Color::rgb(255, 100, 0);
  v.error_fg_color = Color::rgb(255, 0, 0);
  v.text_cursor_color = Color::rgb(0, 83, 125);
  v.widgets.noninteractive = wv(Color::rgb(248, 248, 248), Stroke{1, Color::rgb(190, 190, 190)},
                                Stroke{1, Color::rgb(80, 80, 80)});
  v.widgets.inactive = wv(Color::rgb(230, 230, 230), Stroke{0, {}}, Stroke{1, Color::rgb(60, 60, 60)});
  // Here emphasis darkens the fill: 230 at rest, 220 hovered, 165 active.
  v.widgets.hovered = wv(Color::rgb(220, 220, 220), Stroke{1, Color::rgb(105, 105, 105)},
                         Stroke{1.5f, Color::rgb(0, 0, 0)}, 1);
  v.widgets.active = wv(Color::rgb(165, 165, 165), Stroke{1, Color::rgb(0, 0, 0)},
                        Stroke{2, Color::rgb(0, 0, 0)}, 1);
  // Shares its fill with hovered, so the lighter border, the thinner foreground stroke and the
  // missing expansion tell the two apart.
  v.widgets.open = wv(Color::rgb(220, 220, 220), Stroke{1, Color::rgb(160, 160, 160)},
                      Stroke{1, Color::rgb(0, 0, 0)});
  return v;
}

}  // namespace ui
