/*
 * Draws the pieces the listening pages share: two notices fixed to their compact form, a
 * pill-shaped text field, and a podcast cover with a glyph to fall back on. Nothing is kept
 * between frames here: the field edits the caller's string, and the caller decides when the focus
 * outline shows.
 */
#include "ui/listen.hpp"

#include <cmath>
#include <numbers>

#include "app/app.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/widgets.hpp"

namespace ui::listen {


void notice(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view message) {
  widgets::notice(ui, pal, {.kind = widgets::NoticeKind::Empty, .icon = icon, .line = message, .compact = true});
}

void loading(Ui& ui, const theme::Palette& pal, std::string_view message) {
  widgets::loading_notice(ui, pal, message, true);
}

Response search_pill(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                     float icon_size, std::string_view placeholder, std::string& text, bool focused) {
  // Half the height makes the ends full half-circles: a 44-point field gets 22. The cap is 255.
  const float radius = std::clamp(std::round(r.height() / 2), 0.0f, 255.0f);
  ui.painter().rect_filled(r, radius, pal.surface);
  const float px = css::hairline(ui);
  if (focused) ui.painter().rect_stroke(r, radius, Stroke{px, kit::field_line(pal)}, StrokeKind::Inside);
  const Response pill = ui.interact(r, ui.id().with("pill").with(id), Sense::Click);
  // The outline is painted inside the pill, so a focused field shifts its content by that width.
  const float ix = r.min.x + 16 + (focused ? px : 0);
  const float w = css::icon_left(ui, icon::magnifying_glass, pal.text_secondary, ix, r.center().y, icon_size);
  css::Input input;
  input.key = std::string(id);
  input.placeholder = std::string(placeholder);
  input.placeholder_color = Color::hex(0x757575);
  input.text_color = pal.text;
  input.font = FontId::proportional(14);
  input.request_focus = pill.clicked;
  const float x = ix + w + gap;
  // In a pill too narrow for its icon the field gets zero width, not a negative one.
  return input.show(ui, Rect({x, r.min.y}, {std::max(x, r.max.x - 16), r.max.y}), text);
}

// The placeholder also stands in while a known cover has no texture.
void artwork(Ui& ui, const app::App& app, const models::Podcast& show, Rect r, std::uint8_t radius) {
  if (show.artwork)
    if (auto t = widgets::cover_texture(ui, app, *show.artwork, r)) {
      ui.painter().image_rounded(t->id, r, radius);
      return;
    }
  ui.painter().rect_filled(r, radius, app.appearance.palette.surface);
  css::icon(ui, icon::podcast, app.appearance.palette.text_secondary, r.center().x, r.center().y, 38);
}

}  // namespace ui::listen
