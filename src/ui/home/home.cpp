// The home page: a greeting, the quick picks and the feed's shelves, each section drawn only
// while it has something to show; what failed to come says so, what is on its way shows the
// skeleton of the shelves. All gaps are explicit: the page sets the item spacing to 0.
#include "ui/home.hpp"

#include <algorithm>
#include <cmath>

#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "theme/site.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/shop.hpp"
#include "ui/widgets.hpp"

namespace ui::home {

namespace {

// Added under a section by the section itself and inside its own condition, so a shelf that is
// absent leaves no double gap.
constexpr float kSection = 40;
constexpr float kBlockGap = 12;    // below a line of text or a notice
constexpr float kFeedAvatar = 40;  // a friend's disc in the feed

const FontId kBody = FontId::proportional(14);

void block(Ui& ui, const app::App& app, std::string_view text) {
  css::block_text(ui, kBody, app.appearance.palette.text_secondary, text);
}

// French counts 0 and 1 as singular: "0 titre", "1 titre", "2 titres".
std::string plural(std::int64_t n) { return n >= 2 ? "s" : ""; }

void shelf_menu(Ui& m, app::App& app, const models::Track& t) {
  m.set_spacing(0);
  widgets::track_menu(m, app, t, {});
}

// The shelf only reports which card was chosen; playback starts here, shuffled, whereas the track
// shelves play in list order.
void mood_section(Ui& ui, app::App& app, const app::Home& feed) {
  h2(ui, app, "Vos humeurs", false, kHeadingGap, 0);
  block(ui, app, moods_line(feed.coverage));
  ui.add_space(kBlockGap);
  // Each entry pairs an index with a pointer into feed.moods, so that vector must stay unchanged
  // until the shelf is drawn. The index comes back in chosen and picks the same mood again.
  std::vector<std::pair<std::size_t, const app::Mood*>> moods;
  moods.reserve(feed.moods.size());
  for (std::size_t i = 0; i < feed.moods.size(); ++i) moods.emplace_back(i, &feed.moods[i]);
  std::optional<std::size_t> chosen;
  widgets::mood_shelf(ui, app, "moods", moods, chosen);
  if (chosen) app.play_shuffled(feed.moods[*chosen].tracks);
  ui.add_space(kSection);
}

// The disc of a friend: the picture once loaded, else the accent colour with the avatar text
// or the name's initial.
void feed_avatar(Ui& ui, const app::App& app, const app::FeedGroup& g, Vec2 centre) {
  const Rect sq = Rect::from_center_size(centre, {kFeedAvatar, kFeedAvatar});
  // With no texture to show for this frame, control falls through to the coloured disc, so the
  // place is never left blank.
  if (!g.avatar_image.empty())
    if (auto tex = widgets::cover_texture(ui, app, models::absolute_url(g.avatar_image), sq)) {
      // A radius of half the side, 40 / 2 = 20, turns the square into a disc of the same size as
      // the fallback below.
      ui.painter().image_rounded(tex->id, sq, kFeedAvatar / 2, widgets::square_crop(tex->size()));
      return;
    }
  // A colour that does not parse falls back to the theme's primary.
  const Color fill = theme::parse_hex(g.accent_color).value_or(app.appearance.palette.primary);
  ui.painter().circle_filled(centre, 20, fill);
  const Color black{0, 0, 0, 255};
  if (!g.avatar.empty()) {
    css::text_center(ui, FontId::proportional(18), black, g.avatar, centre.x, centre.y);
  } else {
    // Decoded to code points first, so that a name starting with "é" yields the whole letter and
    // not its first byte. An empty name leaves the plain disc.
    const std::u32string name = textutil::to_u32(g.username);
    if (name.empty()) return;
    std::string first;
    textutil::append_utf8(first, name[0]);
    css::text_center(ui, kit::black(18), black, textutil::upper(first), centre.x, centre.y);
  }
}

void feed_section(Ui& ui, app::App& app, const app::Home& feed) {
  h2(ui, app, "Cette semaine chez vos amis", false, kHeadingGap, 0);
  block(ui, app, "Ce que vos amis ont ajouté à leurs playlists, ou aimé quand ils le partagent.");
  ui.add_space(kBlockGap);
  // At most six groups are drawn; the 18 point gap goes between groups, not before the first.
  const std::size_t n = std::min<std::size_t>(feed.feed.size(), 6);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) ui.add_space(18);
    feed_head(ui, app, feed.feed[i], i);
    // The index in the id ("feed-0", "feed-1") tells the shelves of this section apart.
    track_shelf(ui, app, "feed-" + std::to_string(i), feed.feed[i].tracks, false);
  }
  ui.add_space(kSection);
}

}  // namespace

