// The custom theme's editor drawn for real in a window of the test display, with the colour
// picker of its "Fond" field open.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "base/imaging.hpp"
#include "support/view_test.hpp"
#include "ui/settings.hpp"

using namespace testing_support;

namespace {

// The custom-theme editor with the colour picker of its "Fond" field open.
class SettingsPicker : public ViewTest {};

// The picture's distinct colours: the picker's gradients hold hundreds more than the page.
std::size_t colours(const imaging::Image& img) {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    seen.insert(std::uint32_t(img.rgba[i]) << 16 | std::uint32_t(img.rgba[i + 1]) << 8 | img.rgba[i + 2]);
  return seen.size();
}

TEST_F(SettingsPicker, CustomThemePickerOpen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  a->user = signed_in_user();
  a->settings_page.custom_open = true;
  a->refresh_palette();
  const ui::Id popup = ui::Id::of("root").with("settings").with("Thème").with("color").with("Fond").with("menu-popup");
  bool open = false;
  draw = [&](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    root.painter().rect_filled(c.screen_rect(), 0, a->palette.bg);
    ui::Ui page = root.child(c.screen_rect().shrink(24), "page");
    ui::Ui inner(c, ui::Id::of("root"), page.max_rect(), page.painter());
    ui::settings::show(inner, *a);
    if (open && !c.is_popup_open(popup)) c.open_popup(popup);
  };
  frames();
  const std::size_t closed = colours(shot("settings-custom-editor"));
  EXPECT_TRUE(shows("Fond"));
  open = true;
  frames();
  EXPECT_TRUE(ctx.is_popup_open(popup));
  const auto img = shot("settings-custom-picker");
  EXPECT_GT(colours(img), closed + 500) << "the picker's gradients are not drawn";
}

}  // namespace
