/*
 * Paints a slowly turning, drifting picture behind the page, with a stronger version inside the
 * panels and a dark veil over both. Each call to paint compares the key from wanted_key with the
 * scene on show; when a new scene is ready, the old one moves to the outgoing slot and a fade
 * begins. motion turns the running phase into a scale, offset and angle, and layer draws a scene
 * with them. The scenes, fade start, last frame time and phase live in app.chrome.glass_backdrop
 * between frames, and paint asks for its own repaints.
 */
#include "ui/frame/backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "desktop/glass/scene.hpp"
#include "desktop/images.hpp"

namespace ui::backdrop {

namespace {

// From this value up, a double rounds to exactly 1.0f. The end of the fade in double precision
// therefore coincides with the incoming layer's float opacity reaching 1.
constexpr double kFadeEnd = 1.0 - 1.0 / 33554432.0;  // 1 - 2^-25

struct Key {
  float z, dx, dy;
};
// The last key equals the first, so scale and offset join smoothly when the phase wraps.
constexpr Key kKeys[5] = {{0.0f, -18, 12}, {0.2f, 14, 16}, {0.0f, 18, -12}, {0.2f, -14, -16}, {0.0f, -18, 12}};

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Colour scenes get names of their own so that the outgoing one lives on through the fade.
ui::TextureHandle upload(const ui::Context& ctx, const std::string& name, const imaging::Image& img) {
  return ctx.load_texture(name, img.rgba.data(), img.width, img.height, ui::TextureOptions{true, true});
}

// Frees the textures the backdrop made itself; the image cache's stay with the cache.
void drop(const ui::Context& ctx, std::optional<glass::Scene>& s) {
  if (!s) return;
  for (const auto* t : {&s->scene, &s->vivid})
    if (*t && ((*t)->name.rfind("glass-scene-", 0) == 0 || (*t)->name.rfind("glass-vivid-", 0) == 0))
      ctx.free_texture((*t)->name);
  s.reset();
}

// Draws the texture on a square centred on rect, shifted, scaled and then turned about the centre.
// The painter's clip cuts off what hangs over.
void layer(const ui::Painter& p, const ui::TextureHandle& tex, ui::Rect rect, const Motion& m, float a) {
  if (!tex || tex->id == 0 || a <= 0) return;
  const float w = rect.width(), h = rect.height();
  // The square's side is 2.1 times the longer edge, so its corners stay outside the rect at any
  // angle. With k up to 1 the shift is under 22% of the shorter edge and the scale at least 1.15,
  // leaving about 0.96 of the longer edge on the nearest side, where the rect's half diagonal
  // needs at most 0.71.
  const float half = 1.05f * std::max(w, h), s = std::min(w, h);
  const ui::Vec2 o{m.offset.x * s / 100, m.offset.y * s / 100};
  const ui::Vec2 corners[4] = {{o.x - half, o.y - half}, {o.x + half, o.y - half},
                               {o.x + half, o.y + half}, {o.x - half, o.y + half}};
  const ui::Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float c = std::cos(m.angle), sn = std::sin(m.angle);
  // The opacity scales all four channels, not alpha alone: 0.5 gives 127 in each.
  const auto ch = static_cast<std::uint8_t>(std::clamp(a * 255.0f, 0.0f, 255.0f));
  const ui::Vec2 centre = rect.center();
  ui::Mesh mesh;
  mesh.texture = tex->id;
  for (int i = 0; i < 4; ++i) {
    const ui::Vec2 q{corners[i].x * m.scale, corners[i].y * m.scale};
    mesh.vertices.push_back({{centre.x + q.x * c - q.y * sn, centre.y + q.x * sn + q.y * c}, uvs[i],
                             om::Color{ch, ch, ch, ch}});
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  p.mesh(mesh);
}

}  // namespace

Motion motion(float phase, float k) {
  const float s = 4 * phase;
  const float fl = std::floor(s);
  // The cap keeps i + 1 inside the five keys when the phase is 1.
  const int i = std::min(static_cast<int>(fl), 3);
  const float f = s - fl;
  Motion m;
  m.scale = 1.15f + k * lerp(kKeys[i].z, kKeys[i + 1].z, f);
  m.offset = {k * lerp(kKeys[i].dx, kKeys[i + 1].dx, f), k * lerp(kKeys[i].dy, kKeys[i + 1].dy, f)};
  m.angle = 2 * static_cast<float>(M_PI) * phase;
  return m;
}

// The prefix tells paint how to get the scene: "color:" and "empty:" are generated on the spot,
// the cover keys go to the image cache. A chosen colour wins over the cover, and the accent stands
// in when there is no cover.
std::string wanted_key(const app::App& app) {
  const om::Color accent = app.appearance.palette.primary;
  if (app.appearance.glass.source == "color") return "color:" + glass::colour_key(app.appearance.glass.color.value_or(accent));
  std::optional<std::string> url;
  if (const models::Track* t = app.current()) url = t->art(120);
  if (!url) return "empty:" + glass::colour_key(accent);
  if (app.appearance.glass.source == "cover-color") return "glass-color:" + *url;
  return "glass:" + *url;
}

void paint(Ui& ui, app::App& app, Rect rect, const std::vector<Rect>& panels) {
  const ui::Context ctx = ui.ctx();
  const ui::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.painter().clip_rect()));
  painter.rect_filled(rect, ui::CornerRadius(0), glass::kBase);