// Columns of at least 280 with gaps of 8 need 288 × n − 8 points. A width of 568 gives 576 / 288 =
// 2, while 567 gives 1. The floor of 1 serves narrow windows and keeps quick_picks from dividing
// by zero.
int pick_columns(float width) { return std::max(1, static_cast<int>(std::floor((width + 8) / 288))); }

std::string reco_sub(const std::vector<std::string>& based_on) {
  if (based_on.empty()) return "D'après vos titres likés";
  std::string names;
  // Three names at most, with the separator before each one but the first: "A, B, C".
  for (std::size_t i = 0; i < based_on.size() && i < 3; ++i) names += (i ? ", " : "") + based_on[i];
  return applog::fill("D'après votre écoute de {}", {names});
}

std::string moods_line(const std::optional<std::pair<std::int64_t, std::int64_t>>& coverage) {
  // A total below 1 takes the general sentence, which avoids announcing titles "sur 0".
  if (!coverage || coverage->second < 1) return "Votre musique rangée par tempo, tonalité et énergie.";
  // One suffix serves both the noun and the participle: 1 gives "1 titre analysé", 12 gives "12
  // titres analysés".
  const std::string s = plural(coverage->first);
  return "D'après " + std::to_string(coverage->first) + " titre" + s + " analysé" + s + " sur " +
         std::to_string(coverage->second) + " dans votre bibliothèque.";
}

std::string feed_action(const app::FeedGroup& g) {
  const std::string c = std::to_string(g.count) + " titre" + plural(g.count);
  // Any kind other than "likes" reads as an addition. That text ends in "à " because feed_head,
  // which makes the same test, puts the playlist's name right after it; the two tests must agree.
  if (g.kind == "likes") return applog::fill(" a aimé {}", {c});
  return applog::fill(" a ajouté {} à ", {c});
}

void show(Ui& ui, app::App& app) {
  ui.set_spacing(0);
  // Tested before the failure, so a feed already held stays on screen even if a later load is
  // recorded as failed.
  if (app.browsing.home) return sections(ui, app, *app.browsing.home);
  // Nothing of the feed yet: the load failed, or the shelves are on their way.
  if (const std::string* failure = app.loads.failure(app::SignedInLoad::Home)) {
    if (widgets::failed_notice(ui, app.appearance.palette, "Accueil indisponible", *failure)) app.refresh_home();
    return;
  }
  head(ui, app);
  widgets::shelf_skeleton(ui, app.appearance.palette, 3);
}

void head(Ui& ui, app::App& app) {
  h2(ui, app, app::greeting(app.clock->local().hour), false, kHeadingGap, 0);
  quick_picks(ui, app);
  ui.add_space(kSection);
}

