// The list of the account's uploaded sounds: one row per upload with its cover, title and
// uploader, and play, edit and delete buttons (edit and delete for the uploader and
// administrators only). Only the rows in view are drawn, so a long list costs a few rows.
#include <cmath>

#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::settings {
namespace {

constexpr float kRowH = 48, kPitch = 54;

// The uploader's id as text: a JSON text as it is, anything else in its JSON form.
std::optional<std::string> uploaded_by(const models::Track& t) {
  const auto it = t.extra.find("uploadedBy");
  if (it == t.extra.end()) return std::nullopt;
  return it->second.is_string() ? it->second.get<std::string>() : it->second.dump();
}

enum class Act { None, Delete, Edit, Play };

}  // namespace

float local_tracks_height(std::size_t n) {
  if (n == 0) return 0;
  return std::min(kRowH * static_cast<float>(n) + (kPitch - kRowH) * static_cast<float>(n - 1), 320.0f);
}

void local_tracks(Ui& ui, const std::vector<models::Track>& tracks, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const std::size_t n = tracks.size();
  const Rect all = css::row(ui, kRowH * static_cast<float>(n) + (kPitch - kRowH) * static_cast<float>(n ? n - 1 : 0));
  const Rect view = ui.clip_rect();
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor((view.min.y - all.min.y) / kPitch)));
  const auto end = std::min(n, static_cast<std::size_t>(std::max(0.0f, std::ceil((view.max.y - all.min.y) / kPitch))));
  const std::optional<std::string> me = app.login.user ? std::optional<std::string>(app.login.user->id) : std::nullopt;
  const bool admin = app.login.user && app.login.user->isAdmin;
  const FontId title_f = plain(14), sub_f = plain(12);
  const float tlh = css::line_h(ui, title_f), slh = css::line_h(ui, sub_f);

  Act act = Act::None;
  std::size_t acted = 0;
  for (std::size_t i = first; i < end; ++i) {
    const models::Track& t = tracks[i];
    const Rect row = Rect::from_min_size({all.min.x, all.min.y + kPitch * static_cast<float>(i)}, {all.width(), kRowH});
    // A shade off the card's own surface, so that the rows stand apart from it.
    ui.painter().rect_filled(row, kit::corner(kit::kCornerRow), pal.surface_hover);
    const Rect cover = Rect::from_min_size({row.min.x + 8, row.min.y + 6}, {36, 36});
    if (const std::optional<std::string> art = t.art(96)) {
      widgets::paint_cover_tile(ui, app, *art, cover, widgets::Radius(kit::corner(kit::kCornerSmall)));
    } else {
      ui.painter().rect_filled(cover, kit::corner(kit::kCornerSmall), pal.surface);
      css::icon(ui, icon::file_audio, pal.text, cover.center().x, cover.center().y, 16);
    }
    const std::optional<std::string> by = uploaded_by(t);
    const bool manage = me && (admin || (by && *by == *me));
    const float cy = row.center().y;
    float bx = row.max.x - 24;
    auto icon_button = [&](std::string key, const char* glyph, const char* tip, Act a) {
      if (css::button_at(ui, key, glyph, bx, cy, 16, pal.text_secondary, pal.text, tip).clicked && act == Act::None) {
        act = a;
        acted = i;
      }
      bx -= 42;
    };
    const std::string idx = std::to_string(i);
    if (manage) {
      icon_button("local-0-" + idx, icon::trash, "Supprimer", Act::Delete);
      icon_button("local-1-" + idx, icon::pen, "Modifier", Act::Edit);
    }
    icon_button("local-play-" + idx, icon::play, "Lire", Act::Play);
    const float leftmost = bx + 42;

    const float tx = cover.max.x + 10, tw = std::max(0.0f, leftmost - 26 - tx);
    std::string subtitle = t.artist;
    if (const auto it = t.extra.find("uploadedByName"); it != t.extra.end() && it->second.is_string())
      subtitle += " \xE2\x80\xA2 ajouté par " + it->second.get<std::string>();
    const float top = cy - (tlh + slh) / 2;
    css::put(ui, title_f, css::galley(ui, t.title, title_f, pal.text, 0, tw), pal.text, tx, top, tlh);
    css::put(ui, sub_f, css::galley(ui, subtitle, sub_f, pal.text_secondary, 0, tw), pal.text_secondary, tx, top + tlh, slh);
  }
  // The actions change the account's lists only when their jobs answer; the track is copied
  // for the form and the queue.
  if (act == Act::Delete) app.delete_local_track(tracks[acted].id);
  else if (act == Act::Edit) app.open_local_form(tracks[acted]);
  else if (act == Act::Play) app.play_list({tracks[acted]}, 0);
}

}  // namespace ui::settings
