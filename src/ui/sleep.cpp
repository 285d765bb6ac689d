#include "ui/sleep.hpp"

#include <algorithm>

#include "ui/css.hpp"

namespace ui::sleep {

std::optional<std::string> select(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float size,
                                  std::string_view current,
                                  const std::vector<std::pair<std::string, std::string>>& options, float radius,
                                  Color fill) {
  const Response field = ui.interact(r, ui.id().with("select").with(id), Sense::Click);
  Context cx = ui.ctx();
  if (field.hovered) cx.set_cursor_icon(CursorIcon::PointingHand);
  const Painter& p = ui.painter();
  p.rect_filled(r, CornerRadius(radius), fill);
  p.rect_stroke(r, CornerRadius(radius), Stroke{css::hairline(ui), field.hovered ? pal.accent_text : pal.border});

  std::string_view label;
  for (const auto& [value, text] : options)
    if (value == current) {
      label = text;
      break;
    }
  const float cy = r.center().y;
  css::text_mid(ui, FontId::proportional(size), pal.text, label, r.min.x + 12, cy, r.width() - 34);
  p.line({{r.max.x - 15, cy - 2}, {r.max.x - 11, cy + 2}, {r.max.x - 7, cy - 2}}, Stroke{1.4f, pal.text});

  std::optional<std::string> picked;
  ui.menu_popup(
      field, css::menu_frame(pal),
      [&](Ui& list) {
        list.set_spacing(0);
        const float w = r.width() - 8;
        const float row_h = 12 + css::line_h(list, FontId::proportional(14));
        const float h = std::min(row_h * static_cast<float>(options.size()), 320.0f);
        const Rect area = list.allocate_space({w, h});
        list.scroll_area(area, "select-list", [&](Ui& rows) {
          rows.set_spacing(0);
          for (const auto& [value, text] : options)
            if (css::menu_row(rows, pal, "", text, 10, 6, w, value == current ? pal.accent_text : pal.text_secondary)) {
              picked = value;
              cx.close_popup();
            }
        });
      },
      PopupPlace{false, 2});
  return picked;
}

}  // namespace ui::sleep
