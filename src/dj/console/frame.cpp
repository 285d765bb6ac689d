// The DJ mode's frame: in place of the client's pages while the mode is open, it advances the
// DJ state, builds the console context, runs the keyboard shortcuts, draws the console, the
// learn banner, the notice and the settings modal, and asks for the next frame only while
// something moves or waits for a deadline.
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "dj/console/internal.hpp"
#include "theme/site.hpp"
#include "ui/css.hpp"

namespace dj::view {
namespace {

constexpr const char* kAppTarget = "onmira_tavrel::app";
// The console fits itself to the window down to the client's least window size; below it (or
// with four decks in a low window, whose panels would overlap) it is laid out at this size, less
// the bar it scrolls down by, and the window shows a part of it, scrolled by the wheel (where no
// knob takes it) and by its bars.
constexpr Vec2 kMinConsole{820, 540};
constexpr float kMinFourDecks = 820;
constexpr float kBar = 8;
// The notice pill: its room round the text, and the least room between it and the view's edges.
constexpr Vec2 kNoticePad{28, 18};
constexpr float kNoticeMargin = 16;

// The console's scroll bars along the window's right and bottom edges, beside the view the
// console shows in.
void scroll_bars(ui::Ui& ui, Rect area, Rect view, Vec2 size, Vec2& off) {
  const ui::Painter& p = ui.painter();
  auto bar = [&](bool vertical) {
    const float seen = vertical ? view.height() : view.width();
    const float full = vertical ? size.y : size.x;
    if (full <= seen + 0.5f) return;
    float& o = vertical ? off.y : off.x;
    const float thumb = std::max(seen * seen / full, 24.0f);
    const float at = o / (full - seen) * (seen - thumb);
    const Rect track = vertical ? Rect({view.max.x, area.min.y}, {area.max.x, view.max.y})
                                : Rect({area.min.x, view.max.y}, {view.max.x, area.max.y});
    const Rect t = vertical ? Rect({track.min.x + 1, area.min.y + at}, {track.max.x - 1, area.min.y + at + thumb})
                            : Rect({area.min.x + at, track.min.y + 1}, {area.min.x + at + thumb, track.max.y - 1});
    const ui::Response r = ui.interact(track, wid("djx-scroll", vertical ? 1 : 0), ui::Sense::Drag);
    p.rect_filled(track, {}, Color{5, 6, 8, 200});
    p.rect_filled(t, ui::CornerRadius(kHandleRadius), r.hovered || r.dragged ? Color::hex(0x4a505e) : kBorderHover);
    if (r.dragged) o += (vertical ? r.drag_delta.y : r.drag_delta.x) * (full - seen) / std::max(seen - thumb, 1.0f);
  };
  bar(true);
  bar(false);
}

Color literal(std::string_view hex) { return theme::parse_hex(hex).value_or(kWhite); }

// The notice pill, in front of the console; it stands above the learn banner when both are
// shown. It takes no pointer. A notice wider than the view goes on onto more lines, each
// centred, the pill growing upward from where a one-line pill's bottom edge is: a notice cut at
// the window's edges (an unreadable file's, with its reason) could not be read.
void notice_pill(ui::Ui& console, Rect a, const std::string& text, std::optional<Rect> banner) {
  const ui::FontId font = plain(13);
  const ui::GalleyPtr whole = console.ctx().layout_no_wrap(text, font, kWhite);
  const float room = std::max(a.width() - 2 * kNoticeMargin - kNoticePad.x, 40.0f);
  std::vector<ui::GalleyPtr> lines;
  if (whole->size().x <= room) lines.push_back(whole);
  else
    for (const std::string& l : ui::css::wrap_lines(console, text, font, room))
      lines.push_back(console.ctx().layout_no_wrap(l, font, kWhite));
  Vec2 t{0, 0};
  for (const ui::GalleyPtr& g : lines) t = {std::max(t.x, g->size().x), t.y + g->size().y};
  const Vec2 s = t + kNoticePad;
  const float bottom = a.max.y - 40 + (whole->size().y + kNoticePad.y) / 2;
  Rect r = Rect::from_min_size({a.center().x - s.x / 2, bottom - s.y}, s);
  if (banner && banner->intersects(r)) r = r.translate({0, banner->min.y - 10 - r.max.y});
  in_front(console, "djx-notice", r, 0, false, [&](ui::Ui& ui) {
    panel(ui.painter(), r, kPanelRadius, Color::hex(0x1c1f26), kBorder);
    float y = r.center().y - t.y / 2;
    for (const ui::GalleyPtr& g : lines) {
      ui.painter().galley({r.center().x - g->size().x / 2, y}, g, kWhite);
      y += g->size().y;
    }
  });
}

// Keyboard Shift drives SHIFT: its press and its release, seen through the modifiers of the
// frame's key events (the Shift key itself has no key of its own in the toolkit).
void follow_shift(Dj& dj, bool shift, bool may_press) {
  const bool held = dj.keys_down.contains("ShiftLeft");
  if (held && !shift) dj.key_event("ShiftLeft", false);
  if (!held && shift && may_press) dj.key_event("ShiftLeft", true);
}

}  // namespace

void in_front(ui::Ui& console, std::string_view name, Rect r, float spill, bool takes_pointer, ui::UiFn content) {
  const bool enabled = console.enabled();
  console.ctx().area(ui::Id::of(name), r, [&](ui::Ui& ui) {
    ui.set_enabled(enabled);
    content(ui);
  }, ui::Context::AreaStyle{.foreground = true, .margin = spill, .interactable = takes_pointer});
}

std::array<Color, 4> deck_colours(Color accent) {
  return {accent, literal("#36b5ff"), literal("#ff9f43"), literal("#ff5fa2")};
}

Ctx make_ctx(Rect area, Color accent) {
  Ctx c;
  c.colours = deck_colours(accent);
  c.short_screen = area.height() <= 820;
  c.narrow = area.width() <= 1250;
  return c;
}

void keyboard(Dj& dj, const std::vector<ui::KeyEvent>& events, bool text_focus) {
  for (const ui::KeyEvent& e : events) {
    if (e.key == ui::Key::Escape && e.pressed) {
      const bool capturing = dj.key_capture.has_value();
      dj.key_capture.reset();
      if (dj.settings_open) dj.settings_open = false;
      else if (dj.learn) dj.set_learn(false);
      else if (!capturing) dj.close();
      continue;
    }
    const bool blocked = e.modifiers.alt || e.modifiers.ctrl || text_focus;
    follow_shift(dj, e.modifiers.shift, !blocked && !dj.key_capture);
    if (e.repeat || blocked) continue;
    const std::optional<std::string_view> code = key_code(e.key);
    if (dj.key_capture) {
      if (!e.pressed || !code) continue;
      const std::string ctl = *dj.key_capture;
      std::erase_if(dj.keys, [&](const auto& kv) { return kv.second == ctl; });
      dj.keys[std::string(*code)] = ctl;
      dj.key_capture.reset();
      (void)dj.save_prefs();
      continue;
    }
    if (!code || *code == "Space") continue;
    if (dj.keys.contains(std::string(*code))) dj.key_event(std::string(*code), e.pressed);
  }
}

double next_repaint(const Dj& dj) {
  bool moving = dj.recording();
  for (const Deck& d : dj.decks) moving = moving || d.playing || d.status.has_value() || d.scratching;
  return moving ? 0.016 : 0.1;
}

void frame(ui::Ui& root, Dj& dj, Ctx& ctx) {
  const Rect area = root.max_rect();
  ui::Context cx = root.ctx();
  root.painter().rect_filled(area, {}, Color::hex(0x0a0b0e));
  dj.shown = ctx.tracks;
  dj.api = ctx.api;
  keyboard(dj, cx.input().key_events, cx.wants_keyboard_input());

  // The console shows beside its bars, never under them, so that the close button at its
  // right edge is not half the vertical bar's. Scrolling down, it gives the bar its width: in
  // the least window a four-deck console is 812 points wide rather than scrolled 8 sideways.
  const float least_h = dj.deck_count() >= 4 ? kMinFourDecks : kMinConsole.y;
  const bool across = area.width() < kMinConsole.x - 0.5f;
  const bool down = least_h > area.height() - (across ? kBar : 0) + 0.5f;
  const Rect view(area.min, {area.max.x - (down ? kBar : 0), area.max.y - (across ? kBar : 0)});
  const Vec2 size(std::max(view.width(), kMinConsole.x - (down ? kBar : 0)), std::max(view.height(), least_h));
  Vec2& off = cx.data<Vec2>(ui::Id::of("djx-canvas"), Vec2{});
  auto clamp_off = [&] {
    off.x = std::clamp(off.x, 0.0f, size.x - view.width());
    off.y = std::clamp(off.y, 0.0f, size.y - view.height());
  };
  clamp_off();
  const Rect canvas = Rect::from_min_size(view.min - off, size);
  ctx.short_screen = canvas.height() <= 820;
  ctx.narrow = canvas.width() <= 1250;
  {
    // Under the open modal the console draws but takes no pointer.
    ui::Ui console = root.child(canvas, "djx-console");
    if (dj.settings_open) console.set_enabled(false);
    layout(console, dj, ctx, canvas, view);
    if (down || across) {
      const ui::InputState& in = cx.input();
      const bool taken = cx.data_get<std::uint64_t>(ui::Id::of("djx-wheel")) == cx.frame_nr();
      if (!taken && !dj.settings_open && area.contains(in.pointer.value_or(Vec2(-1e9f, -1e9f)))) {
        if (down && !in.modifiers.shift) off.y -= in.wheel.y;
        else off.x -= in.wheel.y + in.wheel.x;
      }
      // Beside the console's canvas, so in a child of their own over the whole area.
      ui::Ui bars = root.child(area, "djx-bars");
      if (dj.settings_open) bars.set_enabled(false);
      scroll_bars(bars, area, view, size, off);
      clamp_off();
    }
    std::optional<Rect> banner;
    if (dj.learn) banner = learn_banner(console, dj, ctx, view);
    if (dj.notice) notice_pill(console, view, dj.notice->first, banner);
  }
  if (dj.settings_open) settings(root, dj, ctx, area);
  // A dragged track let go anywhere but on a deck is dropped.
  if (!cx.input().pointer_down(ui::PointerButton::Primary) && dragged_track(cx))
    cx.data_set<std::optional<models::Track>>(ui::Id::of("djx-drag-track"), std::nullopt);
  cx.request_repaint_after(next_repaint(dj));
}

void show(ui::Ui& root, app::App& app) {
  if (!app.dj) return;
  Dj& dj = *app.dj;
  dj.tick();
  Ctx ctx = make_ctx(root.max_rect(), app.appearance.palette.primary);
  ctx.tracks = browser_rows(dj, app);
  if (ctx.tracks.empty()) ctx.not_come = source_not_come(app, dj.browser.source);
  ctx.api = app.api;
  ctx.images = app.images.get();
  frame(root, dj, ctx);
  if (std::exchange(dj.browser.retry, false)) retry_source(app, dj.browser.source);
  if (!dj.open) applog::info(kAppTarget, "Console DJ fermée");
}

}  // namespace dj::view
