/*
 * Draws the sign-in card and turns its clicks into calls on the app state. show places the card in
 * a scroll area, content picks the body from the login state, and form offers the ways to sign in
 * when nothing is pending or after a failure. The typed text lives in app.login, so nothing is
 * kept here between frames. The card's height depends on its body, so the body is laid out first,
 * and the fill and the room below are worked out from where it ended.
 */
#include "ui/frame/login.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/platform.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/kit/logo.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::login {

namespace {

constexpr float kColumn = 360;
constexpr float kMarginX = 40;
constexpr float kMarginY = 32;
constexpr float kFieldMarginX = 10;
constexpr float kFieldMarginY = 8;
constexpr float kButtonH = 42;
constexpr float kGap = 8;
constexpr float kCardRadius = 14;

FontId body_font(const Ui& ui) { return ui.ctx().style().text_style(TextStyle::Body); }
using kit::bold;

// One centred line of text taking its own row.
void centred(Ui& ui, std::string_view text, const FontId& font, Color colour) {
  const float h = css::line_h(ui, font);
  Rect row = ui.allocate_space({ui.available_width(), h});
  css::text_center(ui, font, colour, text, row.center().x, row.center().y);
}

// Text wrapped to the column, each line centred or from the left.
void wrapped(Ui& ui, std::string_view text, const FontId& font, Color colour, float width,
             bool centre) {
  const float h = css::line_h(ui, font);
  for (const std::string& line : css::wrap_lines(ui, text, font, width)) {
    Rect row = ui.allocate_space({ui.available_width(), h});
    if (centre) css::text_center(ui, font, colour, line, row.center().x, row.center().y);
    else css::text_mid(ui, font, colour, line, row.min.x, row.center().y, width);
  }
}

// The logo in a colour, through the kit's one painter of it.
void logo_square(Ui& ui, float size, Color colour) {
  auto [rect, resp] = ui.allocate_exact_size({size, size}, Sense::Hover);
  kit::paint_logo(ui.ctx(), ui.painter(), rect, colour);
}

// A single-line field on the raised fill with its inner margins.
Response field(Ui& ui, app::App& app, std::string_view key, std::string& text,
               std::string_view hint, bool password) {
  const theme::Palette& p = app.appearance.palette;
  css::Input in;
  in.font = body_font(ui);
  in.key = std::string(key);
  in.placeholder = std::string(hint);
  in.text_color = p.text;
  in.placeholder_color = p.text_secondary;
  in.password = password;
  // One line of text plus 8 px above and below: a line of 18 px gives a field of 34. The input is
  // inset at the sides but keeps the full height.
  const float h = css::line_h(ui, in.font) + 2 * kFieldMarginY;
  Rect r = css::row(ui, h);
  css::fill(ui, r, 8, p.surface);
  return in.show(ui, Rect({r.min.x + kFieldMarginX, r.min.y}, {r.max.x - kFieldMarginX, r.max.y}), text);
}

void form(Ui& ui, app::App& app) {
  const theme::Palette& p = app.appearance.palette;
  if (wide_button(ui, app, "Se connecter avec OM'ID", true).clicked)
    app.login_with_browser("/auth/oidc/login");
  ui.add_space(6);

  // Two equal columns.
  const Rect row = Rect::from_min_size(ui.cursor(), {ui.available_width(), kButtonH});
  // In a column of 360 px each half is (360 - 8) / 2 = 176, so the buttons span 0 to 176 and 184
  // to 360.
  const float half = (row.width() - kGap) / 2;
  Ui left = ui.child(Rect::from_min_size(row.min, {half, kButtonH}), "google");
  Ui right = ui.child(Rect::from_min_size({row.max.x - half, row.min.y}, {half, kButtonH}), "discord");
  if (wide_button(left, app, "Google", false).clicked) app.login_with_browser("/auth/google/signin");
  if (wide_button(right, app, "Discord", false).clicked) app.login_with_browser("/auth/discord/signin");
  // The buttons sit in child areas over a rectangle that was computed but not allocated; the row
  // is claimed here so that what follows starts below them.
  ui.allocate_space({row.width(), kButtonH});

  ui.add_space(16);
  Rect line = css::row(ui, 1);
  css::hline(ui, p.border, line.min.x, line.max.x, line.min.y);
  ui.add_space(6);
  centred(ui, "Ou avec un mot de passe", FontId::proportional(12), p.text_secondary);
  ui.add_space(4);

  Response id = field(ui, app, "identifier", app.login.identifier, "E-mail ou nom d'utilisateur", false);
  ui.add_space(kGap);
  Response pw = field(ui, app, "password", app.login.password, "Mot de passe", true);
  ui.add_space(8);
  bool submit = wide_button(ui, app, "Se connecter", false).clicked;
  // A submit from either field counts like a click on the button. The call comes after both fields
  // are shown, so it sees this frame's typing.
  if (submit || id.submitted || pw.submitted) app.login_with_password();

  ui.add_space(10);
  const FontId font = body_font(ui);
  const float h = css::line_h(ui, font);
  const float w = css::width(ui, "Créer un compte", font);
  auto [link, resp] = ui.allocate_exact_size({ui.available_width(), h}, Sense::Hover);
  // The row spans the column but senses hover alone; the clickable part is cut to the measured
  // width of the words.
  Rect text_rect = Rect::from_min_size({link.center().x - w / 2, link.min.y}, {w, h});
  Response click = ui.interact(text_rect, ui.make_id("signup"), Sense::Click);
  css::text_center(ui, font, click.hovered ? p.text : p.text_secondary, "Créer un compte",
                   link.center().x, link.center().y);
  if (click.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (click.clicked) platform::open_url(platform::service_origin() + "/auth/oidc/login?signup=1");
}

}  // namespace

float top_space(float available_height) {
  // A height of 800 gives 400 - 300 = 100; at 648 the result meets the floor of 24 and lower
  // windows stay there. The rounding takes 50.55 to 1618 / 32 = 50.5625.
  const float v = std::max(24.0f, available_height * 0.5f - 300.0f);
  return std::round(v * 32.0f) / 32.0f;
}

Color label_colour(Color accent) {
  // The weights add up to 1000, so the threshold is a brightness of 151 out of 255: grey 151 gets
  // black text, grey 150 white.
  const long lum = 299L * accent.r + 587L * accent.g + 114L * accent.b;
  return lum >= 151000 ? Color::rgb(0, 0, 0) : Color::rgb(255, 255, 255);
}

Response wide_button(Ui& ui, app::App& app, std::string_view label, bool primary) {
  const theme::Palette& p = app.appearance.palette;
  auto [rect, resp] = ui.allocate_exact_size({ui.available_width(), kButtonH}, Sense::Click);
  Color fill = primary ? p.primary : p.surface;
  if (resp.hovered) fill = primary ? p.primary_hover : p.surface_hover;
  css::fill(ui, rect, 8, fill);
  // The label colour comes from the resting accent even when hovered, so it does not flip under
  // the pointer.
  css::text_center(ui, bold(15), primary ? label_colour(p.primary) : p.text, label,
                   rect.center().x, rect.center().y);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

// The first match wins: signing_in hides whatever the state holds, Busy and Waiting replace the
// form, and Failed draws its message, then falls through to the form for another try. `s` refers
// to the live state, not to a copy.
void content(Ui& ui, app::App& app) {
  const theme::Palette& p = app.appearance.palette;
  const FontId font = body_font(ui);
  const app::LoginState& s = app.login.state;
  using Kind = app::LoginState::Kind;

  if (app.login.signing_in) {
    kit::spinner_row(ui, 24, p.primary);
    centred(ui, "Reconnexion…", font, p.text_secondary);
    return;
  }
  if (s.is(Kind::Busy)) {
    kit::spinner_row(ui, 24, p.primary);
    centred(ui, s.text, font, p.text_secondary);
    return;
  }
  if (s.is(Kind::Waiting)) {
    kit::spinner_row(ui, 26, p.primary);
    ui.add_space(8);
    wrapped(ui, "Termine la connexion dans ton navigateur", bold(16), p.text,
            ui.available_width(), true);
    wrapped(ui, "Onmira Tavrel s'ouvrira tout seul ensuite. Tu peux fermer l'onglet une fois connecté.",
            font, p.text_secondary, ui.available_width(), true);
    ui.add_space(14);
    const std::string url = s.text;  // the button may change the state
    if (wide_button(ui, app, "Rouvrir la page de connexion", false).clicked) platform::open_url(url);
    ui.add_space(6);
    if (wide_button(ui, app, "Annuler", false).clicked) {
      // The call may change the state `s` refers to, so nothing more is drawn from it this frame.
      app.cancel_login();
      return;
    }
    if (app.now() - s.since >= std::chrono::seconds(6)) ui.ctx().request_repaint_after(1.0);
    return;
  }
  if (s.is(Kind::Failed)) {
    const float inner = ui.available_width() - 20;
    const auto lines = css::wrap_lines(ui, s.text, font, inner);
    const float lh = css::line_h(ui, font);
    // Lines are wrapped 20 px narrower than the box, for 10 px of padding all round: two lines of
    // 18 px make it 56 tall.
    Rect frame = ui.allocate_space({ui.available_width(), lines.size() * lh + 20});
    css::fill(ui, frame, 8, p.error.faded(0.25f));
    float y = frame.min.y + 10;
    for (const std::string& line : lines) {
      css::text_mid(ui, font, p.text, line, frame.min.x + 10, y + lh / 2, inner);
      y += lh;
    }
    ui.add_space(10);
  }
  form(ui, app);
}

void show(Ui& ui, app::App& app) {
  const theme::Palette& p = app.appearance.palette;
  const Rect whole = ui.max_rect();
  ui.painter().rect_filled(whole, 0, p.sidebar_bg);

  // A card taller than the window (a long failure under a low window) scrolls, so that its
  // buttons stay within reach. It is centred on the whole window, the bar's room included:
  // a card that fits stands where it always has.
  const float card_w = kColumn + 2 * kMarginX;
  // A window 1000 px wide puts the card at 280; one narrower than 440 puts it at the left edge,
  // not at a negative offset.
  const float x = whole.min.x + std::max(0.0f, (whole.width() - card_w) / 2);
  widgets::solid_scroll(ui, p);
  ui.scroll_area(whole, "login", [&](Ui& page) {
    // Heights are measured from where the page's content begins, so that the room below the card
    // does not depend on the scroll position.
    const float origin = page.cursor().y;
    page.add_space(top_space(whole.height()));
    const float top = page.cursor().y;
    Rect card;
    // The card goes beneath the column, whose height it takes once the column is drawn.
    page.beneath(
        [&](Ui& in) {
          // The height is unknown until the content is drawn, so the column is open downwards and
          // the card's bottom is read from its cursor afterwards.
          Ui column = in.child(Rect({x + kMarginX, top + kMarginY}, {x + kMarginX + kColumn, INFINITY}),
                               "login-card");
          column.set_align(Align::Center);
          logo_square(column, 72, p.accent_text);
          column.set_align(Align::Min);
          column.add_space(8);
          centred(column, "Onmira Tavrel", bold(28), p.text);
          centred(column, "Connecte-toi pour écouter ta musique", body_font(column), p.text_secondary);
          column.add_space(20);
          content(column, app);
          card = Rect({x, top}, {x + card_w, column.cursor().y + kMarginY});
        },
        [&](const Painter& under) { under.rect_filled(card, CornerRadius(kCardRadius), p.bg_elevated); });
    // Under the card as much room as above it, or what the window has left when that is less:
    // a card that fits does not scroll, one that does not ends clear of the window's edge.
    const float left = whole.height() - (card.max.y - origin);
    // With a window of 800 and 100 above, a card of 500 leaves 200 and gets 100 below; one of 650
    // leaves 50 and takes it all, ending at exactly 800; one of 900 leaves -200 and gets 100,
    // making a page of 1100 that scrolls.
    const float under = left >= 0 ? std::min(left, top - origin) : top - origin;
    // The column was a child area, so the page's cursor is moved by hand past the card and its
    // lower room.
    page.set_cursor({page.max_rect().min.x, card.max.y + under});
  });
}

}  // namespace ui::login
