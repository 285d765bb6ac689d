#pragma once
// The settings area's views: the "Paramètres" page with its cards, the small widgets its rows
// are made of (switches, segmented choices, button rows, read-only fields, check boxes,
// flowing placement, rich text, sliders), the colour field the profile editor shares, and the
// "Nouveautés" window that lists what changed in the client.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "service/library.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/gui.hpp"

namespace ui::settings {

// ---- The page ------------------------------------------------------------------------------

// The whole settings page, every frame while it is the current page.
void show(Ui& ui, app::App& app);

// The changelog modal, while App::changelog holds one. It closes on "Compris", a click on the
// backdrop or Escape (while it is the topmost modal and no popup is open), and then records
// the changelog as seen.
void changelog(Context& ctx, app::App& app);
// What the modal shows below its title: the entries grouped into new features and improvements,
// and "Compris", which sets `close` (never clears it).
void changelog_body(Ui& ui, const theme::Palette& pal, const library::Changelog& log, bool& close);

// ---- Widgets ---------------------------------------------------------------------------------

// One run of rich text; `link` 0 is plain text, any other value is returned when clicked.
struct Span {
  FontId font;
  std::string_view text;
  std::uint64_t link = 0;
  Color color;
};

// A horizontal (wider than high) or vertical slider over the rectangle: an 8-point track inset
// 8 points at each end, filled up to the value (0..1) with a round knob, in `color`. While it is
// pressed or dragged, the fraction under the pointer.
std::optional<float> range(Ui& ui, const theme::Palette& pal, std::string_view id, Rect r, float value, Color color);
// A painted check box of side `size` centred on (cx, cy); paints only.
void check_mark(Ui& ui, bool checked, Color fill, float cx, float cy, float size);
// A 13-point check box at x (vertically centred on y) and its label; a click on either flips
// `value`. Returns the label's right edge.
float small_check(Ui& ui, Color label_color, std::string_view label, bool& value, float x, float y);
// Fixed-size items placed left to right, wrapping onto further lines; allocates the block and
// returns each item's screen rectangle.
std::vector<Rect> flow(Ui& ui, std::span<const Vec2> sizes, float gap_x, float gap_y);
// The same placement within a width, one item at a time, each rectangle from the block's
// top-left: for a caller that keeps it, or places a long list over several frames.
struct FlowPlacer {
  float width = 0, gap_x = 0, gap_y = 0;
  float x = 0, y = 0, line = 0;
  Rect place(Vec2 size);
  // The block's height once at least one item is placed.
  float height() const { return y + line; }
};
// Wrapped text of styled runs, never broken inside a word; the link clicked this frame.
std::optional<std::uint64_t> rich(Ui& ui, std::span<const Span> spans, bool fixed_line_height);
// The words of rich text laid into lines for a width: for each line, its pieces as (span
// index, text). Pure layout, given each piece's width.
using Piece = std::pair<std::size_t, std::string>;
std::vector<std::vector<Piece>> rich_lines(std::span<const Span> spans, float width,
                                           const std::function<float(std::size_t, std::string_view)>& measure);

// An on/off switch and its label on a 26-point row; true when clicked (the caller flips).
bool toggle(Ui& ui, const theme::Palette& pal, bool value, std::string_view label);
// A pill of two or three choices (key, label); the key of another choice clicked this frame.
std::optional<std::string> segments(Ui& ui, const theme::Palette& pal, std::string_view id,
                                    std::span<const std::pair<std::string_view, std::string_view>> choices,
                                    std::string_view current, float radius);
// Buttons placed in a wrapping row 12 points apart; the index of the one clicked.
std::optional<std::size_t> buttons(Ui& ui, const theme::Palette& pal, std::span<const css::Btn> list);
// A read-only field showing the value and a copy button; true when the copy button was clicked.
// A secret shows masked, with an eye button that reveals it; the copy is always of the value.
bool readonly(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view value,
              std::string_view copy_label, bool secret = false);
enum class Account : std::uint8_t { Discord, Google };
// The link button of an outside account, or the linked account with its "Délier" button.
void linked(Ui& ui, app::App& app, Account which);
// A byte count as French text: "1,5 Go" from 2^30 bytes, else whole mebibytes ("5 Mo", at least 1).
std::string bytes(std::uint64_t n);
// The Discord default avatar index of an account id: (id >> 22) % 6, 0 when not a number.
std::uint32_t discord_default_avatar(std::string_view id);

// The platform import's picker list: one row per playlist (check mark, cover, name, count); a
// click on a row flips its `selected`.
void platform_list(Ui& ui, std::vector<imports::PlatformPlaylist>& list, const app::App& app);

// The colour field: a swatch over `r` that opens the toolkit's colour picker (opaque) in a
// popup. True when the colour changed this frame.
bool color_input(Ui& ui, std::string_view label, Rect r, Color& color);

// ---- Pure helpers of the cards ---------------------------------------------------------------

// The equaliser presets in their order, with the five gains in dB.
struct EqPreset {
  const char* name;
  float gains[5];
};
std::span<const EqPreset> eq_presets();
// The preset whose gains equal these exactly, if any.
std::optional<std::size_t> eq_preset_of(const std::vector<float>& gains);
// A band's gain label: "+3", "0", "−4".
std::string gain_label(float gain);
// The theme tiles' list: the listed site themes (all of them when none is listed), else the
// built-in ones; "custom" always last. A site theme's tile points at its definition in `site`,
// and its texts are that definition's: the list lives as long as `site` stays unchanged.
struct ThemeTile {
  std::string_view id, label;
  const theme::site::ThemeDef* def = nullptr;
};
std::vector<ThemeTile> theme_list(const std::vector<theme::site::ThemeDef>& site);
// A theme tile's swatch colours (the custom tile aside): fill, border (the palette's border under
// the terminal look) and, for the terminal themes, the colour of their ">_" prompt. `def` is the
// site theme of that id, if any: the built-in swatches come first.
struct SwatchLook {
  Color fill, border;
  std::optional<Color> prompt;
};
SwatchLook swatch_look(std::string_view id, const theme::site::ThemeDef* def, const theme::Palette& pal);
// The glass intensity a slider fraction gives: steps of 10 from 0 to 200.
float glass_intensity(float fraction);
// The music archive's texts: a finished archive's summary at this wall-clock time (ms since the
// epoch), and the status line of one being prepared.
std::string archive_ready_text(const models::LibraryExport& job, std::int64_t now_ms);
std::string archive_progress_text(const models::LibraryExport& job);
// "Aucune" for a missing address or one of a reserved domain.
std::string shown_email(const std::optional<std::string>& email);

}  // namespace ui::settings
