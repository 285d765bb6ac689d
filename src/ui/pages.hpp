#pragma once
// The page body under the top bar: the dispatcher that draws the current page inside its page
// area (a vertical scroll area whose offset the toolkit keeps under the page's scroll id, and a
// 24-point frame), the French long dates other views print, and the search page.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::pages {

// The scroll id of a page: fixed texts, the profile's "profile-{user}", the list pages' debug
// form; empty for the pages drawn without a scroll area (Support, Admin).
std::string scroll_id(const app::Page& page, bool podcast_open);

// The forced scroll offset of OM_DEBUG_SCROLL: a decimal number, else none.
std::optional<float> debug_scroll(const char* value);

// A vertical scroll area filling the rest of the region, under the scroll id; the content is
// drawn inside the page frame, 24 points in from every side.
void page_area(Ui& ui, const std::string& id, const std::function<void(Ui&)>& content);

// Draws the current page (copied when the dispatch starts).
void show(Ui& ui, app::App& app);

// "5 janvier 2025" from a date text ("2025-01-05", an ISO date-time) or a number of
// milliseconds since 1970 (UTC); the empty text for anything else.
std::string fr_date(std::string_view text);

// ---- the search page

// One genre tile of the browse view: the name searched for and its gradient, lower colour
// first.
struct Genre {
  const char* name;
  std::uint32_t lower, upper;
};
extern const Genre kGenres[57];
// Columns of the genre grid for an available width: ⌊(w + 12) / 172⌋, at least 1.
int genre_columns(float width);

struct SearchTabDef {
  app::SearchTab tab;
  const char* icon;
  const char* label;
};
extern const SearchTabDef kSearchTabs[6];

void search(Ui& ui, app::App& app);
void search_tabs(Ui& ui, app::App& app);
void search_head(Ui& ui, Color icon_color, Color text_color, std::string_view icon,
                 std::string_view title, float space_above);
void search_songs(Ui& ui, app::App& app);
void search_artists_albums(Ui& ui, app::App& app, bool albums);

// The catalogue tracks shown below the library hits: those whose id is not among the hits.
std::vector<models::Track> remote_tracks(const std::vector<models::Track>& local,
                                         const std::vector<models::Track>& remote);

// The library page: "Ta bibliothèque", the new-playlist button and one card per list.
void library(Ui& ui, app::App& app);
// The friends page: the user search, the requests and the friends with what they play.
void friends(Ui& ui, app::App& app);

// One person on the friends page, as its row shows it.
struct SocialRow {
  std::string id, name;
  std::optional<std::string> subtitle;
  bool online = false;  // "En ligne" when there is no subtitle
  bool result = false;  // a user-search result
};
// The page's sections in order ("Résultats", "Demandes (n)", "Amis"), each with the number of
// its rows; the first two only when they have rows, "Amis" always.
struct SocialSection {
  enum class List { Results, Requests, Friends };
  std::string title;
  List list = List::Friends;
  std::size_t count = 0;
};
std::vector<SocialSection> friends_sections(const app::App& app);
// Row i of a section, copied from the App.
SocialRow social_row_at(const app::App& app, const SocialSection& section, std::size_t i);
// What a friend's second line says: what they play, else their last track, else nothing.
std::optional<std::string> friend_subtitle(const models::Friend& f);
// The buttons at a row's right end.
enum class SocialButtons { Add, AcceptRefuse, Profile };
SocialButtons social_buttons(const app::App& app, const SocialRow& row);

}  // namespace ui::pages

namespace ui {
// Whether Enter was pressed in this frame (repeats included, releases not); every caller of
// the frame sees the same answer. Paired with a field's loss of focus, it submits a form.
bool enter_pressed(const Context& ctx);
}  // namespace ui
