// The yearly recap story overlay: one full-window area above every page that shows the loading
// spinner, the failure, or the current slide over its drifting background, with the progress
// segments, the close button and the two arrows. Navigation is a click on the slide (its left
// 30 % goes back), the arrow keys and Space, the arrows, the slides' own buttons and each
// timed slide's clock. Everything but the open view is derived anew every frame.
#include <chrono>
#include <cmath>

#include "app/app.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/recap/internal.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::recap {
namespace {

// A slide's segment of the progress bar along the top.
constexpr float kSegmentRadius = 2;

// A null value with static lifetime: story and show bind references to it when there is no page or
// no recap, and its readers then give their fallbacks.
const api::Json kNone;

// Both ends come from app.now(), so view.started has to be set from that same clock, as story does
// on a slide change.
float seconds_since(const app::App& app, app::Instant started) {
  return std::chrono::duration<float>(app.now() - started).count();
}

// The close button of the loading and failure screens. It only ever sets closed, so a close raised
// earlier in the frame survives. It shares its id with the button in story; the two never meet,
// since show draws one or the other.
void close_glyph(Ui& ui, Rect r, Color text, bool& closed) {
  const Rect hit = Rect::from_center_size({r.max.x - 40, r.min.y + 44}, {40, 40});
  const Response resp = ui.interact(hit, Id::of("recap-close"), Sense::Click);
  css::icon(ui, icon::xmark, text, hit.center().x, hit.center().y, 20);
  if (resp.clicked) closed = true;
}

// clicked is overwritten on every call, false included, so a caller that reuses one variable must
// test it before the next button. The clickable area is the square around the circle, corners
// included.
void round_button(Ui& ui, Id id, Vec2 centre, float radius, std::string_view glyph, float size, Color text, bool& clicked) {
  const Rect hit = Rect::from_center_size(centre, {2 * radius, 2 * radius});
  const Response resp = ui.interact(hit, id, Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  ui.painter().circle_filled(centre, radius, kit::fade(text, resp.hovered ? 0.20f : 0.08f));
  css::icon(ui, glyph, text, centre.x, centre.y, size);
  clicked = resp.clicked;
}

// The whole frame is drawn for one slide index; a step asked for by the mouse, the keys, the clock
// or a button is gathered in nav and applied at the very end.
void story(Ui& ui, app::App& app, RecapView& view, const api::Json& page, Rect R, const SlideTones& theme,
           bool& closed) {
  const Context ctx = ui.ctx();
  const InputState& input = ctx.input();
  // A page that is no object, or has no "recap", reads as the null document instead of being
  // indexed.
  const api::Json& doc = page.is_object() && page.contains("recap") ? page["recap"] : kNone;
  const api::Json& preview = at(page, "preview");
  // Anything but a boolean under "preview" counts as the listener's own recap.
  const bool own = preview.is_boolean() ? preview.get<bool>() : true;
  const std::vector<Kind> list = slides(doc);
  const std::size_t n = list.size();
  // An index past the end falls back to the last slide: 9 in a list of 8 becomes 7. This needs a
  // list with at least one slide, because n - 1 would wrap around for 0.
  const std::size_t i = std::min(view.slide, n - 1);
  view.slide = i;
  const Kind kind = list[i];
  const SlideTones tones = slide_tones(theme, i);
  const float clock = static_cast<float>(input.time);

  backdrop(ui, app, tones, R, backdrop_cover(kind, doc), clock);

  // The background drifts and the covers move on every slide, waiting ones too.
  ctx.request_repaint();
  const float t = seconds_since(app, view.started);
  // Without a duration the current segment stays faint and nothing advances by itself.
  const std::optional<float> d = auto_advance(kind);

  const std::vector<Rect> segs = progress_segments(R, n);
  for (std::size_t k = 0; k < n; ++k) {
    ui.painter().rect_filled(segs[k], kSegmentRadius, kit::fade(tones.text, 0.25f));
    if (k < i) ui.painter().rect_filled(segs[k], kSegmentRadius, tones.text);
    // The current segment fills with the elapsed share: 3.5 s into a 7 s slide paints half its
    // width. The cap at 1 keeps the fill inside the segment when a frame comes late.
    if (k == i && d && t > 0)
      ui.painter().rect_filled(Rect::from_min_size(segs[k].min, {segs[k].width() * std::min(t / *d, 1.0f), segs[k].height()}),
                               2, tones.text);
  }

  // The step to take: -1, 0 or 1. Later assignments win, so a clock that runs out beats a left
  // arrow key pressed in the same frame, and the round arrows at the end beat both.
  int nav = 0;
  const Rect nav_r({R.min.x, R.min.y + 60}, {R.max.x, R.max.y - 60});
  const Response area = ui.interact(nav_r, Id::of("recap-nav"), Sense::Click);
  // A click on the quiz slide is no step, so that answering does not leave it; the keys and the
  // round arrows still work there.
  if (area.clicked && kind != Kind::Quiz && input.pointer) nav = click_step(R, input.pointer->x);
  if (input.key_pressed(Key::ArrowRight) || input.key_pressed(Key::Space)) nav = 1;
  if (input.key_pressed(Key::ArrowLeft)) nav = -1;
  if (input.key_pressed(Key::Escape)) closed = true;
  if (d && t >= *d) nav = 1;

  // Margins of 10 % on each side: a window 1000 wide at x 0 gives L 100, Rr 900 and W 800.
  const float L = R.min.x + 0.1f * R.width(), Rr = R.max.x - 0.1f * R.width(), W = 0.8f * R.width();
  const float T = R.min.y + 80, B = R.max.y - 60;
  float left = 0, right = 0;
  if (has_art_box(kind)) {
    left = L;
    // Text takes 55 % of W and the art starts at 60 %. With L 100 and W 800 the column runs from
    // 100 to 540 and the art has 580 to 900, so a square of at most 320.
    right = L + 0.55f * W;
    const float xa = L + 0.6f * W;
    const float s = std::max(0.0f, std::min({Rr - xa, B - T, 480.0f}));
    const Rect box = Rect::from_center_size({(xa + Rr) / 2, (T + B) / 2}, {s, s});
    if (kind == Kind::Eras || kind == Kind::TopTracks) {
      std::vector<std::string> covers;
      const api::Json& items = at(doc, kind == Kind::Eras ? "eras" : "topTracks");
      // Eras show every cover, the top tracks only the first five. The array test comes first
      // because items may be the null value.
      for (std::size_t k = 0; items.is_array() && k < items.size() && (kind == Kind::Eras || k < 5); ++k)
        covers.emplace_back(st(items[k], "thumbnail"));
      // The fan stops 70 short of the window's edge, clear of the right arrow, whose circle begins
      // at 62.
      fan(ui, app, covers, box, Rect({right + 16, T}, {R.max.x - 70, B}), t, clock);
    } else if (const std::string cover = art_cover(kind, doc); !cover.empty()) {
      hero_art(ui, app, cover, box, kind == Kind::TopTrack, t, clock);
    }
  } else {
    // Without art the column is centred and at most 860 wide: a window of 1600 gives 370 to 1230.
    const float w = std::min(W, 860.0f);
    left = (L + Rr - w) / 2;
    right = left + w;
  }

  // A column that ran past its bottom in an earlier frame of this slide at this size gives the
  // lack back, first from the centring space above it, then from its title.
  const Id fit_id = Id::of("recap-squeeze").with(static_cast<std::uint64_t>(i))
                        .with(static_cast<std::uint64_t>(right - left) << 32 | static_cast<std::uint64_t>(B - T));
  const float lack = ctx.data_get<float>(fit_id).value_or(0);
  // Take a column 700 high: centring is 140. A lack of 100 leaves 40 of space above; a lack of 200
  // leaves none and hands the remaining 60 to the Col.
  const float centring = std::max(0.0f, (B - T - 420) / 2);
  Ui column = ui.child(Rect({left, T}, {right, B}), "recap-column");
  column.set_spacing(0);
  Col col{column, tones, 0, t, std::max(0.0f, lack - centring)};
  column.add_space(std::max(0.0f, centring - lack));
  SlideInput in{col, app, view, page, doc, own, clock, nav};
  slide(kind, in);
  // The overflow is added to the stored lack because this frame was already drawn with that lack
  // applied. The half point ignores rounding noise, and the limit of B - T ends the growth for a
  // slide that can never fit.
  if (const float over = column.cursor().y - B; over > 0.5f && lack < B - T) {
    ctx.data_set<float>(fit_id, std::min(lack + over, B - T));
    ctx.request_repaint();
  }

  bool clicked = false;
  const Vec2 close_c{R.max.x - 40, R.min.y + 44};
  round_button(ui, Id::of("recap-close"), close_c, 20, icon::xmark, 18, tones.text, clicked);
  if (clicked) closed = true;
  round_button(ui, Id::of("recap-arrow").with(-1), {R.min.x + 40, R.center().y}, 22, icon::chevron_left, 16, tones.text, clicked);
  if (clicked) nav = -1;
  round_button(ui, Id::of("recap-arrow").with(1), {R.max.x - 40, R.center().y}, 22, icon::chevron_right, 16, tones.text, clicked);
  if (clicked) nav = 1;

  // Signed, so that stepping back from slide 0 gives -1 and is refused instead of wrapping. A step
  // past the last slide is dropped the same way, which leaves a timed last slide standing.
  const std::int64_t to = static_cast<std::int64_t>(i) + nav;
  if (nav != 0 && to >= 0 && to < static_cast<std::int64_t>(n)) {
    view.slide = static_cast<std::size_t>(to);
    view.quiz = app::QuizAnswer::None;
    // The clock restarts with the slide; otherwise the new one would inherit the elapsed time and
    // could be skipped at once.
    view.started = app.now();
    ctx.request_repaint();
  }
}

}  // namespace

// Each colour falls back separately, so a partial theme keeps the colours that read. The null page
// of a pending load gives all five defaults.
SlideTones recap_theme(const api::Json& page) {
  const api::Json& th = at(page, "theme");
  return {hex(st(th, "bg"), 0x121212), hex(st(th, "primary"), 0x1DB954), hex(st(th, "second"), 0x8E8EE5),
          hex(st(th, "text"), 0xFFFFFF), hex(st(th, "muted"), 0xB3B3B3)};
}

// The look repeats every three slides, so slide 4 looks like slide 1. The second look also swaps
// the two accents; text and muted stay the same throughout.
SlideTones slide_tones(const SlideTones& th, std::size_t i) {
  switch (i % 3) {
    case 0: return {kit::mix(th.primary, th.bg, 0.22f), th.primary, th.second, th.text, th.muted};
    case 1: return {kit::mix(th.second, th.bg, 0.22f), th.second, th.primary, th.text, th.muted};
    default: return {kit::mix(th.text, th.bg, 0.05f), th.primary, th.second, th.text, th.muted};
  }
}

// Seconds before the story moves on. Kinds that are not listed, the quiz among them, wait for the
// listener.
std::optional<float> auto_advance(Kind k) {
  switch (k) {
    case Kind::FirstTrack: return 7.0f;
    case Kind::ListeningTime: return 7.5f;
    case Kind::Calendar: return 8.5f;
    case Kind::Dayparts: return 8.0f;
    case Kind::Eras: return 9.0f;
    case Kind::Discovery: return 7.5f;
    case Kind::Aura: return 8.0f;
    case Kind::Status: return 7.5f;
    case Kind::TopTrack: return 8.5f;
    case Kind::TopTracks: return 10.0f;
    case Kind::TopArtist: return 9.0f;
    case Kind::Race: return 10.0f;
    default: return std::nullopt;
  }
}

// Eras and TopTracks fill the box with a fan; the other four need a case in art_cover, or their
// box stays empty.
bool has_art_box(Kind k) {
  return k == Kind::FirstTrack || k == Kind::Eras || k == Kind::Discovery || k == Kind::TopTrack ||
         k == Kind::TopTracks || k == Kind::TopArtist;
}

// Kinds without a cover of their own use the first top track's.
std::string backdrop_cover(Kind k, const api::Json& doc) {
  switch (k) {
    case Kind::FirstTrack: return std::string(st(at(doc, "firstTrack"), "thumbnail"));
    case Kind::Eras: return std::string(st(nth(at(doc, "eras"), 0), "thumbnail"));
    case Kind::Discovery: return std::string(st(at(at(doc, "discovery"), "biggest"), "thumbnail"));
    case Kind::TopArtist:
    case Kind::Race: return std::string(st(nth(at(doc, "topArtists"), 0), "thumbnail"));
    default: return std::string(st(nth(at(doc, "topTracks"), 0), "thumbnail"));
  }
}

// An empty result makes story draw no hero art.
std::string art_cover(Kind k, const api::Json& doc) {
  switch (k) {
    case Kind::FirstTrack: return std::string(st(at(doc, "firstTrack"), "thumbnail"));
    case Kind::Discovery: return std::string(st(at(at(doc, "discovery"), "biggest"), "thumbnail"));
    case Kind::TopTrack: return std::string(st(nth(at(doc, "topTracks"), 0), "thumbnail"));
    case Kind::TopArtist: return std::string(st(nth(at(doc, "topArtists"), 0), "thumbnail"));
    default: return {};
  }
}

// Margins of 40 at both ends and gaps of 6. Five segments in a width of 1000 are (1000 - 80 - 24)
// / 5 = 179.2 wide, and the last ends at 960. The early return keeps 0 out of n - 1 and the
// division.
std::vector<Rect> progress_segments(Rect r, std::size_t n) {
  std::vector<Rect> out;
  if (n == 0) return out;
  const float w = (r.width() - 80 - 6 * static_cast<float>(n - 1)) / static_cast<float>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float x = r.min.x + 40 + static_cast<float>(k) * (w + 6);
    out.emplace_back(Vec2{x, r.min.y + 18}, Vec2{x + w, r.min.y + 22});
  }
  return out;
}