void sections(Ui& ui, app::App& app, const app::Home& feed) {
  // Hiding goes by year: with 2024 in the hidden list, a recap of 2024 is skipped and one of 2025
  // still appears.
  if (feed.recap && std::find(app.prefs.recap_hidden.begin(), app.prefs.recap_hidden.end(),
                              feed.recap->year) == app.prefs.recap_hidden.end()) {
    recap_banner(ui, app, feed.recap->covers, feed.recap->year, feed.recap->total_minutes);
  }

  head(ui, app);
  // Parts of the feed that did not come: one notice with the first failure, and a new try.
  if (!feed.failed.empty()) {
    // The check for an empty container above makes begin() valid here; its first message stands
    // for all the parts that failed.
    const std::string& first = feed.failed.begin()->second;
    if (widgets::failed_notice(ui, app.appearance.palette, "", "Une partie de l'accueil n'a pas pu être chargée : " + first,
                               true, true))
      app.refresh_home();
    ui.add_space(kBlockGap);
  }

  // Unlike the shelves below, this section keeps its heading without data. Tracks win over a
  // failure, and a failure over the hint, so the hint appears only when nothing came and nothing
  // failed.
  h2_link(ui, app, "Récemment écoutés", app::Page(app::Page::Kind::Recent));
  if (!feed.recent.empty()) {
    track_shelf(ui, app, "recent", feed.recent, false);
  } else if (const std::string* failure = feed.failure(app::HomePart::Recent)) {
    block(ui, app, *failure);
    ui.add_space(kBlockGap);
  } else {
    block(ui, app, "Écoutez de la musique pour voir vos récents ici");
    ui.add_space(kBlockGap);
  }
  ui.add_space(kSection);

  if (!feed.for_you.empty()) {
    // head_reco draws the heading and reports its button in the same call, so it has to run before
    // the shelf. The button plays from the first track, a card from its own.
    if (head_reco(ui, app, "Recommandé pour vous", reco_sub(feed.based_on))) app.play_list(feed.for_you, 0);
    track_shelf(ui, app, "for-you", feed.for_you, false);
    ui.add_space(kSection);
  }
  if (!feed.rediscover.empty()) {
    h2(ui, app, "À redécouvrir", false, kHeadingGap, 0);
    block(ui, app, "Vous les écoutiez souvent, vous ne les avez plus entendus depuis des semaines.");
    ui.add_space(kBlockGap);
    track_shelf(ui, app, "rediscover", feed.rediscover, false);
    ui.add_space(kSection);
  }
  if (!feed.year_ago.empty()) {
    if (head_reco(ui, app, "Il y a un an", "Ce que vous écoutiez à la même période l'an dernier."))
      app.play_list(feed.year_ago, 0);
    track_shelf(ui, app, "year-ago", feed.year_ago, false);
    ui.add_space(kSection);
  }
  if (!feed.moods.empty()) mood_section(ui, app, feed);
  if (!feed.feed.empty()) feed_section(ui, app, feed);
  if (!feed.top50.empty()) {
    h2_link(ui, app, "FR Top 50 France", app::Page(app::Page::Kind::Top50));
    // The one shelf drawn as ranked.
    track_shelf(ui, app, "top50", feed.top50, true);
    ui.add_space(kSection);
  }
  if (!feed.mixes.empty()) {
    h2(ui, app, "Vos mixes du jour", false, kHeadingGap, 0);
    widgets::mix_shelf(ui, app, "mixes", feed.mixes);
    ui.add_space(kSection);
  }
  if (!feed.discover.empty()) {
    h2_link(ui, app, "À découvrir cette semaine", app::Page(app::Page::Kind::Discover));
    track_shelf(ui, app, "discover", feed.discover, false);
    ui.add_space(kSection);
  }
  h2(ui, app, "Vos playlists", false, kHeadingGap, 0);
  // The order matters: the invitation to create a playlist comes last, so a list that failed or is
  // still loading is not taken for an empty library.
  if (!app.library.playlists.empty()) {
    playlist_shelf(ui, app);
  } else if (const std::string* failure = app.loads.failure(app::SignedInLoad::Playlists)) {
    block(ui, app, *failure);
    ui.add_space(kBlockGap);
  } else if (app.loads.waiting(app::SignedInLoad::Playlists)) {
    widgets::loading_notice(ui, app.appearance.palette, "Chargement des playlists…", true);
  } else {
    block(ui, app, "Créez votre première playlist");
    ui.add_space(kBlockGap);
  }
  ui.add_space(kSection);
}

