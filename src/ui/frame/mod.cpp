/*
 * Connects the toolkit's window to the central state, in both directions. create_shell builds the
 * window adapter, the services and the state, and hands them to a Shell; the toolkit then calls
 * logic to advance the state, ui to draw it and on_exit to shut it down. In return the state acts
 * on the window through ShellWindow, which translates each request into a viewport command or a
 * repaint on the context it holds. The picture helpers supply built-in images and fall back to
 * transparent pixels, so their callers always get something to show.
 */
#include "ui/frame/mod.hpp"

#include <cmath>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/res.hpp"
#include "service/session.hpp"
#include "ui/fonts.hpp"
#include "ui/frame/debug.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit.hpp"
#include "dj/console/seam.hpp"

namespace ui {
namespace {
constexpr const char* kTarget = "onmira_tavrel::ui";
constexpr const char* kVersion = OM_VERSION;  // the build's version

std::optional<imaging::Image> builtin(const char* path) {
  auto blob = res::get(path);
  if (!blob) return std::nullopt;
  return imaging::decode(blob->view());
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The window seen from the central state

void ShellWindow::repaint_after(std::chrono::milliseconds delay) {
  // The toolkit counts in fractional seconds: 250 ms becomes 0.25.
  ctx_.request_repaint_after(std::chrono::duration<double>(delay).count());
}

void ShellWindow::command(app::WindowCmd cmd) {
  switch (cmd) {
    case app::WindowCmd::Show: ctx_.send_viewport_cmd(ViewportCommand::visible(true)); break;
    case app::WindowCmd::Hide: ctx_.send_viewport_cmd(ViewportCommand::visible(false)); break;
    case app::WindowCmd::Unminimize: ctx_.send_viewport_cmd(ViewportCommand::minimized(false)); break;
    case app::WindowCmd::Focus: ctx_.send_viewport_cmd(ViewportCommand::focus()); break;
    case app::WindowCmd::Close: ctx_.send_viewport_cmd(ViewportCommand::close()); break;
  }
  ctx_.request_repaint();
}

bool ShellWindow::minimized() const { return ctx_.viewport().minimized; }
double ShellWindow::input_time() const { return ctx_.input().time; }

app::WindowInfo ShellWindow::info() const {
  const ViewportInfo v = ctx_.viewport();
  return {std::pair<float, float>{v.inner_rect.width(), v.inner_rect.height()}, v.maximized};
}
void ShellWindow::set_maximized(bool on) { ctx_.send_viewport_cmd(ViewportCommand::maximized(on)); }
void ShellWindow::set_min_inner_size(float w, float h) {
  ctx_.send_viewport_cmd(ViewportCommand::min_inner_size({w, h}));
}
void ShellWindow::set_inner_size(float w, float h) { ctx_.send_viewport_cmd(ViewportCommand::inner_size({w, h})); }
void ShellWindow::set_always_on_top(bool on) { ctx_.send_viewport_cmd(ViewportCommand::always_on_top(on)); }

// ---------------------------------------------------------------------------------------------
// Pictures

imaging::Image logo_rgba(int size) {
  size = std::max(1, size);
  auto img = builtin("images/logo.png");
  if (!img || img->width <= 0 || img->height <= 0) {
    imaging::Image blank;
    blank.width = blank.height = size;
    // The cast comes first so that the whole product is computed in size_t, not in int.
    blank.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    return blank;
  }
  if (img->width == size && img->height == size) return std::move(*img);
  // The smaller ratio keeps both sides within size: a 200 × 100 picture at size 64 uses 0.32 and
  // comes out 64 × 32, not padded to a square. The floor of 1 below keeps a very thin picture from
  // rounding to zero.
  double ratio = std::min(static_cast<double>(size) / img->width, static_cast<double>(size) / img->height);
  int w = std::max(1, static_cast<int>(std::lround(img->width * ratio)));
  int h = std::max(1, static_cast<int>(std::lround(img->height * ratio)));
  return imaging::resize(*img, w, h, imaging::Filter::Lanczos3);
}

imaging::Image client_tint(imaging::Image logo) {
  // From the logo's violet (about 262°) to the client's green (#1db954, about 141°).
  imaging::turn_hue(logo, -121);
  return logo;
}

imaging::Image client_icon(int size) { return client_tint(logo_rgba(size)); }

imaging::Image coin_rgba() {
  if (auto img = builtin("images/coin.png"); img && img->width > 0 && img->height > 0)
    return std::move(*img);
  imaging::Image one;
  one.width = one.height = 1;
  one.rgba.assign(4, 0);
  return one;
}

TextureHandle load_coin(const Context& ctx) {
  imaging::Image c = coin_rgba();
  return ctx.load_texture("omcoin", c.rgba.data(), c.width, c.height,
                          TextureOptions{.linear = true, .clamp = true});
}

// ---------------------------------------------------------------------------------------------
// The shell

std::unique_ptr<WindowApp> create_shell(CreationContext& cc, std::optional<HandOff>& slot) {
  applog::debug("onmira_tavrel", "Fenêtre créée");
  // The slot must be filled on entry. Moving the value out leaves the optional engaged, so the
  // reset is what marks it as used.
  HandOff h = std::move(*slot);
  slot.reset();
  Context ctx = cc.ctx;
  platform::listen_instances(std::move(h.links_tx), ctx.repaint_callback());
  // The fonts come first: everything the state draws lays text out with them.
  ui::install_fonts(ctx);
  auto window = std::make_unique<ShellWindow>(ctx);
  app::Services services;
  // A plain pointer: moving the unique_ptr into the Shell below does not move the window itself,
  // so the pointer stays good for as long as the Shell holds it.
  services.window = window.get();
  services.repaint = ctx.repaint_callback();
  services.toolkit = ui::toolkit_of(ctx);
  services.console = dj::console();
  auto state = app::App::create(std::move(services), std::move(h.first_link), std::move(h.links_rx));
  return std::make_unique<Shell>(std::move(window), std::move(state), load_coin(ctx));
}

void first_frame(app::App& app) {
  if (!env_set("OM_DEBUG_SHOT")) app.note_version(kVersion);
  app.fetch_themes();
}

void Shell::logic(Context& ctx) {
  debug_frame_start(ctx);
  // Pictures that arrived since the last frame, before any view asks for one.
  if (app->images) app->images->begin_frame();
  if (!app->chrome.first_frame_done) {
    // Set before the call, so the one-time work is not started again on a later frame.
    app->chrome.first_frame_done = true;
    first_frame(*app);
  }
  app->tick();
  debug_page(*app, ctx);
  // A close from the window and a quit raised elsewhere end in the same flag. It is not cleared
  // here, so the geometry is saved on each pass while it stays set, after tick has run.
  if (ctx.viewport().close_requested) app->chrome.quit_requested = true;
  if (app->chrome.quit_requested) app->save_window_geometry();
}

void Shell::ui(Context& ctx) { frame(ctx, *app, coin); }

void Shell::on_exit() {
  applog::info(kTarget, "Fermeture demandée");
  app->shut_down();
}

}  // namespace ui
