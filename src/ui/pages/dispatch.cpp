// The page dispatcher: every frame, the view of the current page inside its page area. One
// case per page kind, each calling that page's one entry point.
#include "ui/admin.hpp"
#include "ui/home.hpp"
#include "ui/listen.hpp"
#include "ui/lists.hpp"
#include "ui/pages.hpp"
#include "ui/profile.hpp"
#include "ui/settings.hpp"
#include "ui/stats.hpp"
#include "ui/shop.hpp"
#include "ui/support.hpp"

namespace ui::pages {

void show(Ui& ui, app::App& app) {
  const app::Page page = app.navigation.page;
  using K = app::Page::Kind;
  switch (page.kind()) {
    case K::Support: return support::page(ui, app);  // each draws its own scroll area
    case K::Admin: return admin::page(ui, app);
    default:
      break;
  }
  // An open show and the podcast directory keep their own scroll positions.
  page_area(ui, scroll_id(page, app.browsing.podcasts.current.has_value()), [&](Ui& body) {
    switch (page.kind()) {
      case K::Home: home::show(body, app); break;
      case K::Search: search(body, app); break;
      case K::Library: library(body, app); break;
      case K::Liked:
      case K::Playlist:
      case K::Smart:
      case K::Album:
      case K::Artist:
      case K::Mix:
      case K::Top50:
      case K::Recent:
      case K::Discover:
      case K::Shared:
      case K::TrackRadio: lists::collection(body, app, page); break;
      case K::Radio: listen::radio(body, app); break;
      case K::Podcasts: listen::podcasts(body, app); break;
      case K::Shop: shop::page(body, app); break;
      case K::Stats: stats::show(body, app); break;
      case K::Friends: friends(body, app); break;
      case K::Profile: profile::page(body, app, page.id()); break;
      case K::Settings: settings::show(body, app); break;
      case K::Support:
      case K::Admin: break;
    }
  });
}

}  // namespace ui::pages
