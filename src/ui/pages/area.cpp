// The page area every scrolling page is drawn in (its scroll memory keyed by the page's id,
// a 24-point frame), and the French long date of the service's date texts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/saturate.hpp"
#include "service/account.hpp"
#include "base/textutil.hpp"
#include "ui/frame/debug.hpp"
#include "ui/pages.hpp"

namespace ui::pages {

namespace {

constexpr float kFrame = 24;

constexpr const char* kMonths[12] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                     "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// A signed decimal integer: an optional '+', then digits only, within 64 bits.
std::optional<std::int64_t> whole_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto u = textutil::parse_u64(s);
  if (!u || s.empty() || s.front() == '+') return std::nullopt;
  if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(*u);
}

std::string long_date(std::int64_t day, std::int64_t month, std::int64_t year) {
  const std::int64_t m = std::clamp<std::int64_t>(month - 1, 0, 11);
  return std::to_string(day) + " " + kMonths[m] + " " + std::to_string(year);
}

}  // namespace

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

std::optional<float> debug_scroll(const char* value) {
  if (!value) return std::nullopt;
  auto v = textutil::parse_number(value);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

namespace {

// The search for OM_DEBUG_SCROLL's text: the offsets asked for in the last two frames (an
// offset asked for is drawn at from the next frame on).
struct Seek {
  float asked = 0, before = 0;
};

// The offset that brings a text to the top of the area: further down by most of a viewport
// until the text is drawn inside the area (so that lists drawing only their visible rows are
// read too), then the offset that puts it 8 points below the top, or as near as the page's
// end allows. The text is followed when what is above it grows (rows arriving); past the
// page's end without it the search starts over. Screenshots wait until it stands still.
float seek_text(Ui& ui, Rect area, const std::string& id, std::string_view text) {
  Context cx = ui.ctx();
  cx.record_texts(true);
  Seek& s = cx.data<Seek>(Id::of("debug-seek").with(id));
  // The offset last frame was drawn at, and so its texts; less than asked at the page's end.
  const float at = cx.data<float>(Id::of("debug-seek-at").with(id), 0.0f);
  const bool held = at + 1 < s.before;
  std::optional<float> want;
  for (const DrawnText& t : cx.drawn_texts())
    if (t.text == text && area.contains(t.shown.center())) {
      want = std::max(0.0f, at + t.shown.min.y - area.min.y - 8);
      break;
    }
  const float next = want ? *want : held ? 0 : at + area.height() * 0.8f;
  const bool still = want && (std::abs(*want - at) <= 1 || (held && std::abs(*want - s.before) <= 1));
  s.before = s.asked;
  s.asked = next;
  if (!still) {
    cx.request_repaint();
    hold_debug_shot(cx);
  }
  return next;
}

}  // namespace

void page_area(Ui& ui, const std::string& id, const std::function<void(Ui&)>& content) {
  Rect r(ui.cursor(), ui.max_rect().max);
  if (!r.is_positive()) return;
  // Read every time so that a screenshot can show any part of any page: a number is an
  // offset, any other text is a text to bring to the top.
  const char* asked = std::getenv("OM_DEBUG_SCROLL");
  std::optional<float> forced = debug_scroll(asked);
  const bool seeking = asked && *asked && !forced;
  if (seeking) forced = seek_text(ui, r, id, asked);
  const Vec2 at = ui.scroll_area(
      r, id,
      [&](Ui& area) {
        const Rect inner = area.max_rect();
        const Rect framed({inner.min.x + kFrame, inner.min.y + kFrame}, {inner.max.x - kFrame, inner.max.y});
        // The margin is room, not a cut: a header cover's shadow spreads into it on the left
        // and at the top. The right edge still cuts what runs past it.
        Context cx = area.ctx();
        Ui frame(cx, area.make_id("page-frame"), framed,
                 area.painter().with_clip_rect(Rect(inner.min, {framed.max.x, inner.max.y})));
        frame.set_enabled(area.enabled());
        frame.set_scroll_style(area.scroll_style());
        frame.set_spacing(area.spacing());
        content(frame);
        area.set_cursor({inner.min.x, frame.cursor().y + kFrame});
      },
      true, false, forced);
  if (seeking) ui.ctx().data_set<float>(Id::of("debug-seek-at").with(id), at.y);
}

std::string fr_date(std::string_view text) {
  const std::string_view trimmed = textutil::trim_white_space(text);
  if (auto n = textutil::parse_number(trimmed)) {
    const std::int64_t ms = om::saturate_i64(*n);
    std::int64_t z = ms / 86400000;
    if (ms % 86400000 < 0) --z;  // towards minus infinity before 1970
    const ::account::CivilDate c = ::account::civil_from_days(z);
    return long_date(c.day, c.month, c.year);
  }
  // The date part of an ISO date or date-time: its first 10 bytes, whole characters only.
  if (text.size() < 10 || (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80))
    return {};
  std::vector<std::int64_t> parts;
  for (std::string_view piece : textutil::split(text.substr(0, 10), '-'))
    if (auto v = whole_number(piece)) parts.push_back(*v);
  if (parts.size() != 3) return {};
  return long_date(parts[2], parts[1], parts[0]);
}

}  // namespace ui::pages
