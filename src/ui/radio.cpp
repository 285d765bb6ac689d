// The radio page: the directory of countries as a grid of cards, then the chosen country's live
// stations as rows, both filtered by one field. Only the cards and rows in view are painted,
// and only visible rows ask for their favicon.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/listen.hpp"
#include "ui/widgets.hpp"

namespace ui::listen {

namespace {

// The tile beside the page's title.
constexpr float kHeaderTile = 56, kTileRadius = 14;
// A station's row, the gap between two, its favicon's square; the room below the last row.
constexpr float kStationH = 60, kStationGap = 2, kFavicon = 44;
constexpr float kPageEnd = 24;

// Only the searched text is lowered, so the needle must already be lower case: "fr" is found in
// "France", while "Fr" would not be. radio() lowers the query once for the whole list.
bool contains(std::string_view hay, std::string_view needle) {
  return textutil::lower(hay).find(needle) != std::string::npos;
}

void header(Ui& ui, app::App& app) {
  const auto& pal = app.appearance.palette;
  const Rect row = css::row(ui, kHeaderTile);
  const Rect tile = Rect::from_min_size(row.min, {kHeaderTile, kHeaderTile});
  css::fill(ui, tile, kit::corner(kTileRadius), pal.surface);
  css::icon(ui, icon::radio, pal.accent_text, tile.center().x, tile.center().y, 28);
  const bool chosen = app.browsing.radio.country.has_value();
  // The text's right limit: the row's end, or 16 points before the back button when a country is
  // chosen. The button is therefore measured and placed before the title is cut to width.
  float right = row.max.x;
  if (chosen) {
    css::Btn b;
    b.secondary = true;
    b.icon = icon::chevron_left;
    b.label = "Pays";
    b.pad = {24, 10};
    const Vec2 sz = b.measure(ui);
    const Rect br = Rect::from_min_size({row.max.x - sz.x, row.center().y - sz.y / 2}, sz);
    right = br.min.x - 16;
    if (b.paint(ui, pal, br).clicked) app.leave_radio_country();
  }
  const FontId tf = kit::bold(26), sf = FontId::proportional(13);
  const float lt = 28.6f, ls = css::line_h(ui, sf);
  // The clamp keeps the width from going negative when the window is too narrow for the tile, the
  // text and the button.
  const float x = tile.max.x + 16, w = std::max(0.0f, right - x);
  // Title, 4-point gap and subtitle are centred as one block. With a 16-point subtitle line, the
  // block is 28.6 + 4 + 16 = 48.6 high and starts 24.3 above the row's centre.
  const float top = row.center().y - (lt + 4 + ls) / 2;
  const std::string title = chosen ? app.browsing.radio.country->name : "Radio";
  const char* sub = chosen ? "Stations en direct" : "Choisissez un pays pour explorer ses stations en direct";
  css::put(ui, tf, css::galley(ui, title, tf, pal.text, 0, w), pal.text, x, top, lt);
  css::put(ui, sf, css::galley(ui, sub, sf, pal.text_secondary, 0, w), pal.text_secondary, x, top + lt + 4, ls);
}

// Lays the countries out in rows of n equal cards. A row's height follows its longest wrapped
// name, so names are measured for each row, even one out of view; otherwise the page's height
// would change while scrolling.
void country_grid(Ui& ui, app::App& app, const std::vector<const models::RadioCountry*>& list) {
  const auto& pal = app.appearance.palette;
  const float W = ui.available_width();
  const int n = country_columns(W);
  // The n cards share what the n - 1 gaps of 12 leave: at W = 648 there are 4 columns, each (648 -
  // 36) / 4 = 153 wide.
  const float w = (W - static_cast<float>(n - 1) * 12) / static_cast<float>(n);
  const float p = 16 + css::hairline(ui);
  const FontId nf = kit::semibold(15), cf = FontId::proportional(12);
  const float ln = css::line_h(ui, nf), lc = css::line_h(ui, cf);
  // A copy of the clicked country, applied after the loop: list points into the app's own
  // directory, which must not change while cards are still being drawn from it.
  std::optional<models::RadioCountry> picked;
  for (std::size_t i = 0; i < list.size(); i += static_cast<std::size_t>(n)) {
    const std::size_t end = std::min(list.size(), i + static_cast<std::size_t>(n));
    int lines = 1;
    std::vector<std::vector<std::string>> wrapped;
    for (std::size_t k = i; k < end; ++k) {
      auto ls = css::wrap_lines(ui, list[k]->name, nf, std::max(1.0f, w - 2 * p));
      // The cap of 6 must match the line limit given to css::paragraph below, or a long name would
      // run past its card.
      lines = std::max(lines, std::min(6, static_cast<int>(ls.size())));
    }
    // Padding twice, the 30-point flag, 4, the name's lines, 4, then the count. With p = 17, two
    // lines of 18 and a count line of 15, that is 34 + 30 + 4 + 36 + 4 + 15 = 123.
    const float h = 2 * p + 30 + 4 + static_cast<float>(lines) * ln + 4 + lc;
    if (i > 0) ui.add_space(12);
    const Rect row = css::row(ui, h);
    // The row has already taken its room, so skipping its painting leaves the scroll length and
    // the rows below unchanged.
    if (!row.intersects(ui.clip_rect())) continue;
    for (std::size_t k = i; k < end; ++k) {
      const models::RadioCountry& c = *list[k];
      Rect card = Rect::from_min_size({row.min.x + static_cast<float>(k - i) * (w + 12), row.min.y}, {w, h});
      // The id comes from the country's code and not from its position, so a card keeps its
      // identity when the filter moves it.
      const Response r = ui.interact(card, ui.id().with("country").with(c.code), Sense::Click);
      if (r.hovered) {
        // Only the drawing is lifted; the click area above was registered unmoved. Moving both
        // would make the hover flicker with the pointer on the card's bottom edge.
        card = card.translate({0, -2});
        ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      }
      css::fill(ui, card, kit::corner(kit::kCorner), r.hovered ? pal.surface_hover : pal.surface);
      css::border(ui, card, kit::corner(kit::kCorner), pal.border);
      // The flag from its left edge: without a flag face its two letters stand in for it.
      const FontId flag_f = FontId::proportional(30);
      css::put(ui, flag_f, css::galley(ui, c.flag(), flag_f, pal.text, 0, w - 2 * p), pal.text, card.min.x + p,
               card.min.y + p, 30);
      // 34 is the flag's 30 points plus the 4-point gap counted in the row's height.
      const float ny = card.min.y + p + 34;
      // The returned height places the count right below this card's own name, so a short name
      // beside a long one leaves its spare room at the bottom of the card.
      const float nh = css::paragraph(ui, nf, pal.text, c.name, 6, card.min.x + p, ny, std::max(1.0f, w - 2 * p), ln, true);
      const std::string count = applog::fill("{} stations", {widgets::fr_num(c.stationCount)});
      css::put(ui, cf, css::galley(ui, count, cf, pal.text_secondary, 0, w - 2 * p), pal.text_secondary,
               card.min.x + p, ny + nh + 4, lc);
      if (r.clicked) picked = c;
    }
  }
  if (picked) app.select_radio_country(std::move(*picked));
}

// Draws fixed-height rows and marks the one whose uuid is that of the current track. The click is
// kept as an index and acted on after the loop, once nothing more is read from the list.
void station_rows(Ui& ui, app::App& app, const std::vector<const models::RadioStation*>& list) {
  const auto& pal = app.appearance.palette;
  // Stays empty when no track is current, and then no row is marked.
  std::optional<std::string> playing_id;
  if (const models::Track* cur = app.current()) playing_id = cur->station_uuid();
  const bool engine_playing = app.engine && app.engine->snapshot().playing;
  const FontId nf = kit::medium(15), mf = FontId::proportional(12), xf = FontId::proportional(14);
  const float ln = css::line_h(ui, nf), lm = css::line_h(ui, mf);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) ui.add_space(kStationGap);
    const Rect r = css::row(ui, kStationH);
    // Tested after the row has taken its room, so scrolling stays exact, and before the favicon
    // code, so a hidden row asks for no image.
    if (!r.intersects(ui.clip_rect())) continue;
    const models::RadioStation& s = *list[i];
    // The position is part of the id because the same uuid may appear twice in the list; both rows
    // still get distinct ids.
    const Response resp = ui.interact(r, ui.id().with("station").with(s.uuid).with(static_cast<std::uint64_t>(i)),
                                      Sense::Click);
    const bool now = playing_id && *playing_id == s.uuid;
    if (resp.hovered) {
      css::fill(ui, r, kit::corner(kit::kCorner), pal.surface_hover);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    }
    const float x0 = r.min.x + 12, yc = r.center().y;
    if (now) css::icon(ui, icon::volume_high, pal.accent_text, x0 + 14, yc, 14);
    else css::text_center(ui, xf, pal.text_secondary, std::to_string(i + 1), x0 + 14, yc);
    const Rect tile = Rect::from_min_size({x0 + 40, yc - kFavicon / 2}, {kFavicon, kFavicon});
    css::fill(ui, tile, kit::corner(kit::kCorner), pal.bg_elevated);
    bool drawn = false;
    if (s.favicon && !s.favicon->empty()) {
      // The favicon is asked for through the service, with its address encoded so that a "?" or
      // "&" inside it stays part of the one url parameter.
      const std::string url = platform::service_origin() + "/api/radio-stations/favicon?url=" + api::encode(*s.favicon);
      if (widgets::cover_texture(ui, app, url, tile)) {
        widgets::paint_cover_tile(ui, app, url, tile, widgets::Radius(kit::corner(kit::kCorner)));
        drawn = true;
      }
    }
    // Stands in for a missing or empty favicon address, and for an image that cover_texture does
    // not yet provide.
    if (!drawn) css::icon(ui, icon::radio, pal.text_secondary, tile.center().x, tile.center().y, 18);
    // The 64 points kept at the right hold the play or pause icon: 16 wide and centred 36 from the
    // edge, it spans 44 to 28 points from it, which leaves 20 between text and icon.
    const float tx = tile.max.x + 12, tw = std::max(0.0f, r.max.x - 64 - tx);
    const float top = yc - (ln + lm) / 2;
    const Color nc = now ? pal.accent_text : pal.text;
    css::put(ui, nf, css::galley(ui, s.name, nf, nc, 0, tw), nc, tx, top, ln);
    css::put(ui, mf, css::galley(ui, station_meta(s), mf, pal.text_secondary, 0, tw), pal.text_secondary, tx,
             top + ln, lm);
    if (now || resp.hovered) {
      // Pause shows only on the current station while the engine plays; the current station when
      // stopped, and any other hovered row, show play.
      const char* g = now && engine_playing ? icon::pause : icon::play;
      css::icon(ui, g, now ? pal.accent_text : pal.text_secondary, r.max.x - 36, yc, 16);
    }
    if (resp.clicked) clicked = i;
  }
  // The queue holds just the clicked station, so its neighbours in the list do not follow it.
  if (clicked) app.play_list({list[*clicked]->as_track()}, 0);
}

}  // namespace

