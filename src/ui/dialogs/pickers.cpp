// The pickers: the playlist a track is added to and the version of a track, with their rows.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

namespace {
// Draws the lists of the two pickers and reports back whether the picker stays open. Both bodies
// put picker_row rows into the shared scroll area, hand a chosen row to the app and return false,
// upon which the picker frame drops the state. The foot sits outside the scroll area, so it stays
// in view while the list moves. Rows have a fixed height: 10 of padding, 40 of cover and 10 of
// padding make 60.
constexpr float kRowH = 60;      // one playlist or version to pick
constexpr float kRowPad = 10;
constexpr float kThumb = 40;
constexpr float kRowGap = 4;
}  // namespace

bool playlist_picker(Context& ctx, app::App& app, Ui& ui, const theme::Palette& pal,
                     const models::Track& track) {
  bool keep = true;
  // A list of copies, so the rows being drawn do not depend on the library's list staying
  // unchanged when a click calls into the app.
  const std::vector<models::Playlist> offered = offered_playlists(app.library.playlists);
  // Leaves room for the title and the foot: a screen 800 high gives 640 - 190 = 450. Below 387.5
  // the floor of 120 applies.
  const float max_h = std::max(0.8f * ctx.screen_rect().height() - 190, 120.0f);
  scroll(ui, pal, "picker-list", max_h, [&](Ui& list) {
    if (offered.empty()) {
      css::block_text(list, FontId::proportional(14), pal.text_secondary, "Aucune playlist");
      // Leaves the list's body only; the foot is still drawn.
      return;
    }
    for (std::size_t i = 0; i < offered.size(); ++i) {
      const models::Playlist& p = offered[i];
      if (i > 0) list.add_space(kRowGap);
      std::optional<std::string> cover;
      if (p.cover) cover = models::sized_art(*p.cover, 96);
      if (picker_row(list, app, pal, cover, playlist_thumbs(p.tracks, 96), p.name, "", false)) {
        app.add_to_playlist(p, track);
        keep = false;
      }
    }
  });
  // A click on either button closes the picker; index 0 also opens the new-playlist question with
  // an empty state.
  const auto clicked = kit::foot(ui, pal, {{"Nouvelle playlist", kit::ButtonRole::Secondary, icon::plus}, kit::kCancel}, 16);
  if (clicked == 0u) app.dialogs.new_playlist = app::NewPlaylist{};
  if (clicked) keep = false;
  return keep;
}

bool version_picker(app::App& app, Ui& ui, const theme::Palette& pal, const app::VersionPicker& picker) {
  bool keep = true;
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  picker.track.artist + " - " + picker.track.title);
  ui.add_space(16);
  const auto& versions = picker.versions;
  // The search has three states: failed, finished with candidates, or neither yet, which shows the
  // loading line.
  if (const std::string* failure = versions.failure()) {
    listen::notice(ui, pal, "", *failure);
  } else if (const auto* candidates = versions.value()) {
    scroll(ui, pal, "versions-list", 360, [&](Ui& list) {
      for (const models::Track& c : *candidates) {
        const bool selected = c.id == picker.track.id;
        std::string sub = c.artist;
        if (c.durationMs) sub += " • " + models::duration_text(*c.durationMs);
        // picker_row comes first in the condition so that the current version is drawn too; a
        // click on that one is ignored and the picker stays open.
        if (picker_row(list, app, pal, c.art(120), {}, c.title, sub, selected) && !selected) {
          // Takes the id of the track being replaced and the whole chosen candidate.
          app.choose_version(picker.track.id, c);
          keep = false;
        }
        list.add_space(kRowGap);
      }
    });
  } else {
    listen::loading(ui, pal, "Recherche des versions…");
  }
  if (kit::foot(ui, pal, {{"Fermer", kit::ButtonRole::Secondary}}, 16)) keep = false;
  return keep;
}

bool picker_row(Ui& ui, const app::App& app, const theme::Palette& pal,
                const std::optional<std::string>& cover, const std::vector<std::string>& thumbs,
                std::string_view title_text, std::string_view subtitle, bool selected) {
  const Rect r = ui.allocate_space({ui.available_width(), kRowH});
  // The row's offset from the top of its area goes into the id, so rows with equal titles stay
  // distinct: with 60-point rows and gaps of 4 the offsets are 0, 64, 128.
  const auto top = static_cast<std::int64_t>(std::floor(r.min.y - ui.max_rect().min.y));
  const Id id = ui.id().with("pick").with(title_text).with(static_cast<std::uint64_t>(top));
  const Response resp = ui.interact(r, id, Sense::Click);
  const float rad = kit::corner(kit::kCorner);
  if (resp.hovered || selected)
    ui.painter().rect_filled(r, rad, resp.hovered ? pal.surface_hover : pal.surface);
  const Rect art = Rect::from_min_size(r.min + Vec2(kRowPad, kRowPad), {kThumb, kThumb});
  widgets::paint_playlist_cover_corners(ui, app, cover, thumbs, art, widgets::Radius(kit::corner(kit::kCornerSmall)));
  const float x = r.min.x + (kRowPad + kThumb + 12);
  // In a row 312 wide the text starts at 62 and may take 312 - 10 - 62 = 240, or 214 when the
  // check mark needs its 26. Clamped at 0 for very narrow rows.
  const float max_w = std::max(0.0f, r.max.x - kRowPad - (selected ? 26 : 0) - x);
  const float cy = r.center().y;
  const FontId tf = semibold(14);
  if (subtitle.empty()) {
    css::text_mid(ui, tf, pal.text, title_text, x, cy, max_w);
  } else {
    const FontId sf = FontId::proportional(12);
    const float lt = css::line_h(ui, tf), ls = css::line_h(ui, sf);
    // Centres the two lines as one block: heights of 17 and 15 start 16 above the middle.
    const float y = cy - (lt + ls) / 2;
    css::put(ui, tf, css::galley(ui, title_text, tf, pal.text, 0, max_w), pal.text, x, y, lt);
    css::put(ui, sf, css::galley(ui, subtitle, sf, pal.text_secondary, 0, max_w), pal.text_secondary,
             x, y + lt, ls);
  }
  if (selected) css::icon(ui, icon::check, pal.accent_text, r.max.x - 18, cy, 14);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp.clicked;
}

std::vector<models::Playlist> offered_playlists(const std::vector<models::Playlist>& all) {
  std::vector<models::Playlist> out;
  for (const auto& p : all) {
    const auto& role = p.viewerRole;
    // Roles are compared exactly, and a role other than these three leaves the playlist out. The
    // order of the input is kept.
    if (!role || *role == "owner" || *role == "editor" || *role == "collaborator") out.push_back(p);
  }
  return out;
}

}  // namespace ui::dialogs