// Reserves one row for the text, the rule if the theme has one, and the gap. The whole row answers
// the click, not just the words; callers that are not links ignore the response.
Response h2(Ui& ui, const app::App& app, std::string_view text, bool limit_rule, float gap,
            float rule_width) {
  const auto& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const FontId font = kit::bold(square ? 14 : 24);
  const float lh = css::line_h(ui, font);
  const float px = css::hairline(ui);
  // The rule sits 8 points under the text and adds its own thickness. With a gap of 16, the row is
  // the line height plus 24 and a hairline, against the line height plus 16 without a rule.
  const Rect row = css::row(ui, lh + (square ? 8 + px : 0) + gap);
  const Response r = ui.interact(row, ui.id().with("h2").with(text), Sense::Click);
  auto g = square ? css::galley(ui, textutil::upper(text), font, pal.text, 2, INFINITY)
                  : css::galley(ui, text, font, pal.text, 0, INFINITY);
  css::put(ui, font, g, pal.text, row.min.x, row.min.y, lh);
  if (square) {
    // rule_width counts only when limit_rule is set, and even then the rule stops at the row's
    // edge.
    const float right = limit_rule ? std::min(row.max.x, row.min.x + rule_width) : row.max.x;
    css::hline(ui, pal.border, row.min.x, right, row.min.y + lh + 8);
  }
  return r;
}

void h2_link(Ui& ui, app::App& app, std::string_view text, const app::Page& page) {
  const Response r = h2(ui, app, text, false, kHeadingGap, 0);
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (r.clicked) app.navigate(page);
}

// Title and sub-text take the left and the button the right, its bottom level with the end of the
// sub-text. The button is measured first, since its width decides what the text may use.
bool head_reco(Ui& ui, const app::App& app, std::string_view title, std::string_view sub) {
  const auto& pal = app.appearance.palette;
  css::Btn b;
  b.icon = icon::play;
  b.label = "Tout lire";
  b.size = 14;
  b.gap = 6;
  b.pad = {12, 12};
  const Vec2 bs = b.measure(ui);
  // Read before h2 moves the cursor down; the button is placed from these once the text is laid
  // out.
  const float top = ui.cursor().y, right = ui.cursor().x + ui.available_width();
  // In 600 points with a button 100 wide, the text gets 600 − 100 − 12 = 488.
  const float text_w = std::max(0.0f, ui.available_width() - bs.x - 12);
  // Measured with the same case and size that h2 draws; a change there must be repeated here or
  // the rule no longer matches the title.
  const float title_w = css::width(ui, theme::applied().term ? textutil::upper(title) : std::string(title),
                                   kit::bold(theme::applied().term ? 14 : 24));
  const float sub_w = css::width(ui, sub, kBody);
  // The rule spans the wider of the two texts but stops short of the button: a title of 220 and a
  // sub-text of 300 within 488 give 300.
  h2(ui, app, title, true, 2, std::min(std::max(title_w, sub_w), text_w));
  const float lh = css::line_h(ui, kBody);
  // The first pass only measures, the second paints in the space then allocated. Both need the
  // same font, text and width, or the height would not fit.
  const float h = css::paragraph(ui, kBody, pal.text_secondary, sub, 100, 0, 0, text_w, lh, false);
  const Rect area = ui.allocate_space({text_w, h});
  css::paragraph(ui, kBody, pal.text_secondary, sub, 100, area.min.x, area.min.y, text_w, lh, true);
  const float sub_bottom = area.max.y;
  ui.add_space(kBlockGap);
  // With top at 100, a sub-text ending at 150 and a button 38 high, it starts at 112. If the text
  // ended at 130, the result of 92 would be raised to 100, keeping the button below the heading's
  // top.
  const float by = std::max(top, sub_bottom - bs.y);
  return b.paint(ui, pal, Rect::from_min_size({right - bs.x, by}, bs)).clicked;
}

