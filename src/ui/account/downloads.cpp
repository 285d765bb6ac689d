// The application downloads: the offered installers grouped by platform, one card each that
// starts the download, and the Linux line with the repository's install command to copy.
#include "ui/account/internal.hpp"

#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::account {

const char* group_glyph(std::string_view group) {
  if (group == "Windows") return icon::windows;
  if (group == "Android") return icon::android;
  return icon::gamepad;
}

namespace {

void group_header(Ui& ui, const theme::Palette& pal, const std::string& group) {
  ui.add_space(16);
  const FontId font = bold(15);
  const Rect line = css::row(ui, std::max(css::line_h(ui, font), 20.0f));
  css::icon_left(ui, group_glyph(group), pal.text, line.min.x, line.center().y, 15);
  css::text_mid(ui, font, pal.text, group, line.min.x + 24, line.center().y, line.width() - 24);
  ui.add_space(6);
}

bool card(Ui& ui, const theme::Palette& pal, const ::account::AppDownload& d, std::size_t i) {
  const Rect r = css::row(ui, 52);
  const Response resp = ui.interact(r, ui.id().with("download").with(static_cast<std::uint64_t>(i)), Sense::Click);
  ui.painter().rect_filled(r, kit::corner(kit::kCorner), resp.hovered ? pal.surface_hover : pal.surface);
  const float m = r.center().y;
  css::icon(ui, icon::box_open, pal.text_secondary, r.min.x + 18, m, 15);
  const float tw = r.width() - 38 - 40;
  css::text_mid(ui, bold(14), pal.text, d.title, r.min.x + 38, m - 8, tw);
  css::text_mid(ui, FontId::proportional(12), pal.text_secondary, d.detail, r.min.x + 38, m + 10, tw);
  css::icon(ui, icon::download, pal.accent_text, r.max.x - 18, m, 14);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp.clicked;
}

}  // namespace

void downloads(Ui& ui, app::App& app, const app::Loadable<std::vector<::account::AppDownload>>& list, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  ui.set_spacing(0);
  if (list.is_loading()) {
    kit::list_spinner(ui);
    return;
  }
  if (const std::string* f = list.failure()) {
    ui.add_space(12);
    css::block_text(ui, FontId::proportional(14), pal.text_muted, *f);
    return;
  }
  const std::vector<::account::AppDownload>& items = *list.value();
  std::string group;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ::account::AppDownload& d = items[i];
    if (d.group != group) group_header(ui, pal, d.group);
    group = d.group;
    if (card(ui, pal, d, i)) req.chosen = std::make_pair(d.address, d.file_name);
    ui.add_space(6);
  }
  if (items.empty()) {
    ui.add_space(12);
    css::block_text(ui, FontId::proportional(14), pal.text_muted, "Aucun téléchargement disponible.");
  }
  ui.add_space(16);
  caption(ui, pal.text_secondary, "Linux : installez Onmira depuis son dépôt (apt, dnf, pacman) :");
  const std::string command = ::account::install_command();
  // The whole command shows, on as many lines as it takes, so it can be read before copying;
  // the pipe stays on the script's line (no-break spaces), never alone on the last one.
  std::string shown = command;
  if (shown.ends_with(" | sh")) shown.replace(shown.size() - 5, 5, "\u00A0|\u00A0sh");
  const FontId mono = FontId::monospace(12);
  const float lh = css::line_h(ui, mono);
  const float tw = ui.available_width() - 40;
  const float th = css::paragraph(ui, mono, pal.text, shown, 4, 0, 0, tw, lh, false);
  const Rect line = css::row(ui, std::max(th, 32.0f));
  css::paragraph(ui, mono, pal.text, shown, 4, line.min.x, line.center().y - th / 2, tw, lh, true);
  Ui right = ui.child(Rect({line.max.x - 32, line.center().y - 16}, {line.max.x, line.center().y + 16}), "copy-install");
  // Shown for copying only: the client never runs it.
  if (widgets::icon_button(right, icon::copy, pal.text_secondary, "Copier la commande", 13).clicked)
    ui.ctx().copy_text(command);
}

}  // namespace ui::account
