// The toolkit layer itself, in a headless context: popups ask for the frame that shows them,
// text fields edit by characters with the keys a desktop user expects, windows open within the
// display.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/test_env.hpp"
#include "ui/fonts.hpp"
#include "ui/gui.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace {

using ui::Rect;
using ui::Vec2;

class Toolkit : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ui::install_fonts(ctx);
  }
  // Ends the frame, starts the next with the pointer fed, and draws `draw` in it.
  void frame(std::optional<Vec2> pointer, bool primary = false, bool secondary = false,
             const std::function<void()>& feed = {}) {
    ctx.end_frame();
    ctx.feed_pointer(pointer, primary, secondary);
    if (feed) feed();
    ctx.begin_frame();
    ui::Ui u = ctx.screen_ui();
    draw(u);
  }
  // Frames until nothing asks for another one (at most 20).
  void settle(std::optional<Vec2> pointer) {
    for (int i = 0; i < 20; ++i) {
      frame(pointer);
      if (!ctx.take_repaint_request()) return;
    }
    FAIL() << "the view never stops repainting";
  }
  ui::Context ctx = ui::Context::headless({800, 600}, 1);
  std::function<void(ui::Ui&)> draw;
};

TEST_F(Toolkit, APopupAsksForTheFrameThatShowsIt) {
  // The account menu opens on a primary click, a row's menu on a secondary one: after the
  // click's frame, a repaint is due at once, with the pointer still.
  struct Case {
    const char* name;
    bool secondary;
  } cases[] = {{"menu", false}, {"context menu", true}};
  for (const Case& c : cases) {
    const Rect button{{100, 100}, {200, 130}};
    bool shown = false;
    draw = [&](ui::Ui& u) {
      const ui::Response r = u.interact(button, ui::Id::of("b"), ui::Sense::Click);
      auto body = [&](ui::Ui& in) {
        shown = true;
        in.allocate_exact_size({160, 80}, ui::Sense::Hover);
      };
      if (c.secondary) u.context_menu(r, ui::PopupFrame{}, body);
      else u.menu_popup(r, ui::PopupFrame{}, body);
    };
    const Vec2 at = button.center();
    settle(at);
    frame(at, !c.secondary, c.secondary);
    ctx.take_repaint_request();
    frame(at);  // the release: the popup opens
    const auto due = ctx.take_repaint_request();
    ASSERT_TRUE(due) << c.name;
    EXPECT_EQ(*due, 0) << c.name;
    EXPECT_TRUE(shown) << c.name;
    settle(at);  // and it settles once drawn
    frame({{700, 500}}, true);  // a click elsewhere closes it
    frame({{700, 500}});
    settle(std::nullopt);
  }
}

TEST_F(Toolkit, EscapeClosesTheMenuOnTopAndNothingBeneath) {
  // A menu (a select's list) and a row's context menu: Escape closes the one open, and the
  // view it lies over (a dialog, the DJ mode, which close on Escape) does not see that press;
  // the next Escape is theirs.
  struct Case {
    const char* name;
    bool secondary;
  } cases[] = {{"menu", false}, {"context menu", true}};
  for (const Case& c : cases) {
    const Rect button{{100, 100}, {200, 130}};
    bool shown = false;
    int escapes = 0;  // seen by the view beneath
    draw = [&](ui::Ui& u) {
      shown = false;
      if (u.ctx().input().key_pressed(ui::Key::Escape)) ++escapes;
      const ui::Response r = u.interact(button, ui::Id::of("b").with(c.name), ui::Sense::Click);
      auto body = [&](ui::Ui& in) {
        shown = true;
        in.allocate_exact_size({160, 80}, ui::Sense::Hover);
      };
      if (c.secondary) u.context_menu(r, ui::PopupFrame{}, body);
      else u.menu_popup(r, ui::PopupFrame{}, body);
    };
    const Vec2 at = button.center();
    settle(at);
    frame(at, !c.secondary, c.secondary);
    frame(at);
    settle(at);
    ASSERT_TRUE(shown) << c.name;
    auto escape = [&] {
      frame(at, false, false, [&] { ctx.feed_key(ui::Key::Escape, true); });
      frame(at, false, false, [&] { ctx.feed_key(ui::Key::Escape, false); });
    };
    escape();
    settle(at);
    EXPECT_FALSE(shown) << c.name << ": Escape leaves it open";
    EXPECT_FALSE(ctx.any_popup_open()) << c.name;
    EXPECT_EQ(escapes, 0) << c.name << ": the press went on to the view beneath";
    escape();
    EXPECT_EQ(escapes, 1) << c.name;
    EXPECT_FALSE(shown) << c.name;
  }
}

