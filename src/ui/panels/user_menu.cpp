// The user menu under the top bar's account button: the name and address, then the pages of
// the account (administration for staff only) and the sign-out.
#include "ui/panels.hpp"

#include <algorithm>

#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/panels/internal.hpp"

namespace ui::panels {
namespace {


}  // namespace

// An address in `email`, even an empty one, wins over the profile's JSON, which is read only when
// it is an object with a string under "email".
std::string user_menu_header(const models::User& user) {
  std::string address;
  if (user.email) address = *user.email;
  else if (user.profile->is_object() && user.profile->contains("email") && (*user.profile)["email"].is_string())
    address = (*user.profile)["email"].get<std::string>();
  // The trim drops the joining space when there is no address: "lea " becomes "lea".
  return std::string(textutil::trim_white_space(user.username + " " + address));
}

// The order here is the order of the rows. An entry without a page is the sign-out: `user_menu`
// calls `logout` for it, so any new entry needs a page.
std::vector<UserMenuEntry> user_menu_entries(const models::User& user) {
  using K = app::Page::Kind;
  std::vector<UserMenuEntry> e;
  e.push_back({icon::user, "Mon profil", app::Page::profile(user.id)});
  e.push_back({icon::chart_simple, "Mes statistiques", app::Page(K::Stats)});
  if (user.isAdmin) e.push_back({icon::shield_halved, "Administration", app::Page(K::Admin)});
  e.push_back({icon::headset, "Support", app::Page(K::Support)});
  e.push_back({icon::right_from_bracket, "Déconnexion", std::nullopt});
  return e;
}

void user_menu(Ui& ui, const Response& button, app::App& app) {
  if (!app.login.user) return;
  // A copy, so the header and the rows still to be drawn don't depend on `app.login.user` after a
  // click has acted.
  const models::User user = *app.login.user;
  const theme::Palette& pal = app.appearance.palette;
  ui.menu_popup(
      button, top_frame(pal),
      [&](Ui& m) {
        m.set_spacing(0);
        const FontId f = FontId::proportional(16);
        const std::string text = user_menu_header(user);
        const float lh = css::line_h(m, f), px = css::hairline(m);
        // 16 points of padding each side, with a floor of 220: a text 150 wide gives 220, one 200
        // wide gives 232.
        const float w = std::max(css::width(m, text, f) + 32, 220.0f);
        // The extra `px` keeps room for the rule below the bottom padding.
        const Rect head = m.allocate_exact_size({w, lh + 32 + px}, Sense::Hover).first;
        css::put(m, f, css::galley(m, text, f, pal.text, 0, w), pal.text, head.min.x + 16,
                 head.min.y + 16, lh);
        css::hline(m, pal.border, head.min.x, head.max.x, head.max.y - px);
        for (const auto& e : user_menu_entries(user)) {
          if (!css::menu_row(m, pal, e.glyph, e.label, 16, 12, w, pal.text_secondary)) continue;
          if (e.page) app.navigate(*e.page);
          else app.logout();
          // Closes after either action; the loop still goes through the remaining rows.
          m.ctx().close_popup();
        }
      },
      kUnderButton);
}

}  // namespace ui::panels
