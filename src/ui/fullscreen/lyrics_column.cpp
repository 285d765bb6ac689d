// The lyrics of the full-screen player. Timed lines make a tall column that keeps the sung
// line at 38 % of its height on a damped spring, lights it syllable by syllable with a soft
// halo, dims and blurs the others by their distance and shows breathing dots through long
// pauses; a click on a line seeks there. Untimed lyrics scroll freely; a radio shows its live
// title. Lines are laid out once per track, size and translation set, not every frame.
#include <algorithm>
#include <cmath>

#include "base/textutil.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/fullscreen.hpp"
#include "ui/listen.hpp"
#include "ui/player/internal.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::fullscreen {

namespace {

namespace ly = ui::lyrics;

std::string_view trimmed(std::string_view s) { return textutil::trim_white_space(s); }

// One laid-out line or pause, used by both caches. The timed column fills y and leaves laid empty
// for a pause; the plain text fills laid in each row and leaves y at 0, because the scroll area
// places its rows.
struct Row {
  std::optional<ly::Laid> laid;  // none for a pause
  // The translated text with its measured height, kept so that painting can hang it from the row's
  // bottom padding.
  std::optional<std::pair<std::string, float>> translation;
  // y counts from the top of the column, not of the window; h takes in the padding and the
  // translation.
  float y = 0, h = 0;
};

// The rows of one track's lines at one size, kept between frames.
struct Rows {
  // Hash of the inputs the rows were laid out from; a frame with a different hash lays them all
  // out again.
  std::uint64_t key = 0;
  std::vector<Row> rows;
  float total = 0;
};

// The same for the plain text.
struct PlainRows {
  std::uint64_t key = 0;
  std::vector<Row> rows;
};

// Goes into both cache keys. It is 0 while translations are off or not ready, else one more than
// their number, so a ready but empty set still differs from none.
std::uint64_t translation_key(const app::App& app) {
  const bool on = app.prefs.lyrics_translation && app.lyrics.tools.translation_state == app::lyrics::ToolState::Ready;
  return on ? 1 + app.lyrics.tools.translations.size() : 0;
}

void status(Ui& ui, Rect r, float alpha, std::string_view text) {
  const FontId font = FontId::proportional(14);
  const Color c = white(std::clamp(alpha * 0.6f, 0.0f, 1.0f));
  const Rect t = css::text_center(ui, font, c, text, (r.min.x + r.max.x) / 2 + 10, r.min.y + r.height() * 0.13f + 8);
  kit::spinner(ui, c, {t.min.x - 12, t.center().y}, 14);
}

double shown_duration(app::App& app, const models::Track& track) {
  const audio::Snapshot snap = app.shown_snapshot();
  if (snap.duration > 0) return snap.duration;
  if (track.durationMs) return static_cast<double>(*track.durationMs) / 1000;
  return 0;
}

}  // namespace

// The texts and word pointers in the result point into `lyrics`, which must outlive it. Timed
// lines can still give an empty result, when all are short blanks and the first starts before 3 s.
std::vector<Beat> beats(const models::Lyrics& lyrics, double duration) {
  std::vector<Beat> out;
  const auto& lines = lyrics.synced;
  if (lines.empty()) return out;
  if (lines.front().time >= 3) out.push_back({{}, nullptr, 0, lines.front().time});
  for (const auto& line : lines) {
    double end = line.end;
    // A line without a finite end runs to the end of the track, or for 5 s when no later duration
    // is known: one at 190 s ends at 200 with a duration of 200, and at 195 without one.
    if (!std::isfinite(end)) end = duration > line.time ? duration : line.time + 5;
    const std::string_view text = trimmed(line.text);
    if (!text.empty()) {
      out.push_back({text, &line.words, line.time, end});
    } else if (end - line.time >= 2.5) {
      out.push_back({{}, nullptr, line.time, end});
    } else if (!out.empty()) {
      // A short blank stretches the beat before it, which stays lit through the gap: a line from
      // 10 to 12 s followed by a blank from 12 to 14 now ends at 14. The maximum keeps an end that
      // already lies later. With no beat before it, the blank is dropped.
      out.back().end = std::max(out.back().end, end);
    }
  }
  return out;
}

