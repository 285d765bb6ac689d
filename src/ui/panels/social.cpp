// The social panel: a tall card at the window's right edge with the user search, the friend
// requests, the friends online and offline with what they play, the Discord suggestions and,
// in a listen-together session, the jam's proposals with their votes. It owns no data: it
// draws copies of the friends lists taken at the start of the frame, refreshes them every 20 s
// while open, and turns clicks into App calls.
#include "ui/panels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/panels/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::panels {

namespace {

// In seconds, the unit of the input clock it is compared with in social().
constexpr double kRefreshEvery = 20;

// Built on the first call and kept for the run, so callers may hold the reference across a frame.
const FontId& label_font() {
  static const FontId f = kit::semibold(14);
  return f;
}
const FontId& sub_font() {
  static const FontId f = FontId::proportional(12);
  return f;
}

// 32 is the avatar's height, so short texts never squeeze it, and 12 leaves 6 points above and
// below. Text lines of 17 and 14 give max(31, 32) + 12 = 44. friend_row calls this as well to tint
// the row before it is drawn, so both must pass the same subtitle state.
float person_height(const Ui& ui, bool subtitle) {
  const float l = css::line_h(ui, label_font()) + (subtitle ? css::line_h(ui, sub_font()) : 0);
  return std::max(l, 32.0f) + 12;
}

// A JSON number as a signed count of milliseconds, saturating; anything else (and NaN) is 0.
std::int64_t stamp_of(const api::Json& v) {
  // Tested before the signed branch so that a value beyond the signed range is clamped instead of
  // converted: 2^63 becomes 2^63 - 1.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (!v.is_number_float()) return 0;
  return om::saturate_i64(v.get<double>());
}

// An empty artist drops the separator too, leaving the bare title.
std::string track_part(const models::Track& t) {
  return t.artist.empty() ? t.title : t.title + " · " + t.artist;
}

// The flag decides how zero reads. With true only 1 is singular, giving "0 votes"; with false 0
// and 1 both are, giving "0 serveur". From 2 on, both give "s".
std::string plural(std::int64_t n, bool one_is_singular_only) {
  return (one_is_singular_only ? n == 1 : n < 2) ? "" : "s";
}

bool has_id(const auto& list, std::string_view id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
}

// Only raises the flag: social() hides the panel once the card has been drawn, so the current
// frame still finishes its rows.
void open_profile(app::App& app, const std::string& id, bool& close) {
  close = true;
  app.navigate(app::Page::profile(id));
}

}  // namespace

// Laid out leftwards from the given right edge. The rectangle comes back with the response because
// the width depends on the label, and callers need its left edge to place what stands before the
// button.
std::pair<Rect, Response> social_button(Ui& ui, const theme::Palette& pal, Id id,
                                        std::string_view glyph, std::string_view label, float right,
                                        float cy, bool secondary) {
  const FontId font = kit::bold(12);
  const float lw = css::width(ui, label, font), gw = glyph.empty() ? 0 : css::icon_w(ui, glyph, 12) + 5;
  // 10 points of padding on each side, plus the glyph and its gap of 5. A label of 40 without a
  // glyph makes 60, so right = 300 puts the left edge at 240; a glyph 12 wide makes it 77.
  const float w = lw + 20 + gw, h = css::line_h(ui, font) + 10;
  const Rect r({right - w, cy - h / 2}, {right, cy + h / 2});
  const Response resp = ui.interact(r, id, Sense::Click);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  // Hover wins over both styles, so a secondary button also turns to the primary hover colour.
  const Color fill = resp.hovered ? pal.primary_hover : secondary ? pal.surface_hover : pal.primary;
  const Color ink = secondary ? pal.text : Color{0, 0, 0, 255};
  ui.painter().rect_filled(r, h / 2, fill);
  float x = r.min.x + 10;
  if (!glyph.empty()) x += css::icon_left(ui, glyph, ink, x, cy, 12) + 5;
  css::text_mid(ui, font, ink, label, x, cy, INFINITY);
  return {r, resp};
}