Response quick_pick(Ui& ui, const app::App& app, Rect tile, const std::optional<std::string>& cover,
                    const std::vector<std::string>& thumbs, std::string_view title) {
  const auto& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const float px = css::hairline(ui);
  const Response r = ui.interact(tile, ui.id().with("pick").with(title), Sense::Click);
  const bool hot = r.hovered;
  if (hot) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  const float radius = kit::corner(kit::kCorner);
  if (pal.term) {
    ui.painter().rect_filled(tile, radius, hot ? pal.surface : pal.bg_elevated);
    css::border(ui, tile, static_cast<std::uint8_t>(radius), hot ? pal.accent_text : pal.border);
  } else {
    const std::uint8_t a = hot ? 38 : 18;
    ui.painter().rect_filled(tile, radius, Color{a, a, a, a});
  }
  // Centred on the tile's height; in the 64 point tiles of quick_picks it fills the tile from top
  // to bottom.
  Rect c = Rect::from_min_size({tile.min.x, tile.center().y - 32}, {64, 64});
  // Drawn in by a hairline so the cover does not paint over the tile's border.
  if (square) c = c.shrink(px);
  const widgets::Radius cr = square ? widgets::Radius(0) : widgets::Radius(kit::kCorner, 0, kit::kCorner, 0);
  // A marker set by quick_picks for its first tile, not a picture's address: it selects the
  // gradient and the heart.
  if (cover && *cover == "liked:") {
    widgets::paint_gradient_rounded(ui, c, cr, pal.liked_gradient.first, pal.liked_gradient.second);
    css::icon(ui, icon::heart, Color{255, 255, 255, 255}, c.center().x, c.center().y, 22);
  } else {
    widgets::paint_playlist_cover_corners(ui, app, cover, thumbs, c, cr);
  }
  // In a 280 wide tile starting at 0, a cover ending at 64 puts the title at 80 with 280 − 16 − 80
  // = 184 points of room.
  const float x = c.max.x + 16;
  css::text_mid(ui, kit::bold(14), pal.text, title, x, tile.center().y,
                std::max(0.0f, tile.max.x - 16 - x));
  return r;
}

// The tiles are gathered before any is drawn, because their number sets the rows and so the height
// to reserve.
void quick_picks(Ui& ui, app::App& app) {
  struct Tile {
    std::optional<std::string> cover;
    std::vector<std::string> thumbs;
    std::string title;
    app::Page page;
  };
  std::vector<Tile> tiles;
  // This tile is there even without playlists, so the grid has at least one row; with five
  // playlists it reaches six tiles.
  tiles.push_back({std::string("liked:"), {}, "Titres likés", app::Page(app::Page::Kind::Liked)});
  for (std::size_t i = 0; i < app.library.playlists.size() && i < 5; ++i) {
    const auto& p = app.library.playlists[i];
    std::optional<std::string> cover;
    if (p.cover) cover = models::sized_art(*p.cover, 300);
    tiles.push_back({std::move(cover), playlist_thumbs(p.tracks, 300), p.name, app::Page::playlist(p.id)});
  }
  const float w = ui.available_width();
  const int cols = pick_columns(w);
  const int n = static_cast<int>(tiles.size());
  // Division rounded up: 6 tiles in 4 columns give (6 + 3) / 4 = 2 rows, hence a height of 2 × 64
  // + 8 = 136.
  const int rows = (n + cols - 1) / cols;
  const Rect grid = css::row(ui, static_cast<float>(rows) * 64 + static_cast<float>(rows - 1) * 8);
  // The columns share what the gaps leave: 1000 points make 3 columns of (1000 − 16) / 3 = 328.
  const float tw = (w - static_cast<float>(cols - 1) * 8) / static_cast<float>(cols);
  std::optional<app::Page> open;
  for (int k = 0; k < n; ++k) {
    // Tiles fill row by row, and 72 is a tile plus its gap. In 3 columns of 328, tile 4 lands in
    // column 1 of row 1, at 336 across and 72 down.
    const Rect tile = Rect::from_min_size(
        {grid.min.x + static_cast<float>(k % cols) * (tw + 8), grid.min.y + static_cast<float>(k / cols) * 72},
        {tw, 64});
    const Tile& t = tiles[static_cast<std::size_t>(k)];
    // The page is only noted here and opened after the loop, so navigation cannot change the state
    // while tiles are still being drawn.
    if (quick_pick(ui, app, tile, t.cover, t.thumbs, t.title).clicked) open = t.page;
  }
  if (open) app.navigate(*open);
}

