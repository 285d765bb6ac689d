// Built only with the native client (the web shell's tests reuse the other helpers alone).
#ifdef OM_NATIVE_CORE
#include "support/view_test.hpp"

#include <cstdlib>
#include <thread>

#include "support/window_scenario.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"

namespace testing_support {

void ViewTest::SetUp() {
  headless_at(screen);
  if (app_draws_images) toolkit = ctx;
  ServedApp::SetUp();
  draw = [this](ui::Context& c) { ui::frame(c, *a, nullptr); };
}

void ViewTest::headless_at(ui::Vec2 size) {
  ctx = ui::Context::headless(size, 1);
  ctx.record_texts(true);
  ui::install_fonts(ctx);
}

bool ViewTest::follow_screen() {
  if (ctx.screen_rect().size() == screen) return false;
  // The App keeps the context it started with for its images: it would draw them into the
  // old one.
  if (app_draws_images) ADD_FAILURE() << "a fixture whose App draws images cannot change its screen";
  // A headless context keeps its size; a new one of the screen's size lays the view out as the
  // window does. The toolkit's own memory (open popups, focus, scrolling) starts afresh; what
  // the App holds stays.
  headless_at(screen);
  return true;
}

bool ViewTest::click_text(std::string_view text) {
  const auto at = text_rect(text);
  if (at) click(at->center());
  return at.has_value();
}

std::optional<ui::Rect> ViewTest::text_rect(std::string_view text) const {
  for (const auto& t : ctx.drawn_texts())
    if (t.text == text) return t.shown;
  return std::nullopt;
}

bool ViewTest::shows(std::string_view part) const {
  for (const auto& t : ctx.drawn_texts())
    if (t.text.find(part) != std::string::npos) return true;
  return false;
}

void ViewTest::frame(std::optional<ui::Vec2> pointer, bool primary, bool secondary) {
  follow_screen();
  pointer_ = pointer;
  ctx.end_frame();
  ctx.feed_pointer(pointer, primary, secondary);
  ctx.begin_frame();
  draw(ctx);
}

void ViewTest::frames(int n) {
  for (int i = 0; i < n; ++i) frame(pointer_);
}

bool ViewTest::drawn_until(const std::function<bool()>& done) {
  return wait_until([&] {
    a->tick();
    frame(pointer_);
    return done();
  });
}

void ViewTest::hover(ui::Vec2 at) { frame(at); }

void ViewTest::click(ui::Vec2 at) {
  for (bool down : {false, true, false, false}) frame(at, down);
}

void ViewTest::right_click(ui::Vec2 at) {
  for (bool down : {false, true, false, false}) frame(at, false, down);
}

bool ViewTest::click(ui::Id id) {
  const auto r = ctx.widget_rect(id);
  if (r) click(r->center());
  return r.has_value();
}

bool ViewTest::right_click(ui::Id id) {
  const auto r = ctx.widget_rect(id);
  if (r) right_click(r->center());
  return r.has_value();
}

std::optional<ui::Rect> ViewTest::rect_of(ui::Id id) const {
  if (auto r = ctx.widget_rect(id)) return r;
  return ctx.modal_rect(id);
}

std::vector<Painted> painted(const ui::Context& ctx) {
  std::vector<Painted> out;
  const auto& texts = ctx.drawn_texts();
  const auto& layouts = ui::drawn_layouts(ctx);
  for (std::size_t i = 0; i < texts.size() && i < layouts.size(); ++i)
    out.push_back({texts[i].text, layouts[i].whole, texts[i].shown, layouts[i].color});
  return out;
}

std::optional<Painted> ViewTest::text_drawn(std::string_view text) const {
  const std::vector<Painted> all = painted(ctx);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->text == text) return *it;
  return std::nullopt;
}

bool ViewTest::drawn_whole(std::string_view text) const {
  const auto t = text_drawn(text);
  if (!t) return false;
  const ui::Rect& r = t->rect;
  const ui::Rect& v = t->visible;
  constexpr float slack = 0.5f;
  return v.min.x <= r.min.x + slack && v.min.y <= r.min.y + slack && v.max.x >= r.max.x - slack &&
         v.max.y >= r.max.y - slack;
}

void ViewTest::press(ui::Key key) {
  follow_screen();
  ctx.end_frame();
  ctx.feed_key(key, true);
  ctx.begin_frame();
  draw(ctx);
  ctx.end_frame();
  ctx.feed_key(key, false);
  ctx.begin_frame();
  draw(ctx);
}

