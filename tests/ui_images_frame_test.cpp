// The texture side of pictures: the image cache's frames, the logo's textures, the glass
// backdrop and the theme's toolkit style, on a window-less toolkit context.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <thread>

#include "app/app.hpp"
#include "ui/frame/backdrop.hpp"
#include "desktop/glass/scene.hpp"
#include "desktop/images.hpp"
#include "ui/kit/logo.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"
#include "ui/style.hpp"
#include "ui/fonts.hpp"
#include "ui/toolkit.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
using images::Entry;

namespace {

std::string png(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 200);
  std::string out;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, w, h, 4, px.data(), w * 4);
  return out;
}

class Frames : public TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    ctx = ui::Context::headless({800, 600}, 1);
  }
  // Frames until the key is no longer loading (or kWaitLimit).
  const Entry* settle(images::Images& im, const std::string& key) {
    const Entry* out = nullptr;
    wait_until([&] {
      im.begin_frame();
      auto it = im.entries().find(key);
      if (it != im.entries().end() && it->second.state != Entry::State::Loading) out = &it->second;
      return out != nullptr;
    }, 10ms);
    return out;
  }
  ui::Context ctx;
  TestServer srv;
  double now = 1000;
};

TEST_F(Frames, OneJobPerKeyAndPlainImagesFitIn480) {
  srv.on("GET", "/wide.png", Reply::text(png(1000, 500), 200, "image/png"));
  images::Images im(ui::toolkit_of(ctx), [this] { return now; });
  const std::string key = srv.url("/wide.png");
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(im.get(key).has_value());
    im.begin_frame();
  }
  const Entry* e = settle(im, key);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->state, Entry::State::Ready);
  auto tex = im.get(key);
  ASSERT_TRUE(tex.has_value());
  EXPECT_EQ((*tex)->width, 480);
  EXPECT_EQ((*tex)->height, 240);
  EXPECT_EQ(im.bytes(), 480u * 240u * 4u);
  EXPECT_EQ(srv.count("GET", "/wide.png"), 1u);
}

TEST_F(Frames, FitKeysAreScaledToTheSizeAViewDraws) {
  srv.on("GET", "/wide.png", Reply::text(png(1000, 500), 200, "image/png"));
  const std::string url = srv.url("/wide.png");
  EXPECT_EQ(images::fit_side(48), 48);
  EXPECT_EQ(images::fit_side(90.5f), 96);  // nearly equal sizes share a texture
  EXPECT_EQ(images::fit_side(4000), 480);
  EXPECT_EQ(images::fit_side(0), 480);  // no size: the whole picture
  EXPECT_EQ(images::fit_key(url, 96), "fit:96:" + url);
  EXPECT_EQ(images::fit_key(url, 480), url);
  EXPECT_EQ(images::url_of("fit:96:" + url), url);
  EXPECT_EQ(images::url_of("fit:x:" + url), "fit:x:" + url);  // not a size: a URL as it stands
  // Its shorter side is the side asked for: a square crop of it is what is drawn.
  auto img = images::load("fit:96:" + url);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 192);
  EXPECT_EQ(img->height, 96);
}

TEST_F(Frames, PicturesAreKeptAtTheLargestSideTheyAreDrawnAt) {
  srv.on("GET", "/wide.png", Reply::text(png(1000, 500), 200, "image/png"));
  images::Images im(ui::toolkit_of(ctx), [this] { return now; });
  const std::string key = srv.url("/wide.png");
  EXPECT_FALSE(im.get(key, 90.5f));  // a card's cover
  const Entry* e = settle(im, key);
  ASSERT_TRUE(e && e->state == Entry::State::Ready);
  auto small = im.get(key, 60);  // drawn smaller too: the same texture
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->height, 96);
  EXPECT_EQ(im.bytes(), 192u * 96u * 4u);
  EXPECT_EQ(im.queued(), 0u);
  // Drawn larger: loaded again, the smaller one showing meanwhile. 304 would need 608 × 304,
  // past the 480 bound: the whole picture is what it gets, and no later size loads it again.
  auto meanwhile = im.get(key, 300);
  ASSERT_TRUE(meanwhile);
  EXPECT_EQ((*meanwhile)->height, 96);
  wait_until([&] {
    if (im.entries().at(key).side >= 304) return true;
    im.begin_frame();
    return false;
  }, 10ms);
  auto large = im.get(key);
  ASSERT_TRUE(large);
  EXPECT_EQ((*large)->width, 480);
  EXPECT_EQ((*large)->height, 240);
  EXPECT_EQ(im.bytes(), 480u * 240u * 4u);  // the smaller texture is gone
  EXPECT_EQ(im.queued(), 0u);
  EXPECT_EQ(srv.count("GET", "/wide.png"), 1u);  // the second load read the disk cache
}