TEST_F(Toolkit, ATooltipShowsEachOfItsLines) {
  ctx.record_texts(true);
  const std::string first = "Playlists non chargées : Erreur du serveur (500)";
  const std::string text = first + "\nCliquer pour réessayer";
  const Rect mark{{100, 100}, {120, 120}};
  draw = [&](ui::Ui& u) { u.tooltip(u.interact(mark, ui::Id::of("mark"), ui::Sense::Click), text); };
  frame(mark.center());
  settle(mark.center());
  frame(mark.center());
  std::optional<Rect> shown;
  for (const ui::DrawnText& t : ctx.drawn_texts())
    if (t.text == text) shown = t.shown;
  ASSERT_TRUE(shown) << "no tooltip";
  const ui::FontId body = ctx.style().text_style(ui::TextStyle::Body);
  const float row = ctx.fonts().row_height(body);
  EXPECT_NEAR(shown->height(), 2 * row, 1) << "the two lines on one";
  // As wide as its longer line, not as both end to end.
  EXPECT_NEAR(shown->width(), ctx.layout_no_wrap(first, body, {255, 255, 255, 255})->size().x, 1);
}

TEST_F(Toolkit, AMenuWithNoRoomBelowOpensAboveItsFieldNotOverIt) {
  // A select near the foot of the window: its list goes up, and its bottom edge stays above
  // the field, so the field and the value it shows remain in sight.
  struct Case {
    const char* name;
    Rect field;
    float gap;
    bool above;  // room above: the list clears the field; else it stays on screen
  } cases[] = {
      {"room below", {{100, 100}, {260, 130}}, 4, false},
      {"at the foot", {{100, 540}, {260, 570}}, 4, true},
      {"at the foot, no gap", {{100, 560}, {260, 590}}, 0, true},
  };
  for (const Case& c : cases) {
    std::optional<Rect> list;
    draw = [&](ui::Ui& u) {
      const ui::Response r = u.interact(c.field, ui::Id::of("select").with(c.name), ui::Sense::Click);
      ui::PopupPlace place;
      place.gap = c.gap;
      u.menu_popup(r, ui::PopupFrame{}, [&](ui::Ui& in) { list = in.allocate_exact_size({160, 200}, ui::Sense::Hover).first; }, place);
    };
    const Vec2 at = c.field.center();
    settle(at);
    frame(at, true);
    frame(at);
    settle(at);
    ASSERT_TRUE(list) << c.name;
    const Rect screen{{0, 0}, {800, 600}};
    EXPECT_GE(list->min.y, screen.min.y) << c.name;
    EXPECT_LE(list->max.y, screen.max.y) << c.name;
    if (c.above) EXPECT_LE(list->max.y, c.field.min.y) << c.name << ": the list covers its field";
    else EXPECT_GE(list->min.y, c.field.max.y) << c.name;
    frame({{700, 20}}, true);  // a click elsewhere closes it
    frame({{700, 20}});
    settle(std::nullopt);
  }
}

}  // namespace

