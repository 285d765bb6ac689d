// The frame of the cards that float over the page (the queue and social panels): a soft
// shadow, the elevated fill, a blocker that keeps every click, drag and hover on the card away
// from the page beneath, a hairline outline and the clipped content.
#include "ui/panels.hpp"

#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/panels/internal.hpp"

namespace ui::panels {

namespace {

// How far the shadow reaches past the card (its offset and blur).
constexpr float kShadowReach = 16 + 96;

}  // namespace

float floating(Context& ctx, Id id, Rect rect, Color border, const theme::Palette& pal, float inset,
               const std::function<float(Ui&)>& content) {
  float height = 0;
  Context::AreaStyle style;
  style.margin = kShadowReach;
  ctx.area(id, rect, [&](Ui& ui) {
    const Painter& p = ui.painter();
    const float rad = kit::corner(kit::kCornerCard);
    p.shadow(rect, rad, Shadow{{0, 16}, 96, 0, Color{0, 0, 0, 128}});
    p.rect_filled(rect, rad, pal.glass ? Color{19, 19, 24, 240} : pal.bg_elevated);
    ui.interact(rect, ui.id().with("block"), Sense::ClickAndDrag);
    css::border(ui, rect, static_cast<std::uint8_t>(rad), border);

    Ui card = ui.child(rect.intersect(ctx.screen_rect()), "card");
    card.set_spacing(0);
    const Rect inner({rect.min.x + inset, rect.min.y + inset}, {rect.max.x - inset, rect.max.y - inset});
    Ui body = card.child(inner, "content");
    body.set_spacing(0);
    height = content(body) + 2 * inset;
  }, style);
  return height;
}

}  // namespace ui::panels
