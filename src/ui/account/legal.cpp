// The legal page's body: its text in paragraphs in a scrolling area as tall as the window
// allows, under the title and close button the modal frame draws.
#include "ui/account/internal.hpp"

#include <algorithm>

#include "base/textutil.hpp"
#include "ui/dialogs.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::account {

float legal_width(float area_w) { return std::clamp(area_w - 160, 320.0f, 760.0f); }

float legal_text_h(float area_h) { return std::max(area_h - 220, 200.0f); }

void legal(Ui& ui, app::App& app, Vec2 area, const std::string& title, const app::Loadable<std::string>& text) {
  const theme::Palette& pal = app.appearance.palette;
  ui.set_spacing(0);
  ui.add_space(12);
  dialogs::scroll(ui, pal, "legal-text", legal_text_h(area.y), [&](Ui& in) {
    if (text.is_loading()) {
      kit::list_spinner(in);
    } else if (const std::string* t = text.value()) {
      const std::vector<std::string> parts = ::account::paragraphs(*t);
      // The page's own heading is the title the header already shows: it is not said twice.
      const std::size_t first = !parts.empty() && textutil::lower(parts[0]) == textutil::lower(title) ? 1 : 0;
      for (std::size_t i = first; i < parts.size(); ++i) {
        css::block_text(in, FontId::proportional(14), pal.text_secondary, parts[i]);
        in.add_space(8);
      }
    } else if (const std::string* f = text.failure()) {
      css::block_text(in, FontId::proportional(14), pal.text_muted, *f);
    }
  });
}

}  // namespace ui::account
