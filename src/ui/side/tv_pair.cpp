// The TV pairing dialog: the TV shows an eight-character code on the web player's /tv page; the
// user types it here (shown in capitals as typed) and "Valider" or Enter confirms it with the
// service. A bad code or the service's refusal shows under the field.
#include <algorithm>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/side.hpp"
#include "ui/kit/modal.hpp"

namespace ui::side {

namespace {


std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void tv_pair(Context& ctx, app::App& app) {
  if (!app.dialogs.tv_pairing) return;
  const theme::Palette& pal = app.appearance.palette;
  std::string code = app.dialogs.tv_pairing->code;
  const std::string error = app.dialogs.tv_pairing->error;
  bool submit = false, cancel = false;

  const kit::ModalSpec spec{.id = "tv-pair", .width = 392, .title = "Caster sur une TV", .title_gap = 8,
                            .title_icon = icon::tv, .backdrop_closes = true};
  const kit::ModalReply m = kit::modal(ctx, pal, spec, [&](Ui& ui) {
    css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                    "Sur ta TV, ouvre " + std::string(web_host()) +
                        "/tv dans le navigateur. Entre ici le code à 8 caractères affiché.");
    ui.add_space(16);

    // The code box.
    const FontId big = FontId::proportional(24);
    const float px = css::hairline(ui);
    const Rect box = css::row(ui, css::line_h(ui, big) + 28 + 2 * px);
    ui.painter().rect_filled(box, kit::corner(kit::kCorner), pal.surface);
    css::border(ui, box, static_cast<std::uint8_t>(kit::corner(kit::kCorner)), pal.border);
    const Rect in({box.min.x + 14, box.min.y + 14}, {box.max.x - 14, box.max.y - 14});
    const auto centred = [&](std::string_view text, Color c) {
      GalleyPtr g = css::galley(ui, text, big, c, 8, INFINITY);
      css::put(ui, big, g, c, in.center().x - g->rect.width() / 2, in.min.y, in.height());
    };
    if (code.empty()) centred("ABCD2345", Color::hex(0x757575));
    // The field edits the text; its own glyphs are invisible, the spaced capitals show it.
    TextEditOptions o;
    o.text_color = Color{0, 0, 0, 0};
    o.selection_color = Color{0, 0, 0, 0};
    o.font_size = 24;
    o.max_len = 8;
    o.request_focus = !ctx.wants_keyboard_input();
    Ui field = ui.child(in, "tv-pair-input");
    Response r = field.text_edit(in, "tv-pair-input", code, o);
    if (!code.empty()) centred(ascii_upper(code), pal.text);
    if (r.submitted || (r.has_focus && ctx.input().key_pressed(Key::Enter))) submit = true;

    if (!error.empty()) {
      ui.add_space(8);
      css::block_text(ui, FontId::proportional(13), Color::hex(0xff5555), error);
    }
    const auto clicked = kit::foot(ui, pal, {{"Valider"}, kit::kCancel});
    if (clicked == 0u) submit = true;
    if (clicked == 1u) cancel = true;
  });

  if (cancel || m.close) {
    app.dialogs.tv_pairing.reset();
    return;
  }
  app.dialogs.tv_pairing->code = ascii_upper(code);
  if (submit) app.pair_tv();
}

}  // namespace ui::side