TEST_F(Frames, FailedKeysWaitForTheirBackOff) {
  srv.on("GET", "/gone.png", Reply::text("", 404));
  images::Images im(ui::toolkit_of(ctx), [this] { return now; });
  const std::string key = srv.url("/gone.png");
  im.get(key);
  const Entry* e = settle(im, key);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state, Entry::State::Failed);
  // Asked again within the back-off: no load starts (one would mark the key loading at once).
  const double retry_at = e->retry_at;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(im.get(key).has_value());
  EXPECT_EQ(im.queued(), 0u);
  EXPECT_EQ(e->state, Entry::State::Failed);
  EXPECT_EQ(e->retry_at, retry_at);
  EXPECT_EQ(srv.count("GET", "/gone.png"), 1u);
  // After the back-off it is asked again, and the wait doubles when it fails again.
  now += images::kRetryFirst;
  im.get(key);
  e = settle(im, key);
  ASSERT_TRUE(e);
  EXPECT_EQ(srv.count("GET", "/gone.png"), 2u);
  EXPECT_EQ(e->failures, 2);
  EXPECT_DOUBLE_EQ(e->retry_at, now + 2 * images::kRetryFirst);
}

TEST_F(Frames, UploadBudgetAndEviction) {
  // Each 480 x 480 picture is 921,600 bytes: three fit in one frame's 2 MiB budget (the third
  // one passes it), the fourth waits for the next frame.
  const std::string bytes = png(480, 480);
  srv.on_prefix("GET", "/c/", [&](const Request&) { return Reply::text(bytes, 200, "image/png"); });
  images::Images im(ui::toolkit_of(ctx), [this] { return now; });
  for (int i = 0; i < 4; ++i) im.get(srv.url("/c/" + std::to_string(i)));
  wait_until([&] { return im.arrived() >= 4; }, 10ms);
  ASSERT_EQ(im.arrived(), 4u);
  im.begin_frame();
  auto ready = [&] {
    std::size_t n = 0;
    for (const auto& [k, e] : im.entries()) n += e.state == Entry::State::Ready;
    return n;
  };
  EXPECT_EQ(ready(), 3u);
  im.begin_frame();
  EXPECT_EQ(ready(), 4u);

  // Past 64 MiB the textures unused in the last two frames go, oldest first, down to 48 MiB.
  std::vector<std::string> keys;
  for (int i = 0; i < 76; ++i) keys.push_back(srv.url("/c/" + std::to_string(i)));
  // Every texture stays in use while they arrive: nothing may be evicted while all are fresh.
  wait_until([&] {
    if (ready() >= 76) return true;
    for (const auto& k : keys) im.get(k);
    im.begin_frame();
    return false;
  });
  ASSERT_EQ(ready(), 76u);
  EXPECT_GT(im.bytes(), images::kMemoryHigh);  // all in use: kept above the ceiling
  // Two frames without use: eviction down to 48 MiB.
  im.begin_frame();
  im.begin_frame();
  im.begin_frame();
  EXPECT_LE(im.bytes(), images::kMemoryLow);
  EXPECT_GT(im.bytes(), images::kMemoryLow - 921'600);
  EXPECT_FALSE(ctx.texture(keys[0]));  // freed with its entry
}

TEST_F(Frames, LogoTexturePerColour) {
  const ui::Painter p = ctx.layer_painter(ui::Layer::Background);
  ui::kit::paint_logo(ctx, p, ui::Rect({0, 0}, {64, 64}), ui::Color{255, 255, 255, 255});
  const ui::TextureHandle first = ctx.texture("om-logo-77c7c0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 128);
  ui::kit::paint_logo(ctx, p, ui::Rect({0, 0}, {32, 32}), ui::Color{255, 255, 255, 255});
  EXPECT_EQ(ctx.texture("om-logo-77c7c0"), first);  // uploaded once
  ui::kit::paint_logo(ctx, p, ui::Rect({0, 0}, {32, 32}), ui::Color{255, 255, 255, 254});
  EXPECT_TRUE(ctx.texture("om-logo-77c7bf"));
}

TEST(Theme, StyleOfPalettes) {
  auto with_bg = [](std::uint32_t rgb) {
    theme::Palette p = theme::Palette::of("dark", {});
    p.bg = ui::Color::hex(rgb);
    return p;
  };
  const ui::Style base;
  EXPECT_TRUE(ui::style_of(with_bg(0xA0A0A0), base).visuals.dark_mode);
  EXPECT_FALSE(ui::style_of(with_bg(0xA1A0A0), base).visuals.dark_mode);
  EXPECT_FALSE(ui::style_of(theme::Palette::of("light", {}), base).visuals.dark_mode);
  EXPECT_FALSE(ui::style_of(theme::Palette::of("liquid-glass", {}), base).visuals.dark_mode);

  const ui::Style dark = ui::style_of(theme::Palette::of("dark", {}), base);
  EXPECT_EQ(dark.visuals.selection.bg_fill, (ui::Color{13, 83, 38, 115}));
  EXPECT_EQ(dark.visuals.window_corner_radius, ui::CornerRadius(10));
  EXPECT_EQ(dark.visuals.widgets.hovered.corner_radius, ui::CornerRadius(6));
  EXPECT_EQ(dark.visuals.widgets.inactive.bg_stroke.width, 0);
  EXPECT_EQ(dark.visuals.widgets.active.bg_stroke.color, theme::Palette::of("dark", {}).primary);
  EXPECT_EQ(dark.spacing.item_spacing.x, 8);
  EXPECT_EQ(dark.spacing.item_spacing.y, 6);
  EXPECT_EQ(dark.spacing.interact_size.y, 30);
  EXPECT_EQ(dark.text_style(ui::TextStyle::Heading), ui::FontId::named(26, "bold"));
  EXPECT_EQ(dark.text_style(ui::TextStyle::Body), ui::FontId::proportional(14));
  EXPECT_FALSE(dark.selectable_labels);

  theme::Palette term = theme::Palette::of("dark", {});
  term.term = true;
  const ui::Style sq = ui::style_of(term, base);
  EXPECT_EQ(sq.visuals.window_corner_radius, ui::CornerRadius(0));
  EXPECT_EQ(sq.visuals.menu_corner_radius, ui::CornerRadius(0));
  EXPECT_EQ(sq.visuals.widgets.open.corner_radius, ui::CornerRadius(0));
}

TEST_F(Frames, ApplyEditsBothStylesAndSwitchesTerminalFonts) {
  ui::install_fonts(ctx);
  theme::Palette term = theme::Palette::of("dark", {});
  term.term = true;
  ui::apply_palette(ctx, term);
  EXPECT_TRUE(theme::applied().term);
  EXPECT_TRUE(ui::TERMINAL_FONT);
  ctx.set_dark_mode(false);
  EXPECT_EQ(ctx.style().visuals.window_corner_radius, ui::CornerRadius(0));
  ui::apply_palette(ctx, theme::Palette::of("dark", {}));
  EXPECT_FALSE(theme::applied().term);
  EXPECT_FALSE(ui::TERMINAL_FONT);
  EXPECT_EQ(ctx.style().visuals.window_corner_radius, ui::CornerRadius(10));
  ctx.set_dark_mode(true);
  EXPECT_EQ(ctx.style().visuals.menu_corner_radius, ui::CornerRadius(6));
}

TEST(Glass, Motion) {
  const ui::backdrop::Motion still = ui::backdrop::motion(0.3f, 0);
  EXPECT_FLOAT_EQ(still.scale, 1.15f);
  EXPECT_FLOAT_EQ(still.offset.x, 0);
  EXPECT_FLOAT_EQ(still.angle, 2 * static_cast<float>(M_PI) * 0.3f);
  const ui::backdrop::Motion m = ui::backdrop::motion(0.125f, 1);
  EXPECT_FLOAT_EQ(m.scale, 1.25f);
  EXPECT_FLOAT_EQ(m.offset.x, -2);
  EXPECT_FLOAT_EQ(m.offset.y, 14);
  const ui::backdrop::Motion end = ui::backdrop::motion(0.999f, 1);
  EXPECT_NEAR(end.offset.x, -18, 0.2);
}

class Backdrop : public AppEnv {
 protected:
  std::unique_ptr<app::App> make_app() {
    app::Services s;
    s.toolkit = ui::toolkit_of(ctx);
    return make(std::move(s));
  }
  void frame(app::App& a, double t) {
    ctx.input_mut().time = t;
    ui::Ui u = ctx.screen_ui();
    ui::backdrop::paint(u, a, ctx.screen_rect(), {ui::Rect({0, 0}, {100, 600})});
  }
  ui::Context ctx = ui::Context::headless({800, 600}, 1);
};

TEST_F(Backdrop, KeysFollowSourceAndTrack) {
  auto a = make_app();
  const std::string accent = glass::colour_key(a->appearance.palette.primary);
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "empty:" + accent);
  a->appearance.glass.source = "color";
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "color:" + accent);
  a->appearance.glass.color = ui::Color::rgb(255, 0, 0);
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "color:#FF_00_00_FF");
  a->appearance.glass.source = "cover";
  models::Track t;
  t.id = "abcdefghijk";  // a video id
  a->playback.queue = {t};
  a->playback.queue_index = 1;  // past the end: no track
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "empty:" + accent);
  a->playback.queue_index = 0;
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "glass:https://i.ytimg.com/vi/abcdefghijk/mqdefault.jpg");
  a->appearance.glass.source = "cover-color";
  EXPECT_EQ(ui::backdrop::wanted_key(*a), "glass-color:https://i.ytimg.com/vi/abcdefghijk/mqdefault.jpg");
}