  const std::string key = wanted_key(app);
  const double now = ctx.input().time;
  if (!app.chrome.glass_backdrop.now || app.chrome.glass_backdrop.now->first != key) {
    std::optional<glass::Scene> next;
    // The prefix must sit at position 0; "glass-color:" also contains "color:" but belongs to the
    // image cache.
    const bool colour = key.rfind("color:", 0) == 0, empty = key.rfind("empty:", 0) == 0;
    if (colour || empty) {
      const om::Color accent = app.appearance.palette.primary;
      imaging::Image img = colour ? glass::scene_of(app.appearance.glass.color.value_or(accent)) : glass::scene_empty(accent);
      imaging::Image vivid = img;
      glass::vivid_grade(vivid);
      static std::uint64_t made = 0;
      const std::string n = std::to_string(++made);
      glass::Scene s;
      s.vivid = upload(ctx, "glass-vivid-" + n, vivid);
      s.scene = upload(ctx, "glass-scene-" + n, img);
      next = std::move(s);
    } else if (app.images) {
      auto scene = app.images->get(key);
      auto vivid = app.images->get("vivid:" + key);
      // Both pictures must be there before the switch. Until then the old scene stays and the
      // lookup is repeated on the next painted frame.
      if (scene && vivid) next = glass::Scene{*scene, *vivid};
    }
    if (next) {
      // A change in mid-fade drops the older outgoing scene at once, as there is room for only
      // one.
      drop(ctx, app.chrome.glass_backdrop.prev);
      if (app.chrome.glass_backdrop.now) app.chrome.glass_backdrop.prev = std::move(app.chrome.glass_backdrop.now->second);
      app.chrome.glass_backdrop.now = std::make_pair(key, std::move(*next));
      app.chrome.glass_backdrop.since = now;
    }
  }

  const float k = app.appearance.glass.motion / 100.0f;
  // Capping the step at 0.25 s stops the field from jumping after a pause without frames.
  const double dt = std::clamp(now - app.chrome.glass_backdrop.last, 0.0, 0.25);
  app.chrome.glass_backdrop.last = now;
  const double t = std::clamp((now - app.chrome.glass_backdrop.since) / kFade, 0.0, 1.0);
  // Speed grows with the square of the intensity: a full cycle takes 40 s at k = 1, 160 s at k =
  // 0.5, and the phase stands still at k = 0.
  app.chrome.glass_backdrop.phase = static_cast<float>(std::fmod(app.chrome.glass_backdrop.phase + dt * k * k / 40.0, 1.0));
  if (app.chrome.glass_backdrop.phase < 0) app.chrome.glass_backdrop.phase += 1;
  const Motion m = motion(app.chrome.glass_backdrop.phase, k);
  if (t >= kFadeEnd) drop(ctx, app.chrome.glass_backdrop.prev);

  const float ft = static_cast<float>(t);
  // The outgoing scene keeps full opacity beneath the incoming one, so the base colour does not
  // show through halfway.
  if (app.chrome.glass_backdrop.prev) layer(painter, app.chrome.glass_backdrop.prev->scene, rect, m, 1);
  if (app.chrome.glass_backdrop.now) layer(painter, app.chrome.glass_backdrop.now->second.scene, rect, m, ft);
  for (const ui::Rect& panel : panels) {
    const ui::Painter pp = painter.with_clip_rect(panel.intersect(painter.clip_rect()));
    // The vivid copy uses the whole rect and the same motion, and only the clip is the panel's, so
    // it lines up with the scene around it.
    if (app.chrome.glass_backdrop.prev) layer(pp, app.chrome.glass_backdrop.prev->vivid, rect, m, 1);
    if (app.chrome.glass_backdrop.now) layer(pp, app.chrome.glass_backdrop.now->second.vivid, rect, m, ft);
  }
  painter.rect_filled(rect, ui::CornerRadius(0), om::Color{0, 0, 0, kVeil});

  // A running fade is finished even in an unfocused window; the drift alone asks for frames only
  // while the window has focus.
  if (t < kFadeEnd) {
    ctx.request_repaint_after(kRepaint);
  } else if (k > 0 && ctx.input().focused) {
    ctx.request_repaint_after(kRepaint);
  }
}

}  // namespace ui::backdrop