// The query must come in lowered. A name matches on any part, a code only as a whole: "de" accepts
// the code DE, while "d" alone has to be found in the name.
bool country_passes(const models::RadioCountry& c, std::string_view query) {
  return query.empty() || contains(c.name, query) || textutil::lower(c.code) == query;
}

// Tags are searched as one raw text, so a query may match part of a tag or run across a comma.
bool station_passes(const models::RadioStation& s, std::string_view query) {
  return query.empty() || contains(s.name, query) || contains(s.tags, query);
}

// Returns pointers into the given list, in its order. They hold only while that list lives and is
// not changed, so don't pass a temporary.
std::vector<const models::RadioStation*> stations(const std::vector<models::RadioStation>& list, std::string_view query) {
  std::vector<const models::RadioStation*> out;
  out.reserve(list.size());
  for (const models::RadioStation& s : list)
    if (station_passes(s, query)) out.push_back(&s);
  return out;
}

// As many columns as fit at 150 points or more with gaps of 12, since n * 150 + (n - 1) * 12 <=
// width gives n <= (width + 12) / 162. A width of 474 gives exactly 3 cards of 150; 473 gives 2.
// The minimum of 1 keeps country_grid from dividing by zero.
int country_columns(float width) { return std::max(1, static_cast<int>(std::floor((width + 12) / 162))); }