namespace {

TEST_F(Toolkit, AFingerHeldStillIsASecondaryClick) {
  // The window turns a touch into the primary button as well: the tests feed both.
  const Rect area{{100, 100}, {300, 300}};
  int clicks = 0, secondary = 0;
  draw = [&](ui::Ui& u) {
    const ui::Response r = u.interact(area, ui::Id::of("pad"), ui::Sense::ClickAndDrag);
    clicks += r.clicked;
    secondary += r.secondary_clicked;
  };
  struct Case {
    const char* name;
    double held;
    Vec2 moved;
    bool second_finger;
    int clicks, secondary;
  } cases[] = {
      {"held still", ui::kLongTouchSeconds, {}, false, 0, 1},
      {"held still a little", ui::kLongTouchSeconds, {5, 5}, false, 0, 1},
      {"a tap", 0.2, {}, false, 1, 0},
      {"moved past the slop", ui::kLongTouchSeconds, {20, 0}, false, 1, 0},
      {"two fingers", ui::kLongTouchSeconds, {}, true, 1, 0},
  };
  for (const Case& c : cases) {
    clicks = secondary = 0;
    const Vec2 at = area.center(), to = at + c.moved;
    settle(at);
    frame(at, true, false, [&] { ctx.feed_finger(ui::FingerPhase::Down, 1, at); });
    frame(to, true, false, [&] {
      ctx.feed_finger(ui::FingerPhase::Motion, 1, to);
      if (c.second_finger) ctx.feed_finger(ui::FingerPhase::Down, 2, {400, 400});
    });
    ctx.pass_time(c.held);
    frame(to, true);
    frame(to, true);
    frame(to, false, false, [&] {
      ctx.feed_finger(ui::FingerPhase::Up, 1, to);
      if (c.second_finger) ctx.feed_finger(ui::FingerPhase::Up, 2, {400, 400});
    });
    frame(to);
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_EQ(secondary, c.secondary) << c.name;
  }
}

TEST_F(Toolkit, TheStableFrameIntervalLeavesOutIdleWaitsNotSlowFrames) {
  // Exact intervals, each drawn after `busy` seconds of drawing and `idle` ones of the window
  // waiting for events: frames drawn back to back count whole however slow; a wait may hold an
  // idle spell, so the frame after one gets no more than the pace of those.
  draw = [](ui::Ui&) {};
  ctx.stop_clock();
  frame(std::nullopt);
  const ui::InputState& in = ctx.input();
  auto next = [&](double busy, double idle = 0) {
    ctx.pass_time(busy);
    if (idle > 0) ctx.pass_idle_time(idle);
    frame(std::nullopt);
  };
  struct Case {
    const char* name;
    double busy, idle;
    int frames;  // the last one is checked
    double stable;
  } cases[] = {
      {"5 a second", 0.2, 0, 1, 0.2},
      {"5 a second for a while", 0.2, 0, 40, 0.2},
      {"an idle wait of 2 s after those", 0.01, 2, 1, 0.2},
      {"back to back again", 0.2, 0, 1, 0.2},
      {"60 a second for a while", 1.0 / 60, 0, 80, 1.0 / 60},
      {"an idle wait of 2 s after those", 0.005, 2, 1, 1.0 / 60},
      {"a wait shorter than a frame", 0.002, 0.004, 1, 0.006},
      {"a stall with no wait", 1.5, 0, 1, 1.5},
      // A lone stall is not a pace: the first move after the next wait runs at full speed.
      {"60 a second after the stall", 1.0 / 60, 0, 1, 1.0 / 60},
      {"an idle wait of 2 s after the stall", 0.005, 2, 1, 1.0 / 60},
      {"two stalls with a frame between", 2, 0, 1, 2},
      {"the frame between", 1.0 / 60, 0, 1, 1.0 / 60},
      {"the second stall", 2, 0, 1, 2},
      {"an idle wait after both", 0.005, 2, 1, 1.0 / 60},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.frames; ++i) next(c.busy, c.idle);
    EXPECT_NEAR(in.unstable_dt, c.busy + c.idle, 1e-4) << c.name;
    EXPECT_NEAR(in.stable_dt, c.stable, c.stable * 0.02) << c.name;
  }
}

TEST_F(Toolkit, ASpinnerAsksForFramesAtItsOwnRate) {
  // Drawn every frame for as long as a reply trickles in: each drawing asks for one frame at
  // the spinner's rate, never at once; gone from the screen it asks for nothing.
  bool shown = true;
  draw = [&](ui::Ui& u) {
    if (shown) ui::kit::spinner(u, ui::Color{255, 255, 255, 255}, {24, 24}, 28);
  };
  for (int i = 0; i < 3; ++i) {
    frame(std::nullopt);
    const auto due = ctx.take_repaint_request();
    ASSERT_TRUE(due);
    EXPECT_GT(*due, 0.04);
    EXPECT_LE(*due, ui::kSpinnerFrameSeconds);
  }
  shown = false;
  settle(std::nullopt);
}

TEST(Window, OpensWithinTheDisplay) {
  const std::optional<Vec2> min = Vec2{820, 540};
  const Vec2 display{1920, 1050};
  struct Case {
    Vec2 wanted, opened;
  } cases[] = {
      {{1400, 900}, {1400, 900}},
      {{1e30f, 1e30f}, {1920, 1050}},                  // a stored size from another screen
      {{3000, 600}, {1920, 600}},
      {{100, 100}, {820, 540}},                        // never below the minimum
      {{NAN, 700}, {820, 700}},
      {{INFINITY, -INFINITY}, {1920, 540}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::fit_to_display(c.wanted, min, display), c.opened) << c.wanted.x << "×" << c.wanted.y;
  }
  // A display smaller than the minimum: the minimum holds (the window manager places it).
  EXPECT_EQ(ui::fit_to_display({1400, 900}, min, {800, 480}), Vec2(820, 540));
}

}  // namespace

