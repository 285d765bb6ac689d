#pragma once
// The right-hand side panel: what plays now, or the devices that can play it (this client, the
// user's other players, a TV to pair), and the TV pairing dialog opened from there.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "ui/gui.hpp"

namespace ui::side {

// The service's public web site (share links, the TV page).
inline constexpr std::string_view kWebOrigin = platform::kWebOrigin;
// Its host, without the scheme.
std::string_view web_host();

// The panel for the current `right_panel`: now playing or devices; nothing otherwise.
void show(Ui& ui, app::App& app);
// The header row of either view: the icon, the title and the close button; the row's centre y.
float header(Ui& ui, app::App& app, const char* glyph, std::string_view title);
// The now-playing view ("En cours de lecture") of the local current track.
void now_playing(Ui& ui, app::App& app);
// The lyric tools standing on the heading line, right to left from the centre `right`.
void tools(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyrics, float right, float cy);
// The note that no lyrics are available, in the colour.
void note(Ui& ui, Color color);
// The lyric list of the track: synchronised lines follow the engine, plain ones just show.
void text(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyrics);
// The link "Partager" copies: the public web origin, "/?play=" and the encoded id.
std::string share_link(std::string_view track_id);
// The devices view ("Écouter sur").
void devices(Ui& ui, app::App& app);
// The icon of a device: a TV, a phone (by kind, or a name holding "Mobile"), else a computer.
const char* device_icon(const devices::RemoteDevice& d);
// The TV pairing dialog, drawn while `dialogs.tv_pairing` is present.
void tv_pair(Context& ctx, app::App& app);

}  // namespace ui::side
