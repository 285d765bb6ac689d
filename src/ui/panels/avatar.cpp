// A user's round avatar (the service's picture, else a disc with the initial) and the French
// relative time of a time stamp, shared by the panels, the shop and the account views.
#include "ui/panels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "service/library.hpp"
#include "theme/site.hpp"
#include "ui/css.hpp"
#include "ui/kit/type.hpp"
#include "ui/panels/internal.hpp"
#include "ui/frame/topbar.hpp"

namespace ui::panels {

// Outside any unnamed namespace because internal.hpp declares it for the other panel sources. An
// opacity of 0.5 gives 128.
std::uint8_t unit_byte(float opacity) {
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(opacity, 0.0f, 1.0f)));
}

void avatar(Ui& ui, app::App& app, std::string_view user_id, std::string_view name, float opacity,
            Rect rect) {
  const Painter& p = ui.painter();
  std::optional<TextureHandle> tex;
  // Asked for again on every call, so the disc gives way to the picture on the first frame that
  // finds a texture.
  if (app.images) tex = app.images->get(api::avatar_url(user_id));
  if (tex && *tex && (*tex)->id) {
    const std::uint8_t v = unit_byte(opacity);
    p.image_rounded((*tex)->id, rect, 255, Rect({0, 0}, {1, 1}), Color{v, v, v, v});
    return;
  }
  const AvatarLook look = avatar_look(app, user_id, name, opacity);
  // The radius comes from the width alone, so the rectangle is expected to be square. The initial
  // scales with it: 40 points wide gives a 17.6-point letter.
  p.circle_filled(rect.center(), rect.width() / 2, look.disc);
  if (!look.initial.empty())
    css::text_center(ui, kit::black(0.44f * rect.width()), look.ink, look.initial,
                     rect.center().x, rect.center().y);
}

// Starts from the primary and replaces it only when the id belongs to a friend whose accent parses
// as a hex colour.
AvatarLook avatar_look(const app::App& app, std::string_view user_id, std::string_view name,
                       float opacity) {
  Color disc = app.appearance.palette.primary;
  for (const auto& f : app.social.friends) {
    if (f.id != user_id) continue;
    if (auto accent = f.accent())
      if (auto c = theme::parse_hex(*accent)) disc = *c;
    break;
  }
  return {disc.faded(opacity), avatar_initial(name), Color{0, 0, 0, unit_byte(opacity)}};
}

// The wording and rounding live in the library; this overload only forwards.
std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms) {
  return library::relative_time(stamp_ms, now_ms);
}

std::string relative_time(std::int64_t stamp_ms) {
  using namespace std::chrono;
  // Wall-clock time, not a steady clock, because stamps count from the epoch.
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return relative_time(stamp_ms, std::max<std::int64_t>(now, 0));
}

}  // namespace ui::panels
