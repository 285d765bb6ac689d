/*
 * Draws the popups that open from the bell and the account button, paints user avatars and words
 * the age of a time stamp. Both popups pass a drawing callback to menu_popup and list from a copy
 * of the app's state, because a click handled while drawing calls straight back into the app.
 * Request rows show their user through avatar, which paints a loaded picture or else what
 * avatar_look decides. The choices of text, pages and colours sit in functions that take no Ui, so
 * they can be called without drawing anything.
 */
#include "ui/panels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "library.hpp"
#include "platform.hpp"
#include "textutil.hpp"
#include "theme/fonts.hpp"
#include "theme/site.hpp"
#include "theme/spec.hpp"
#include "ui/css.hpp"
#include "ui/topbar.hpp"

namespace ui::panels {
namespace {

// Code points from Unicode's private use area: they have a shape only in a font that defines them,
// so they go through theme::glyph and not into ordinary text.
constexpr char32_t kProfile = 0xF007, kStats = 0xE473, kAdmin = 0xF3ED, kSupport = 0xF590,
                   kLogout = 0xF2F5, kRefuse = 0xF00D, kAccept = 0xF00C;
// Shared by the popup's head, its empty note and its rows, so that they line up. The offsets in
// request_row are fitted to it.
constexpr float kNotifW = 320;

// The top bar's popups: the kit's menu frame without its margin and outline, a lighter shadow.
PopupFrame top_frame(const theme::Palette& pal) {
  PopupFrame f = css::menu_frame(pal);
  f.stroke = Stroke{};
  f.inner_margin = Margin(0);
  f.shadow.color = Color{0, 0, 0, 77};
  return f;
}

// Under the button, right edges aligned, closed by any click.
constexpr PopupPlace kUnderButton{true, 8, true};

// Across the 320 points the avatar takes 12 to 52, the texts start at 62, accept takes 242 to 270
// and refuse 280 to 308. The texts' 170 ends at 232, 10 before accept, so changing one of these
// numbers means checking the others.
void request_row(Ui& ui, app::App& app, const models::PendingRequest& req) {
  const theme::Palette& pal = app.palette;
  const Rect r = ui.allocate_exact_size({kNotifW, 60}, Sense::Hover).first;
  const float cy = r.center().y;
  avatar(ui, app, req.id, req.username, 1, Rect({r.min.x + 12, cy - 20}, {r.min.x + 52, cy + 20}));

  const FontId name_f = FontId::named(13, "bold"), line_f = FontId::proportional(11);
  const float l1 = css::line_h(ui, name_f), l2 = css::line_h(ui, line_f);
  // Centres the two lines as one block: the first starts half their joint height above the middle,
  // the second directly below it.
  const float x = r.min.x + 62, top = cy - (l1 + l2) / 2;
  css::put(ui, name_f, css::galley(ui, req.username, name_f, pal.text, 0, 170), pal.text, x, top, l1);
  css::put(ui, line_f, css::galley(ui, "souhaite être votre ami", line_f, pal.text_secondary, 0, 170),
           pal.text_secondary, x, top + l1, l2);

  const Painter& p = ui.painter();
  const Rect no_r({r.max.x - 40, cy - 14}, {r.max.x - 12, cy + 14});
  // The request's id is part of the button's id, which keeps the buttons of different rows apart.
  // The interaction comes before the painting because the colours depend on the hover.
  const Response no = ui.interact(no_r, ui.id().with("no").with(req.id), Sense::Click);
  // The resting fill is the icon's red at alpha 38 with the alpha multiplied in: 231, 76, 60 times
  // 38/255 gives 34, 11, 9.
  p.circle_filled(no_r.center(), 14, no.hovered ? Color{210, 69, 55, 255} : Color{34, 11, 9, 38});
  css::icon(ui, theme::glyph(kRefuse), no.hovered ? Color{255, 255, 255, 255} : Color::hex(0xe74c3c),
            no_r.center().x, cy, 11);

  const Rect ok_r = no_r.translate({-38, 0});
  const Response ok = ui.interact(ok_r, ui.id().with("ok").with(req.id), Sense::Click);
  p.circle_filled(ok_r.center(), 14, pal.primary);
  css::icon(ui, theme::glyph(kAccept), Color{0, 0, 0, 255}, ok_r.center().x, cy, 11);

  if (no.hovered || ok.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (ok.clicked) app.accept_friend(req.id);
  if (no.clicked) app.reject_friend(req.id);
}

// 255 × the opacity, rounded.
std::uint8_t unit_byte(float opacity) {
  // Clamping first keeps the result within a byte: 0.5 gives 127.5 and so 128, while 1.2 gives 255
  // and does not wrap.
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(opacity, 0.0f, 1.0f)));
}

// Rounds halves away from zero into a signed 64-bit count, saturating; not-a-number gives 0.
std::int64_t round_count(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // As a double this constant is 2^63, one more than the largest int64. Hence the >= below:
  // converting a value of 2^63 would be undefined.
  constexpr double kMax = 9223372036854775807.0;
  if (r >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (r <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

void notifications(Ui& ui, const Response& bell, app::App& app) {
  const theme::Palette& pal = app.palette;
  // Answering changes the list: the frame draws from what it held when it began.
  const std::vector<models::PendingRequest> requests = app.friend_requests;
  ui.menu_popup(
      bell, top_frame(pal),
      [&](Ui& m) {
        m.set_spacing(0);
        const float px = css::hairline(m);
        const FontId head_f = FontId::named(13, "bold");
        const float lh = css::line_h(m, head_f);
        // The height is the text line, 12 points above and below it, and the hairline, which is
        // drawn in the last px of the rectangle.
        const Rect head = m.allocate_exact_size({kNotifW, lh + 24 + px}, Sense::Hover).first;
        css::put(m, head_f, css::galley(m, "Notifications", head_f, pal.text, 0, kNotifW), pal.text,
                 head.min.x + 16, head.min.y + 12, lh);
        css::hline(m, pal.border, head.min.x, head.max.x, head.max.y - px);

        if (requests.empty()) {
          const FontId f = FontId::proportional(13);
          const Rect r = m.allocate_exact_size({kNotifW, css::line_h(m, f) + 40}, Sense::Hover).first;
          css::text_center(m, f, pal.text_secondary, "Aucune notification", r.center().x, r.center().y);
          return;
        }
        for (const auto& req : requests) request_row(m, app, req);
      },
      kUnderButton);
}

std::string user_menu_header(const models::User& user) {
  std::string address;
  // The profile is read only when the account has no e-mail at all. Its type checks come first
  // because the JSON may lack the key or hold something other than text there.
  if (user.email) address = *user.email;
  else if (user.profile.is_object() && user.profile.contains("email") && user.profile["email"].is_string())
    address = user.profile["email"].get<std::string>();
  // Trimming removes the joining space when the name or the address is empty.
  return std::string(textutil::trim_white_space(user.username + " " + address));
}

// The order here is the order on screen. An entry without a page is what user_menu takes for the
// sign-out.
std::vector<UserMenuEntry> user_menu_entries(const models::User& user) {
  using K = app::Page::Kind;
  std::vector<UserMenuEntry> e;
  e.push_back({theme::glyph(kProfile), "Mon profil", app::Page::profile(user.id)});
  e.push_back({theme::glyph(kStats), "Mes statistiques", app::Page(K::Stats)});
  if (user.isAdmin) e.push_back({theme::glyph(kAdmin), "Administration", app::Page(K::Admin)});
  e.push_back({theme::glyph(kSupport), "Support", app::Page(K::Support)});
  e.push_back({theme::glyph(kLogout), "Déconnexion", std::nullopt});
  return e;
}

void user_menu(Ui& ui, const Response& button, app::App& app) {
  if (!app.user) return;
  // A copy, since navigate or logout runs inside the loop below and may change app.user.
  const models::User user = *app.user;
  const theme::Palette& pal = app.palette;
  ui.menu_popup(
      button, top_frame(pal),
      [&](Ui& m) {
        m.set_spacing(0);
        const FontId f = FontId::proportional(16);
        const std::string text = user_menu_header(user);
        const float lh = css::line_h(m, f), px = css::hairline(m);
        // 16 points on each side of the text, but at least 220: a text 150 wide gives 220, one 300
        // wide gives 332. The rows get the same width.
        const float w = std::max(css::width(m, text, f) + 32, 220.0f);
        const Rect head = m.allocate_exact_size({w, lh + 32 + px}, Sense::Hover).first;
        css::put(m, f, css::galley(m, text, f, pal.text, 0, w), pal.text, head.min.x + 16,
                 head.min.y + 16, lh);
        css::hline(m, pal.border, head.min.x, head.max.x, head.max.y - px);
        for (const auto& e : user_menu_entries(user)) {
          if (!css::menu_row(m, pal, e.glyph, e.label, 16, 12, w, pal.text_secondary)) continue;
          if (e.page) app.navigate(*e.page);
          else app.logout();
          m.ctx().close_popup();
        }
      },
      kUnderButton);
}

std::string avatar_url(std::string_view user_id) {
  return platform::service_origin() + "/api/avatars/" + api::encode(user_id);
}

void avatar(Ui& ui, app::App& app, std::string_view user_id, std::string_view name, float opacity,
            Rect rect) {
  const Painter& p = ui.painter();
  std::optional<TextureHandle> tex;
  if (app.images) tex = app.images->get(avatar_url(user_id));
  // Three things can be missing: the image store or its answer, the handle inside it, and the
  // texture id. Each of them leads to the disc.
  if (tex && *tex && (*tex)->id) {
    // The same byte in all four channels fades colour and alpha together, as premultiplied colours
    // need.
    const std::uint8_t v = unit_byte(opacity);
    p.image_rounded((*tex)->id, rect, 255, Rect({0, 0}, {1, 1}), Color{v, v, v, v});
    return;
  }
  const AvatarLook look = avatar_look(app, user_id, name, opacity);
  p.circle_filled(rect.center(), rect.width() / 2, look.disc);
  if (!look.initial.empty())
    css::text_center(ui, FontId::named(0.44f * rect.width(), "black"), look.ink, look.initial,
                     rect.center().x, rect.center().y);
}

AvatarLook avatar_look(const app::App& app, std::string_view user_id, std::string_view name,
                       float opacity) {
  Color disc = app.palette.primary;
  for (const auto& f : app.friends) {
    if (f.id != user_id) continue;
    // A missing or unreadable accent leaves the primary in place. The search ends at the first
    // friend with this id either way.
    if (auto accent = f.accent())
      if (auto c = theme::parse_hex(*accent)) disc = *c;
    break;
  }
  return {disc.faded(opacity), avatar_initial(name), Color{0, 0, 0, unit_byte(opacity)}};
}

std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms) {
  if (stamp_ms < 1) return {};
  // Subtracting as doubles avoids integer overflow for extreme stamps. A stamp in the future gives
  // a negative count and reads "à l'instant".
  const std::int64_t m = round_count((static_cast<double>(now_ms) - static_cast<double>(stamp_ms)) / 60000);
  if (m < 1) return "à l'instant";
  if (m <= 59) return "il y a " + std::to_string(m) + " min";
  // Each unit is rounded from the one before, already rounded. An age of 35 h 30 min is 2130 min,
  // then 36 h, then 2 j, although 35.5 / 24 alone would round to 1.
  const std::int64_t h = round_count(static_cast<double>(m) / 60);
  if (h <= 23) return "il y a " + std::to_string(h) + " h";
  const std::int64_t d = round_count(static_cast<double>(h) / 24);
  if (d <= 29) return "il y a " + std::to_string(d) + " j";
  const std::string iso = library::date_of(stamp_ms / 1000);  // YYYY-MM-DD
  const auto dash = iso.find('-');
  // Reorders the parts around the first dash: "2027-01-05" has it at 4, so the day is read at 8,
  // the month at 5, giving "05/01/2027".
  return iso.substr(dash + 4, 2) + "/" + iso.substr(dash + 1, 2) + "/" + iso.substr(0, dash);
}

std::string relative_time(std::int64_t stamp_ms) {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 counts as 0. The explicit type lets max accept a count whose type
  // differs from int64.
  return relative_time(stamp_ms, std::max<std::int64_t>(now, 0));
}

}  // namespace ui::panels
