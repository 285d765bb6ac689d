// The modal frame, its title and its foot row.
#include "ui/kit/modal.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/textutil.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"

namespace ui::kit {

namespace {
// Builds a dialog frame by frame: modal opens the frame, draws the title and runs the caller's
// body, which normally ends with foot or foot_row. Those measure the buttons, split them into rows
// and report the index of the one clicked. Nothing here closes a dialog: modal only returns the
// request, and the caller acts on it. Primary and secondary buttons go through the kit's button,
// while the danger one is painted here.
constexpr Color kDanger = Color::hex(0xff5555);
constexpr Color kDangerHover = Color::hex(0xe04848);
constexpr Color kWhite{255, 255, 255, 255};
constexpr float kTitleSize = 20;

// Carries over label, icon and role only; `enabled` is left to foot_row, which fades the button
// and drops its click.
css::Btn kit_button(const FootButton& b) {
  css::Btn k;
  k.label = std::string(b.label);
  k.icon = std::string(b.icon);
  k.pad = {b.role == ButtonRole::Secondary ? 24.0f : 32.0f, 10};
  k.size = 14;
  k.secondary = b.role == ButtonRole::Secondary;
  return k;
}

FontId danger_font(const theme::Palette& pal) { return FontId::named(pal.term ? 12 : 14, "bold"); }
}  // namespace

ModalFrame modal_frame(std::string_view id, const theme::Palette& pal, float width) {
  ModalFrame f;
  f.id = Id::of(id);
  f.fill = pal.glass ? Color{19, 19, 24, 240} : pal.bg_elevated;
  f.stroke = pal.term ? Stroke{1, pal.primary} : Stroke{};
  f.corner_radius = CornerRadius(kit::corner(kit::kCornerCard));
  f.inner_margin = Margin(kModalPad);
  f.shadow = Shadow{{0, 0}, 40, 0, Color{0, 0, 0, 204}};
  f.backdrop = Color{0, 0, 0, 179};
  f.width = width;
  return f;
}

// Measures the wrapped text first (the last argument of paragraph is false), reserves a row of
// that height plus the gap, then paints with the same width. The icon's lead shifts every line, so
// wrapped lines align with the first.
void modal_title(Ui& ui, Color color, std::string_view text, float gap, std::string_view icon) {
  const FontId font = FontId::named(kTitleSize, "bold");
  const float lh = css::line_h(ui, font);
  const float lead = icon.empty() ? 0.0f : css::icon_w(ui, icon, kTitleSize) + css::width(ui, " ", font);
  const float w = std::max(0.0f, ui.available_width() - lead);
  const float h = css::paragraph(ui, font, color, text, 3, 0, 0, w, lh, false);
  const Rect r = css::row(ui, h + gap);
  if (!icon.empty()) css::icon_left(ui, icon, color, r.min.x, r.min.y + lh / 2, kTitleSize);
  css::paragraph(ui, font, color, text, 3, r.min.x + lead, r.min.y, w, lh, true);
}

bool modal_title_with_close(Ui& ui, const theme::Palette& pal, std::string_view text, float gap) {
  const FontId font = FontId::named(kTitleSize, "bold");
  const float lh = css::line_h(ui, font);
  const Rect row = css::row(ui, std::max(lh, kIconButton));
  // 40 is the 32-point close button plus 8 points of clearance.
  css::text_mid(ui, font, pal.text, text, row.min.x, row.center().y, row.width() - 40);
  const float half = kIconButton / 2;
  Ui right = ui.child(Rect({row.max.x - kIconButton, row.center().y - half}, {row.max.x, row.center().y + half}), "close");
  const bool clicked = widgets::icon_button(right, icon::xmark, pal.text_secondary, "Fermer", 15).clicked;
  ui.add_space(gap);
  return clicked;
}

Vec2 foot_button_size(const Ui& ui, const FootButton& b) {
  if (b.role != ButtonRole::Danger) return kit_button(b).measure(ui);
  // As wide and tall as the kit's primary button of the same label.
  return kit_button({b.label, ButtonRole::Primary, b.icon}).measure(ui);
}

Response foot_button(Ui& ui, const theme::Palette& pal, const FootButton& b, Rect r) {
  if (b.role != ButtonRole::Danger) return kit_button(b).paint(ui, pal, r);
  // The id comes from the label, so two danger buttons with the same label in one Ui would share
  // an id.
  Response resp = ui.interact(r, ui.id().with("danger").with(b.label), Sense::Click);
  ui.painter().rect_filled(r, CornerRadius(kit::corner(kit::kCornerButton)), resp.hovered ? kDangerHover : kDanger);
  const FontId font = danger_font(pal);
  const std::string label = pal.term ? textutil::upper(b.label) : std::string(b.label);
  GalleyPtr g = css::galley(ui, label, font, kWhite, pal.term ? 1 : 0, INFINITY);
  const float lh = css::line_h(ui, font);
  css::put(ui, font, g, kWhite, r.center().x - g->rect.width() / 2, r.center().y - lh / 2, lh);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

FootRow foot_row(Ui& ui, const theme::Palette& pal, std::span<const FootButton> buttons, float gap) {
  ui.add_space(gap);
  std::vector<Vec2> sizes;
  for (const FootButton& b : buttons) sizes.push_back(foot_button_size(ui, b));
  // Buttons too wide to stand together go on rows above, so that none leaves the frame: the
  // bottom row holds the first named, each row as many as fit, right-aligned, the kit's gap
  // apart across and up.
  const float width = ui.available_width();
  // Index of the first button of each row. It starts with one row even for no buttons; that row
  // then has no height and `free` spans its width.
  std::vector<std::size_t> starts{0};
  float used = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const float add = (i == starts.back() ? 0 : kModalButtonGap) + sizes[i].x;
    // The first test gives a button wider than the frame a row of its own without leaving an empty
    // one before it; the half point absorbs rounding. With a width of 304, buttons of 120, 140 and
    // 130 use 120, then 272, then would need 414, so the third starts a new row.
    if (i > starts.back() && used + add > width + 0.5f) {
      starts.push_back(i);
      used = sizes[i].x;
    } else {
      used += add;
    }
  }
  FootRow out;
  // Rows are laid out downwards, so the last one is drawn first and the first-named buttons land
  // at the bottom.
  for (std::size_t line = starts.size(); line-- > 0;) {
    const std::size_t from = starts[line], to = line + 1 < starts.size() ? starts[line + 1] : sizes.size();
    float h = 0;
    for (std::size_t i = from; i < to; ++i) h = std::max(h, sizes[i].y);
    const Rect row = css::row(ui, h);
    float right = row.max.x;
    for (std::size_t i = from; i < to; ++i) {
      const FootButton& b = buttons[i];
      const Rect r({right - sizes[i].x, row.center().y - sizes[i].y / 2}, {right, row.center().y + sizes[i].y / 2});
      const float opacity = ui.painter().opacity();
      // Multiplies the current opacity instead of replacing it, so a dialog that is itself fading
      // stays consistent; it is restored after the button.
      if (!b.enabled) ui.painter_mut().set_opacity(opacity * 0.45f);
      const bool clicked = foot_button(ui, pal, b, r).clicked;
      ui.painter_mut().set_opacity(opacity);
      if (clicked && b.enabled && !out.clicked) out.clicked = i;
      right = r.min.x - kModalButtonGap;
    }
    // `right` already has the gap taken off, and the max keeps the free rectangle from getting a
    // negative width when the buttons fill the row.
    if (line > 0) ui.add_space(kModalButtonGap);
    else out.free = Rect(row.min, {std::max(row.min.x, right), row.max.y});
  }
  return out;
}

std::optional<std::size_t> foot(Ui& ui, const theme::Palette& pal, std::span<const FootButton> buttons, float gap) {
  return foot_row(ui, pal, buttons, gap).clicked;
}

std::optional<std::size_t> foot(Ui& ui, const theme::Palette& pal, std::initializer_list<FootButton> buttons,
                                float gap) {
  // The span points into the list's own array, which outlives this call; only an index is
  // returned.
  return foot(ui, pal, std::span<const FootButton>(buttons.begin(), buttons.size()), gap);
}

ModalReply modal(Context& ctx, const theme::Palette& pal, const ModalSpec& spec, UiFn body) {
  ModalReply reply;
  // Set inside the callback and read after ctx.modal returns.
  bool closed = false;
  reply.response = ctx.modal(modal_frame(spec.id, pal, spec.width), [&](Ui& ui) {
    ui.set_spacing(0);
    if (spec.close_button) closed = modal_title_with_close(ui, pal, spec.title, spec.title_gap);
    else if (!spec.title.empty()) modal_title(ui, pal.text, spec.title, spec.title_gap, spec.title_icon);
    body(ui);
  });
  // Escape and the backdrop count only for the top-most dialog with no popup open, so one key
  // press does not also close the dialog beneath. The close button skips this test.
  const bool top = reply.response.topmost && !ctx.any_popup_open();
  const bool escape = spec.escape_closes && ctx.input().key_pressed(Key::Escape);
  const bool beside = spec.backdrop_closes && reply.response.backdrop_clicked;
  reply.close = closed || (top && (escape || beside));
  return reply;
}

}  // namespace ui::kit
