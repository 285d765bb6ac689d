#pragma once
// The yearly recap story: a full-window overlay that plays the recap document one animated
// slide at a time. Its data side (lenient readers of the document, the French way of printing
// its numbers, durations and dates, its colours, which slides it has, the listener's status,
// the moods) never fails: an unreadable value gives a fixed fallback. Its drawing side is the
// overlay (story), the slides, their column of revealed blocks, the sections several items
// wide, and the painters of backgrounds, covers and buttons; the pure geometry and timing they
// follow is declared here so that it can be checked without a frame.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/api.hpp"
#include "app/recap.hpp"
#include "ui/kit/color.hpp"
#include "ui/gui.hpp"

namespace app {
struct App;
}

namespace ui::recap {

using RecapView = app::RecapView;

inline constexpr std::array<const char*, 12> MONTH_NAMES = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// The value's key when it is a JSON string, else the empty text (also for a non-object value).
std::string_view st(const api::Json& v, std::string_view key);
// The value's key when it is a JSON number of any kind, else 0.
double num(const api::Json& v, std::string_view key);
// A JSON number the French way: one decimal with a comma when it has a fraction, else the
// integer grouped by thousands with U+202F; 0 for anything that is not a number.
std::string fmt(const api::Json& v);
// Minutes as "{} min", "{} h" or "{} h {:02}", rounded to the nearest minute.
std::string duration_label(double minutes);
// "5 mars", "1er janvier" from a dashed date; empty when the text has no year, month and day
// (a date-time's day piece is not a number).
std::string french_date(std::string_view text);
// "5 mars, à 14 h 05" in local time from a number of seconds or milliseconds or a date-time
// text; empty when the value is no time.
std::string french_datetime(const api::Json& v);
// A colour text of hexadecimal digits after any leading "#" (no three-digit shorthand: the
// number's low 24 bits are red, green and blue); the default (0xRRGGBB) when it does not read.
Color hex(std::string_view text, std::uint32_t fallback);
// The shortest decimal text that reads back as the same number, with a point: 2, 2.5, 3.25.
std::string decimal(double x);

// The sixteen slide kinds, in story order.
enum class Kind : std::uint8_t {
  Empty, Intro, FirstTrack, ListeningTime, Calendar, Dayparts, Eras, Discovery, Aura, Status,
  Quiz, TopTrack, TopTracks, TopArtist, Race, Summary,
};

// The story's slides for a recap document: Empty alone without listening, else every slide
// whose data the document holds.
std::vector<Kind> slides(const api::Json& recap);
// The listener's relationship status, worded for the own recap or another listener's.
std::optional<std::pair<std::string, std::string>> status(const api::Json& recap, bool own);

struct Mood {
  const char* name;
  std::uint32_t color;  // 0xRRGGBB
  const char* description;
};
std::optional<Mood> mood(std::string_view id);

// ---- The story ------------------------------------------------------------------------------

// The five colours of one slide.
struct SlideTones {
  Color bg, primary, second, text, muted;
};

// The recap theme of the page JSON (its `theme` colours, each with its default).
SlideTones recap_theme(const api::Json& page);
// The tones of slide i: the background leans towards an accent, every second slide swaps them.
SlideTones slide_tones(const SlideTones& theme, std::size_t i);
// Seconds after which a slide advances by itself; none for the slides that wait.
std::optional<float> auto_advance(Kind k);
// The cover behind a slide, and the cover of its art box (empty: none).
std::string backdrop_cover(Kind k, const api::Json& doc);
std::string art_cover(Kind k, const api::Json& doc);
bool has_art_box(Kind k);

// The progress segments of n slides over the window's content rectangle.
std::vector<Rect> progress_segments(Rect r, std::size_t n);
// A click on the slide area goes back in its left 30 %, else forward.
int click_step(Rect r, float x);

// The overlay for one frame while App::recaps.year is present (the dialog dispatcher calls it).
void show(Context& ctx, app::App& app);

// ---- Reveal blocks ----------------------------------------------------------------------------

// e = 1 − (1 − clamp(a))³.
float ease(float a);
// Block i of a slide at this age: its opacity and how far below its place it is drawn.
struct Reveal {
  float opacity = 0;
  float dy = 0;
};
Reveal reveal(float age, std::size_t i);

// The column a slide draws its blocks into, top to bottom, each fading in and rising into place
// a little after the one above it. Built anew every frame: nothing is kept between frames.
struct Col {
  Ui& ui;
  const SlideTones& tones;
  std::size_t count = 0;
  float age = 0;
  // Points the title gives up because the column ran past its bottom in an earlier frame.
  float squeeze = 0;

