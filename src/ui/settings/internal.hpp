#pragma once
// What the settings page's files share: the fonts, the description paragraph, corner radii
// that follow the square look, a colour moved towards another, and the card bodies the page
// calls in its order.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/type.hpp"
#include "ui/settings.hpp"

namespace ui::settings {

using kit::bold;
using kit::plain;
using kit::semibold;
// A card's description paragraph and the 16 points below it.
inline void describe(Ui& ui, const theme::Palette& pal, std::string_view text) {
  css::block_text(ui, plain(14), pal.text_secondary, text);
  ui.add_space(16);
}
inline css::Btn button(std::string icon, std::string label, bool primary, float pad_x = 24) {
  css::Btn b;
  b.icon = std::move(icon);
  b.label = std::move(label);
  b.secondary = !primary;
  b.pad = {pad_x, 10};
  b.size = 14;
  return b;
}
// One button through `buttons`; true when clicked.
inline bool one_button(Ui& ui, const theme::Palette& pal, css::Btn b) {
  return buttons(ui, pal, std::span<const css::Btn>(&b, 1)).has_value();
}

// The card bodies, in page order.
void theme_section(Ui& ui, app::App& app);
void style_section(Ui& ui, app::App& app);
void glass_section(Ui& ui, app::App& app);
bool dislikes_shown(const app::App& app);
void dislikes_section(Ui& ui, app::App& app);
void quality_section(Ui& ui, app::App& app);
void loudness_section(Ui& ui, app::App& app);
void eq_section(Ui& ui, app::App& app);
void privacy_section(Ui& ui, app::App& app);
void webhooks(Ui& ui, app::App& app);
void concerts_section(Ui& ui, app::App& app);
void mini_player_section(Ui& ui, app::App& app);
void whats_new_section(Ui& ui, app::App& app);
void pinned_section(Ui& ui, app::App& app);
void uploads_section(Ui& ui, app::App& app);
// The uploaded sounds' list, drawn in its scroll area (its rows in view only), and that
// area's height for n uploads.
void local_tracks(Ui& ui, const std::vector<models::Track>& tracks, app::App& app);
float local_tracks_height(std::size_t n);
void downloads_section(Ui& ui, app::App& app);
void platform_section(Ui& ui, app::App& app);
void cleanup_section(Ui& ui, app::App& app);
void transfer_section(Ui& ui, app::App& app);
bool archive_shown(const app::App& app);
void archive_section(Ui& ui, app::App& app);
void podcast_section(Ui& ui, app::App& app);
void subsonic_section(Ui& ui, app::App& app);
void cache_section(Ui& ui, app::App& app);
void account_section(Ui& ui, app::App& app);
void security_section(Ui& ui, app::App& app);
void legal_section(Ui& ui, app::App& app);
void about_section(Ui& ui, app::App& app);

}  // namespace ui::settings