// Finds the beats being sung at pos, several when lines overlap. The binary search needs the beats
// sorted by start.
Active active(const std::vector<Beat>& beats, double pos) {
  Active a;
  const auto started = static_cast<std::size_t>(
      std::upper_bound(beats.begin(), beats.end(), pos, [](double p, const Beat& b) { return p < b.start; }) -
      beats.begin());
  // Before the first beat, first and last stay 0, so the caller aims the column at row 0 with
  // nothing lit.
  if (started == 0) return a;
  a.started = true;
  // Looks back over at most the last eight started beats and keeps up to four that have not ended.
  for (std::size_t k = started; k > 0 && started - k < 8 && a.beats.size() < 4; --k)
    if (beats[k - 1].end > pos) a.beats.push_back(k - 1);
  // In a gap the latest started beat stays active, so the column holds its place until the next
  // one.
  if (a.beats.empty()) a.beats.push_back(started - 1);
  // They were found newest first, but first, last and the caller's binary search need ascending
  // order.
  std::sort(a.beats.begin(), a.beats.end());
  a.first = a.beats.front();
  a.last = a.beats.back();
  return a;
}

// A unit mass on a spring of stiffness 90. The damping is 2 × √90 ≈ 18.974, the critical value,
// which brings the column to rest without oscillating.
Spring spring(float offset, float velocity, float target, double dt) {
  // A long frame counts as 0.1 s at most, and the time is cut into steps of up to 8 ms to keep the
  // integration stable: a 20 ms frame takes steps of 8, 8 and 4 ms.
  double left = std::min(dt, 0.1);
  while (left > 0) {
    const float h = static_cast<float>(std::min(left, 0.008));
    velocity += (velocity * -18.97367f + (target - offset) * 90) * h;
    offset += h * velocity;
    left -= h;
  }
  Spring s{offset, velocity, false};
  // Both the distance and the speed must be small to snap, so a column crossing its target at
  // speed is not stopped there.
  if (!(std::fabs(target - offset) > 0.2f || std::fabs(velocity) > 0.5f)) s = {target, 0, true};
  return s;
}