// The row is the text line plus 14: 10 above it and 4 below. No count means nothing after the
// title, while a count of zero is drawn as "0", as under "En ligne" when nobody is there.
void social_title(Ui& ui, Color color, Color count_color, std::string_view text,
                  std::optional<std::size_t> count) {
  const FontId font = kit::bold(11);
  const Rect r = css::row(ui, css::line_h(ui, font) + 14);
  const float lh = css::line_h(ui, font);
  // The returned rectangle gives the title's drawn right edge, from which the count is placed.
  const Rect t = css::put(ui, font, css::galley(ui, textutil::upper(text), font, color, 1, INFINITY),
                          color, r.min.x + 16, r.min.y + 10, lh);
  if (!count) return;
  const FontId cf = kit::semibold(11);
  const std::string n = std::to_string(*count);
  css::put(ui, cf, css::galley(ui, n, cf, count_color, 0, INFINITY), count_color, t.max.x + 6,
           r.min.y + 10, lh);
}

// Draws one person for the search results, requests, friends and suggestions. The action on the
// right is laid out first, since its width decides how much is left for the texts. The caller
// carries out the returned clicks, except a refusal, which is handled here.
RowClicks social_row(Ui& ui, app::App& app, std::string_view id, std::string_view label,
                     float opacity, const std::optional<Subtitle>& subtitle, Presence presence,
                     const RowAction& action) {
  const theme::Palette& pal = app.appearance.palette;
  const float h = person_height(ui, subtitle.has_value());
  const Rect row = ui.allocate_exact_size({ui.available_width(), h}, Sense::Hover).first;
  const Rect band({row.min.x + 8, row.min.y}, {row.max.x - 8, row.max.y});
  // The height is already allocated at this point, so a row out of view still counts in the scroll
  // length; it merely draws nothing and reports no click.
  if (!band.intersects(ui.clip_rect())) return {};
  const Id base = ui.id().with("person").with(id);
  const Response resp = ui.interact(row, base, Sense::Click);
  const Painter& p = ui.painter();
  if (resp.hovered) {
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    p.rect_filled(band, kit::kCorner, pal.surface);
  }
  const float cy = row.center().y;
  const Rect av({row.min.x + 16, cy - 16}, {row.min.x + 48, cy + 16});
  avatar(ui, app, id, label, opacity, av);
  if (presence != Presence::None) {
    const Vec2 c{av.max.x - 4, av.max.y - 4};
    // The larger disc in the panel's colour makes a ring of 2 points that parts the dot from the
    // avatar.
    p.circle_filled(c, 5, pal.bg_elevated);
    p.circle_filled(c, 3, presence == Presence::Online ? Color::hex(0x1ED760) : pal.text_muted.faded(opacity));
  }

  using K = RowAction::Kind;
  const float R = row.max.x - 8;
  // L is the limit the texts may reach. It starts at the row's inner edge, and each action drawn
  // below pulls it left past itself plus a gap.
  float L = R;
  bool acted = false, refused = false;
  switch (action.kind) {
    case K::None: break;
    case K::Button:
      // A button without a label stands for someone who is already a friend: plain "Ami" text,
      // with nothing to click. The search results rely on this.
      if (action.label.empty()) {
        const Rect t = css::text_right(ui, FontId::proportional(12), pal.text_muted, "Ami", R, cy);
        L = t.min.x - 10;
      } else {
        const auto [r, b] = social_button(ui, pal, base.with("act"), action.glyph, action.label, R, cy, false);
        acted = b.clicked;
        L = r.min.x - 10;
      }
      break;
    case K::Leave: {
      const auto [r, b] = social_button(ui, pal, base.with("act"), icon::stop, "Quitter", R, cy, true);
      acted = b.clicked;
      L = r.min.x - 10;
      break;
    }
    case K::PlayLast: {
      const Rect r({R - kit::kIconButton, cy - kit::kIconButton / 2}, {R, cy + kit::kIconButton / 2});
      const Response b = ui.interact(r, base.with("act"), Sense::Click);
      p.rect_filled(r, kit::corner(kit::kIconButton / 2), b.hovered ? pal.primary_hover : pal.primary);
      css::icon(ui, icon::play, Color{0, 0, 0, 255}, r.center().x, cy, 12);
      if (b.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
      ui.tooltip(b, "Écouter son dernier titre");
      acted = b.clicked;
      L = R - 42;
      break;
    }
    case K::AcceptRefuse: {
      const std::string sid(id);
      refused = css::button_at(ui, "no-" + sid, icon::xmark, R - 14, cy, 12,
                               pal.text_secondary, pal.text, "Refuser")
                    .clicked;
      // RowClicks has a single action flag, and it means accept here, so the refusal is sent from
      // inside the row and never reaches the caller.
      if (refused) app.reject_friend(sid);
      acted = css::button_at(ui, "yes-" + sid, icon::check, R - 52, cy, 12,
                             pal.text_secondary, pal.text, "Accepter")
                  .clicked;
      L = R - 76;
      break;
    }
  }

  // Clamped at zero because a wide button in a narrow row could leave L to the left of the texts.
  const float x = av.max.x + 10, w = std::max(0.0f, L - x);
  const float l1 = css::line_h(ui, label_font()), l2 = subtitle ? css::line_h(ui, sub_font()) : 0;
  // Without a subtitle l2 is 0, so the label alone is centred on the row.
  const float top = cy - (l1 + l2) / 2;
  const Color lc = pal.text.faded(opacity);
  css::put(ui, label_font(), css::galley(ui, label, label_font(), lc, 0, w), lc, x, top, l1);
  if (subtitle) {
    // A friend whose last track can be played keeps a full-strength subtitle even when the label
    // is faded.
    const Color sc = action.kind == K::PlayLast ? subtitle->color : subtitle->color.faded(opacity);
    const float sy = top + l1 + l2 / 2;
    float sx = x;
    if (!subtitle->glyph.empty()) {
      const bool music = subtitle->glyph == icon::music;
      sx += css::icon_left(ui, subtitle->glyph, sc, sx, sy, music ? 10 : 12) + (music ? 2 : 0);
    }
    sx += css::width(ui, " ", sub_font());
    // The glyph and the space have used up part of the width, so the text gets only the rest: with
    // w = 200 and sx 16 past x, that is 184.
    css::put(ui, sub_font(), css::galley(ui, subtitle->text, sub_font(), sc, 0, std::max(0.0f, x + w - sx)),
             sc, sx, top + l1, l2);
  }
  // The button lies inside the row's click area, so the row counts as clicked only if neither
  // accept nor refuse was. Otherwise answering someone would also open their profile.
  return {resp.clicked && !acted && !refused, acted};
}

// Decides what a friend's row says and offers from the current state, without drawing or changing
// anything. friend_row passes the result on to social_row and then reads the same action to know
// what a click means.
FriendLook friend_look(const app::App& app, const models::Friend& f, std::int64_t now_ms) {
  const theme::Palette& pal = app.appearance.palette;
  FriendLook look;
  // True only while this user is a listener and this very friend is the host; the host is tested
  // for presence before its id is read.
  look.in_session = app.remote.together.role == app::Role::Listener && app.remote.together.host &&
                    app.remote.together.host->id == f.id;
  const bool listener = f.session && f.session->role == "listener";
  // The first match wins: the track playing now, then whose session they listen to, then the last
  // track. "En ligne" appears only for an online friend without a last track, and an offline one
  // without it gets no subtitle at all.
  if (f.listening && f.nowPlaying && f.nowPlaying->track) {
    look.subtitle = Subtitle{icon::music, pal.primary, track_part(*f.nowPlaying->track)};
  } else if (listener) {
    look.subtitle = Subtitle{"", pal.text_secondary, "Écoute avec " + f.session->hostName};
  } else if (!f.lastTrack) {
    if (f.online) look.subtitle = Subtitle{"", pal.text_secondary, "En ligne"};
  } else {
    std::string text = track_part(*f.lastTrack);
    const auto it = f.lastTrack->extra.find("playedAt");
    // The extra fields are free-form JSON, so a missing or non-numeric time simply leaves the
    // track without its "when".
    if (it != f.lastTrack->extra.end() && it->second.is_number()) {
      const std::string when = relative_time(stamp_of(it->second), now_ms);
      if (!when.empty()) text += " · " + when;
    }
    look.subtitle = Subtitle{icon::clock_rotate_left, pal.text_secondary, std::move(text)};
  }

  using K = RowAction::Kind;
  // Leaving the shared session comes before joining, and joining before replaying. PlayLast is
  // chosen only when lastTrack holds a value, and friend_row dereferences it on that promise.
  if (look.in_session) look.action = {K::Leave, "", ""};
  else if (f.listening || f.session) look.action = {K::Button, icon::headphones, "Écouter"};
  else if (f.lastTrack) look.action = {K::PlayLast, "", ""};

  look.label = f.username;
  // A host without listeners keeps the bare name. One listener gives "name · 1 auditeur", three
  // give "name · 3 auditeurs".
  if (f.session && f.session->role == "host" && f.session->listenerCount >= 1) {
    const std::int64_t n = f.session->listenerCount;
    look.label = applog::fill("{} · {} auditeur{}", {f.username, std::to_string(n), plural(n, true)});
  }
  look.opacity = f.online ? 1.0f : look.action.kind == K::PlayLast ? 0.6f : 0.55f;
  return look;
}

// For artist "A", the first proposal in jam mode with 1 vote reads "Passe ensuite · A · 1 vote";
// any other with none reads "A · 0 votes".
std::string proposal_subtitle(const together::Suggestion& s, bool first_passes) {
  return applog::fill("{}{} · {} vote{}", {first_passes ? "Passe ensuite · " : "", s.track.artist,
                                          std::to_string(s.votes), plural(s.votes, true)});
}

void friend_row(Ui& ui, app::App& app, const models::Friend& f, bool& close) {
  using namespace std::chrono;
  // A clock before the epoch counts as 0, so friend_look never gets a negative time.
  const std::int64_t now = std::max<std::int64_t>(app.clock->wall_ms(), 0);
  const FriendLook look = friend_look(app, f, now);
  if (look.in_session) {
    // The tint is painted before social_row so that it lies beneath the avatar and texts. The
    // cursor still stands at the row's top here, and the height must match the one social_row is
    // about to allocate.
    const Vec2 at = ui.cursor();
    const float h = person_height(ui, look.subtitle.has_value());
    ui.painter().rect_filled(Rect({at.x + 8, at.y}, {at.x + ui.available_width() - 8, at.y + h}), 8,
                             app.appearance.palette.primary.faded(0.12f));
  }
  const RowClicks c = social_row(ui, app, f.id, look.label, look.opacity, look.subtitle,
                                 f.online ? Presence::Online : Presence::Offline, look.action);
  // Follows the choices made in friend_look: leave, replay the last track, and otherwise the
  // listen button, which is the only action remaining.
  if (c.action) {
    if (look.in_session) app.leave_session(false);
    else if (look.action.kind == RowAction::Kind::PlayLast) app.play_list({*f.lastTrack}, 0);
    else app.follow_friend(f.id);
  }
  if (c.row) open_profile(app, f.id, close);
}

// Returns the index in buttons of the one clicked, or nothing when none was or the row is out of
// view. The height follows the same rule as the person rows, so both kinds line up.
std::optional<std::size_t> proposal_row(Ui& ui, const theme::Palette& pal, std::string_view key,
                                        std::string_view title, std::string_view subtitle,
                                        const std::vector<std::string>& buttons) {
  const FontId tf = label_font(), sf = sub_font();
  const float t = css::line_h(ui, tf), s = css::line_h(ui, sf);
  const float h = std::max(t + s, 32.0f) + 12;
  const auto [row, resp] = ui.allocate_exact_size({ui.available_width(), h}, Sense::Hover);
  if (!row.intersects(ui.clip_rect())) return std::nullopt;
  if (resp.hovered) {
    ui.painter().rect_filled(Rect({row.min.x + 8, row.min.y}, {row.max.x - 8, row.max.y}), kit::kCorner, pal.surface);
    // The subtitle may be cut to fit beside the buttons, so the tooltip gives it whole.
    ui.tooltip(resp, subtitle);
  }
  const float cy = row.center().y;
  std::optional<std::size_t> clicked;
  float right = row.max.x - 16;
  // Buttons are placed from the right, so the last goes first and buttons[0] ends up leftmost. The
  // test runs before the decrement: two buttons visit 1 then 0, and an empty list never enters,
  // with no unsigned wrap.
  for (std::size_t i = buttons.size(); i-- > 0;) {
    const Id id = ui.id().with("proposal").with(key).with(static_cast<std::uint64_t>(i));
    const auto [r, b] = social_button(ui, pal, id, "", buttons[i], right, cy, false);
    if (b.clicked) clicked = i;
    right = r.min.x - 10;
  }
  const float x = row.min.x + 16, w = std::max(0.0f, right - x), top = cy - (t + s) / 2;
  css::put(ui, tf, css::galley(ui, title, tf, pal.text, 0, w), pal.text, x, top, t);
  css::put(ui, sf, css::galley(ui, subtitle, sf, pal.text_secondary, 0, w), pal.text_secondary, x,
           top + t, s);
  return clicked;
}

// A search replaces the whole body with its results; without one, the sections follow from
// requests down to jam proposals. Profile clicks come back through close, while the other clicks
// go straight to the app.
void social_body(Ui& ui, app::App& app, bool& close) {
  const theme::Palette& pal = app.appearance.palette;
  const Color muted = pal.text_muted;
  using K = RowAction::Kind;
  // A click changes the lists: the frame draws what they held when it began.
  const std::vector<models::Friend> friends = app.social.friends;
  const std::vector<models::PendingRequest> requests = app.social.requests;

  // A query made only of spaces counts as no search.
  if (!textutil::trim_white_space(app.social.query).empty()) {
    social_title(ui, pal.text_secondary, muted, "Résultats", std::nullopt);
    // "Nobody" only once the service said so: before, the spinner or the failure.
    bool retry = false;
    // The result is dereferenced below, so anything short of a settled answer must return here.
    // Not asked is tested first and then draws nothing under the title.
    if (app.social.results.is_not_asked() ||
        widgets::unsettled(ui, pal, app.social.results, "Recherche…", retry)) {
      if (retry) app.search_users();
      return;
    }
    const std::vector<models::PendingRequest> hits = *app.social.results.value();
    for (const auto& u : hits) {
      // Starts as the empty button, drawn as "Ami". Someone who is not a friend gets "Accepter" if
      // their request is already pending, "Ajouter" otherwise, and the click below makes the same
      // distinction.
      RowAction act{K::Button, "", ""};
      const bool asked = has_id(requests, u.id);
      if (!has_id(friends, u.id)) act = asked ? RowAction{K::Button, icon::check, "Accepter"}
                                              : RowAction{K::Button, icon::user_plus, "Ajouter"};
      const RowClicks c = social_row(ui, app, u.id, u.username, 1, std::nullopt, Presence::None, act);
      if (c.action) asked ? app.accept_friend(u.id) : app.add_friend(u.id);
      if (c.row) open_profile(app, u.id, close);
    }
    if (hits.empty()) social_empty(ui, muted, {"Personne ne porte ce nom."});
    return;
  }

  if (!requests.empty()) {
    social_title(ui, pal.text_secondary, muted, "Demandes", requests.size());
    for (const auto& r : requests) {
      const RowClicks c = social_row(ui, app, r.id, r.username, 1,
                                     Subtitle{"", pal.text_secondary, "Veut être votre ami"},
                                     Presence::None, {K::AcceptRefuse, "", ""});
      // Here action means accept only; social_row has already sent a refusal.
      if (c.action) app.accept_friend(r.id);
      if (c.row) open_profile(app, r.id, close);
    }
  }
  if (friends.empty()) {
    social_title(ui, pal.text_secondary, muted, "Amis", std::nullopt);
    // Reached only with an empty list, so friends already loaded stay on screen even if a later
    // refresh fails. A known failure, which offers a retry, comes before the spinner, and "no
    // friends" is said last.
    if (const std::string* failure = app.loads.failure(app::SignedInLoad::Friends)) {
      if (widgets::failed_notice(ui, pal, "", *failure, true, true)) app.refresh_social();
    } else if (app.loads.waiting(app::SignedInLoad::Friends)) {
      widgets::loading_notice(ui, pal, "Chargement des amis…", true);
    } else {
      social_empty(ui, muted, {"Aucun ami pour l'instant.", "Cherche quelqu'un ci-dessus pour l'ajouter."});
    }
    return;
  }
  // These point into the local copy, which is not modified while they are in use, so a click that
  // changes the app's list leaves them valid.
  std::vector<const models::Friend*> online, offline;
  // The conditional picks the vector itself, not a copy, and friends keep their relative order
  // within each group.
  for (const auto& f : friends) (f.online ? online : offline).push_back(&f);
  social_title(ui, pal.text_secondary, muted, "En ligne", online.size());
  for (const auto* f : online) friend_row(ui, app, *f, close);
  if (online.empty()) social_empty(ui, muted, {"Personne en ligne pour l'instant."});
  if (!offline.empty()) {
    social_title(ui, pal.text_secondary, muted, "Hors ligne", offline.size());
    for (const auto* f : offline) friend_row(ui, app, *f, close);
  }

  const std::vector<models::Friend> suggestions = app.social.discord_suggestions;
  if (!suggestions.empty()) {
    social_title(ui, pal.text_secondary, muted, "Suggestions Discord", std::nullopt);
    for (const auto& s : suggestions) {
      const std::int64_t n = s.sharedGuildCount;
      // One shared server gives "1 serveur en commun", three give "3 serveurs en commun".
      const Subtitle sub{"", pal.text_secondary,
                         applog::fill("{} serveur{} en commun", {std::to_string(n), plural(n, false)})};
      const RowClicks c = social_row(ui, app, s.id, s.username, 1, sub, Presence::None,
                                     {K::Button, icon::user_plus, "Ajouter"});
      if (c.action) app.add_suggested_friend(s.id);
      if (c.row) open_profile(app, s.id, close);
    }
  }

  // A reference to the live session, unlike the copied lists above, so the jam state is read as it
  // stands at each use.
  const together::Together& t = app.remote.together;
  const bool host = t.role == app::Role::Host;
  // The host gets the section even when it is empty, to reach the jam switch; a listener gets it
  // only when there are proposals, and anyone else never does.
  if (!host && !(t.role == app::Role::Listener && !t.suggestions.empty())) return;
  social_title(ui, pal.text_secondary, muted, "Titres proposés", std::nullopt);
  if (host) {
    // The test asks whether the optional holds a value, not what the value is: the only button has
    // index 0, and a click on it still counts as true.
    if (proposal_row(ui, pal, "jam", "Mode jam",
                     "La proposition la plus votée passe automatiquement après le titre en cours",
                     {t.jam ? "Activé" : "Activer"}))
      app.toggle_jam();
  } else if (t.jam) {
    social_empty(ui, muted, {"Mode jam : la proposition la plus", "votée passe ensuite."});
  }
  // Copied before the loop because voting or accepting may change the session's list while s
  // refers to one of its entries.
  const std::vector<together::Suggestion> props = t.suggestions;
  for (std::size_t i = 0; i < props.size(); ++i) {
    const together::Suggestion& s = props[i];
    // Voting is at index 0 for everyone and adding at index 1 for the host alone, so a hit of 1
    // can come only from the host. An empty optional equals neither.
    std::vector<std::string> buttons{s.voted ? "Voté" : "Voter"};
    if (host) buttons.push_back("Ajouter");
    const auto hit = proposal_row(ui, pal, s.track.id, s.track.title,
                                  proposal_subtitle(s, i == 0 && t.jam), buttons);
    if (hit == 0u) app.vote_suggestion(s.track.id);
    else if (hit == 1u) app.accept_suggestion(s.track.id);
  }
  if (props.empty()) social_empty(ui, muted, {"Aucune proposition pour l'instant."});
}

// Runs once per frame while the panel is open: it refreshes the lists when due, draws the card
// with its fixed header and search field, then applies the request to close.
void social(Context& ctx, app::App& app) {
  if (!app.chrome.social_panel) return;
  const theme::Palette& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const Rect C = ctx.screen_rect();
  // 340 points wide and 8 from the right edge. A window of 1000 by 800 gives x from 652 to 992 and
  // y from 64 to 702.
  const Rect P({C.max.x - 348, C.min.y + 64}, {C.max.x - 8, C.max.y - 98});

  const double now = ctx.input().time;
  // The time of the last refresh lives in the context between frames. Starting at -100 makes the
  // first opening refresh at once, even at time 0, since 100 is already past the 20 seconds.
  double& last = ctx.data<double>(Id::of("social-panel"), -100.0);
  if (now - last >= kRefreshEvery) {
    last = now;
    app.refresh_social();
  }
  // An idle interface may draw no frame, and the check above runs only when one is drawn, so the
  // next one is asked for here.
  ctx.request_repaint_after(kRefreshEvery);

  bool close = false;
  Ui probe = ctx.screen_ui();
  const float px = css::hairline(probe);
  floating(ctx, Id::of("social-panel-card"), P, pal.border, pal, px, [&](Ui& ui) {
    const Rect in = ui.max_rect();
    const float left = in.min.x, right = in.max.x, T = in.min.y + 12;
    css::text_mid(ui, kit::bold(17), pal.text, "Social", left + 16, T + 16, 200);
    if (css::button_at(ui, "social-close", icon::xmark, right - 26, T + 16, 16,
                       pal.text_secondary, pal.text, "Fermer")
            .clicked)
      close = true;
    css::hline(ui, pal.border, left, right, T + 42);

    const float S = T + 42 + px + 10;
    const Rect B({left + 12, S}, {right - 12, S + kit::kPillH});
    ui.painter().rect_filled(B, kit::corner(kit::kPillH / 2), square ? pal.bg : pal.surface);
    css::Input field;
    field.key = "social-search";
    field.placeholder = "Rechercher un ami…";
    field.text_color = pal.text;
    field.placeholder_color = pal.text_muted;
    // Takes the focus request and clears it in one step. Left set, it would pull the keyboard back
    // to the field in each frame.
    field.request_focus = std::exchange(app.chrome.social_focus, false);
    // The left inset of 38 keeps the typed text clear of the magnifying glass, whose centre is at
    // 20.
    const Response r = field.show(ui, Rect({B.min.x + px + 38, B.min.y}, {B.max.x - 12, B.max.y}),
                                  app.social.query);
    if (r.has_focus) css::border(ui, B, kit::corner(kit::kPillH / 2), pal.accent_text);
    else if (square) css::border(ui, B, 0, kit::field_line(pal));
    css::icon(ui, icon::magnifying_glass, r.has_focus ? pal.text : pal.text_secondary,
              B.min.x + px + 20, B.center().y, 16);
    if (r.changed) app.search_users();

    // Only this lower part scrolls; the title, close button and search field stay in place above
    // it.
    Ui area = ui.child(Rect({left, S + 40}, {right, in.max.y}), "social-area");
    widgets::solid_scroll(area, pal);
    area.scroll_area(area.max_rect(), "social-body", [&](Ui& s) {
      s.set_spacing(0);
      s.add_space(4);
      social_body(s, app, close);
      s.add_space(10);
    });
    return in.height();
  });

  // Applied after drawing, so the close button, an opened profile and Escape all end the panel in
  // the same place.
  if (close || ctx.input().key_pressed(Key::Escape)) app.chrome.social_panel = false;
}

}  // namespace ui::panels
