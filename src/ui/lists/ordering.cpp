// The sort keys of the track lists and the stable sort of a display order by them; the rows of
// a long list laid out only where they are seen.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/lists.hpp"

namespace ui::lists {

std::int64_t added_key(const models::Track& t) {
  auto it = t.extra.find("addedAt");
  if (it == t.extra.end() || !it->second.is_number()) return 0;
  const double v = it->second.get<double>();
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t duration_key(const models::Track& t) { return t.durationMs.value_or(0); }

void sort_order(std::vector<std::uint32_t>& order, const std::vector<models::Track>& tracks, SortKey key) {
  if (order.size() < 2) return;
  auto of = key == SortKey::Added ? added_key : duration_key;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return of(tracks[a]) < of(tracks[b]); });
}

void rows(Ui& ui, std::size_t count, float height, const std::function<void(Ui&, std::size_t)>& row) {
  if (count == 0 || !(height > 0)) return;
  const float step = height + ui.spacing();
  const float top = ui.cursor().y;
  const Rect clip = ui.clip_rect();
  // The first and last rows that meet the clip; the rest is space.
  auto index = [&](double v) -> std::size_t {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(count) ? count : static_cast<std::size_t>(v);
  };
  const std::size_t first = index(std::floor((clip.min.y - top) / step));
  const std::size_t last = index(std::ceil((static_cast<double>(clip.max.y) - top) / step));
  for (std::size_t i = first; i < last; ++i) {
    ui.set_cursor({ui.cursor().x, top + static_cast<float>(i) * step});
    row(ui, i);
  }
  ui.set_cursor({ui.cursor().x, top + static_cast<float>(count) * step});
}

}  // namespace ui::lists
