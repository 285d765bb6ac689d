// The profile page: one tall header band (banner, framed avatar with its shadow, "PROFIL", the
// name, the biography and a line of facts, the relation buttons at the right), the sounds the
// user created, then for the own profile and for friends the trophies and the playlists, and on
// the own profile the editor. Everything is measured before it is painted, so the band is as
// tall as its text and never shorter than the avatar.
#include <cmath>

#include "service/account.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "theme/site.hpp"
#include "ui/kit/icons.hpp"
#include "ui/profile/internal.hpp"
#include "ui/shop.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui::profile {

std::optional<std::string> cosmetic(const models::UserProfile& p, std::string_view key) {
  if (!p.profile->is_object()) return std::nullopt;
  auto it = p.profile->find(key);
  if (it == p.profile->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool is_own(const app::App& app, const models::UserProfile& p) {
  return (app.login.user && app.login.user->id == p.id) || p.friendStatus == "self";
}

Color accent(const models::UserProfile& p) {
  if (auto a = p.accent())
    if (auto c = theme::parse_hex(*a)) return *c;
  return app::kDefaultAccent;
}

std::vector<RelationButton> relation_buttons(bool own, const std::optional<std::string>& status) {
  if (own) return {};
  const std::string s = status.value_or("");
  if (s == "friends") return {{icon::user_minus, "Retirer des amis", false, Relation::Remove}};
  if (s == "request_sent") return {{icon::hourglass_half, "Demande envoyée", false, Relation::Remove}};
  if (s == "request_received")
    return {{icon::check, "Accepter", true, Relation::Accept}, {icon::xmark, "Refuser", false, Relation::Remove}};
  return {{icon::user_plus, "Ajouter en ami", true, Relation::Add}};
}

std::string member_since(std::string_view created_at) {
  const std::string d = pages::fr_date(created_at);
  const auto sp = d.find(' ');
  return sp == std::string::npos ? std::string() : d.substr(sp + 1);
}

std::vector<Fact> facts(const models::UserProfile& p) {
  std::vector<Fact> out;
  out.push_back({icon::user_group, applog::fill("{} ami{}", {std::to_string(p.friendsCount), p.friendsCount >= 2 ? "s" : ""}), {}});
  if (p.isAdmin) out.push_back({icon::shield_halved, "Administrateur", {}});
  const std::string since = p.createdAt ? member_since(*p.createdAt) : std::string();
  if (!since.empty()) out.push_back({icon::calendar_day, "Membre depuis " + since, {}});
  else out.push_back({icon::star, "OG", Color::hex(0xF5C518)});
  if (p.discord && p.discord->get().is_object() && p.discord->get().contains("id") && !p.discord->get()["id"].is_null()) {
    const api::Json& d = *p.discord;
    auto text = [&](const char* k) -> std::string {
      auto it = d.find(k);
      return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string name = text("username");
    if (name.empty()) name = text("globalName");
    out.push_back({icon::discord, name, {}});
  }
  return out;
}

namespace {

// The header's avatar: a disc this wide in every look, its shadow and frame ring round with it.
constexpr float kAvatar = 192;
// The name's own size; a name too wide for the text block shrinks down to the floor before it
// wraps, so that a narrow window does not cut a word of it in two.
constexpr float kNameSize = 64, kNameFloor = 32;

css::Btn relation_btn(const RelationButton& b) {
  css::Btn btn;
  btn.icon = b.glyph;
  btn.label = b.label;
  btn.size = 14;
  btn.pad = b.primary ? Vec2{32, 10} : Vec2{24, 10};
  btn.secondary = !b.primary;
  return btn;
}

// The default band: the accent from 70 % at the top to 20 % at 60 % of the height, then to
// nothing at the bottom.
void default_band(Ui& ui, Rect r, Color accent) {
  const float mid = r.min.y + r.height() * 0.6f;
  const Color top = accent.faded(0.7f), line = accent.faded(0.2f), none{0, 0, 0, 0};
  Mesh m;
  auto quad = [&](float y0, float y1, Color c0, Color c1) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({{r.min.x, y0}, {}, c0});
    m.vertices.push_back({{r.max.x, y0}, {}, c0});
    m.vertices.push_back({{r.max.x, y1}, {}, c1});
    m.vertices.push_back({{r.min.x, y1}, {}, c1});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  };
  quad(r.min.y, mid, top, line);
  quad(mid, r.max.y, line, none);
  ui.painter().with_clip_rect(r).mesh(m);
}

}  // namespace

void big_avatar(Ui& ui, const app::App& app, const models::UserProfile& p, Rect r, Color acc) {
  const float rad = r.width() / 2;
  ui.painter().circle_filled(r.center(), rad, acc);
  if (auto img = cosmetic(p, "avatarImage")) {
    if (auto tex = widgets::cover_texture(ui, app, models::absolute_url(*img), r)) {
      ui.painter().image_rounded(tex->id, r, std::min(rad, 255.0f), widgets::square_crop(tex->size()));
      return;
    }
  }
  std::string text;
  if (auto emoji = cosmetic(p, "avatar")) text = *emoji;
  else if (!p.username.empty()) {
    const std::u32string u = textutil::to_u32(p.username);
    std::string first;
    textutil::append_utf8(first, u.front());
    text = textutil::upper(first);
  }
  if (text.empty()) return;
  css::text_center(ui, black(r.width() * 80 / 192), Color{0, 0, 0, 255}, text, r.center().x, r.center().y);
}

void h3(Ui& ui, Color title, Color subtitle, std::string_view glyph, std::string_view text, std::string_view sub) {
  const FontId f = bold(18);
  const float lh = css::line_h(ui, f);
  const Rect r = css::row(ui, lh + 12);
  const float cy = r.min.y + lh / 2;
  const float iw = css::icon_left(ui, glyph, title, r.min.x, cy, 18);
  const Rect t = css::put(ui, f, css::galley(ui, text, f, title, 0, INFINITY), title, r.min.x + iw + 8, r.min.y, lh);
  if (!sub.empty()) {
    const float x = t.max.x + 8;
    css::text_mid(ui, medium(12), subtitle, sub, x, cy, std::max(0.0f, r.max.x - x - 8));
  }
}

void body(Ui& ui, app::App& app, const models::UserProfile& p) {
  const theme::Palette& pal = app.appearance.palette;
  ui.set_spacing(0);
  const bool own = is_own(app, p);
  const Color acc = accent(p);
  const float w = ui.available_width();

  const auto buttons = relation_buttons(own, p.friendStatus);
  float bw = 0;
  std::vector<Vec2> sizes;
  for (const auto& b : buttons) {
    sizes.push_back(relation_btn(b).measure(ui));
    bw += sizes.back().x + 8;
  }
  if (!buttons.empty()) bw += 16;
  // Kept to a usable width: in a narrow window the buttons would leave the text block none.
  const float tw = std::max(120.0f, w - 264 - bw);

  const FontId name_f = css::shrink_to_fit(ui, p.username, black(kNameSize), kNameFloor, tw),
               bio_f = FontId::proportional(15), fact_f = FontId::proportional(13), unit_f = FontId::proportional(16),
               label_f = bold(12);
  // The line height and the badge follow the name's size.
  const float name_lh = name_f.size, k = name_f.size / kNameSize;
  const float name_h = css::paragraph(ui, name_f, pal.text, p.username, 3, 0, 0, tw, name_lh, false);
  std::optional<std::string> bio = p.bio();
  const bool placeholder = !bio && own;
  if (placeholder) bio = "Ajoutez une bio pour vous présenter";
  const float tb = std::min(tw, 700.0f);
  const float bio_block = bio ? css::paragraph(ui, bio_f, pal.text, *bio, 10, 0, 0, tb, 21, false) + 12 : 0;
  // The facts run on as many lines as the text block's width needs: a narrow window would
  // otherwise push the last ones past the band's edge.
  const std::vector<Fact> fs = facts(p);
  const float fact_lh = css::line_h(ui, fact_f), fact_step = fact_lh + 6;
  std::vector<Vec2> fact_at;  // each fact's left edge and line, from the block's left
  {
    float fx = 0, line = 0;
    for (const auto& f : fs) {
      const float fw = css::icon_w(ui, f.glyph, 13) + 6 + css::width(ui, f.text, f.highlight ? black(13) : fact_f);
      if (fx > 0 && fx + fw > tw) fx = 0, ++line;
      fact_at.push_back({fx, line});
      fx += fw + 16;
    }
  }
  const float fact_lines = fact_at.empty() ? 1 : fact_at.back().y + 1;
  const float content_h =
      8 + css::line_h(ui, unit_f) + name_h + 12 + bio_block + fact_lh + (fact_lines - 1) * fact_step;
  const float header_h = std::max(content_h, kAvatar);
  const Rect band = css::row(ui, header_h + 56);

  const auto banner = cosmetic(p, "banner");
  if (!banner || !pages::paint_banner(ui.painter(), band, *banner, 1.0f)) default_band(ui, band, acc);

  const Rect av = Rect::from_min_size({band.min.x + 24, band.max.y - 24 - kAvatar}, {kAvatar, kAvatar});
  ui.painter().shadow(av, kAvatar / 2, Shadow{{0, 8}, 48, 0, Color{0, 0, 0, 128}});
  if (auto frame = cosmetic(p, "frame")) {
    pages::frame_ring(ui.painter().with_clip_rect(band), *frame, av.center(), kAvatar / 2, ui.ctx().input().time, 1.0f);
    if (*frame == "frame-bp2-pulse") ui.ctx().request_repaint_after(0.08);
  }
  big_avatar(ui, app, p, av, acc);

  const float x = av.max.x + 24, y0 = band.max.y - 24 - content_h;
  css::put(ui, label_f, css::galley(ui, "PROFIL", label_f, pal.text, 1.2f, INFINITY), pal.text, x,
           y0 + (css::line_h(ui, unit_f) - css::line_h(ui, label_f)) / 2 + 0.7f, css::line_h(ui, label_f));
  const float yn = y0 + 8 + css::line_h(ui, unit_f);
  Rect name_r;
  if (name_h <= name_lh) {
    const float nw = std::min(css::width(ui, p.username, name_f), tw);
    name_r = shop::gradient_name(ui, name_f, p.username, cosmetic(p, "nameStyle").value_or(""), x,
                                 yn + (name_lh - css::line_h(ui, name_f)) / 2, x, nw, 1.0f, pal.text);
  } else {
    css::paragraph(ui, name_f, pal.text, p.username, 3, x, yn, tw, name_lh, true);
    name_r = Rect({x, yn}, {x, yn + name_h});
  }
  if (auto badge = cosmetic(p, "badge"); badge && name_r.width() > 0) {
    const pages::Badge b = pages::badge_style(*badge);
    css::icon(ui, b.glyph, b.color, name_r.max.x + 33.5f * k, yn + 35 * k, 44.8f * k);
  }
  if (bio)
    css::paragraph(ui, bio_f, placeholder ? pal.text_secondary : pal.text, *bio, 10, x, yn + name_h + 12, tb, 21,
                   true);

  const float ym0 = yn + name_h + 12 + bio_block + fact_lh / 2;
  for (std::size_t i = 0; i < fs.size(); ++i) {
    const Fact& f = fs[i];
    const Color ic = f.highlight.value_or(pal.text_secondary), tc = f.highlight.value_or(pal.text);
    const float ym = ym0 + fact_at[i].y * fact_step;
    const float fx = x + fact_at[i].x + css::icon_left(ui, f.glyph, ic, x + fact_at[i].x, ym, 13) + 6;
    css::text_mid(ui, f.highlight ? black(13) : fact_f, tc, f.text, fx, ym, INFINITY);
  }

  float bx = band.max.x - 24 + 8;
  for (const auto& s : sizes) bx -= s.x + 8;
  const float by = band.min.y + 32 + header_h / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Response r = relation_btn(buttons[i]).paint(ui, pal, Rect::from_min_size({bx, by - sizes[i].y / 2}, sizes[i]));
    bx += sizes[i].x + 8;
    if (!r.clicked) continue;
    switch (buttons[i].action) {
      case Relation::Add: app.add_friend(p.id); break;
      case Relation::Accept: app.accept_friend(p.id); break;
      case Relation::Remove: app.remove_friend(p.id); break;
    }
    app.reload_profile(p.id);
  }
  ui.add_space(kSectionGap);

  if (!p.importedTracks.empty()) {
    h3(ui, pal.text, pal.text_secondary, icon::file_audio,
       applog::fill("Sons créés ({})", {std::to_string(p.importedTracks.size())}));
    std::optional<std::size_t> play;
    for (std::size_t i = 0; i < p.importedTracks.size(); ++i) {
      widgets::TrackRowOpts o;
      o.number = i + 1;
      if (widgets::track_row(ui, app, p.importedTracks[i], o) == widgets::RowAction::Play) play = i;
    }
    if (play) app.play_list(p.importedTracks, *play);
    ui.add_space(kSectionGap);
  }

  if (own || p.friendStatus == "friends") {
    app.want_profile_extras(p.id, own);
    trophies(ui, app, p, own, w);
    playlists(ui, app, p, own);
  }
  if (own) editor(ui, app, p);
}

void page(Ui& ui, app::App& app, const std::string& id) {
  auto it = app.profiles.pages.find(id);
  // Not asked yet is on its way too: the page never stands blank for a profile that will come.
  if (it == app.profiles.pages.end() || it->second.is_loading()) {
    lists::skeleton(ui, app.appearance.palette, true, 0);
    return;
  }
  if (it->second.is_failed()) {
    // The error's own words: a profile that does not exist and a service that did not answer
    // are not the same failure.
    if (widgets::failed_notice(ui, app.appearance.palette, "Profil indisponible", *it->second.failure())) app.load_profile(id);
    ui.add_space(kSectionGap);
    css::Btn home;
    home.label = "Retour à l'accueil";
    home.pad = {32, 10};
    const Vec2 s = home.measure(ui);
    const Rect row = css::row(ui, s.y);
    if (home.paint(ui, app.appearance.palette, Rect::from_center_size(row.center(), s)).clicked) app.navigate(app::Page::home());
    return;
  }
  // A copy: the actions the page calls may replace the entry.
  const models::UserProfile p = *it->second.value();
  body(ui, app, p);
}

}  // namespace ui::profile
