/*
 * Forwards texture, repaint and style calls to a context held by value, so the services that use
 * them need only the abstract interface; the factory returns null for an invalid context, which
 * callers must test before use.
 */
#include "ui/toolkit.hpp"

#include "ui/style.hpp"

namespace ui {

namespace {

class ContextToolkit : public app::Toolkit {
 public:
  explicit ContextToolkit(Context ctx) : ctx_(std::move(ctx)) {}
  TextureHandle upload(const std::string& name, const imaging::Image& img) const override {
    return ctx_.load_texture(name, img.rgba.data(), img.width, img.height, TextureOptions{true, true});
  }
  void free(const std::string& name) const override { ctx_.free_texture(name); }
  void request_repaint() const override { ctx_.request_repaint(); }
  void restyle(const theme::Palette& palette) const override { apply_palette(ctx_, palette); }

 private:
  Context ctx_;
};

}  // namespace

std::shared_ptr<const app::Toolkit> toolkit_of(const Context& ctx) {
  if (!ctx.valid()) return nullptr;
  return std::make_shared<ContextToolkit>(ctx);
}

}  // namespace ui
