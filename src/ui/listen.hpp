#pragma once
// Small drawing functions of the listening pages that other views share: the rounded search
// field with its magnifier, a centred one-line notice, a centred
// spinner-and-message block and a podcast's cover with its placeholder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/models.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
}

namespace ui::listen {

// A pill-shaped field with a magnifier `gap` points before the text; a click anywhere on the
// pill focuses the text. `focused` asks for the focus outline. The text field's response.
Response search_pill(Ui& ui, const theme::Palette& pal, Rect r, std::string_view id, float gap,
                     float icon_size, std::string_view placeholder, std::string& text, bool focused);
// A full-width block with the icon (may be empty) and the message centred in it.
void notice(Ui& ui, const theme::Palette& pal, std::string_view icon, std::string_view message);
// The same block with a spinner before the message.
void loading(Ui& ui, const theme::Palette& pal, std::string_view message);
// The show's cover filling the rectangle, or the podcast glyph on the surface colour.
void artwork(Ui& ui, const app::App& app, const models::Podcast& show, Rect r, std::uint8_t radius);

// ---- the radio page: the country directory, then a country's stations
void radio(Ui& ui, app::App& app);
// The filters, with the query already trimmed and lower-cased: a country by its name or its
// whole code, a station by its name or its tags.
bool country_passes(const models::RadioCountry& c, std::string_view query);
bool station_passes(const models::RadioStation& s, std::string_view query);
// The stations that pass, in their order, read in place: a country may have thousands, and the
// list is filtered every frame.
std::vector<const models::RadioStation*> stations(const std::vector<models::RadioStation>& list, std::string_view query);
// Columns of the country grid for a width: ⌊(w + 12) / 162⌋, at least 1.
int country_columns(float width);
// A station row's second line: the codec, the bit rate and the first two tags.
std::string station_meta(const models::RadioStation& s);

// ---- the podcasts page: the popular shows or the search results, or an open show
void podcasts(Ui& ui, app::App& app);
// Columns of the podcast grid for a width: ⌊(w + 18) / 178⌋, at least 1.
int podcast_columns(float width);
// An episode's date ("5 mai 2024") and, when known, its duration after " • ".
std::string episode_meta(const models::PodcastEpisode& e);

}  // namespace ui::listen
