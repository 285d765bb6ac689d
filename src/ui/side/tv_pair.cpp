// The TV pairing dialog: the TV shows an eight-character code on the web player's /tv page; the
// user types it here (shown in capitals as typed) and "Valider" or Enter confirms it with the
// service. A bad code or the service's refusal shows under the field.
#include <algorithm>

#include "theme/apply.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/side.hpp"

namespace ui::side {

namespace {


std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void tv_pair(Context& ctx, app::App& app) {
  if (!app.tv_pairing) return;
  const theme::Palette& pal = app.palette;
  std::string code = app.tv_pairing->code;
  const std::string error = app.tv_pairing->error;
  bool submit = false, cancel = false;

  ModalFrame f = dialogs::modal("tv-pair", pal);
  f.stroke = theme::applied().term ? Stroke{1, pal.primary} : Stroke{};
  f.width = 392;
  const ModalResponse m = ctx.modal(f, [&](Ui& ui) {
    ui.set_spacing(0);
    // Title row.
    const FontId title_font = FontId::named(20, "bold");
    const Rect t = css::row(ui, css::line_h(ui, title_font) + 8);
    float x = t.min.x + css::icon_left(ui, icon::tv, pal.text, t.min.x, t.center().y, 20);
    x += css::width(ui, " ", title_font);
    css::text_mid(ui, title_font, pal.text, "Caster sur une TV", x, t.center().y, t.max.x - x);

    css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                    "Sur ta TV, ouvre " + std::string(web_host()) +
                        "/tv dans le navigateur. Entre ici le code à 8 caractères affiché.");
    ui.add_space(16);

    // The code box.
    const FontId big = FontId::proportional(24);
    const float px = css::hairline(ui);
    const Rect box = css::row(ui, css::line_h(ui, big) + 28 + 2 * px);
    ui.painter().rect_filled(box, kit::corner(8), pal.surface);
    css::border(ui, box, static_cast<std::uint8_t>(kit::corner(8)), pal.border);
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
    ui.add_space(20);

    // "Annuler" then "Valider" at the right edge.
    css::Btn ok;
    ok.label = "Valider";
    ok.pad = {32, 10};
    ok.size = 14;
    css::Btn no;
    no.label = "Annuler";
    no.pad = {24, 10};
    no.size = 14;
    no.secondary = true;
    const Vec2 so = ok.measure(ui), sn = no.measure(ui);
    const Rect row = css::row(ui, std::max(so.y, sn.y));
    const Rect rok({row.max.x - so.x, row.min.y}, {row.max.x, row.min.y + so.y});
    const Rect rno({rok.min.x - 12 - sn.x, row.min.y}, {rok.min.x - 12, row.min.y + sn.y});
    if (ok.paint(ui, pal, rok).clicked) submit = true;
    if (no.paint(ui, pal, rno).clicked) cancel = true;
  });

  const bool escape = m.topmost && !ctx.any_popup_open() && ctx.input().key_pressed(Key::Escape);
  if (cancel || m.backdrop_clicked || escape) {
    app.tv_pairing.reset();
    return;
  }
  app.tv_pairing->code = ascii_upper(code);
  app.tv_pairing->error = error;
  if (submit) app.pair_tv();
}

}  // namespace ui::side
