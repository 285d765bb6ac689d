// The lower sections of an own or friend profile: the trophies as a grid of cards (each row as
// tall as its tallest card) and the playlists as a shelf of cards.
#include <cmath>

#include "base/applog.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/pages.hpp"
#include "ui/profile/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::profile {

std::string trophy_glyph(std::string_view icon) {
  std::string_view name = "trophy";
  // Only a name with the prefix is looked up: "fa-music" asks for "music", while a bare "music"
  // keeps the default trophy.
  if (icon.size() >= 3 && icon.substr(0, 3) == "fa-") name = icon.substr(3);
  std::string glyph = ui::fa_glyph(name);
  return glyph.empty() ? icon::trophy : glyph;
}

// Each column needs at least 150 px plus a 12 px gap, and the last gap is not needed, hence the 12
// added to the width. 800 px gives 812 / 162, so 5 columns; 300 px gives 1, which is also the
// minimum.
int trophy_columns(float width) { return std::max(1, static_cast<int>(std::floor((width + 12) / 162))); }

// Measures and paints with the same code: y must advance alike whether or not `paint` is set, or
// the height returned by the measuring pass would not match the painted card. The height of `r`
// matters only for the painted background.
float trophy(Ui& ui, const theme::Palette& pal, const models::Trophy& t, Rect r, bool paint) {
  const float cx = r.center().x, text_w = r.width() - 24;
  const bool unlocked = t.unlockedAt > 0;
  const FontId name_f = bold(14), small = FontId::proportional(12);
  float y = r.min.y + 14;
  auto lines = [&](std::string_view text, const FontId& f, Color c) {
    const float lh = css::line_h(ui, f);
    for (const auto& l : css::wrap_lines(ui, text, f, text_w)) {
      if (paint) css::text_center(ui, f, c, l, cx, y + lh / 2);
      y += lh;
    }
  };
  if (paint) {
    ui.painter().rect_filled(r, kit::corner(kit::kCornerCard), pal.bg_elevated);
    ui.painter().circle_filled({cx, y + 22}, 22, unlocked ? pal.primary : Color{20, 20, 20, 20});
    css::icon(ui, trophy_glyph(t.icon), unlocked ? Color{0, 0, 0, 255} : pal.text_secondary, cx, y + 22, 20);
  }
  // The 44 px disc and 8 px below it.
  y += 52;
  lines(t.name, name_f, unlocked ? pal.text : pal.text_secondary);
  y += 4;
  lines(t.description, small, pal.text_secondary);
  y += 4;
  if (unlocked) {
    lines(applog::fill("Obtenu le {}", {pages::fr_date(std::to_string(t.unlockedAt))}), small, pal.text_secondary);
  } else {
    if (paint) {
      const Rect track({r.min.x + 12, y + 4}, {r.max.x - 12, y + 8});
      // A goal of zero or less shows a full bar and avoids the division. Otherwise 3 of 12 fills a
      // quarter, and progress beyond the goal stops at the full width.
      const float f = t.goal > 0 ? std::clamp(static_cast<float>(t.progress) / static_cast<float>(t.goal), 0.0f, 1.0f) : 1.0f;
      ui.painter().rect_filled(track, 2, Color{20, 20, 20, 20});
      ui.painter().rect_filled(Rect(track.min, {track.min.x + track.width() * f, track.max.y}), 2, pal.primary);
    }
    // 4 px above the bar, 4 px of bar and 4 px below; outside the paint branch so that the
    // measuring pass counts it.
    y += 12;
    lines(applog::fill("{} / {}", {std::to_string(t.progress), std::to_string(t.goal)}), small, pal.text_secondary);
  }
  return y + 14 - r.min.y;
}

