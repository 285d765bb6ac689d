#pragma once
// The settings page alone through the headless view fixture: "zoé" (id u1) signed in, the dark
// theme, the page drawn over a screen tall enough for every card, and the ways its tests find
// the widgets of a card.
//
//   class Privacy : public SettingsView {};
//   TEST_F(Privacy, Switch) {
//     frames();
//     ASSERT_TRUE(click(in_card("Confidentialité").with("toggle").with("…")));
//   }
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/view_test.hpp"
#include "ui/settings.hpp"

namespace testing_support {

class SettingsView : public ViewTest {
 public:
  SettingsView() { screen = {1200, 9000}; }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    a->appearance.theme = "dark";
    a->refresh_palette();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      ui::settings::show(root, *a);
    };
  }

  // The id of a card, under which its widgets hang.
  static ui::Id in_card(std::string_view title) { return ui::Id::of("root").with("settings").with(title); }
  // The card's height as it measured itself in the last frame (0 before).
  float card_h(std::string_view title) { return ctx.data<float>(in_card(title).with("card-h"), 0.0f); }
  bool has(ui::Id id) const { return ctx.widget_rect(id).has_value(); }
  // The widget's rectangle in the last frame; empty when it was not drawn.
  ui::Rect rect(ui::Id id) const { return rect_of(id).value_or(ui::Rect()); }

  // A kit button of the card found by its label and icon: its id holds its place in the card,
  // so every place of the last frame is tried.
  std::optional<ui::Rect> button(std::string_view title, std::string_view label, std::string_view icon = "") const {
    const ui::Id base = in_card(title).with("btn").with(label).with(icon);
    for (std::uint64_t x = 0; x < 1200; ++x) {
      const ui::Id at_x = base.with(x);
      for (std::uint64_t y = 0; y < 1200; ++y)
        if (auto r = ctx.widget_rect(at_x.with(y))) return r;
    }
    return std::nullopt;
  }
  // A click on that button; false (and nothing clicked) when it was not drawn.
  bool press(std::string_view title, std::string_view label, std::string_view icon = "") {
    const auto r = button(title, label, icon);
    if (r) click(r->center());
    return r.has_value();
  }
  using ViewTest::press;
};

}  // namespace testing_support
