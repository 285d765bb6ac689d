// The friends page ("Social"): the user search with its results, the friend requests waiting
// for an answer and the friends with what each one plays. It loads nothing itself and draws
// the rows in view from copies, so that an action started from a row cannot disturb the rest
// of the loop.
#include <algorithm>

#include "base/applog.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/panels.hpp"
#include "ui/widgets.hpp"

namespace ui {

bool enter_pressed(const Context& ctx) {
  const auto& events = ctx.input().key_events;
  return std::any_of(events.begin(), events.end(), [](const KeyEvent& e) { return e.pressed && e.key == Key::Enter; });
}

namespace pages {

namespace {

// A friend's row, its avatar, and the room its buttons take at its right end.
constexpr float kRowH = 58, kAvatar = 40, kButtonsW = 250;

void social_row(Ui& ui, app::App& app, const SocialRow& row) {
  const auto& pal = app.appearance.palette;
  const Rect r = css::row(ui, kRowH);
  // A row out of view keeps its place only: two hundred friends do not fetch two hundred avatars.
  if (!r.intersects(ui.clip_rect())) return;
  const Response resp = ui.interact(r, ui.id().with("social-row").with(row.id).with(row.result ? 1ull : 0ull),
                                    Sense::Click);
  if (resp.hovered) ui.painter().rect_filled(r, kit::corner(kit::kCornerRow), pal.surface.faded(0.6f));
  const float x0 = r.min.x, yc = r.center().y;
  widgets::paint_cover_radius(ui, app, api::avatar_url(row.id), Rect::from_center_size({x0 + 28, yc}, {kAvatar, kAvatar}),
                              widgets::Radius(kit::kCornerRound));
  // The texts end before the buttons: a long name would run under them.
  const float bx = r.max.x - kButtonsW, tx = x0 + 60, tw = std::max(0.0f, bx - 12 - tx);
  css::text_mid(ui, kit::bold(14.5f), pal.text, row.name, tx, yc - 10, tw);
  const FontId sf = FontId::proportional(12);
  if (row.subtitle) css::text_mid(ui, sf, pal.text_secondary, *row.subtitle, tx, yc + 11, tw);
  else if (row.online) css::text_mid(ui, sf, pal.primary, "En ligne", tx, yc + 11, tw);

  // The buttons sit in the last 250 points, side by side and centred on the row: one under
  // the other, two would not fit its height and the second would cover the next row.
  const SocialButtons kind = social_buttons(app, row);
  float x = bx;
  Rect hit = Rect::nothing();
  auto button = [&](const char* label, bool accent) {
    css::Btn b;
    b.label = label;
    b.size = 14;
    b.pad = accent ? Vec2{32, 10} : Vec2{24, 10};
    b.secondary = !accent;
    const Vec2 sz = b.measure(ui);
    const Rect br = Rect::from_min_size({x, yc - sz.y / 2}, sz);
    x += sz.x + 8;
    hit = hit.union_with(br);
    return b.paint(ui, pal, br).clicked;
  };
  bool acted = false;
  if (kind == SocialButtons::Add) {
    if (button("Ajouter", true)) app.add_friend(row.id), acted = true;
  } else if (kind == SocialButtons::AcceptRefuse) {
    if (button("Accepter", true)) app.accept_friend(row.id), acted = true;
    if (button("Refuser", false)) app.reject_friend(row.id), acted = true;
  } else if (button("Profil", false)) {
    app.navigate(app::Page::profile(row.id));
    acted = true;
  }
  const auto& at = ui.ctx().input().pointer;
  if (resp.clicked && !acted && !(at && hit.contains(*at))) app.navigate(app::Page::profile(row.id));
}

}  // namespace

std::optional<std::string> friend_subtitle(const models::Friend& f) {
  if (f.nowPlaying && f.nowPlaying->track)
    return applog::fill("Écoute {} - {}", {f.nowPlaying->track->title, f.nowPlaying->track->artist});
  if (f.lastTrack) return applog::fill("Dernier titre : {} - {}", {f.lastTrack->title, f.lastTrack->artist});
  return std::nullopt;
}

SocialButtons social_buttons(const app::App& app, const SocialRow& row) {
  if (row.result) return SocialButtons::Add;
  const bool asked = std::any_of(app.social.requests.begin(), app.social.requests.end(),
                                 [&](const models::PendingRequest& p) { return p.id == row.id; });
  return asked ? SocialButtons::AcceptRefuse : SocialButtons::Profile;
}

std::vector<SocialSection> friends_sections(const app::App& app) {
  using L = SocialSection::List;
  std::vector<SocialSection> out;
  if (const auto* hits = app.social.results.value(); hits && !hits->empty())
    out.push_back({"Résultats", L::Results, hits->size()});
  if (!app.social.requests.empty())
    out.push_back({applog::fill("Demandes ({})", {std::to_string(app.social.requests.size())}), L::Requests,
                   app.social.requests.size()});
  out.push_back({"Amis", L::Friends, app.social.friends.size()});
  return out;
}

SocialRow social_row_at(const app::App& app, const SocialSection& section, std::size_t i) {
  switch (section.list) {
    case SocialSection::List::Results: {
      const auto& u = (*app.social.results.value())[i];
      return {u.id, u.username, std::nullopt, false, true};
    }
    case SocialSection::List::Requests: {
      const auto& u = app.social.requests[i];
      return {u.id, u.username, "Veut être ton ami", false, false};
    }
    case SocialSection::List::Friends: break;
  }
  const auto& f = app.social.friends[i];
  return {f.id, f.username, friend_subtitle(f), f.online, false};
}

void friends(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  const FontId tf = kit::bold(30), lf = FontId::proportional(14);
  css::put(ui, tf, css::galley(ui, "Social", tf, pal.text, 0, INFINITY), pal.text, ui.cursor().x, ui.cursor().y,
           css::line_h(ui, tf));
  ui.add_space(css::line_h(ui, tf) + ui.spacing());
  const Rect sub = css::row(ui, css::line_h(ui, lf));
  css::text_mid(ui, lf, pal.text_secondary, "Qui est en ligne, ce qu'ils écoutent.", sub.min.x, sub.center().y, INFINITY);
  ui.add_space(10);
  {
    css::Flow row(ui, 8, 8);
    const float h = css::line_h(ui, lf) + 16;
    const Rect field = row.place({320, h});
    css::fill(ui, field, kit::corner(kit::kCorner), pal.surface);
    css::Input in;
    in.key = "user-search";
    in.placeholder = "Chercher quelqu'un";
    in.text_color = pal.text;
    in.placeholder_color = pal.text_secondary;
    const Response r = in.show(ui, Rect({field.min.x + 10, field.min.y}, {field.max.x - 10, field.max.y}), app.social.query);
    if (r.lost_focus && enter_pressed(ui.ctx())) app.search_users();
    // The active pill's look; the kit's pill takes no clicks, so it is the button it is made of.
    css::Btn b;
    b.label = "Chercher";
    b.size = 14;
    b.pad = {32, 10};
    const Vec2 sz = b.measure(ui);
    const Rect br = row.place(sz);
    if (b.paint(ui, pal, br.translate({0, (h - sz.y) / 2})).clicked) app.search_users();
    row.end();
  }
  // The rows in view are copied before they act, so that an action cannot disturb the loop;
  // the others only keep their place, so a long list costs a frame what a short one does.
  // A search on its way or failed says so where its hits go.
  if (app.social.results.is_loading() || app.social.results.is_failed()) {
    widgets::section_title(ui, app, "Résultats");
    bool retry = false;
    widgets::unsettled(ui, app.appearance.palette, app.social.results, "Recherche…", retry);
    if (retry) app.search_users();
  }
  const std::vector<SocialSection> sections = friends_sections(app);
  for (const SocialSection& section : sections) {
    widgets::section_title(ui, app, section.title);
    std::vector<std::pair<Vec2, SocialRow>> shown;
    lists::rows(ui, section.count, 58, [&](Ui& r, std::size_t i) {
      shown.emplace_back(r.cursor(), social_row_at(app, section, i));
    });
    const Vec2 end = ui.cursor();
    for (const auto& [at, row] : shown) {
      ui.set_cursor(at);
      social_row(ui, app, row);
    }
    ui.set_cursor(end);
  }
  if (sections.back().count == 0) {
    // No friend listed is "no friend" only once the service said so.
    if (const std::string* failure = app.loads.failure(app::SignedInLoad::Friends)) {
      if (widgets::failed_notice(ui, app.appearance.palette, "", *failure, true, true)) app.refresh_social();
    } else if (app.loads.waiting(app::SignedInLoad::Friends)) {
      widgets::loading_notice(ui, app.appearance.palette, "Chargement des amis…", true);
    } else {
      widgets::empty_state(ui, app, "Aucun ami pour l'instant. Cherche quelqu'un ci-dessus.");
    }
    return;
  }
  ui.add_space(24);
}

}  // namespace pages
}  // namespace ui
