// The custom theme's editor drawn for real in a window of the test display, with the colour
// picker of its "Fond" field open.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/shot.hpp"
#include "support/view_test.hpp"
#include "ui/settings.hpp"

using namespace testing_support;

namespace {

// The custom-theme editor with the colour picker of its "Fond" field open.
class SettingsPicker : public ViewTest {};

TEST_F(SettingsPicker, CustomThemePickerOpen) {
  OM_NEED_DISPLAY();
  a->login.user = signed_in_user();
  a->settings_page.custom_open = true;
  a->refresh_palette();
  const ui::Id popup = ui::Id::of("root").with("settings").with("Thème").with("color").with("Fond").with("menu-popup");
  bool open = false;
  draw = [&](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    root.painter().rect_filled(c.screen_rect(), 0, a->appearance.palette.bg);
    ui::Ui page = root.child(c.screen_rect().shrink(24), "page");
    ui::Ui inner(c, ui::Id::of("root"), page.max_rect(), page.painter());
    ui::settings::show(inner, *a);
    if (open && !c.is_popup_open(popup)) c.open_popup(popup);
  };
  frames();
  // The picker's gradients hold hundreds more colours than the page.
  const std::size_t closed = distinct_colours(shot("settings-custom-editor"), SIZE_MAX);
  EXPECT_TRUE(shows("Fond"));
  open = true;
  frames();
  EXPECT_TRUE(ctx.is_popup_open(popup));
  const auto img = shot("settings-custom-picker");
  EXPECT_GT(distinct_colours(img, SIZE_MAX), closed + 500) << "the picker's gradients are not drawn";
}

}  // namespace
