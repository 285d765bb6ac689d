#pragma once
// The page dispatcher: the current page's view drawn below the top bar, inside a vertical
// scroll area whose offset the toolkit keeps under the page's scroll id.
#include <functional>
#include <string>

#include "app.hpp"
#include "ui/gui.hpp"

namespace ui::pages {

// The scroll id of a page: fixed texts, the profile's "profile-{user}", the list pages' debug
// form; empty for the pages drawn without a scroll area (Support, Admin).
std::string scroll_id(const app::Page& page, bool podcast_open);

// A vertical scroll area filling the rest of the region, under the scroll id.
void page_area(Ui& ui, const std::string& id, const std::function<void(Ui&)>& content);

// Draws the current page (copied when the dispatch starts).
void show(Ui& ui, app::App& app);

}  // namespace ui::pages
