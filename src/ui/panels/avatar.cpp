// A user's round avatar (the service's picture, else a disc with the initial) and the French
// relative time of a time stamp, shared by the panels, the shop and the account views.
#include "ui/panels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "library.hpp"
#include "platform.hpp"
#include "theme/site.hpp"
#include "ui/css.hpp"
#include "ui/panels/internal.hpp"
#include "ui/topbar.hpp"

namespace ui::panels {

std::uint8_t unit_byte(float opacity) {
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(opacity, 0.0f, 1.0f)));
}

namespace {

// Rounds halves away from zero into a signed 64-bit count, saturating; not-a-number gives 0.
std::int64_t round_count(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  constexpr double kMax = 9223372036854775807.0;
  if (r >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (r <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::string avatar_url(std::string_view user_id) {
  return platform::service_origin() + "/api/avatars/" + api::encode(user_id);
}

void avatar(Ui& ui, app::App& app, std::string_view user_id, std::string_view name, float opacity,
            Rect rect) {
  const Painter& p = ui.painter();
  std::optional<TextureHandle> tex;
  if (app.images) tex = app.images->get(avatar_url(user_id));
  if (tex && *tex && (*tex)->id) {
    const std::uint8_t v = unit_byte(opacity);
    p.image_rounded((*tex)->id, rect, 255, Rect({0, 0}, {1, 1}), Color{v, v, v, v});
    return;
  }
  const AvatarLook look = avatar_look(app, user_id, name, opacity);
  p.circle_filled(rect.center(), rect.width() / 2, look.disc);
  if (!look.initial.empty())
    css::text_center(ui, FontId::named(0.44f * rect.width(), "black"), look.ink, look.initial,
                     rect.center().x, rect.center().y);
}

AvatarLook avatar_look(const app::App& app, std::string_view user_id, std::string_view name,
                       float opacity) {
  Color disc = app.palette.primary;
  for (const auto& f : app.friends) {
    if (f.id != user_id) continue;
    if (auto accent = f.accent())
      if (auto c = theme::parse_hex(*accent)) disc = *c;
    break;
  }
  return {disc.faded(opacity), avatar_initial(name), Color{0, 0, 0, unit_byte(opacity)}};
}

std::string relative_time(std::int64_t stamp_ms, std::int64_t now_ms) {
  if (stamp_ms < 1) return {};
  const std::int64_t m = round_count((static_cast<double>(now_ms) - static_cast<double>(stamp_ms)) / 60000);
  if (m < 1) return "à l'instant";
  if (m <= 59) return "il y a " + std::to_string(m) + " min";
  const std::int64_t h = round_count(static_cast<double>(m) / 60);
  if (h <= 23) return "il y a " + std::to_string(h) + " h";
  const std::int64_t d = round_count(static_cast<double>(h) / 24);
  if (d <= 29) return "il y a " + std::to_string(d) + " j";
  const std::string iso = library::date_of(stamp_ms / 1000);  // YYYY-MM-DD
  const auto dash = iso.find('-');
  return iso.substr(dash + 4, 2) + "/" + iso.substr(dash + 1, 2) + "/" + iso.substr(0, dash);
}

std::string relative_time(std::int64_t stamp_ms) {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return relative_time(stamp_ms, std::max<std::int64_t>(now, 0));
}

}  // namespace ui::panels