void plain(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyr, Rect r, float sw, float sh,
           float alpha) {
  Context ctx = ui.ctx();
  const float f = std::clamp(1.8f * sw, 18.0f, 28.0f);
  const FontId font = FontId::named(f, "semibold"), tr_font = FontId::named(0.75f * f, "semibold");
  const float lh = 1.25f * f, pad = 0.35f * f, tr_lh = 0.75f * f * 1.3f;
  Ui area = ui.child(r, "fs-plain-area");
  area.set_spacing(0);
  const ScrollStyle& ss = area.scroll_style();
  // The scroll bar and its margins come off the width before the text is wrapped, so that lines do
  // not run under the bar.
  const float inner = std::max(r.width() - std::max(ss.width + 2 * ss.inner_margin, 0.0f), 1.0f);
  const float tw = (inner - 16) * 0.96f;

  PlainRows& cache = ctx.data<PlainRows>(Id::of("fs-plain-rows"));
  std::uint64_t key = ly::mix(ly::fingerprint(lyr), track.id);
  // Width and size enter the key in steps of 1/64, so smaller changes mostly keep the layout.
  key = ly::mix(ly::mix(key, static_cast<std::uint64_t>(std::lround(tw * 64))), static_cast<std::uint64_t>(f * 64));
  key = ly::mix(key, translation_key(app));
  if (cache.key != key) {
    cache.key = key;
    cache.rows.clear();
    for (const auto& raw : lyr.lyrics) {
      std::string_view text = trimmed(raw);
      // A blank line becomes a space, so it too gets a laid text, which the paint loop
      // dereferences without a check.
      if (text.empty()) text = " ";
      Row row;
      row.laid = ly::lay(area, text, {}, tw, font);
      row.h = static_cast<float>(row.laid->rows.size()) * lh + 2 * pad;
      if (const auto t = app.translated(text)) {
        // Only the returned height is wanted here; the paint loop repeats the call with the last
        // argument true.
        const float th = css::paragraph(area, tr_font, white(1), *t, 6, 0, 0, tw, tr_lh, false);
        row.translation = std::pair{std::string(*t), th};
        row.h += th + 0.2f * 0.75f * f;
      }
      cache.rows.push_back(std::move(row));
    }
  }
  area.scroll_area(r, "fs-plain:" + track.id, [&](Ui& list) {
    list.set_spacing(0);
    list.add_space(std::round(30 * sh * 32) / 32);
    const Rect clip = list.clip_rect();
    for (const Row& row : cache.rows) {
      const auto [rr, _] = list.allocate_exact_size({list.available_width(), row.h}, Sense::Hover);
      // A row out of view has already taken its space, which keeps the scroll length right; only
      // its painting is skipped.
      if (!rr.intersects(clip)) continue;
      const float t = std::clamp((rr.center().y - r.min.y) / r.height(), 0.0f, 1.0f);
      // Fades by the row's centre, over the top 12 % and the bottom 18 % of the view: a centre at
      // 6 % or at 91 % gives 0.5.
      const float fade = std::clamp(std::min(t / 0.12f, (1 - t) / 0.18f), 0.0f, 1.0f);
      const float v = std::clamp(0.85f * alpha * fade, 0.0f, 1.0f);
      const Color c = white(v);
      ly::paint(list, list.painter(), *row.laid, {font, lh, 1, c, c}, ly::LyricProgress::sung(), rr.min.x + 8,
                rr.min.y + pad);
      if (row.translation)
        css::paragraph(list, tr_font, white(std::clamp(0.55f * v, 0.0f, 1.0f)), row.translation->first, 6,
                       rr.min.x + 8, rr.max.y - pad - row.translation->second, tw, tr_lh, true);
    }
    list.add_space(30 * sh);
  });
}

