// The track lists' menus: the sort button with its popup of modes, and a playlist's
// "Plus d'options" popup.
#include <algorithm>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"

namespace ui::lists {

namespace {

// Menus drawn afresh on each pass: the rows are laid out in a loop, a click is noted there, and
// only after the loop is it applied and the popup closed. The sort button paints a pill at the
// right end of a row and opens the popup of modes from its own response. Both read the mode and
// direction from app.list_sort(key), so they must be given the same key and options to agree. The
// playlist menu turns its chosen entry into either a call on app or a request left in app.dialogs.
void sort_popup(Ui& ui, app::App& app, const std::string& key, std::span<const SortOption> options) {
  const auto& pal = app.appearance.palette;
  ui.set_spacing(0);
  const FontId hf = kit::bold(11);
  const float lh = css::line_h(ui, hf);
  const auto [r, _] = ui.allocate_exact_size({200, lh + 14}, Sense::Hover);
  css::put(ui, hf, css::galley(ui, "TRIER PAR", hf, pal.text_secondary, 0.88f, INFINITY), pal.text_secondary,
           r.min.x + 12, r.min.y + 8, lh);
  const auto [mode, desc] = app.list_sort(key);
  std::optional<std::string_view> picked;
  for (const SortOption& o : options) {
    const bool current = o.mode == mode;
    const float top = ui.cursor().y;
    if (css::menu_row(ui, pal, "", o.label, 12, 10, 200, current ? pal.accent_text : pal.text_secondary))
      picked = o.mode;
    if (current) {
      // The arrow is placed from the width stored under "menu-w", or 200 when none is stored. With
      // 200 and an arrow 10 wide, its x is 200 - 18 - 5 = 177, which leaves 18 to its right.
      const float w = ui.ctx().data_get<float>(ui.id().with("menu-w")).value_or(200);
      // The row has moved the cursor down since top was read, so the midpoint is the row's centre.
      const float cy = (top + ui.cursor().y) / 2;
      const char* arrow = desc ? icon::arrow_down : icon::arrow_up;
      css::icon(ui, arrow, pal.accent_text, ui.max_rect().min.x + w - 18 - css::icon_w(ui, arrow, 12) / 2, cy, 12);
    }
  }
  if (picked) {
    // A click on the current mode is passed on too; only the mode is given, so the direction is
    // left to choose_list_sort.
    app.choose_list_sort(key, *picked);
    ui.ctx().close_popup();
  }
}

}  // namespace

namespace {

constexpr const char* kSortIcon = icon::arrow_down_wide_short;

// Needs at least one option, which both callers check first. A mode that matches none falls back
// to the first option's label. The view returned points into the options, not into the local mode
// string.
std::string_view sort_label(const app::App& app, const std::string& key, std::span<const SortOption> options) {
  const std::string mode = app.list_sort(key).first;
  std::string_view label = options.front().label;
  for (const SortOption& o : options)
    if (o.mode == mode) label = o.label;
  return label;
}

}  // namespace

// The label, 12 of padding on each side, a gap of 8 and the icon: a label 40 wide with an icon 14
// wide gives 86. These numbers must stay in step with the offsets sort_button draws at.
float sort_button_width(const Ui& ui, const app::App& app, const std::string& key, std::span<const SortOption> options) {
  if (options.empty()) return 0;
  return css::width(ui, sort_label(app, key, options), kit::semibold(14)) + 24 + 8 + css::icon_w(ui, kSortIcon, 14);
}

Rect sort_button(Ui& ui, app::App& app, const std::string& key, std::span<const SortOption> options, Rect row) {
  // The empty rect sits on the row's right edge, so a caller placing things to the left of it
  // loses no width.
  if (options.empty()) return Rect::from_min_size({row.max.x, row.center().y}, {0, 0});
  const auto& pal = app.appearance.palette;
  const auto [mode, desc] = app.list_sort(key);
  const std::string_view label = sort_label(app, key, options);
  const FontId f = kit::semibold(14);
  const char* icon = kSortIcon;
  const float tw = css::width(ui, label, f);
  const float w = sort_button_width(ui, app, key, options);
  const Rect r = Rect::from_min_size({row.max.x - w, row.center().y - kit::kPillH / 2}, {w, kit::kPillH});
  const Response resp = ui.interact(r, ui.id().with("sort"), Sense::Click);
  // Only the list's own order, not reversed, counts as the default; "custom" with desc set is
  // accented like any other sort.
  const bool custom = mode == "custom" && !desc;
  Color c = !custom ? pal.accent_text : resp.hovered ? pal.text : pal.text_secondary;
  if (resp.hovered) {
    // Painted before the label and icon, which it would otherwise cover.
    ui.painter().rect_filled(r, kit::corner(kit::kPillH / 2), pal.surface);
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  }
  css::text_mid(ui, f, c, label, r.min.x + 12, r.center().y, INFINITY);
  css::icon_left(ui, icon, c, r.min.x + 12 + tw + 8, r.center().y, 14);
  PopupPlace place;
  place.right = true;
  place.gap = 4;
  ui.menu_popup(resp, css::menu_frame(pal), [&](Ui& m) { sort_popup(m, app, key, options); }, place);
  return r;
}

std::vector<PlaylistEntry> playlist_menu_entries(bool owner, bool is_private) {
  using A = PlaylistAction;
  // Someone else's playlist (a collaborator's, a follower's) can only be filed in a folder.
  if (!owner) return {{A::Folder, icon::folder, "Ranger dans un dossier"}};
  // Just one of the two visibility entries is listed, the one that changes the present state.
  return {
      {A::Edit, icon::pen, "Modifier"},
      {A::Share, icon::share_nodes, "Partager le lien"},
      {A::Unshare, icon::link_slash, "Ne plus partager"},
      {A::Folder, icon::folder, "Ranger dans un dossier"},
      is_private ? PlaylistEntry{A::MakeVisible, icon::user_group, "Rendre visible par vos amis"}
                 : PlaylistEntry{A::MakePrivate, icon::lock, "Rendre privée"},
      {A::Repair, icon::screwdriver_wrench, "Réparer la playlist"},
      {A::Delete, icon::trash, "Supprimer"},
  };
}

void playlist_menu(Ui& ui, app::App& app, const std::string& id, const std::string& name,
                   const std::string& description, bool is_private, bool owner) {
  const auto& pal = app.appearance.palette;
  ui.set_spacing(0);
  std::optional<PlaylistAction> chosen;
  for (const PlaylistEntry& e : playlist_menu_entries(owner, is_private))
    if (css::menu_row(ui, pal, e.icon, e.label, 12, 10, 192, pal.text_secondary)) chosen = e.action;
  // Without a click the popup stays open for the next pass.
  if (!chosen) return;
  ui.ctx().close_popup();
  using A = PlaylistAction;
  switch (*chosen) {
    case A::Edit: app.dialogs.edit_playlist = app::EditPlaylist{id, name, description}; break;
    case A::Share: app.share_playlist(id); break;
    case A::Unshare: app.unshare_playlist(id); break;
    case A::Folder: app.dialogs.new_folder = app::NewFolder{"", id}; break;
    case A::MakePrivate: app.set_playlist_private(id, true); break;
    case A::MakeVisible: app.set_playlist_private(id, false); break;
    case A::Repair: app.open_repair(); break;
    case A::Delete:
      // Cleared first, so that an id no longer in the library opens nothing and leaves no earlier
      // request for another playlist.
      app.dialogs.delete_playlist.reset();
      for (const auto& p : app.library.playlists)
        if (p.id == id) {
          app.dialogs.delete_playlist = app::DeletePlaylist{p};
          break;
        }
      break;
  }
}

}  // namespace ui::lists
