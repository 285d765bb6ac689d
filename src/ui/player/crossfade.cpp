// The "Mixage automatique" popover of the bar's crossfade button: the switch that turns the
// blend between tracks on and off, and its length in whole seconds from 1 to 12. A change
// reaches the preferences, the engine and the account at once (App::set_crossfade…); while
// mixing is off the length stays editable, drawn faded.
#include <cmath>

#include "ui/css.hpp"
#include "ui/kit/toggle.hpp"
#include "ui/kit/type.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"

namespace ui::crossfade {

namespace {
constexpr float kWidth = 214;
}  // namespace

std::uint32_t shown_seconds(float duration) {
  if (std::isnan(duration)) return 6;
  return static_cast<std::uint32_t>(std::clamp(std::round(duration), 1.0f, 12.0f));
}

void body(Ui& ui, app::App& app, Rect row) {
  const float f = app.prefs.crossfade ? 1.0f : 0.45f;
  Ui faded = ui.child(row, "crossfade-body");
  faded.painter_mut().set_opacity(ui.painter().opacity() * f);
  const std::uint32_t d = shown_seconds(app.prefs.crossfade_duration);
  if (auto p = settings::range(faded, app.appearance.palette, "crossfade", row, (d - 1) / 11.0f, app.appearance.palette.accent_text)) {
    const auto want = static_cast<std::uint32_t>(std::lround(1 + 11 * *p));
    if (want != d) app.set_crossfade_seconds(want);
  }
}

void popover(Ui& ui, app::App& app, const Response& button) {
  const auto& pal = app.appearance.palette;
  Margin m(14);
  m.bottom = 12;
  player::popover(
      ui, button, player::popup_frame(pal, pal.bg_elevated, 12, m, Shadow{{0, 10}, 32, 0, Color{0, 0, 0, 140}}), 10,
      [&](Ui& in) {
        in.set_spacing(0);
        const float f = app.prefs.crossfade ? 1.0f : 0.45f;
        const Rect head = in.allocate_space({kWidth, 22});
        css::text_mid(in, kit::bold(14), pal.text, "Mixage automatique", head.min.x, head.center().y, 168);
        const Rect sw({head.max.x - 38, head.min.y}, {head.max.x, head.max.y});
        if (kit::switch_at(in, pal, sw, "crossfade", app.prefs.crossfade)) app.set_crossfade(!app.prefs.crossfade);

        in.add_space(12);
        const FontId label = FontId::proportional(13);
        const Rect line = in.allocate_space({kWidth, css::line_h(in, label)});
        css::text_mid(in, label, pal.text_secondary.faded(f), "Durée", line.min.x, line.center().y, kWidth);
        css::text_right(in, kit::semibold(13), pal.text.faded(f),
                        std::to_string(shown_seconds(app.prefs.crossfade_duration)) + " s", line.max.x,
                        line.center().y);

        in.add_space(8);
        body(in, app, in.allocate_space({kWidth, 16}));

        in.add_space(12);
        Ui note = in.child(Rect(in.cursor(), {in.cursor().x + kWidth, in.cursor().y + 200}), "crossfade-note");
        const float h = css::block_text(note, FontId::proportional(11), pal.text_muted,
                                        "Fondu enchaîné entre les titres.", 15.4f);
        in.allocate_space({kWidth, h});
      });
}

}  // namespace ui::crossfade