void lyrics(Ui& ui, app::App& app, const std::optional<models::Track>& track, Rect r, float vw, float vh, float alpha) {
  if (!track) return;
  Context ctx = ui.ctx();
  if (track->is_radio()) {
    const auto meta = track->extra.find("radioMeta");
    std::string text = "Radio en direct";
    if (meta != track->extra.end() && meta->second.is_string() && !meta->second.get<std::string>().empty())
      text = meta->second.get<std::string>();
    const FontId font = FontId::proportional(std::clamp(vw * 1.8f, 18.0f, 26.0f));
    GalleyPtr g = css::galley(ui, text, font, Color{0, 0, 0, 0}, 0, r.width());
    ui.painter().with_clip_rect(r).galley(
        css::block_top(ui, font, *g, r.center().x - g->rect.width() / 2, r.center().y - css::line_h(ui, font) / 2,
                       css::line_h(ui, font)),
        g, white(std::clamp(alpha * 0.5f, 0.0f, 1.0f)));
    return;
  }
  const app::lyrics::LyricsTools& st = app.lyrics.tools;
  // Asks only while the state is Idle, since this runs every frame and a set that is loading,
  // ready or failed must not be requested again.
  if (app.prefs.lyrics_translation && st.translation_state == app::lyrics::ToolState::Idle && !st.translation_unavailable)
    app.load_translation();
  const auto it = app.lyrics.cache.find(track->id);
  if (it == app.lyrics.cache.end()) return;
  if (it->second.is_loading()) return status(ui, r, alpha, "Chargement des paroles…");
  if (it->second.is_failed()) return;
  const models::Lyrics& lyr = *it->second.value();
  if (!lyr.synced.empty()) {
    const std::vector<Beat> list = beats(lyr, shown_duration(app, *track));
    // Timed lines that all fold away leave nothing to follow: the plain text shows, if any.
    if (list.empty()) {
      if (!lyr.lyrics.empty()) plain(ui, app, *track, lyr, r, vw, vh, alpha);
    } else {
      const audio::Snapshot snap = app.shown_snapshot();
      const double pos = snap.position;
      const Active act = active(list, pos);
      // Frames while a line is being lit or its pause breathes; else one when the next begins.
      if (snap.playing) {
        // active() also returns a beat that has ended when nothing else is sung, so the ends are
        // checked again to tell singing from a silent gap.
        const bool singing = std::any_of(act.beats.begin(), act.beats.end(), [&](std::size_t i) { return list[i].end > pos; });
        const auto next = std::upper_bound(list.begin(), list.end(), pos, [](double p, const Beat& b) { return p < b.start; });
        if (singing)
          ctx.request_repaint_after(std::chrono::duration<double>(app::kLyricsFrame).count());
        else if (next != list.end())
          ctx.request_repaint_after(next->start - pos);
      }
      const float size = std::clamp(vw * 2.7f, 24.0f, 42.0f);
      const FontId font = FontId::named(size, "black");
      const float lh = 1.25f * size, pad = 0.35f * size;
      const float tr_size = 0.55f * size, tr_lh = 1.3f * tr_size;
      const FontId tr_font = FontId::named(tr_size, "semibold");
      // Wrapping at 96 % leaves room for the active line's growth by 4 %: 0.96 × 1.04 = 0.9984 of
      // the inner width.
      const float x0 = r.min.x + 4, inner = r.width() - 8, wrap = 0.96f * inner;

      Rows& cache = ctx.data<Rows>(Id::of("fs-lyric-rows"));
      std::uint64_t key = ly::mix(ly::fingerprint(lyr), track->id);
      key = ly::mix(ly::mix(key, static_cast<std::uint64_t>(std::lround(wrap * 64))), static_cast<std::uint64_t>(size * 64));
      // The number of beats can change while the lyrics stay the same, and rows must match the
      // beats index by index. An open-ended blank at 198 s is a 5 s pause while the duration is
      // unknown, but folds away once it is known to be 200.
      key = ly::mix(ly::mix(key, translation_key(app)), list.size());
      if (cache.key != key) {
        cache.key = key;
        cache.rows.clear();
        float y = 0;
        for (const Beat& b : list) {
          Row row;
          row.y = y;
          if (b.pause()) {
            // The dots are 0.45 of the size across and start 0.6 down, so 0.6 + 0.45 + 0.6 = 1.65
            // centres them in the row.
            row.h = 1.65f * size;
          } else {
            row.laid = ly::lay(ui, b.text, *b.words, wrap, font);
            row.h = static_cast<float>(row.laid->rows.size()) * lh + 2 * pad;
            if (const auto t = app.translated(b.text)) {
              const float th = css::paragraph(ui, tr_font, white(1), *t, 6, 0, 0, wrap, tr_lh, false);
              row.translation = std::pair{std::string(*t), th};
              row.h += 0.2f * tr_size + th;
            }
          }
          y += row.h;
          cache.rows.push_back(std::move(row));
        }
        cache.total = y;
      }
      const std::vector<Row>& rows = cache.rows;

      const Row& fr = rows[act.first];
      // The first active row steers the column when several are sung. In a view 1000 high, a row
      // at 600 with height 80 gives 380 - 640 = -260.
      const float target = 0.38f * r.height() - (fr.y + fr.h / 2);
      const Id memo = Id::of("fs-scroll").with(track->id);
      const auto prev = ctx.data_get<std::pair<float, float>>(memo);
      // Offset and velocity are remembered per track. With none stored yet the column starts at
      // its target, at rest, instead of sliding in.
      Spring sp = spring(prev ? prev->first : target, prev ? prev->second : 0, target, ctx.input().unstable_dt);
      if (!sp.settled) ctx.request_repaint();
      ctx.data_set(memo, std::pair{sp.offset, sp.velocity});

      const Rect clip = r.intersect(ui.clip_rect());
      const Painter painter = ui.painter().with_clip_rect(clip);
      Ui tr_ui = ui.child(clip, "fs-lyric-tr");
      const auto pointer = ctx.input().pointer;
      const float hover = ctx.animate_bool(Id::of("fs").with("lyrics-hover"), pointer && clip.contains(*pointer), 0.4f);
      const double phase = std::fmod(ctx.input().time, 2.4);
      const Id on_id = Id::of("fs-on").with(track->id), far_id = Id::of("fs-far").with(track->id);
      auto is_active = [&](std::size_t i) { return std::binary_search(act.beats.begin(), act.beats.end(), i); };

      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Beat& beat = list[i];
        const float y = r.min.y + sp.offset + row.y, h = row.h;
        if (y > r.max.y || y + h < r.min.y) continue;
        const bool on = is_active(i);
        const float Y = ease(ctx.animate_bool(on_id.with(i), on, 0.45f));
        // Distance in rows from the active range, or from the top before the first beat. With 4
        // and 5 active, row 2 gets 2, row 8 gets 3 and row 4 gets 0. The cap of 6 stops far lines
        // from dimming and blurring further.
        float d = static_cast<float>(i);
        if (act.started)
          d = std::max(std::max(static_cast<float>(i) - static_cast<float>(act.last), 0.0f),
                       std::max(static_cast<float>(act.first) - static_cast<float>(i), 0.0f));
        const float far = ctx.animate_value(far_id.with(i), std::min(d, 6.0f), 0.4f);
        const bool past = act.started && !on && i < act.last;
        // Sung lines dim from 0.45 for a neighbour to 0.2 at distance 6, coming ones from 0.91 to
        // 0.46. With the pointer over the column, all of them rise to 1.
        const float base = past ? 0.5f - 0.05f * far : 1 - 0.09f * far;
        const float a = base + (1 - base) * hover;
        const float m = std::clamp(((y + y + h) / 2 - r.min.y) / r.height(), 0.0f, 1.0f);
        const float edge = std::clamp(std::min(m / 0.12f, (1 - m) / 0.18f), 0.0f, 1.0f);
        const float opacity = ((1 - a) * Y + a) * edge * alpha;
        if (opacity <= 0.004f) continue;

        if (beat.pause()) {
          const float rad = 0.225f * size;
          for (int k = 0; k < 3; ++k) {
            const Vec2 c{x0 + rad + static_cast<float>(k) * 0.8f * size, y + 0.6f * size + rad};
            if (on) {
              // The progress through the pause, spread over three dots that fill in turn. Halfway,
              // t is 1.5, so the fills are 1, 0.5 and 0 and the alphas 1, 0.65 and 0.3 before the
              // row's opacity. The minimum length avoids a division by zero.
              const double t = std::clamp((pos - beat.start) / std::max(beat.end - beat.start, 0.001), 0.0, 1.0) * 3;
              // Each dot swells by up to 18 % and trails the one before it by 0.2 s. The cosine
              // has the same 2.4 s period as phase, so the wrap does not show.
              const float b = 1 + 0.09f * static_cast<float>(1 - std::cos(2 * M_PI * (phase - 0.2 * k) / 2.4));
              const float fill = static_cast<float>(std::clamp(t - k, 0.0, 1.0));
              painter.circle_filled(c, rad * b, white(std::clamp((fill * 0.7f + 0.3f) * opacity, 0.0f, 1.0f)));
            } else {
              painter.circle_filled(c, rad, white((past ? 0.6f : 0.3f) * opacity));
            }
          }
          continue;
        }

        // Cut to the visible area, so the hidden part of a line at the edge takes no clicks.
        const Rect hit = Rect({x0, y}, {r.max.x - 4, y + h}).intersect(clip);
        const Response resp = ui.interact(hit, Id::of("fs-line").with(i), Sense::Click);
        // The order decides. A past line is fully lit; an active one follows its word times, or
        // fills evenly over its length when it has none; hovering lights only a coming line.
        ly::LyricProgress progress = ly::LyricProgress::unsung();
        if (past) progress = ly::LyricProgress::sung();
        else if (on && row.laid->timed) progress = ly::LyricProgress::time(pos);
        else if (on)
          progress = ly::LyricProgress::fraction(static_cast<float>(
              std::clamp((pos - beat.start) / std::max(beat.end - beat.start, 0.001), 0.0, 1.0)));
        else if (resp.hovered) progress = ly::LyricProgress::sung();
        const float top = y + pad;
        // Grows with distance and vanishes for the active line or under the pointer: a line three
        // rows away gets 3 × 0.55 = 1.65.
        const float blur = (1 - Y) * far * 0.55f * (1 - hover);
        if (blur > 0.3f) {
          // The blur stacks nine copies, one in the centre and eight around it, so each gets the
          // alpha that adds up to o: for 0.5, about 0.074. The cap at 0.97 matters because at 1
          // each copy would be opaque and the blur would turn into a thick outline.
          auto layer = [](float o) { return white(1 - std::pow(1 - std::min(o, 0.97f), 1.0f / 9)); };
          const ly::LyricStyle style{font, lh, 1, layer(opacity * 0.38f), layer(opacity)};
          ly::paint(ui, painter, *row.laid, style, progress, x0, top);
          for (int k = 0; k < 8; ++k) {
            const float an = static_cast<float>(k) * static_cast<float>(M_PI) / 4;
            ly::paint(ui, painter, *row.laid, style, progress, x0 + blur * std::cos(an), top + blur * std::sin(an));
          }
        } else {
          const float scale = 1 + 0.04f * Y;
          if (Y > 0.01f) {
            const Color halo = white(std::min(Y * 0.0125f * opacity, 1.0f));
            const ly::LyricStyle hs{font, lh, scale, halo, halo};
            // Places 28 faint copies on a spiral behind the line. The square root spreads them
            // evenly over a disc of radius 20, and steps of 2.4 radians, close to the golden
            // angle, keep them from lining up in spokes.
            for (int j = 0; j < 28; ++j) {
              const float dist = 20 * std::sqrt((static_cast<float>(j) + 0.5f) / 28), an = 2.4f * static_cast<float>(j);
              ly::paint(ui, painter, *row.laid, hs, ly::LyricProgress::sung(), x0 + dist * std::cos(an),
                        top + dist * std::sin(an));
            }
          }
          const ly::LyricStyle style{font, lh, scale, white(std::min(opacity * 0.38f, 1.0f)), white(std::min(opacity, 1.0f))};
          ly::paint(ui, painter, *row.laid, style, progress, x0, top);
        }
        if (row.translation)
          css::paragraph(tr_ui, tr_font, white(std::clamp((Y * 0.3f + 0.55f) * opacity, 0.0f, 1.0f)),
                         row.translation->first, 6, x0, y + h - pad - row.translation->second, wrap, tr_lh, true);
        if (resp.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
        if (resp.clicked) app.seek(beat.start);
      }
    }
  } else if (!lyr.lyrics.empty()) {
    plain(ui, app, *track, lyr, r, vw, vh, alpha);
  }
  // Drawn over whatever text is already there, so plain lyrics can be read while the timed ones
  // are on their way.
  if (app::lyrics::pending(lyr)) status(ui, r, alpha, "Synchronisation des paroles…");
}

}  // namespace ui::fullscreen