  void block(const std::function<void(Ui&)>& draw);
  void big(std::string_view text);
  void sub(std::string_view text);
  void chip(std::string_view text);
  void fact(std::string_view value, std::string_view caption);
  // Two facts: stacked, or side by side in a short column when they fit its width.
  void facts(std::string_view value1, std::string_view caption1, std::string_view value2, std::string_view caption2);
  void note(std::string_view text);
  void title(std::string_view text, float size);
  void kicker(std::string_view text);
  // Draws one block inside the revealed scope and adds `after` points below it.
  void revealed(const std::function<void(Ui&)>& draw, float after);
};
// The track's title above its artist.
void track_line(Col& col, const api::Json& track);
// The kicker's pill for a text measured w × h with n characters.
Vec2 kicker_size(Vec2 measured, std::size_t chars);

// ---- Painters ---------------------------------------------------------------------------------

// A disc of the colour fading to nothing at its rim: 48 rim vertices around the centre.
Mesh glow_mesh(Color c, Vec2 centre, float radius);
void glow(const Painter& p, Color c, Vec2 centre, float radius);
void backdrop(const Ui& ui, const app::App& app, const SlideTones& tones, Rect r, std::string_view cover,
              float clock);
// Where the large cover floats at this age: its square and the eased entrance.
struct HeroPlace {
  Rect square;
  float e = 0;
};
HeroPlace hero_place(Rect box, float age, float clock);
// The part of a cover of this pixel size that labels the record: (u0, width in u).
std::pair<float, float> label_span(Vec2 texture_size);
void hero_art(Ui& ui, const app::App& app, std::string_view cover, Rect box, bool vinyl, float age, float clock);
void art(Ui& ui, const app::App& app, std::string_view cover, bool circular, float size);
// The calendar's cells: a 9-point square every 11 points, seven days a column.
struct HeatCell {
  Rect rect;
  Color color;
};
std::vector<HeatCell> heat_cells(Vec2 origin, const SlideTones& tones, const api::Json& doc);
void heatmap(Ui& ui, const SlideTones& tones, const api::Json& doc);
Vec2 button_size(const Ui& ui, std::string_view label, bool big);
Response button_at(Ui& ui, const SlideTones& tones, std::string_view label, bool big, Rect r);
Response big_button(Ui& ui, const SlideTones& tones, std::string_view label);
Response ghost_button(Ui& ui, const SlideTones& tones, std::string_view label);

// ---- Sections and slides ------------------------------------------------------------------------

// The seeded shuffle of the quiz's options: option positions in the order they are shown.
std::vector<std::size_t> quiz_order(std::size_t n, std::int64_t seed);
// The key of the largest day part (the later key wins a tie), none without numbers.
std::optional<std::string> top_daypart(const api::Json& dayparts);
// The race at slide age t: the month shown, each racer's minutes so far, their maximum (at
// least 1) and the racers from first to last.
struct RaceFrame {
  std::size_t month = 0;
  std::vector<double> values;
  double max = 1;
  std::vector<std::size_t> order;
};
RaceFrame race_frame(const api::Json& doc, float t);
// The colour of the bar at a ranking position: primary towards second by a quarter a place.
Color race_colour(Color primary, Color second, std::size_t position);
// The centre of card k of n fanned over the box, each `spread` × the card's side from the next.
Vec2 fan_centre(Rect box, std::size_t k, std::size_t n, float age, float clock, float spread = 0.42f);
// "{} min", "{} h {:02}" or "{} h" of a track's minutes.
std::string track_minutes(double minutes);
// The listening-time slide's lines: the sub, and the community chip (empty: none).
std::string listening_sub(double total_minutes);
std::string community_chip(const api::Json& community, bool own);
// The top artist's chip.
std::string artist_chip(const api::Json& doc, const api::Json& artist, bool own);

// What one slide draws, with what it reads.
struct SlideInput {
  Col& col;
  app::App& app;
  RecapView& view;
  const api::Json& page;
  const api::Json& doc;
  bool own = true;
  float clock = 0;
  int& nav;
};
void slide(Kind k, SlideInput& in);
// The art box of the slides that fan several covers; the fan closes up to stay within `room`.
void fan(Ui& ui, const app::App& app, const std::vector<std::string>& covers, Rect box, Rect room, float age,
         float clock);

void title_card(Ui& ui, const SlideTones& tones, const api::Json& doc, bool own, const app::App& app);
void top_lists(Ui& ui, const SlideTones& tones, const api::Json& doc);
void stats_row(Ui& ui, const SlideTones& tones, const api::Json& doc, std::string_view status_label);
void action_row(Ui& ui, const SlideTones& tones, app::App& app, std::int64_t year);
void daypart_row(Ui& ui, const SlideTones& tones, const api::Json& dayparts, std::string_view top);
void rank_row(Ui& ui, const SlideTones& tones, const app::App& app, std::size_t position, const api::Json& entry);
void race_row(Ui& ui, const SlideTones& tones, const app::App& app, const api::Json& racer, double value,
              double max, std::size_t position, float row_width);
void quiz_option_text(Ui& ui, const SlideTones& tones, const api::Json& entry, float width);

}  // namespace ui::recap