// Joins codec, bitrate and up to two tags, leaving out what is missing: "mp3", 128 and "pop,
// ,rock,jazz" give "MP3 · 128 kbps · pop, rock".
std::string station_meta(const models::RadioStation& s) {
  std::vector<std::string> parts;
  if (!s.codec.empty()) parts.push_back(textutil::upper(s.codec));
  if (s.bitrate > 0) parts.push_back(applog::fill("{} kbps", {std::to_string(s.bitrate)}));
  std::vector<std::string> tags;
  std::string_view rest = s.tags;
  // Blank pieces are not counted, so the loop goes on past them until it has two tags or the text
  // ends.
  while (tags.size() < 2) {
    const std::size_t comma = rest.find(',');
    // Without a comma the length is npos and the piece is the whole rest, so the last tag is read
    // before the loop breaks.
    const std::string_view t = textutil::trim_white_space(rest.substr(0, comma));
    if (!t.empty()) tags.emplace_back(t);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (!tags.empty()) parts.push_back(tags.size() == 2 ? tags[0] + ", " + tags[1] : tags[0]);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// Draws header and filter in every state, then either the countries or the chosen country's
// stations. Each half returns early while loading, on failure or when nothing passes the filter,
// so the code after those tests can dereference the value.
void radio(Ui& ui, app::App& app) {
  // With no automatic spacing, the add_space calls are the only gaps, which the height sums in
  // this file count on.
  ui.set_spacing(0);
  const auto& pal = app.appearance.palette;
  header(ui, app);
  ui.add_space(18);
  const bool chosen = app.browsing.radio.country.has_value();
  const FontId f = FontId::proportional(14);
  const Rect frow = css::row(ui, css::line_h(ui, f) + 18 + 2 * css::hairline(ui));
  const Rect pill = Rect::from_min_size(frow.min, {std::min(frow.width(), 420.0f), frow.height()});
  search_pill(ui, pal, pill, "radio-filter", 10, 14, chosen ? "Filtrer les stations…" : "Filtrer les pays…",
              app.browsing.radio.filter, true);
  ui.add_space(20);
  // Trimmed and lowered once here, because the filter functions lower only the text they search. A
  // filter of spaces becomes empty and lets everything through.
  const std::string query = textutil::lower(textutil::trim_white_space(app.browsing.radio.filter));
  if (!chosen) {
    const auto& cs = app.browsing.radio.countries;
    if (cs.is_loading()) return loading(ui, pal, "Chargement des pays…");
    if (cs.is_failed()) {
      if (widgets::failed_notice(ui, pal, "Annuaire radio injoignable. Réessayez plus tard.", *cs.failure()))
        app.load_radio_countries();
      return;
    }
    std::vector<const models::RadioCountry*> list;
    for (const auto& c : *cs.value())
      if (country_passes(c, query)) list.push_back(&c);
    if (list.empty()) return notice(ui, pal, "", "Aucun pays trouvé");
    country_grid(ui, app, list);
    ui.add_space(kPageEnd);
    return;
  }
  auto it = app.browsing.radio.stations.find(app.browsing.radio.country->code);
  // A country with no entry yet is shown as loading, the same as one whose request is running.
  if (it == app.browsing.radio.stations.end() || it->second.is_loading()) return loading(ui, pal, "Chargement des stations…");
  if (it->second.is_failed()) {
    if (widgets::failed_notice(ui, pal, "Impossible de charger les stations.", *it->second.failure()))
      app.select_radio_country(*app.browsing.radio.country);
    return;
  }
  const std::vector<const models::RadioStation*> list = stations(*it->second.value(), query);
  if (list.empty()) return notice(ui, pal, "", "Aucune station");
  station_rows(ui, app, list);
  ui.add_space(kPageEnd);
}

}  // namespace ui::listen