void track_shelf(Ui& ui, app::App& app, std::string_view id, const std::vector<models::Track>& tracks,
                 bool ranked) {
  // The entries point into the caller's tracks, which must stay put during the call. The chosen
  // index is valid in that same list, so the whole shelf is handed to the player, starting at the
  // clicked card.
  std::vector<std::pair<std::size_t, const models::Track*>> items;
  items.reserve(tracks.size());
  for (std::size_t i = 0; i < tracks.size(); ++i) items.emplace_back(i, &tracks[i]);
  std::optional<std::size_t> chosen;
  widgets::track_shelf(ui, app, id, items, ranked, chosen,
                       [&](Ui& m, const models::Track& t) { shelf_menu(m, app, t); });
  if (chosen) app.play_list(tracks, *chosen);
}

void playlist_shelf(Ui& ui, app::App& app) { widgets::home_playlists(ui, app, "home-playlists", app.library.playlists); }

// The drawn text is also the click area. Once earlier pieces have used up the row, the width is
// held at 0 rather than going negative. The group and the salt together keep the links of all
// heads apart.
bool feed_link(Ui& ui, float& x, std::string_view text, std::string_view salt, float cy,
               const FontId& font, Color color, float right, std::size_t group) {
  const Rect r = css::text_mid(ui, font, color, text, x, cy, std::max(0.0f, right - x));
  const Response resp = ui.interact(r, ui.id().with("feed").with(group).with(salt), Sense::Click);
  if (resp.hovered) {
    css::hline(ui, color, r.min.x, r.max.x, r.max.y - 2);
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  }
  x = r.max.x;
  return resp.clicked;
}

// Reserves the row and the gap below it, then places everything by coordinates inside the row.
// Each piece of the sentence starts where the last one ended, so they must be drawn in reading
// order.
void feed_head(Ui& ui, app::App& app, const app::FeedGroup& g, std::size_t index) {
  const auto& pal = app.appearance.palette;
  const Rect row = css::row(ui, 40);
  ui.add_space(8);
  const float cy = row.center().y;
  feed_avatar(ui, app, g, {row.min.x + 20, cy});
  // The disc's 40 points and a gap of 10.
  float x = row.min.x + 50;
  const FontId link = kit::semibold(14);
  const Color c = pal.text_secondary;
  bool clicked = feed_link(ui, x, g.username.empty() ? "Un ami" : g.username, "name", cy, link, c, row.max.x, index);
  const Rect plain = css::text_mid(ui, kBody, c, feed_action(g), x, cy, std::max(0.0f, row.max.x - x));
  x = plain.max.x;
  // The |= still evaluates the playlist link when the name was clicked, so it is drawn on that
  // frame too.
  if (g.kind != "likes")
    clicked |= feed_link(ui, x, g.playlist_name.empty() ? "une playlist" : g.playlist_name, "playlist", cy,
                         link, c, row.max.x, index);
  // Both links lead to the friend's profile; without an id the click does nothing.
  if (clicked && !g.friend_id.empty()) app.navigate(app::Page::profile(g.friend_id));
}

}  // namespace ui::home
