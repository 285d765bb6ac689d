#pragma once
// What the shop's view files share and nobody else needs: fonts by family, the physical pixel
// and gold; their empty states and dates are the list widgets' and the page area's.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/shop.hpp"

namespace ui::shop::internal {

using kit::black;
using kit::bold;
using kit::plain;
using kit::semibold;

inline constexpr Color kGold = Color::hex(0xf5c542);

using kit::square;
inline float px(const Ui& ui) { return css::hairline(ui); }
// The line limit of a text drawn whole: titles and descriptions wrap over all the lines they need.
inline constexpr int kWhole = 1000;


// The catalogue's or the inventory's items under the page's headings: by kind, in the order of
// the kind headings (the catalogue leaves limited items to their events), and the catalogue's
// by event. Split once per change of the list (by its revision), not per frame.
struct Sections {
  std::uint64_t revision = 0;
  std::array<Items, 5> kinds;
  std::map<std::string, Items, std::less<>> events;
};
const Sections& sections(const Ui& ui, const app::App& app, bool inventory);

// The height `grid` takes for these items at the UI's available width.
float grid_height(const Ui& ui, const app::App& app, const Items& items, bool inventory);


}  // namespace ui::shop::internal