namespace {

// A text field alone on the screen, typed into through the headless context.
class Field : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    draw = [this](ui::Ui& u) {
      ui::TextEditOptions o = opts;
      last = u.text_edit(box, "f", text, o);
    };
    frame(std::nullopt);
  }
  void click_at(Vec2 p, bool shift = false) {
    ctx.input_mut().modifiers.shift = shift;
    frame(p);
    frame(p, true);
    frame(p);
    ctx.input_mut().modifiers.shift = false;
  }
  void focus() { click_at(box.center()); }
  void type(const std::string& t) {
    frame(std::nullopt, false, false, [&] { ctx.feed_text(t); });
  }
  void key(ui::Key k, bool ctrl = false, bool shift = false) {
    frame(std::nullopt, false, false, [&] {
      ctx.input_mut().modifiers = {ctrl, shift, false};
      ctx.feed_key(k, true);
    });
    frame(std::nullopt, false, false, [&] {
      ctx.feed_key(k, false);
      ctx.input_mut().modifiers = {};
    });
  }
  // Where the caret stands before the byte, as the field lays the text out.
  float x_before(std::size_t byte) {
    auto g = ctx.layout_no_wrap(text.substr(0, byte), ui::FontId(opts.font_size, opts.family), {});
    return box.min.x + g->rect.width();
  }
  Rect box{{100, 100}, {500, 130}};
  ui::TextEditOptions opts;
  std::string text;
  ui::Response last;
};

TEST_F(Field, TypingEditsAtTheCaretByCharacters) {
  EXPECT_FALSE(ctx.wants_keyboard_input());
  focus();
  EXPECT_TRUE(ctx.wants_keyboard_input());
  type("Mélodie ");
  type("東京 🎧");
  EXPECT_EQ(text, "Mélodie 東京 🎧");
  key(ui::Key::Backspace);  // the emoji goes whole
  key(ui::Key::Backspace);
  EXPECT_EQ(text, "Mélodie 東京");
  key(ui::Key::Home);
  key(ui::Key::ArrowRight);
  key(ui::Key::ArrowRight);  // after "Mé"
  type("!");
  EXPECT_EQ(text, "Mé!lodie 東京");
  key(ui::Key::Delete);
  EXPECT_EQ(text, "Mé!odie 東京");
  key(ui::Key::End);
  key(ui::Key::Backspace, true);  // a word at once
  EXPECT_EQ(text, "Mé!odie ");
  key(ui::Key::Z, true);  // and back
  EXPECT_EQ(text, "Mé!odie 東京");
  type("\r\n\tx");  // a one-line field takes no line break
  EXPECT_EQ(text, "Mé!odie 東京 x");
}

TEST_F(Field, SelectionReplacesAndTheClickPlacesTheCaret) {
  text = "Bonjour tout le monde";
  focus();
  key(ui::Key::A, true);
  type("Salut");
  EXPECT_EQ(text, "Salut");
  key(ui::Key::ArrowLeft, false, true);
  key(ui::Key::ArrowLeft, false, true);
  type("ON");
  EXPECT_EQ(text, "SalON");
  // A click between "Sal" and "ON" puts the caret there; shift-click selects up to the end.
  click_at({x_before(3) + 1, box.center().y});
  type("-");
  EXPECT_EQ(text, "Sal-ON");
  click_at({box.max.x - 2, box.center().y}, true);
  key(ui::Key::X, true);
  EXPECT_EQ(text, "Sal-");
  key(ui::Key::V, true);
  key(ui::Key::V, true);
  EXPECT_EQ(text, "Sal-ONON");
}

TEST_F(Field, EnterSubmitsAndFocusGoesWithAClickElsewhere) {
  focus();
  EXPECT_TRUE(last.has_focus);
  type("Daft Punk");
  frame(std::nullopt, false, false, [&] { ctx.feed_key(ui::Key::Enter, true); });
  EXPECT_TRUE(last.submitted);
  EXPECT_TRUE(last.lost_focus);
  EXPECT_FALSE(ctx.wants_keyboard_input());
  type("x");  // no longer typed into
  EXPECT_EQ(text, "Daft Punk");

  focus();
  click_at({700, 500});
  EXPECT_FALSE(ctx.wants_keyboard_input());
  // A field that is no longer drawn lets go of the keyboard.
  focus();
  draw = [](ui::Ui&) {};
  frame(std::nullopt);
  frame(std::nullopt);
  EXPECT_FALSE(ctx.wants_keyboard_input());
}

