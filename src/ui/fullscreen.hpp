#pragma once
// The full-screen player: the whole window given to the track that plays, its blurred cover
// behind the art column (cover, title, progress and transport) and the lyrics column, a
// spectrum along the bottom, and the hover overlay on the cover with the view's toggles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"
#include "ui/lyrics.hpp"

namespace ui::fullscreen {

// Every frame, from the window shell: follows the system full screen and the visualiser tap,
// and draws the view over everything while `fullscreen` is on.
void show(Context& ctx, app::App& app);
// The view in the window's content rectangle.
void view(Ui& ui, app::App& app, Rect r);

// No lyrics column: no track, failed lyrics, or ready ones with neither lines nor plain text.
bool solo(const app::App& app, const std::optional<models::Track>& track);

// The cover in a rounded rectangle over a faint placeholder.
void artwork(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect r, std::uint8_t radius);

// The laid-out title (at most `max_rows` rows) and artist line of a track.
struct Meta {
  std::vector<GalleyPtr> title;
  float title_lh = 0;
  FontId title_font;
  GalleyPtr artist;
  FontId artist_font;
  float title_h() const { return static_cast<float>(title.size()) * title_lh; }
  float artist_h() const;
  float width() const;
  static Meta lay(const Ui& ui, const std::optional<models::Track>& track, int max_rows, float sw, float max_width);
  void paint(Ui& ui, bool right_align, bool shadow, float x, float width, float y) const;
};

// The unsynchronised lyrics, scrolled by the user.
void plain(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyrics, Rect r, float sw,
           float sh, float alpha);

// ---- overlay, transport and progress

struct Overlay {
  float opacity = 1;
  float like_y = 0.5f;     // fraction of the cover's height
  float like_size = 0.52f;  // fraction of the cover's height
  std::uint8_t radius = 18;
  bool solo = false;
};
// The shade, the like heart and the toggle row drawn on the cover.
void overlay(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect cover, Overlay o);
// Shuffle, previous, play, next, repeat, mute and volume.
void controls(Ui& ui, app::App& app, Rect r, Vec2 scale, float alpha, bool compact);
// The seek bar with the elapsed and total times under it.
void progress(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect bar, float text_top, float alpha);
// The black alpha of the cover's shade at a fraction of its height.
float shade_alpha(float fraction);

// ---- spectrum

// One bar per 22 physical pixels, 24 to 96 of them.
std::size_t bar_count(float width, float pixels_per_point);
// One frame of analysis: the newest samples (oldest first, at most 4,096) smooth the spectrum
// (resized to 2,048 bins) and move the `n` bar levels: up at once, down slowly.
void analyse(const std::vector<float>& samples, std::uint32_t rate, std::vector<float>& spectrum,
             std::vector<float>& bars, std::size_t n);
// The bars along the bottom of r, fed by the engine's tap.
void spectrum(Ui& ui, app::App& app, const Painter& painter, Rect r);

// ---- synchronised lyrics column

// One entry of the column: a line, or a pause (no text) long enough for the dots.
struct Beat {
  std::string_view text;
  const std::vector<models::LyricWord>* words = nullptr;
  double start = 0, end = 0;
  bool pause() const { return text.empty(); }
};
// The beats of timed lines: an intro pause when the first line starts at 3 s or later, empty
// lines of 2.5 s or more as pauses and shorter ones folded into the line before.
std::vector<Beat> beats(const models::Lyrics& lyrics, double duration);
struct Active {
  std::vector<std::size_t> beats;  // ascending
  std::size_t first = 0, last = 0;
  bool started = false;
};
Active active(const std::vector<Beat>& beats, double position);
// The offset and velocity of the column after dt seconds of the spring towards the target;
// `settled` when it snapped there.
struct Spring {
  float offset = 0, velocity = 0;
  bool settled = false;
};
Spring spring(float offset, float velocity, float target, double dt);
// The column for the track in r: synchronised lines, the plain text, a radio's live title, or
// the loading and synchronising status.
void lyrics(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect r, float vw, float vh,
            float alpha);

// White and black at an alpha (clamped, rounded to 1/255), premultiplied.
Color white(float a);
Color black(float a);
// The quartic ease-out.
float ease(float t);

}  // namespace ui::fullscreen
