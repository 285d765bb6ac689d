/*
 * Paints the bar above the page and turns clicks on it into app calls. Controls sit at fixed
 * offsets from the two ends: the history buttons and the search pill from the left; the account
 * picture, settings, notifications, social and coin controls from the right. The search pill edits
 * the query in place and ends by handing its rectangle and focus to suggestions, so the popup sees
 * the query after this frame's edits. The sizing helpers keep the pill's arithmetic apart from the
 * drawing.
 */
#include "ui/frame/topbar.hpp"

#include <algorithm>
#include <cmath>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/css.hpp"
#include "ui/frame/overlays.hpp"
#include "ui/panels.hpp"

namespace ui {
namespace {
constexpr const char* kSearchHint = "Que souhaitez-vous écouter ?";
constexpr float kIcon = 16;
constexpr float kPitch = 40;  // one round button of the bar
// The search pill's ends, and its focus ring drawn that far outside it.
constexpr float kPillRadius = 24, kRingGap = 2;
// The requests badge on the bell and the ring of page colour cut around it; the coins pill,
// rounded in every look.
constexpr float kBadgeRadius = 8, kBadgeCut = 2;
constexpr float kCoinsRadius = 20;

void search_pill(Ui& ui, app::App& app, float left, float cy) {
  const theme::Palette& pal = app.appearance.palette;
  const bool term = pal.term;
  const float px = css::hairline(ui);
  // Taken before the input field edits the query, so the pill's size and the clear button agree
  // throughout the frame; typing the first character enlarges the pill on the next one.
  const bool was_empty = app.browsing.search.query.empty();
  const float w = search_field_w(ui, term);
  const Vec2 size = search_pill_size(px, was_empty, w);
  const Rect pill = Rect::from_min_size({left, cy - size.y / 2}, size);
  const Painter& p = ui.painter();

  Response pr = ui.interact(pill, Id::of("search-pill"), Sense::Click);
  p.rect_filled(pill, kit::corner(kPillRadius), term ? pal.bg : pal.surface);
  const float gx = pill.min.x + px + 24, my = pill.center().y;
  css::icon(ui, icon::magnifying_glass, pal.text_secondary, gx, my, 16);

  const Rect field = Rect::from_min_size({gx + 18, my - 9}, {w, 18});
  css::Input input;
  input.font = FontId::proportional(14);
  input.key = "topbar-search";
  input.placeholder = kSearchHint;
  input.text_color = pal.text;
  input.placeholder_color = pal.text_muted;
  // A click on the pill, its icon included, focuses the field. The app's flag is a one-time
  // request and is lowered as soon as it is passed on.
  input.request_focus = app.chrome.focus_search || pr.clicked;
  if (input.request_focus) app.chrome.focus_search = false;
  Response fr = input.show(ui, field, app.browsing.search.query);

  if (fr.has_focus) {
    css::border(ui, pill, kit::corner(kPillRadius), pal.accent_text);
    p.rect_stroke(pill.expand(kRingGap), kit::corner(kPillRadius + kRingGap), Stroke{2, pal.accent_text}, StrokeKind::Middle);
  } else {
    css::border(ui, pill, kit::corner(kPillRadius), kit::field_line(pal));
  }

  if (fr.changed) {
    app.search_edited();
    if (!app.navigation.page.is(app::Page::Kind::Search)) app.navigate(app::Page(app::Page::Kind::Search));
  }
  // Returning to a field that still holds text, from the album page for instance, reopens the
  // search page; an empty field leaves the page as it is.
  if (fr.gained_focus && !app.navigation.page.is(app::Page::Kind::Search) && !app.browsing.search.query.empty())
    app.navigate(app::Page(app::Page::Kind::Search));

  if (!was_empty) {
    Response c = css::button_at(ui, "search-clear", icon::xmark, field.max.x + 26, my, 16,
                                pal.text_secondary, pal.text, "Effacer la recherche");
    if (c.clicked) {
      // Clearing goes through search_edited just as typing does. The field has already been shown
      // this frame, so the focus flag takes effect on the next call.
      app.browsing.search.query.clear();
      app.search_edited();
      app.chrome.focus_search = true;
    }
  }
  suggestions(app, ui.ctx(), pill, fr.has_focus);
}

void avatar(Ui& ui, app::App& app, Rect sq) {
  const theme::Palette& pal = app.appearance.palette;
  const bool term = pal.term;
  Response r = ui.interact(sq, Id::of("user-menu"), Sense::Click);
  std::optional<TextureHandle> tex;
  // A picture needs both the image store and a logged-in user. Until a handle with a usable id
  // arrives, the first letter of the name stands on a coloured background; with no user that
  // background stays blank.
  if (app.images && app.login.user)
    tex = app.images->get(api::avatar_url(app.login.user->id));
  if (tex && *tex && (*tex)->id) {
    const Rect r2 = theme::applied().term ? sq.shrink(css::hairline(ui)) : sq;
    ui.painter().image_rounded((*tex)->id, r2, kit::corner(kit::kCornerRound));
  } else {
    ui.painter().rect_filled(sq, kit::corner(kit::kCornerRound), pal.primary);
    std::string initial = avatar_initial(app.login.user ? app.login.user->username : std::string());
    if (!initial.empty())
      css::text_center(ui, kit::black(14), Color{0, 0, 0, 255}, initial,
                       sq.center().x, sq.center().y);
  }
  if (term) ui.painter().rect_stroke(sq, 0, Stroke{1, pal.border});
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.tooltip(r, "Compte");
  panels::user_menu(ui, r, app);
}

}  // namespace

// Never narrower than its hint: the bundled font sets the hint wider than the nominal field.
float search_field_w(const Ui& ui, bool terminal) {
  // A hint 190 wide gives 192 in the normal look, while the terminal look keeps its 197.33.
  return std::max(terminal ? 197.33f : 162.67f, css::width(ui, kSearchHint, FontId::proportional(14)) + 2);
}

Vec2 search_pill_size(float px, bool query_empty, float field_w) {
  // Of the 58, 42 lie before the field and 16 after it; text in the query adds 42 for the clear
  // button. With px 1 and a field of 200 the pill is 260 by 36 when empty and 302 by 50 otherwise.
  float t = query_empty ? 18 : 32;
  return {2 * px + 58 + field_w + (query_empty ? 0 : 42), 2 * px + 16 + t};
}

std::string avatar_initial(std::string_view name) {
  if (name.empty()) return {};
  // Decodes to code points first, because the first byte alone would split a letter such as é,
  // which takes two bytes in UTF-8.
  std::u32string cps = textutil::to_u32(name);
  std::string first;
  textutil::append_utf8(first, cps[0]);
  return textutil::upper(first);
}

void topbar(Ui& ui, app::App& app, Rect t, float h, const TextureHandle& coin) {
  const theme::Palette& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const Painter& p = ui.painter();
  const float px = css::hairline(ui);
  const float L = t.min.x, Y = t.min.y, E = t.max.x, cy = Y + h / 2;

  if (!pal.glass) {
    float r = kit::corner(kit::kCorner);
    p.rect_filled(t, CornerRadius(r, r, 0, 0), pal.bg_elevated);
  }
  if (pal.term) css::hline(ui, pal.border, L, E, square ? t.max.y - px : t.max.y);

  const Color disc{0, 0, 0, 102};
  p.circle_filled({L + kPitch, cy}, kit::kIconButton / 2, disc);
  if (css::button_at(ui, "Page précédente", icon::chevron_left, L + kPitch, cy, kIcon, pal.text_secondary,
                     pal.text, "Page précédente").clicked)
    app.back();
  p.circle_filled({L + 2 * kPitch, cy}, kit::kIconButton / 2, disc);
  if (css::button_at(ui, "Page suivante", icon::chevron_right, L + 2 * kPitch, cy, kIcon, pal.text_secondary,
                     pal.text, "Page suivante").clicked)
    app.go_forward();

  if (app.navigation.page.is(app::Page::Kind::Search) || app.navigation.page.is(app::Page::Kind::Album))
    search_pill(ui, app, L + 112, cy);

  avatar(ui, app, Rect({E - 56, cy - 16}, {E - 24, cy + 16}));

  if (css::button_at(ui, "settings", icon::gear, E - 2 * kPitch, cy, kIcon, pal.text_secondary,
                     pal.text, "Paramètres").clicked)
    app.navigate(app::Page(app::Page::Kind::Settings));

  const Vec2 bell{E - 3 * kPitch, cy};
  Response b = css::button_at(ui, "bell", icon::bell, bell.x, bell.y, kIcon,
                              pal.text_secondary, pal.text, "Notifications");
  if (!app.social.requests.empty()) {
    const FontId font = kit::black(10);
    const std::string n = std::to_string(app.social.requests.size());
    const float w = badge_width(css::width(ui, n, font));
    // The right edge is fixed and the badge grows to the left with longer counts. Its height is
    // 16, so the radius of 8 gives half-round ends.
    const Rect badge({b.rect.max.x + 4 - w, b.rect.min.y - 4}, {b.rect.max.x + 4, b.rect.min.y + 12});
    p.rect_filled(badge.expand(kBadgeCut), kBadgeRadius + kBadgeCut, pal.bg);  // cuts the badge out of what lies below
    p.rect_filled(badge, kBadgeRadius, Color{210, 69, 55, 255});
    css::text_center(ui, font, Color{255, 255, 255, 255}, n, badge.center().x, badge.center().y);
  }
  panels::notifications(ui, b, app);

  // Read before the click is handled, so the icon changes colour on the next frame.
  const bool open = app.chrome.social_panel;
  Response s = css::button_at(ui, "social", icon::user_group, E - 4 * kPitch, cy, kIcon,
                              open ? pal.primary : pal.text_secondary, open ? pal.primary : pal.text,
                              "Social : qui est en ligne, ce qu'ils écoutent");
  if (s.clicked) {
    app.chrome.social_panel = !app.chrome.social_panel;
    // Raised on opening and lowered on closing, since it copies the state just toggled.
    app.chrome.social_focus = app.chrome.social_panel;
  }

  if (app.shop.economy) {
    const FontId font = kit::bold(14);
    const std::string text = widgets::fr_num(app.shop.economy->balance);
    // The 60 is 46 before the text, holding the coin, and 14 after it. Text 34 wide gives a pill
    // of 94, from E - 278 to E - 184, so larger balances extend it to the left.
    const float w = css::width(ui, text, font) + 60;
    const Rect pill({E - 184 - w, cy - 20}, {E - 184, cy + 20});
    Response c = ui.interact(pill, Id::of("coins"), Sense::Click);
    if (c.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.tooltip(c, "Vos OM'Coins, cliquez pour ouvrir la boutique");
    p.rect_filled(pill, kCoinsRadius, c.hovered ? pal.surface_hover : pal.surface);
    // Without a coin texture its place stays empty and the text does not move.
    if (coin && coin->id)
      p.image(coin->id, Rect({pill.min.x + 12, cy - 14}, {pill.min.x + 40, cy + 14}));
    css::text_mid(ui, font, pal.text, text, pill.min.x + 46, cy, INFINITY);
    if (c.clicked) app.navigate(app::Page(app::Page::Kind::Shop));
  }
}

}  // namespace ui