TEST_F(Backdrop, ColourChangeCrossFadesAndMotionIsBounded) {
  auto a = make_app();
  a->appearance.glass.source = "color";
  a->appearance.glass.color = ui::Color::rgb(255, 0, 0);
  frame(*a, 10);
  ASSERT_TRUE(a->chrome.glass_backdrop.now);
  EXPECT_EQ(a->chrome.glass_backdrop.now->first, "color:#FF_00_00_FF");
  EXPECT_FALSE(a->chrome.glass_backdrop.prev);
  frame(*a, 12);  // faded in
  a->appearance.glass.color = ui::Color::rgb(0, 0, 255);
  frame(*a, 12.1);
  ASSERT_TRUE(a->chrome.glass_backdrop.prev);
  const std::string old_name = a->chrome.glass_backdrop.prev->scene->name;
  EXPECT_TRUE(ctx.texture(old_name));
  EXPECT_EQ(a->chrome.glass_backdrop.now->first, "color:#00_00_FF_FF");
  frame(*a, 13.6);  // the fade is over: the old scene and its textures go
  EXPECT_FALSE(a->chrome.glass_backdrop.prev);
  EXPECT_FALSE(ctx.texture(old_name));

  // A long pause moves the phase by at most 0.25 s worth of motion.
  const float before = a->chrome.glass_backdrop.phase;
  frame(*a, 500);
  EXPECT_NEAR(a->chrome.glass_backdrop.phase - before, 0.25 / 40, 1e-6);
  a->appearance.glass.motion = 0;
  const float frozen = a->chrome.glass_backdrop.phase;
  frame(*a, 600);
  EXPECT_FLOAT_EQ(a->chrome.glass_backdrop.phase, frozen);
}

}  // namespace
