#pragma once
// The home page: the greeting of the hour, quick tiles for the liked titles and the first
// playlists, then the home feed as a column of horizontal shelves (recently played,
// recommendations, memories, moods, friends' activity, the chart, daily mixes, discoveries,
// the user's playlists). Every card plays or opens what it shows; sections come and go with
// their data, and the page never shows an error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::home {

void show(Ui& ui, app::App& app);
void sections(Ui& ui, app::App& app, const app::Home& feed);
// The greeting and the quick picks, above the shelves whatever state the feed is in.
void head(Ui& ui, app::App& app);

// The room a page leaves below a section's heading.
inline constexpr float kHeadingGap = 16;

Response h2(Ui& ui, const app::App& app, std::string_view text, bool limit_rule, float gap,
            float rule_width);
void h2_link(Ui& ui, app::App& app, std::string_view text, const app::Page& page);
// A heading with a sub-text and a "Tout lire" button; true on the frame it is clicked.
bool head_reco(Ui& ui, const app::App& app, std::string_view title, std::string_view sub);

Response quick_pick(Ui& ui, const app::App& app, Rect tile, const std::optional<std::string>& cover,
                    const std::vector<std::string>& thumbs, std::string_view title);
void quick_picks(Ui& ui, app::App& app);
// Columns of the quick-pick grid: ⌊(w + 8) / 288⌋, at least 1.
int pick_columns(float width);

void track_shelf(Ui& ui, app::App& app, std::string_view id, const std::vector<models::Track>& tracks,
                 bool ranked);
void playlist_shelf(Ui& ui, app::App& app);
void feed_head(Ui& ui, app::App& app, const app::FeedGroup& group, std::size_t index);
// One link of a feed head at the running x, which it moves past the text; true when clicked.
bool feed_link(Ui& ui, float& x, std::string_view text, std::string_view salt, float cy,
               const FontId& font, Color color, float right, std::size_t group);

// ---- The recap banner over the feed.

struct RecapBannerLayout {
  float title_size = 20;  // clamp(0.024 × window width, 20, 28)
  Vec2 pill;              // the call to action's size
  // Where the title does not fit on one line beside the pill, the pill moves under the body
  // and the text column takes its place; where the column is still too narrow for the title,
  // the cover stack gives its room too; a title still too wide wraps.
  bool pill_below = false;
  bool covers = true;
  float text_x = 27 + 170 + 22;  // the text column's left, from the card's left
  float text_w = 80;              // the text column, never narrower than 80
  std::vector<std::string> title_lines;
  float text_h = 0;  // kicker, title and body (and the pill when it is below)
  float height = 0;  // the card
};
RecapBannerLayout recap_banner_layout(const Ui& ui, float width, float window_width, std::int64_t year,
                                      std::int64_t total_minutes);
// The card of a ready yearly recap (at most four covers drawn); a click opens the recap, its
// close button hides the banner for that year for good. Leaves 28 points below it.
void recap_banner(Ui& ui, app::App& app, const std::vector<std::string>& covers, std::int64_t year,
                  std::int64_t total_minutes);

// The texts of the page.
std::string reco_sub(const std::vector<std::string>& based_on);
std::string moods_line(const std::optional<std::pair<std::int64_t, std::int64_t>>& coverage);
// " a aimé 1 titre", " a ajouté 3 titres à ".
std::string feed_action(const app::FeedGroup& group);

}  // namespace ui::home