// A section's list, or its spinner or failure under its heading; none while nothing was asked.
template <class T>
const std::vector<T>* section_list(Ui& ui, app::App& app, const models::UserProfile& p, bool own,
                                   const std::map<std::string, app::Loadable<std::vector<T>>>& map,
                                   std::string_view glyph, std::string_view title, std::string_view loading) {
  auto it = map.find(p.id);
  if (it == map.end() || it->second.is_not_asked()) return nullptr;
  // A loaded list is returned without a heading, because the callers add their own with a count or
  // note. The pointer leads into the app's map, so it must not be used once the entry is replaced.
  if (const auto* list = it->second.value()) return list;
  const theme::Palette& pal = app.appearance.palette;
  h3(ui, pal.text, pal.text_secondary, glyph, title);
  bool retry = false;
  widgets::unsettled(ui, pal, it->second, loading, retry);
  // Passes true as the last argument, which the call body makes on each frame leaves out.
  if (retry) app.want_profile_extras(p.id, own, true);
  ui.add_space(24);
  return nullptr;
}

void trophies(Ui& ui, app::App& app, const models::UserProfile& p, bool own, float width) {
  const auto* found = section_list(ui, app, p, own, app.profiles.trophies, icon::trophy, "Trophées",
                                   "Chargement des trophées…");
  if (!found || found->empty()) return;
  const auto& list = *found;
  const auto unlocked = std::count_if(list.begin(), list.end(), [](const models::Trophy& t) { return t.unlockedAt > 0; });
  // A friend without an unlocked trophy gets no section at all, while the own profile shows its
  // locked ones.
  if (!own && unlocked == 0) return;
  const theme::Palette& pal = app.appearance.palette;
  const std::string sub = own ? applog::fill("{} / {}", {std::to_string(unlocked), std::to_string(list.size())})
                              : std::to_string(unlocked);
  h3(ui, pal.text, pal.text_secondary, icon::trophy, "Trophées", sub);
  const int cols = trophy_columns(width);
  // The columns fill the width exactly: at 800 px, (800 - 48) / 5 = 150.4 px each. A last row with
  // fewer cards keeps this width.
  const float cw = (width - static_cast<float>(cols - 1) * 12) / static_cast<float>(cols);
  for (std::size_t start = 0; start < list.size(); start += static_cast<std::size_t>(cols)) {
    if (start > 0) ui.add_space(12);
    const std::size_t end = std::min(list.size(), start + static_cast<std::size_t>(cols));
    // The first pass only measures, since the row's height must be known before its space is taken
    // and its cards are painted equally tall.
    float h = 0;
    for (std::size_t i = start; i < end; ++i)
      h = std::max(h, trophy(ui, pal, list[i], Rect::from_min_size(ui.cursor(), {cw, 0}), false));
    const Rect row = css::row(ui, h);
    for (std::size_t i = start; i < end; ++i) {
      const float x = row.min.x + static_cast<float>(i - start) * (cw + 12);
      trophy(ui, pal, list[i], Rect({x, row.min.y}, {x + cw, row.max.y}), true);
    }
  }
  ui.add_space(24);
}

void playlists(Ui& ui, app::App& app, const models::UserProfile& p, bool own) {
  const auto* found = section_list(ui, app, p, own, app.profiles.playlists, icon::list, "Playlists",
                                   "Chargement des playlists…");
  if (!found) return;
  const theme::Palette& pal = app.appearance.palette;
  if (found->empty()) {
    // An empty list is left out on a friend's profile; the owner sees a heading and a hint
    // instead.
    if (!own) return;
    h3(ui, pal.text, pal.text_secondary, icon::list, "Playlists");
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, "Vos playlists apparaîtront ici pour vos amis.");
    ui.add_space(24);
    return;
  }
  const std::vector<models::Playlist>& list = *found;
  h3(ui, pal.text, pal.text_secondary, icon::list, "Playlists",
     own ? "Ce que voient vos amis ; les privées restent pour vous" : "");
  std::optional<std::string> chosen;
  widgets::profile_playlists(ui, app, list, chosen);
  ui.add_space(24);
  // Navigation waits until the shelf is drawn and the list is no longer needed.
  if (!chosen) return;
  // The owner opens the playlist's own page; a friend's goes through a shared key that also
  // carries the profile's id, such as "friend:42/7".
  if (own) app.navigate(app::Page::playlist(*chosen));
  else app.navigate(app::Page::shared("friend:" + p.id + "/" + *chosen));
}

}  // namespace ui::profile
