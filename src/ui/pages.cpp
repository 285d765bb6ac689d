#include "ui/pages.hpp"

#include "ui/admin.hpp"
#include "ui/shop.hpp"
#include "ui/support.hpp"

namespace ui::pages {

std::string scroll_id(const app::Page& page, bool podcast_open) {
  using K = app::Page::Kind;
  switch (page.kind()) {
    case K::Home: return "home";
    case K::Search: return "search";
    case K::Library: return "library";
    case K::Radio: return "radio";
    case K::Podcasts: return podcast_open ? "podcast-detail" : "podcasts";
    case K::Shop: return "shop";
    case K::Stats: return "stats";
    case K::Friends: return "friends";
    case K::Profile: return "profile-" + page.id();
    case K::Settings: return "settings";
    case K::Support:
    case K::Admin: return {};
    default: return page.debug();  // the list pages
  }
}

void page_area(Ui& ui, const std::string& id, const std::function<void(Ui&)>& content) {
  Rect r(ui.cursor(), ui.max_rect().max);
  if (!r.is_positive()) return;
  ui.scroll_area(r, id, content);
}

void show(Ui& ui, app::App& app) {
  const app::Page page = app.page;
  using K = app::Page::Kind;
  if (page.is(K::Support)) return support::page(ui, app);
  if (page.is(K::Admin)) return admin::page(ui, app);
  // PODCAST-OPEN: the open podcast of the podcasts page switches the id once it exists.
  page_area(ui, scroll_id(page, false), [&](Ui& inner) {
    // PAGE-VIEWS: each page's view (home, search, library, the list pages, radio, podcasts,
    // shop, stats, friends, profile, settings) is called here once it exists.
    switch (page.kind()) {
      case K::Shop: shop::page(inner, app); break;
      default: break;
    }
  });
}

}  // namespace ui::pages