void ViewTest::type(const std::string& text) {
  follow_screen();
  ctx.end_frame();
  ctx.feed_text(text);
  ctx.begin_frame();
  draw(ctx);
}

namespace {
// Kept under OM_TEST_SHOT_DIR, when it is set, to be looked at.
void keep_shot(const std::string& name, const ui::ColorImage& img) {
  if (const char* keep = std::getenv("OM_TEST_SHOT_DIR")) ui::save_png(std::string(keep) + "/" + name + ".png", img);
}
}  // namespace

// A few frames in a real window, then the last one read back. With a pointer, the pointer is
// placed in the frames' input from the second frame on (not warped on the shared display, where
// a window of another test may lie on top) and the picture waits until the hover animations
// have settled.
ui::ColorImage ViewTest::shot(const std::string& name, std::optional<ui::Vec2> pointer) {
  using Next = WindowScenario::Next;
  int drawn = 0;
  double pointed_at = 0;
  bool asked = false;
  WindowScenario sc;
  sc.gap = pointer ? 0.02 : 0;
  sc.step = [&](int f, ui::Context& c) {
    if (asked) return Next::Close;
    if (pointer && f == 1) c.send_viewport_cmd(ui::ViewportCommand::focus());
    // Fed in the second frame's drawing, the pointer is first seen by the third frame: the hover
    // animations start there, however long a loaded machine took to draw it.
    if (f == 3) pointed_at = c.input().time;
    asked = pointer ? (f > 6 && c.input().time - pointed_at > 0.5) || f > 400 : f >= 6;
    return asked ? Next::Shoot : Next::Frame;
  };
  sc.draw = [&](ui::Context& c) {
    if (pointer && ++drawn >= 2) c.feed_pointer(*pointer, false, false);
    draw(c);
  };
  const WindowRun run = run_in_window(name, screen, std::move(sc));
  ui::ColorImage img = run.shots.empty() ? ui::ColorImage{} : run.shots.front();
  if (img.width > 0) keep_shot(name, img);
  // The text checks that follow read the headless frames: at a new size they are drawn there
  // first, so that they say what this picture shows.
  if (follow_screen()) frames();
  return img;
}

std::vector<ui::ColorImage> ViewTest::clicks_in_window(const std::string& name, const std::vector<ui::Vec2>& at) {
  using Next = WindowScenario::Next;
  // Frame by frame: the pointer fed and its button, and whether a picture follows. A pointer fed
  // in one frame is seen by the next; a popup shows in the second frame after it opened.
  struct Beat {
    std::optional<ui::Vec2> pointer;
    bool down = false;
    bool shoot = false;
  };
  std::vector<Beat> beats(6);
  beats.back().shoot = true;
  for (const ui::Vec2 p : at) {
    for (bool down : {false, false, true, false, false, false, false, false}) beats.push_back({p, down, false});
    beats.back().shoot = true;
  }
  std::size_t next = 0, now = 0;
  WindowScenario sc;
  sc.step = [&](int, ui::Context& c) {
    if (next == 0) c.send_viewport_cmd(ui::ViewportCommand::focus());
    now = next++;
    if (now >= beats.size()) return Next::Close;
    return beats[now].shoot ? Next::Shoot : Next::Frame;
  };
  // Fed in every frame, those drawn while a picture is read back included, so that the
  // display's own pointer never takes its place.
  sc.draw = [&](ui::Context& c) {
    const Beat& b = beats[std::min(now, beats.size() - 1)];
    c.feed_pointer(b.pointer, b.down, false);
    draw(c);
  };
  WindowRun run = run_in_window(name, screen, std::move(sc));
  for (std::size_t i = 0; i < run.shots.size(); ++i) keep_shot(name + (i ? "-" + std::to_string(i) : ""), run.shots[i]);
  return std::move(run.shots);
}

bool ViewTest::shot_each_size(const std::string& name, const std::function<void()>& before,
                              const std::function<void(const std::string& shown)>& at_size) {
  const ui::Vec2 own = screen;
  bool shown = true;
  for (ui::Vec2 size : {ui::Vec2{1400, 900}, ui::Vec2{900, 600}, ui::Vec2{820, 540}}) {
    if (before) before();
    screen = size;
    const std::string at = name + "-" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
    const ui::ColorImage img = shot(at);
    if (img.width == 0) {
      shown = false;
      break;
    }
    EXPECT_EQ(img.width, int(size.x)) << name;
    if (at_size) {
      frames();  // the state `before` set, drawn at this size
      at_size(at);
    }
  }
  screen = own;
  return shown;
}

}  // namespace testing_support

#endif  // OM_NATIVE_CORE
