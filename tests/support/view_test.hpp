#pragma once
// The one fixture of the view tests.
//
// It builds a served App (ServedApp: the fake clock, window and engine and a loopback service,
// see app_fakes.hpp; `routes()` adds routes before the App starts) and a headless toolkit
// context with the client's fonts, and draws `draw` in every frame: the view under test, the
// whole window (ui::frame) unless the test sets another. Input goes in between frames, at a
// point or on a widget by its id: the id the view gave Ui::interact, e.g. ui::Id::of("coins")
// or ui::Id::of("nav").with("Accueil"); inside a modal, the modal's id with the widget's salts.
//
//   class Shelf : public ViewTest {};
//   TEST_F(Shelf, OpensTheMenu) {
//     a->login.user = signed_in_user();
//     frames();                           // modals and shelves measure themselves
//     ASSERT_TRUE(click(ui::Id::of("user-menu")));
//     EXPECT_TRUE(ctx.is_popup_open(...));
//     shot("user-menu");                  // only in a *_window_test file
//   }
//
// A headless context paints no pixels: `shot` draws the same `draw` in a real window (the test
// display), so only tests in files named *_window_test.cpp may take screenshots.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/app_fakes.hpp"
#include "ui/gui.hpp"
#include "ui/gui/probe.hpp"

namespace testing_support {

// A text of the last frame of a context that records them: its whole layout rectangle, the
// part of it that shows, and its colour.
struct Painted {
  std::string text;
  ui::Rect rect, visible;
  ui::Color color;
};
std::vector<Painted> painted(const ui::Context& ctx);

// Its interface is public so that tables of cases can drive it through a reference.
class ViewTest : public ServedApp {
 public:
  // The headless screen; a test fixture changes it in its constructor. Changed later, the
  // next frame or picture lays the view out at the new size (in a new headless context: the
  // toolkit's memory, open popups and focus, starts afresh).
  ui::Vec2 screen{1400, 900};
  // True: the App draws covers through `ctx` (its image cache asks for them); set it likewise.
  bool app_draws_images = false;

  void SetUp() override;

  // The view under test, drawn in every frame.
  std::function<void(ui::Context&)> draw;

  // One frame: the pointer (absent: outside the window) and its buttons, then `draw`.
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool primary = false,
             bool secondary = false);
  // Frames with the pointer where it is, so that modals and shelves take their measured size.
  void frames(int n = 4);
  // Frames (the App ticking before each) until the condition holds; false after kWaitLimit.
  bool drawn_until(const std::function<bool()>& done);

  // The pointer over the point for a frame; a click there: over it, pressed, released, and one
  // frame more in which what the click opened is drawn.
  void hover(ui::Vec2 at);
  void click(ui::Vec2 at);
  void right_click(ui::Vec2 at);
  // The same on the centre of the widget drawn under the id in the last frame; false (and
  // nothing clicked) when no widget took input under it.
  bool click(ui::Id id);
  bool right_click(ui::Id id);
  // A click on the centre of the first text of the last frame drawn whole as `text` (a label,
  // a link, a field's hint); false (and nothing clicked) when none was.
  bool click_text(std::string_view text);
  // The widget's visible rectangle in the last frame, else the modal's frame under the id.
  std::optional<ui::Rect> rect_of(ui::Id id) const;

  // The texts of the last frame as the user sees them: the first one drawn whole as `text`
  // (its visible part), and whether any shown text holds `part`.
  std::optional<ui::Rect> text_rect(std::string_view text) const;
  bool shows(std::string_view part) const;
  // The last text painted exactly as `text` (a text cut with "…" is another text), and whether
  // it shows whole: none of it outside its clip.
  std::optional<Painted> text_drawn(std::string_view text) const;
  bool drawn_whole(std::string_view text) const;
  // Whether the rectangle lies inside the screen.
  bool inside_window(ui::Rect r) const {
    return r.min.x >= 0 && r.min.y >= 0 && r.max.x <= screen.x && r.max.y <= screen.y;
  }

  // A key pressed and released, and typed text, each in frames of their own.
  void press(ui::Key key);
  void type(const std::string& text);

  // Draws `draw` in a window of the screen's size for a few frames and reads it back; saved
  // as <build>/<name>.png, and kept under OM_TEST_SHOT_DIR when it is set. Empty when there is
  // no display. With a pointer, the window's frames see the pointer there and the picture waits
  // for the hover animations.
  ui::ColorImage shot(const std::string& name, std::optional<ui::Vec2> pointer = std::nullopt);
  // Clicks in a real window of the screen's size, drawing `draw` there: once the view has
  // settled, a picture; then, at each point in turn, a click (the pointer over it, pressed,
  // released) and, once what it opened has shown, a picture. The pictures in that order, saved
  // as <build>/<name>.png, <name>-1.png and so on; none when there is no display. The App
  // sees the clicks; the headless frames and their toolkit memory are left as they were.
  std::vector<ui::ColorImage> clicks_in_window(const std::string& name, const std::vector<ui::Vec2>& at);
  // `shot` at the sizes a view is looked at (1400×900, 900×600 and the smallest window,
  // 820×540), each as <name>-<w>x<h> and of the window's width; `before` runs before each, and
  // `at_size` after each, given that picture's name, with the headless frames drawn at its size:
  // its text checks read what that picture shows. False when there is no display. The screen
  // is the fixture's own again afterwards.
  bool shot_each_size(const std::string& name, const std::function<void()>& before = {},
                      const std::function<void(const std::string& shown)>& at_size = {});

  ui::Context ctx;

 private:
  void headless_at(ui::Vec2 size);
  // A new headless context when the screen has changed since the last one; true then.
  bool follow_screen();

  std::optional<ui::Vec2> pointer_;
};

}  // namespace testing_support