TEST_F(Field, AHintThatDoesNotFitEndsWithAnEllipsis) {
  ctx.record_texts(true);
  opts.hint = "Rechercher un titre, un artiste, un BPM, une tonalité…";
  const float whole = ctx.layout_no_wrap(opts.hint, ui::FontId(opts.font_size, opts.family), {})->rect.width();
  struct Case {
    const char* name;
    float width;
    bool cut;
  } cases[] = {{"roomy", whole + 20, false}, {"narrow", whole / 2, true}, {"a few letters", 30, true}};
  for (const Case& c : cases) {
    box = Rect::from_min_size({100, 100}, {c.width, 30});
    frame(std::nullopt);
    frame(std::nullopt);
    const ui::DrawnText* hint = nullptr;
    for (const ui::DrawnText& t : ctx.drawn_texts())
      if (!t.text.empty()) hint = &t;
    ASSERT_TRUE(hint) << c.name;
    if (c.cut) {
      EXPECT_TRUE(hint->text.ends_with("…") && hint->text != opts.hint) << c.name << ": " << hint->text;
      EXPECT_TRUE(opts.hint.starts_with(hint->text.substr(0, hint->text.size() - std::string("…").size())))
          << c.name << ": " << hint->text;
    } else {
      EXPECT_EQ(hint->text, opts.hint) << c.name;
    }
    // Whatever it says shows whole inside the field.
    const float laid = ctx.layout_no_wrap(hint->text, ui::FontId(opts.font_size, opts.family), {})->rect.width();
    EXPECT_NEAR(hint->shown.width(), laid, 0.5f) << c.name << ": " << hint->text;
    EXPECT_LE(hint->shown.max.x, box.max.x + 0.5f) << c.name;
  }
  // Typed text replaces the hint.
  text = "Daft";
  frame(std::nullopt);
  frame(std::nullopt);
  bool typed = false;
  for (const ui::DrawnText& t : ctx.drawn_texts()) {
    EXPECT_EQ(t.text.find("Rechercher"), std::string::npos);
    typed = typed || t.text == "Daft";
  }
  EXPECT_TRUE(typed) << "the typed text is drawn in the hint's place";
}

TEST_F(Field, LimitsKeepWholeCharactersAndMultiLineMovesByRows) {
  opts.max_len = 5;
  focus();
  type("abcé€");  // 3 + 2 bytes fit, the euro sign's 3 do not
  EXPECT_EQ(text, "abcé");

  opts = {};
  opts.multiline = true;
  opts.request_focus = true;
  text = "première ligne\nseconde";
  box = {{100, 100}, {500, 200}};
  frame(std::nullopt);  // focused at the end
  key(ui::Key::ArrowUp);
  key(ui::Key::End);
  key(ui::Key::Enter);
  type("au milieu");
  EXPECT_EQ(text, "première ligne\nau milieu\nseconde");
  key(ui::Key::Home, true);
  key(ui::Key::ArrowDown);
  key(ui::Key::ArrowDown);
  key(ui::Key::Home);
  type("— ");
  EXPECT_EQ(text, "première ligne\nau milieu\n— seconde");
}

TEST_F(Field, AMultiLineFieldWrapsItsTextToItsWidth) {
  opts.multiline = true;
  opts.request_focus = true;
  text = "un deux trois quatre cinq six sept huit neuf dix";
  box = {{100, 100}, {220, 200}};  // far narrower than the text
  frame(std::nullopt);             // focused at the end, on the last wrapped row
  key(ui::Key::ArrowUp);           // one wrapped row up, not to the text's start
  type("|");
  const std::size_t at = text.find('|');
  EXPECT_GT(at, 0u) << text;
  EXPECT_LT(at, text.size() - 1) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "wrapping changes the rows shown, not the text";
  // A word longer than the row still breaks inside it; the field never loses characters.
  text = std::string(60, 'a');
  frame(std::nullopt);
  key(ui::Key::End, true);
  key(ui::Key::ArrowUp);
  type("|");
  EXPECT_EQ(text.size(), 61u);
  EXPECT_NE(text.find('|'), 0u) << text;
}

}  // namespace
