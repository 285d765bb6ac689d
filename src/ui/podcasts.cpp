// The podcasts page: the popular shows or the results of a search (Enter searches, emptying
// the field goes back), as a grid of covers; an open show lists its episodes. Only the grid
// rows and episode rows in view are drawn.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/listen.hpp"
#include "ui/widgets.hpp"
#include "ui/lists.hpp"

namespace ui::listen {

namespace {

constexpr const char* kPodcastGlyph = icon::podcast;
// Between two podcasts of the grid, across and down, and the least width of one.
constexpr float kGridGap = 18, kCardLeast = 160;
// A show's artwork at the head of its episodes and the gap to its title; an episode's row.
constexpr float kShowArt = 120, kShowArtGap = 16;
// Height without the separator: a row takes one hairline more. The 31 used in show_view for the
// disc and the text is half of this, so they must change together.
constexpr float kEpisodeH = 62;

// Draws the title and the search field on one row and starts the searches. It runs before the page
// picks its content, so what it changes can show in the same frame.
void header(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  const FontId tf = kit::black(26);
  const float lt = css::line_h(ui, tf);
  const Rect row = css::row(ui, lt);
  const float iw = css::icon_left(ui, kPodcastGlyph, pal.text, row.min.x, row.center().y, 26);
  css::put(ui, tf, css::galley(ui, "Podcasts", tf, pal.text, 0, INFINITY), pal.text,
           row.min.x + iw + css::width(ui, " ", tf), row.min.y, lt);
  const float ph = css::line_h(ui, FontId::proportional(14)) + 16;
  const Rect pill = Rect::from_min_size({row.max.x - 260, row.center().y - ph / 2}, {260, ph});
  const Response r = search_pill(ui, pal, pill, "podcast-search", 8, 16, "Rechercher un podcast…",
                                 app.browsing.podcasts.query, false);
  // A query of spaces counts as empty: Enter does not search for it, and it leads back to the
  // popular shows.
  const bool blank = textutil::trim_white_space(app.browsing.podcasts.query).empty();
  // The field gives up its focus on Enter, so both signs are needed: a click elsewhere also takes
  // the focus but must not search.
  if (r.lost_focus && ui.ctx().input().key_pressed(Key::Enter) && !blank) {
    // An open show is drawn ahead of any results, so it has to be closed or the search would stay
    // hidden behind it.
    app.close_podcast();
    app.search_podcasts();
  } else if (r.changed && blank && !app.browsing.podcasts.results.is_not_asked()) {
    // A blank query's search gives the popular shows back, and drops any search still out.
    app.search_podcasts();
    // With the results gone the page falls back to the popular list, so that list is asked for
    // here too.
    app.load_podcasts();
  }
}

// Uses the list of providers, or the single provider when the list is empty. Unknown names are
// skipped without leaving a hole, since x moves only after a badge is drawn: 22 for the disc and 6
// of gap.
void badges(Ui& ui, const app::App& app, const models::Podcast& p, float x, float cy) {
  const auto& pal = app.appearance.palette;
  std::vector<std::string> names = p.providers;
  if (names.empty()) names.push_back(p.provider);
  for (const auto& n : names) {
    const char* g = nullptr;
    Color c = pal.text;
    if (n == "itunes") g = icon::apple;
    else if (n == "spotify") g = icon::spotify, c = Color::hex(0x1DB954);
    else if (n == "youtube") g = icon::youtube, c = Color::hex(0xFF0000);
    if (!g) continue;
    ui.painter().circle_filled({x + 11, cy}, 11, pal.surface);
    css::icon(ui, g, c, x + 11, cy, 12);  // the icon face falls back to the brands face
    x += 28;
  }
}

void grid(Ui& ui, app::App& app, std::string_view heading, const std::vector<models::Podcast>& list) {
  const auto& pal = app.appearance.palette;
  const FontId hf = kit::bold(18), tf = kit::bold(14), af = FontId::proportional(12);
  const float lh = css::line_h(ui, hf), lt = css::line_h(ui, tf), la = css::line_h(ui, af);
  const Rect head = css::row(ui, lh + 14);
  css::put(ui, hf, css::galley(ui, heading, hf, pal.text, 0, INFINITY), pal.text, head.min.x, head.min.y, lh);
  const float W = ui.available_width();
  const int n = podcast_columns(W);
  // The n cards and their n - 1 gaps fill the width exactly: 700 points give 4 columns of (700 -
  // 54) / 4 = 161.5.
  const float cw = (W - static_cast<float>(n - 1) * kGridGap) / static_cast<float>(n);
  // The square cover, 8 of gap, the title, the author, 6 of gap and the 22 of the badges. It must
  // match the offsets used below, as it also sets the height of a row.
  const float ch = cw + 8 + lt + la + 6 + 22;
  // The list belongs to the app's state, so a clicked show is copied and opened only after the
  // loops, when nothing walks the list any more.
  std::optional<models::Podcast> open;
  for (std::size_t i = 0; i < list.size(); i += static_cast<std::size_t>(n)) {
    if (i > 0) ui.add_space(kGridGap);
    const Rect row = css::row(ui, ch);
    // The row's space is already taken at this point, so skipping the drawing leaves the scroll
    // height and the rows below unchanged.
    if (!row.intersects(ui.clip_rect())) continue;
    for (std::size_t k = i; k < std::min(list.size(), i + static_cast<std::size_t>(n)); ++k) {
      const models::Podcast& p = list[k];
      const float x = row.min.x + static_cast<float>(k - i) * (cw + 18);
      const Rect card = Rect::from_min_size({x, row.min.y}, {cw, ch});
      // The id follows the show rather than its place in the grid.
      const Response r = ui.interact(card, ui.id().with("podcast").with(p.id), Sense::Click);
      float y = row.min.y;
      if (r.hovered) {
        ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
        // Only the drawing rises on hover. The click area stays put, or a pointer at the lower
        // edge would lose the card and make it flicker.
        y -= 4;
      }
      artwork(ui, app, p, Rect::from_min_size({x, y}, {cw, cw}), kit::corner(kit::kCorner));
      css::put(ui, tf, css::galley(ui, p.title, tf, pal.text, 0, cw), pal.text, x, y + cw + 8, lt);
      const float ay = y + cw + 8 + lt;
      css::put(ui, af, css::galley(ui, p.author, af, pal.text_secondary, 0, cw), pal.text_secondary, x, ay, la);
      badges(ui, app, p, x, ay + la + 6 + 11);
      if (r.clicked) open = p;
    }
  }
  if (open) app.open_podcast(*open);
}

// Needs an open show, since `current` is dereferenced at once.
void show_view(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  // A copy, because closing or reopening the show below works on the very state it comes from.
  const models::Podcast show = *app.browsing.podcasts.current;
  const FontId lf = kit::semibold(14), af = FontId::proportional(14);
  const Rect row = css::row(ui, css::line_h(ui, lf) + 16);
  const float arrow_w = css::icon_w(ui, icon::arrow_left, 14), sp = css::width(ui, " ", af);
  const float text_w = css::width(ui, "Retour", lf);
  // The click area has 16 points of padding on each side of the arrow and the text.
  const Rect link = Rect::from_min_size(row.min, {arrow_w + sp + text_w + 32, row.height()});
  const Response back = ui.interact(link, ui.id().with("podcast-back"), Sense::Click);
  // With a `term` palette the link keeps its accent colour on hover; elsewhere it turns to the
  // text colour.
  const Color c = back.hovered && !pal.term ? pal.text : pal.accent_text;
  if (back.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  const float ax = link.min.x + 16, cy = link.center().y;
  css::icon_left(ui, icon::arrow_left, c, ax, cy, 14);
  const Rect tr = css::text_mid(ui, lf, c, "Retour", ax + arrow_w + sp, cy, INFINITY);
  ui.painter().rect_filled(Rect({ax, tr.max.y - 2}, {tr.max.x, tr.max.y - 2 + css::hairline(ui)}), 0, c);
  // Returns at once: after the close there is no open show left to draw.
  if (back.clicked) {
    app.close_podcast();
    return;
  }
  ui.add_space(16);
  const Rect head = css::row(ui, kShowArt);
  artwork(ui, app, show, Rect::from_min_size(head.min, {kShowArt, kShowArt}), kit::corner(kit::kCornerCard));
  const FontId tf = kit::black(22);
  const float lt = css::line_h(ui, tf), la = css::line_h(ui, af);
  const float x = head.min.x + (kShowArt + kShowArtGap), w = std::max(0.0f, head.max.x - x);
  const float ty = head.center().y - (lt + la + 16) / 2;
  css::put(ui, tf, css::galley(ui, show.title, tf, pal.text, 0, w), pal.text, x, ty, lt);
  css::put(ui, af, css::galley(ui, show.author, af, pal.text_secondary, 0, w), pal.text_secondary, x, ty + lt, la);
  ui.add_space(20);
  const auto& eps = app.browsing.podcasts.episodes;
  // Loading and failure have to be dealt with before the value is dereferenced further down.
  if (eps.is_loading()) return loading(ui, pal, "Chargement des épisodes…");
  if (eps.is_failed()) {
    // Trying again opens the same show once more, from the copy taken above.
    if (widgets::failed_notice(ui, pal, "Épisodes indisponibles", *eps.failure())) app.open_podcast(show);
    return;
  }
  if (eps.value()->empty()) return lists::empty(ui, app, kPodcastGlyph, "Aucun épisode", "");
  // Read in place: a show may have thousands of episodes.
  const std::vector<models::PodcastEpisode>& list = *eps.value();
  const float px = css::hairline(ui);
  const FontId ef = kit::semibold(15), mf = FontId::proportional(12);
  const float le = css::line_h(ui, ef), lm = css::line_h(ui, mf);
  // Kept as an index while the rows are walked, then played after the loop, so the list is not in
  // use while the app reacts.
  std::optional<std::size_t> play;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Rect r = css::row(ui, kEpisodeH + px);
    // As in the grid, a row out of view still takes its height, which keeps the scroll bar right
    // for a long list.
    if (!r.intersects(ui.clip_rect())) continue;
    // The position serves as the id, so two episodes with equal data still get separate rows to
    // click.
    const Response resp = ui.interact(r, ui.id().with("episode").with(static_cast<std::uint64_t>(i)), Sense::Click);
    if (resp.hovered) {
      css::fill(ui, r, kit::corner(kit::kCorner), pal.surface_hover);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    ui.painter().rect_filled(Rect({r.min.x, r.max.y - px}, r.max), 0, pal.border);
    const Vec2 disc{r.min.x + 27, r.min.y + 31};
    ui.painter().circle_filled(disc, 19, resp.hovered ? pal.primary : pal.surface);
    css::icon(ui, icon::play, resp.hovered ? Color{0, 0, 0, 255} : pal.text, disc.x, disc.y, 16);
    // The text starts after the disc and stops 8 points before the edge; a very narrow row gives a
    // width of 0, never a negative one.
    const float tx = r.min.x + 60, tw = std::max(0.0f, r.max.x - 8 - tx);
    // Centres the title, the gap of 2 and the details line as one block on the disc's middle.
    const float top = r.min.y + 31 - (le + 2 + lm) / 2;
    css::put(ui, ef, css::galley(ui, list[i].title, ef, pal.text, 0, tw), pal.text, tx, top, le);
    css::put(ui, mf, css::galley(ui, episode_meta(list[i]), mf, pal.text_secondary, 0, tw), pal.text_secondary, tx,
             top + le + 2, lm);
    if (resp.clicked) play = i;
  }
  if (play) app.play_episode(list[*play]);
}

}  // namespace

// The most columns for which n × 160 + (n - 1) × 18 fits the width, hence the gap added on both
// sides of the division: 516 gives 534 / 178 = 3, and 515 gives 2. At least one column is
// returned, so grid can divide by it and step by it.
int podcast_columns(float width) {
  return std::max(1, static_cast<int>(std::floor((width + kGridGap) / (kCardLeast + kGridGap))));
}

// "2024-03-05T08:00:00Z" becomes "5 mars 2024", followed by the duration if there is one. A date
// without two dashes or without a valid month is left out rather than shown raw.
std::string episode_meta(const models::PodcastEpisode& e) {
  static constexpr const char* kMonths[12] = {"janv.", "févr.", "mars", "avr.", "mai", "juin",
                                              "juil.", "août", "sept.", "oct.", "nov.", "déc."};
  std::string out;
  // Cuts the time off; a date without a "T" is kept whole, since substr stops at the end of the
  // text.
  const std::string_view date = std::string_view(e.pubDate).substr(0, e.pubDate.find('T'));
  const std::size_t d1 = date.find('-');
  const std::size_t d2 = d1 == std::string_view::npos ? d1 : date.find('-', d1 + 1);
  if (d2 != std::string_view::npos) {
    const std::string_view year = date.substr(0, d1), month = date.substr(d1 + 1, d2 - d1 - 1);
    std::string_view day = date.substr(d2 + 1);
    // Anything from a third dash on is dropped; the leading zeros go further down.
    day = day.substr(0, day.find('-'));
    // Two digits only: a text such as "0a" sorts between "01" and "12" but names no month.
    const bool digits = month.size() == 2 && std::isdigit(static_cast<unsigned char>(month[0])) &&
                        std::isdigit(static_cast<unsigned char>(month[1]));
    // With exactly two digits, comparing the texts orders them as numbers would, so 00 and 13 are
    // refused and the index into kMonths stays within 0 to 11.
    if (digits && month >= "01" && month <= "12") {
      while (day.size() > 1 && day.front() == '0') day.remove_prefix(1);
      const int m = (month[0] - '0') * 10 + (month[1] - '0');
      out = applog::fill("{} {} {}", {std::string(day), kMonths[m - 1], std::string(year)});
    }
  }
  // A length of zero or less counts as unknown and adds nothing.
  if (e.durationMs > 0) out += applog::fill(" • {}", {models::duration_text(e.durationMs)});
  return out;
}

// Draws one body under the header, the first that applies: the open show, the search, then the
// popular shows. Each branch returns, so a new state has to be placed with this order in mind.
void podcasts(Ui& ui, app::App& app) {
  // No automatic spacing: the gaps come from add_space and the row heights, which the grid's
  // arithmetic counts on.
  ui.set_spacing(0);
  const auto& pal = app.appearance.palette;
  header(ui, app);
  ui.add_space(20);
  const auto& ps = app.browsing.podcasts;
  // Tested after the header, which may just have closed the show for a new search.
  if (ps.current) return show_view(ui, app);
  if (ps.results.is_loading()) return loading(ui, pal, "Recherche…");
  if (const std::string* failure = ps.results.failure()) {
    // Trying again repeats the search with the text now in the field.
    if (widgets::failed_notice(ui, pal, "Recherche impossible", *failure)) app.search_podcasts();
    return;
  }
  // A search that found nothing ends here with its own notice instead of falling through to the
  // popular shows. Without a search there is no value, and the page goes on to them.
  if (const auto* found = ps.results.value()) {
    if (found->empty())
      return lists::empty(ui, app, kPodcastGlyph, "Aucun résultat", "Essayez une autre recherche.");
    return grid(ui, app, "Résultats", *found);
  }
  if (ps.popular.is_loading()) return loading(ui, pal, "Chargement…");
  // A popular list that is ready but empty passes this test and the next one, and ends at the
  // plain notice on the last line.
  if (ps.popular.is_ready() && !ps.popular.value()->empty()) {
    return grid(ui, app, "Populaires en France", *ps.popular.value());
  }
  if (ps.popular.is_failed()) {
    if (widgets::failed_notice(ui, pal, "Impossible de charger les podcasts populaires pour le moment.",
                               *ps.popular.failure()))
      app.load_podcasts();
    return;
  }
  // An empty answer is not a failed load: it does not say that the list could not be loaded.
  lists::empty(ui, app, kPodcastGlyph, "Aucun podcast", "");
}

}  // namespace ui::listen
