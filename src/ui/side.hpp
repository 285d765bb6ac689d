#pragma once
// The right-hand side panel: what plays now, or the devices that can play it (this client, the
// user's other players, a TV to pair), and the TV pairing dialog opened from there.
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "ui/gui.hpp"

namespace ui::side {

// The service's public web site, a fixed value of the build (share links, the TV page).
inline constexpr std::string_view kWebOrigin = "https://onmira.fr";
// Its host, without the scheme.
std::string_view web_host();

// The panel for the current `right_panel`: 2 now playing, 3 devices; nothing otherwise.
void show(Ui& ui, app::App& app);
// The header row of either view: the icon, the title and the close button; the row's centre y.
float header(Ui& ui, app::App& app, std::optional<char32_t> icon, std::string_view title);
// The devices view ("Écouter sur").
void devices(Ui& ui, app::App& app);
// The icon of a device: a TV, a phone (by kind, or a name holding "Mobile"), else a computer.
char32_t device_icon(const devices::RemoteDevice& d);
// The TV pairing dialog, drawn while `tv_pairing` is present.
void tv_pair(Context& ctx, app::App& app);

}  // namespace ui::side
