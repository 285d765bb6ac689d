// The side panel's entry, its header, and the devices view: this client's row, the user's
// other players on the devices channel (choosing one hands playback to it and closes the
// panel) and the row that opens the TV pairing dialog. While the channel is down only the
// connecting line shows.
#include "ui/side.hpp"

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"

namespace ui::side {

namespace {

constexpr float kRowH = 52;       // one device
constexpr float kRowText = 56;    // a device's name from the row's left

// One 52-point row; true when clicked.
bool device_row(Ui& ui, const theme::Palette& pal, std::string_view id, const char* glyph,
                std::string_view label, bool active) {
  // The space is claimed for hover only, and the click is sensed under an id built from the row's
  // own `id`, so a device keeps its identity when the list grows, shrinks or changes order.
  const Rect r = ui.allocate_exact_size({ui.available_width(), kRowH}, Sense::Hover).first;
  Response resp = ui.interact(r, ui.id().with("device").with(id), Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // A row at rest is left unpainted unless it is the active one. Hovering wins over both, so an
  // active row under the pointer takes the hover colour.
  if (active || resp.hovered)
    ui.painter().rect_filled(r, kit::corner(kit::kCorner), active && !resp.hovered ? pal.surface : pal.surface_hover);
  const Color c = active ? pal.accent_text : pal.text;
  const float cy = r.center().y;
  css::icon(ui, glyph, c, r.min.x + 28, cy, 16);
  const float lx = r.min.x + kRowText;
  // The name ends 40 points before the right edge when the check mark is drawn there, else 12: in
  // a row 300 wide it gets 204 or 232 points.
  css::text_mid(ui, kit::semibold(14), c, label, lx, cy, r.max.x - (active ? 40 : 12) - lx);
  if (active) css::icon(ui, icon::circle_check, pal.accent_text, r.max.x - 20, cy, 16);
  return resp.clicked;
}

void message(Ui& ui, const theme::Palette& pal, std::string_view text) {
  const FontId font = FontId::proportional(13);
  const Rect r = css::row(ui, css::line_h(ui, font) + 24);
  css::text_center(ui, font, pal.text_secondary, text, r.center().x, r.center().y);
}

void separator(Ui& ui, const theme::Palette& pal) {
  ui.add_space(8);
  const Rect r = css::row(ui, css::hairline(ui));
  css::hline(ui, pal.border, r.min.x, r.max.x, r.min.y);
  ui.add_space(8);
}

}  // namespace

std::string_view web_host() {
  std::string_view o = kWebOrigin;
  const auto p = o.find("://");
  return p == std::string_view::npos ? o : o.substr(p + 3);
}

// The kind "tv" is tested first, so a TV whose name holds "Mobile" still shows as a TV. The name
// test is case-sensitive: "mobile" in a name alone falls through to the laptop.
const char* device_icon(const devices::RemoteDevice& d) {
  if (d.kind == "tv") return icon::tv;
  if (d.kind == "mobile" || d.name.find("Mobile") != std::string::npos) return icon::mobile_screen;
  return icon::laptop;
}

// Positions come from the view's outer rectangle and not from the layout cursor, so callers place
// their content below the head by their own sums. The title stops 100 points before the right edge
// to leave room for the buttons there. With a null glyph it starts at the margin.
float header(Ui& ui, app::App& app, const char* glyph, std::string_view title) {
  const theme::Palette& pal = app.appearance.palette;
  const Rect a = ui.max_rect();
  const float cy = a.min.y + kit::kPanelHead / 2;
  float x = a.min.x + kit::kPanelMargin;
  if (glyph) x += css::icon_left(ui, glyph, pal.primary, x, cy, 14) + 8;
  css::text_mid(ui, kit::bold(14), pal.text, title, x, cy, a.max.x - 100 - x);
  if (css::button_at(ui, "close-panel", icon::xmark, a.max.x - 32, cy, 16, pal.text_secondary,
                     pal.text, "Fermer")
          .clicked)
    app.chrome.right_panel = app::RightPanel::Closed;
  return cy;
}

void show(Ui& ui, app::App& app) {
  ui.set_spacing(0);
  if (app.chrome.right_panel == app::RightPanel::Devices) return devices(ui, app);
  if (app.chrome.right_panel == app::RightPanel::NowPlaying) now_playing(ui, app);
}

void devices(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  header(ui, app, icon::laptop, "Écouter sur");
  const Rect a = ui.max_rect();
  Ui list = ui.child(Rect({a.min.x + kit::kPanelMargin, a.min.y + kit::kPanelHead}, {a.max.x - kit::kPanelMargin, a.max.y - 8}), "devices");

  list.set_spacing(0);
  const devices::Devices& d = app.remote.devices;
  // The header is drawn before this return, so the panel can still be closed while the channel is
  // down.
  if (!d.connected) return message(list, pal, "Connexion aux appareils…");

  // A copy: choosing a row changes the state the loop reads.
  const std::vector<devices::RemoteDevice> others = d.devices;
  // No controlled id means that this client plays. The rows below then stay unlit, since an empty
  // optional equals no device id.
  const bool local = !d.controlled_id;
  if (device_row(list, pal, "local", local ? icon::volume_high : icon::laptop, d.own_name, local)) {
    app.select_device(std::nullopt);
    app.chrome.right_panel = app::RightPanel::Closed;
  }
  if (others.empty()) {
    list.add_space(4);
    message(list, pal, "Aucun autre appareil connecté");
  } else {
    separator(list, pal);
    const FontId font = kit::bold(11);
    const Rect r = css::row(list, css::line_h(list, font) + 4);
    css::put(list, font, css::galley(list, "AUTRES APPAREILS", font, pal.text_secondary, 1.1f, INFINITY),
             pal.text_secondary, r.min.x + 12, r.min.y + 4, css::line_h(list, font));
    for (const auto& dev : others) {
      list.add_space(4);
      // `d` refers to the live state while `others` is the copy, so after a choice the rows still
      // to come compare with whatever `select_device` left there.
      if (device_row(list, pal, dev.id, device_icon(dev), dev.name, d.controlled_id == dev.id)) {
        app.select_device(dev.id);
        app.chrome.right_panel = app::RightPanel::Closed;
      }
    }
  }
  separator(list, pal);
  // A new TvPairing replaces whatever the dialog held before. Unlike a device choice, this leaves
  // the panel open.
  if (device_row(list, pal, "tv", icon::tv, "Caster sur une TV…", false)) app.dialogs.tv_pairing = devices::TvPairing{};
}

}  // namespace ui::side
