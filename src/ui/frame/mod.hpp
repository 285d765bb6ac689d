#pragma once
// The native client as the window shell drives it: `ui::Shell` owns the central state and the
// coin texture, receives the per-frame calls and saves everything when the window closes.
// Also the window as the central state sees it, and the built-in pictures.
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "base/channel.hpp"
#include "base/imaging.hpp"
#include "ui/gui.hpp"

namespace ui {

// app::Window over the toolkit's context: repaint requests, viewport commands, minimised state
// and the input clock.
class ShellWindow : public app::Window {
 public:
  explicit ShellWindow(Context ctx) : ctx_(std::move(ctx)) {}
  void repaint_after(std::chrono::milliseconds delay) override;
  void command(app::WindowCmd cmd) override;
  bool minimized() const override;
  double input_time() const override;
  app::WindowInfo info() const override;
  void set_maximized(bool on) override;
  void set_min_inner_size(float width, float height) override;
  void set_inner_size(float width, float height) override;
  void set_always_on_top(bool on) override;

 private:
  Context ctx_;
};

class Shell : public WindowApp {
 public:
  Shell(std::unique_ptr<ShellWindow> window, std::unique_ptr<app::App> app, TextureHandle coin)
      : window_(std::move(window)), app(std::move(app)), coin(std::move(coin)) {}
  void logic(Context& ctx) override;
  void ui(Context& ctx) override;
  void on_exit() override;

 private:
  std::unique_ptr<ShellWindow> window_;  // the state points at it: it outlives the state

 public:
  std::unique_ptr<app::App> app;
  TextureHandle coin;  // "omcoin", for the views that draw coins
};

// The first frame's one-time work: the version banner after an upgrade (not in screenshot
// mode), with the update folder cleared, then the site themes' fetch.
void first_frame(app::App& app);

// What main hands to the window-creation callback: the instance channel's two ends and the
// first instance's own deep link. The callback empties it; main tells afterwards whether it ran.
struct HandOff {
  channel::Sender<std::string> links_tx;
  channel::Receiver<std::string> links_rx;
  std::optional<std::string> first_link;
};

// The window-creation callback: the instance listener, the fonts, the central state and the
// coin texture, then the shell.
std::unique_ptr<WindowApp> create_shell(CreationContext& cc, std::optional<HandOff>& slot);

// The built-in logo scaled (Lanczos 3, aspect kept) to fit size × size; size × size transparent
// pixels when it does not decode.
imaging::Image logo_rgba(int size);
// The logo in the native client's green, as its menu icons and its window show it (the web
// shell keeps the logo's own violet, so that the two programs tell apart).
imaging::Image client_tint(imaging::Image logo);
// The window's icon: the built-in logo at size × size in the client's green.
imaging::Image client_icon(int size);
// The built-in coin (96 × 96), or one transparent pixel when it does not decode.
imaging::Image coin_rgba();
// Registers the coin as the texture "omcoin" (linear, clamped).
TextureHandle load_coin(const Context& ctx);

}  // namespace ui