// Over a width of 1000, x 299 goes back and x 301 goes forward.
int click_step(Rect r, float x) { return x >= r.min.x + 0.3f * r.width() ? 1 : -1; }

void show(Context& ctx, app::App& app) {
  if (!app.recaps.year) return;
  // Drawn in place: the last slide's actions are App methods that change the open view.
  RecapView& view = *app.recaps.year;
  // Only noted while drawing and acted on after the area, since a reset there would destroy the
  // view still being drawn.
  bool closed = false, retry = false;
  // The last branch below dereferences this, so data that is neither loading nor failed must hold
  // a value.
  const api::Json* page = view.data.value();
  const SlideTones theme = recap_theme(page ? *page : kNone);
  const Rect R = ctx.screen_rect();
  ctx.area(Id::of("recap-view"), R, [&](Ui& ui) {
    ui.set_spacing(0);
    ui.allocate_space(R.size());  // the area takes the whole window
    ui.set_cursor(R.min);
    if (view.data.is_loading()) {
      ui.painter().rect_filled(R, 0, theme.bg);
      kit::spinner(ui, theme.text, R.center(), 32);
      close_glyph(ui, R, theme.text, closed);
    } else if (view.data.is_failed()) {
      ui.painter().rect_filled(R, 0, theme.bg);
      const FontId f = FontId::proportional(16);
      css::text_center(ui, f, theme.muted, *view.data.failure(), R.center().x, R.center().y);
      // The recap is the overlay's own load: it is asked again from here.
      css::Btn again = kit::action_button("Réessayer");
      const Vec2 s = again.measure(ui);
      // The button's centre lies half a text line, a gap of 16 and half its own height below the
      // middle: a line of 20 and a button of 36 give 44.
      const Vec2 at{R.center().x, R.center().y + css::line_h(ui, f) / 2 + 16 + s.y / 2};
      retry = again.paint(ui, app.appearance.palette, Rect::from_center_size(at, s)).clicked;
      close_glyph(ui, R, theme.text, closed);
    } else {
      story(ui, app, view, *page, R, theme, closed);
    }
    // Covers the loading and failure screens too, where story does not run.
    if (ui.ctx().input().key_pressed(Key::Escape)) closed = true;
  });
  // Closing wins over a retry in the same frame; after the reset there is no year left to ask for.
  if (closed) app.recaps.year.reset();
  else if (retry) app.open_recap(app.recaps.year->year);
}

}  // namespace ui::recap
