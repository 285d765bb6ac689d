// The column of a recap slide: blocks laid top to bottom, each fading in and rising 26 points
// into place 0.13 s after the one above it. A block is drawn at its final place's height from
// the first frame, shifted down and back, so the column never changes height while it moves.
#include <cmath>

#include "ui/css.hpp"
#include "ui/recap.hpp"
#include "ui/recap/internal.hpp"

namespace ui::recap {

float ease(float a) {
  const float p = std::clamp(a, 0.0f, 1.0f);
  const float q = 1 - p;
  return 1 - q * q * q;
}

Reveal reveal(float age, std::size_t i) {
  const float p = std::clamp((age - (0.12f + 0.13f * static_cast<float>(i))) / 0.6f, 0.0f, 1.0f);
  const float e = ease(p);
  return {e, std::round(32 * (1 - e) * 26) / 32};
}

Vec2 kicker_size(Vec2 measured, std::size_t chars) {
  return {measured.x + 2.2f * static_cast<float>(chars) + 28, measured.y + 14};
}

void Col::revealed(const std::function<void(Ui&)>& draw, float after) {
  const std::size_t i = count++;
  const Reveal r = reveal(age, i);
  const float y0 = ui.cursor().y;
  const Rect room(Vec2{ui.max_rect().min.x, y0 + r.dy},
                  Vec2{ui.max_rect().max.x, std::max(ui.max_rect().max.y, y0 + r.dy) + 4000});
  Ui inner = ui.child(room, "block-" + std::to_string(i));
  if (std::isfinite(r.opacity)) inner.painter_mut().set_opacity(ui.painter().opacity() * r.opacity);
  draw(inner);
  const float h = inner.cursor().y - room.min.y;
  ui.set_cursor({ui.cursor().x, y0 + h + after});
}

void Col::block(const std::function<void(Ui&)>& draw) { revealed(draw, 0); }

void Col::big(std::string_view text) {
  revealed(
      [&](Ui& u) {
        // One line; a number wider than the column is set smaller rather than cut.
        float size = 132;
        const float w = css::width(u, text, kit::black(size));
        if (w > u.available_width() && w > 0) size = std::max(24.0f, size * u.available_width() / w);
        const FontId f = kit::black(size);
        GalleyPtr main = u.ctx().layout_no_wrap(std::string(text), f, tones.primary);
        GalleyPtr halo = u.ctx().layout_no_wrap(std::string(text), f, kit::fade(tones.second, 0.35f));
        const Vec2 sz{main->rect.width(), 0.86f * std::max(main->rect.height(), css::line_h(u, f))};
        const Rect r = u.allocate_space(sz);
        u.painter().galley({r.min.x, r.min.y + 6}, halo, kit::fade(tones.second, 0.35f));
        u.painter().galley(r.min, main, tones.primary);
      },
      6);
}

void Col::sub(std::string_view text) {
  revealed([&](Ui& u) { label(u, FontId::proportional(20), tones.muted, text); }, 14);
}

void Col::chip(std::string_view text) {
  revealed(
      [&](Ui& u) {
        framed(u, {18, 10}, kit::kCornerRound, kit::fade(tones.text, 0.09f), kit::fade(tones.text, 0.14f),
               {{FontId::proportional(15), tones.text, std::string(text)}});
      },
      12);
}

namespace {

Rect fact_card(Ui& u, const SlideTones& tones, std::string_view value, std::string_view caption) {
  return framed(u, {18, 12}, kFactRadius, kit::fade(tones.text, 0.06f), kit::fade(tones.text, 0.10f),
                {{kit::black(26), tones.text, std::string(value)},
                 {FontId::proportional(14), tones.muted, std::string(caption)}});
}

// Below this height a column cannot hold a long title and two stacked facts.
constexpr float kShortColumn = 520;

}  // namespace

void Col::fact(std::string_view value, std::string_view caption) {
  revealed([&](Ui& u) { fact_card(u, tones, value, caption); }, 10);
}

void Col::facts(std::string_view value1, std::string_view caption1, std::string_view value2,
                std::string_view caption2) {
  if (ui.max_rect().height() >= kShortColumn) {
    fact(value1, caption1);
    fact(value2, caption2);
    return;
  }
  revealed(
      [&](Ui& u) {
        auto width = [&](std::string_view value, std::string_view caption) {
          return std::max(css::width(u, value, kit::black(26)), css::width(u, caption, FontId::proportional(14))) + 36;
        };
        if (width(value1, caption1) + 10 + width(value2, caption2) > u.available_width()) {
          fact_card(u, tones, value1, caption1);
          u.add_space(10);
          fact_card(u, tones, value2, caption2);
          return;
        }
        const Vec2 at = u.cursor();
        const Rect full = u.max_rect();
        Ui left = u.child(Rect(at, {full.max.x, at.y + 4000}), "fact-1");
        const Rect a = fact_card(left, tones, value1, caption1);
        Ui right = u.child(Rect({a.max.x + 10, at.y}, {full.max.x, at.y + 4000}), "fact-2");
        const Rect b = fact_card(right, tones, value2, caption2);
        u.allocate_space({full.width(), std::max(a.height(), b.height())});
      },
      10);
}

void Col::note(std::string_view text) {
  revealed([&](Ui& u) { label(u, FontId::proportional(13.5f), kit::fade(tones.muted, 0.9f), text); }, 0);
}

void Col::title(std::string_view text, float size) {
  // A long title takes at most 30 % of the column (and always one line), then gives up what the
  // column still lacks: in a small window a long track name is set smaller rather than pushing
  // the slide's facts out of sight.
  const float budget = 0.3f * ui.max_rect().height();
  revealed(
      [&](Ui& u) {
        float s = size;
        // Wrapped without the tighter spacing, so a line never grows past the column.
        auto lines = css::wrap_lines(u, text, kit::black(s), u.available_width());
        auto height = [&] { return static_cast<float>(lines.size()) * 1.04f * s; };
        auto shrink_to = [&](float most) {
          while (s > 24 && height() > std::max(most, 1.04f * s)) {
            s = std::max(24.0f, s * 0.9f);
            lines = css::wrap_lines(u, text, kit::black(s), u.available_width());
          }
        };
        shrink_to(budget);
        if (squeeze > 0) shrink_to(height() - squeeze);
        const FontId f = kit::black(s);
        const float lh = 1.04f * s;
        const Rect r = u.allocate_space({u.available_width(), lh * static_cast<float>(lines.size())});
        for (std::size_t k = 0; k < lines.size(); ++k) {
          GalleyPtr g = css::galley(u, lines[k], f, tones.text, -0.03f * s, r.width());
          css::put(u, f, g, tones.text, r.min.x, r.min.y + lh * static_cast<float>(k), lh);
        }
      },
      14);
}

void Col::kicker(std::string_view text) {
  revealed(
      [&](Ui& u) {
        const FontId f = bold(13);
        const Vec2 measured{css::width(u, text, f), css::line_h(u, f)};
        const Vec2 sz = kicker_size(measured, char_count(text));
        const Rect pill = u.allocate_exact_size({std::min(sz.x, u.available_width()), sz.y}, Sense::Hover).first;
        u.painter().rect(pill, kit::kCornerRound, kit::fade(tones.primary, 0.14f), Stroke{1, kit::fade(tones.primary, 0.5f)},
                         StrokeKind::Inside);
        GalleyPtr g = css::galley(u, text, f, tones.primary, 2.2f, pill.width() - 28);
        css::put(u, f, g, tones.primary, pill.center().x - g->rect.width() / 2, pill.min.y, pill.height());
      },
      18);
}

void track_line(Col& col, const api::Json& track) {
  const std::string title(st(track, "title")), artist(st(track, "artist"));
  // A long title keeps to a quarter of the column, cut with "…", so the artist stays in view.
  const float lh = css::line_h(col.ui, kit::black(34));
  const int rows = std::max(1, static_cast<int>(0.25f * col.ui.max_rect().height() / lh));
  col.revealed(
      [&](Ui& u) {
        if (title.empty()) {
          label(u, kit::black(34), col.tones.text, title);
        } else {
          const float w = u.available_width();
          const Rect r = u.allocate_space(
              {w, css::paragraph(u, kit::black(34), col.tones.text, title, rows, 0, 0, w, lh, false)});
          css::paragraph(u, kit::black(34), col.tones.text, title, rows, r.min.x, r.min.y, w, lh, true);
        }
        label(u, FontId::proportional(21), col.tones.muted, artist);
      },
      12);
}

}  // namespace ui::recap
