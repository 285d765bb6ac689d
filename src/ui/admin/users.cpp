// The console's users tab: statistics over every account, the search, and one card per account
// with its state badges and the staff actions that can be taken on it. Every button only opens
// the action's question; confirming it runs the action.
#include <algorithm>
#include <cmath>

#include "base/textutil.hpp"
#include "ui/admin.hpp"
#include "ui/admin/internal.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"

namespace ui::admin {

namespace {
// Lists the accounts with their figures, a search and the staff actions, and draws only the cards
// in view so that a long list stays cheap. users_tab first calls derive, which keeps the
// statistics, the searchable text, the matches and the card positions between frames and rebuilds
// only what a new console or query affects. It then finds the first visible card, has user_card
// draw from there to the bottom of the view, and records the heights that result. Those heights
// feed the positions used on the next frame. The functions that judge a record are separate from
// those that draw.
constexpr Color kPurple = Color::hex(0xA855F7), kAmber = Color::hex(0xE0A030), kGreen = Color::hex(0x30D158),
                kRed = Color::hex(0xED4245), kGold = Color::hex(0xF5C542);

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An account counts as linked once its subject is not empty; no other member is consulted.
bool omid_linked(const api::Json& u) { return !str(u, "omidSubject").empty(); }
bool listening(const api::Json& u) { return !member(u, "nowPlaying").is_null(); }
}  // namespace

bool omid_exclusive(const api::Json& console) { return flag(member(console, "omid"), "exclusive"); }

// Name and email are searched as one lower-case text, and a blank query matches everyone. derive
// applies the same rule to text it has stored, so the two must be kept alike.
bool user_matches(const api::Json& user, std::string_view query) {
  const std::string q = textutil::lower(textutil::trim_white_space(query));
  if (q.empty()) return true;
  return textutil::lower(str(user, "username") + " " + str(user, "email")).find(q) != std::string::npos;
}

// Walks the accounts once, adding each test as 0 or 1. The labels double as keys for stat_glyph,
// so a label changed here must be changed there too.
std::vector<std::pair<std::string, std::size_t>> user_stats(const api::Json& users, bool exclusive) {
  std::size_t admins = 0, linked = 0, waiting = 0, listeners = 0, sanctioned = 0;
  for (const auto& u : users) {
    admins += flag(u, "isAdmin");
    linked += omid_linked(u);
    waiting += !flag(u, "confirmed");
    listeners += listening(u);
    // An account under both bans counts once.
    sanctioned += flag(u, "banned") || flag(u, "bugBanned");
  }
  std::vector<std::pair<std::string, std::size_t>> out{{"Utilisateurs", users.size()}, {"Administrateurs", admins}};
  // When sign-in is exclusive the count of linked accounts takes the place of the unconfirmed
  // ones, as it does on the cards' badges.
  if (exclusive) out.emplace_back("Connectés par OM'ID", linked);
  else out.emplace_back("En attente", waiting);
  out.emplace_back("En écoute", listeners);
  if (sanctioned > 0) out.emplace_back("Sanctionnés", sanctioned);
  return out;
}

std::string shown_email(const api::Json& user) {
  const std::string e = str(user, "email");
  if ((e.size() > 5 && ends_with(e, ".local")) || (e.size() > 7 && ends_with(e, ".invalid"))) return "sans adresse";
  return e;
}

namespace {

const char* stat_glyph(std::string_view label) {
  if (label == "Utilisateurs") return icon::users;
  if (label == "Administrateurs") return icon::user_shield;
  if (label == "Connectés par OM'ID") return icon::id_card;
  if (label == "En attente") return icon::hourglass_half;
  if (label == "En écoute") return icon::headphones;
  return icon::ban;
}

void stat_cards(Ui& ui, const app::App& app, const std::vector<std::pair<std::string, std::size_t>>& stats) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId count_f = kit::bold(22), label_f = FontId::proportional(12);
  css::Flow flow(ui, 12, 12);
  for (const auto& [label, count] : stats) {
    const std::string_view glyph = stat_glyph(label);
    const std::string digits = std::to_string(count);
    const float text_w = std::max(css::width(ui, digits, count_f), css::width(ui, label, label_f));
    // The content is at least 150 wide, and the 36 added below is the 18 on each side. An icon of
    // 18 with text of 60 makes 86, so the tile is 150 + 36 = 186.
    const float cw = std::max(150.0f, css::icon_w(ui, glyph, 18) + 8 + text_w);
    const float lh1 = css::line_h(ui, count_f), lh2 = css::line_h(ui, label_f);
    const float ch = std::max(48.0f, lh1 + lh2);
    const Rect r = flow.place({cw + 36, ch + 28});
    ui.painter().rect_filled(r, CornerRadius(kit::corner(kit::kCornerCard)), pal.surface);
    const float cy = r.center().y;
    const float x = r.min.x + 18 + css::icon_left(ui, glyph, pal.accent_text, r.min.x + 18, cy, 18) + 8;
    const float top = cy - (lh1 + lh2) / 2;
    css::text_mid(ui, count_f, pal.text, digits, x, top + lh1 / 2, INFINITY);
    css::text_mid(ui, label_f, pal.text_secondary, label, x, top + lh1 + lh2 / 2, INFINITY);
  }
  flow.end();
}

void search_field(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId f = FontId::proportional(14);
  const Rect row = ui.allocate_space({std::min(360.0f, ui.available_width()), css::line_h(ui, f) + 18});
  ui.painter().rect(row, CornerRadius(kit::corner(kit::kCorner)), pal.surface, Stroke{1, pal.border});
  css::Input in;
  in.font = f;
  in.key = "admin-search";
  in.placeholder = "Rechercher par nom ou email…";
  in.text_color = pal.text;
  in.placeholder_color = pal.text_secondary;
  // Edits the stored query directly. derive has already run by then, so a changed text narrows the
  // list on the next frame.
  in.show(ui, Rect({row.min.x + 12, row.min.y}, {row.max.x - 12, row.max.y}), app.admin.admin_search);
}

struct Button {
  const char* glyph;
  std::string label;
  // Empty lets abtn fall back to the palette's text colour.
  std::optional<Color> color;
  Act act;
  // Empty means none; used for a button that has no label to explain it.
  std::string tooltip;
};

// Decides which actions apply to the account and draws nothing. For a confirmed account that is
// neither the owner nor one's own it gives six: role, coins, themes, ban, bug ban and delete. On
// one's own account, if not the owner's, the last three are left out.
std::vector<Button> actions(const app::App& app, const api::Json& u, bool exclusive) {
  using K = Act::Kind;
  const std::string id = id_of(u);
  const std::string me = app.login.user ? app.login.user->id : std::string();
  const bool owner = flag(u, "isOwner"), banned = flag(u, "banned"), bug = flag(u, "bugBanned");
  const bool studio = flag(u, "themeStudio"), shop = flag(u, "themeShop");
  std::vector<Button> b;
  if (!owner)
    b.push_back({icon::user_shield, flag(u, "isAdmin") ? "Retirer admin" : "Rendre admin", kPurple, {K::Role, id}, {}});
  // Confirming by hand is offered only where confirmation matters: not when sign-in is exclusive,
  // and not twice.
  if (!flag(u, "confirmed") && !exclusive) b.push_back({icon::envelope_circle_check, "Valider", kAmber, {K::Confirm, id}, {}});
  b.push_back({icon::coins, "Coins", app.appearance.palette.accent_text, {K::Give, id}, {}});
  b.push_back({icon::palette, studio && shop ? "Studio + shop" : studio ? "Studio" : "Dizid Ududid",
               studio ? std::optional<Color>(kPurple) : std::nullopt, {K::ThemeAccess, id, studio}, {}});
  // Nobody can ban or delete themselves from here, and the owner is out of reach of everyone.
  if (id != me && !owner) {
    b.push_back({icon::ban, banned ? "Débannir" : "Ban", banned ? std::nullopt : std::optional<Color>(kRed),
                 {banned ? K::Unban : K::Ban, id}, {}});
    // The act carries the current state along, so that whoever handles it knows which way the
    // button was meant.
    b.push_back({icon::bug, bug ? "Annuler bug ban" : "Bug ban", kPurple, {K::BugBan, id, bug}, {}});
    b.push_back({icon::trash, "", kRed, {K::Delete, id}, "Supprimer"});
  }
  return b;
}

void user_card(Ui& ui, app::App& app, const api::Json& u, bool exclusive, const std::string& salt) {
  const theme::Palette& pal = app.appearance.palette;
  const std::string name = str(u, "username");
  card(ui, app, salt, [&](Ui& c) {
    // Avatar and text column are both placed from this corner. Neither moves the card's own
    // cursor, which is why it is set by hand once both are drawn.
    const Vec2 top = c.cursor();
    // Avatar: a tinted disc with the name's first character in upper case.
    const Vec2 centre{top.x + 20, top.y + 20};
    c.painter().circle_filled(centre, 20, pal.primary.faded(0.25f));
    if (!name.empty()) {
      std::string first;
      // Decoded before the first character is taken, so that an accented letter of several bytes
      // is not cut. front() needs the name not to be empty, hence the test above.
      textutil::append_utf8(first, textutil::to_u32(name).front());
      css::text_center(c, kit::bold(16), pal.text, textutil::upper(first), centre.x, centre.y);
    }
    // Starts after the disc of 40 and a gap of 12. The height is open because the badges may wrap
    // and the listening line may be absent.
    Ui col = c.child(Rect({top.x + 52, top.y}, {c.max_rect().max.x, INFINITY}), "user-col");
    col.set_spacing(0);
    {
      css::Flow line(col, 6, 4);
      const FontId nf = kit::bold(15);
      const Rect nr = line.place({css::width(col, name, nf), css::line_h(col, nf)});
      css::text_mid(col, nf, pal.text, name, nr.min.x, nr.center().y, INFINITY);
      std::vector<std::pair<std::string, Color>> badges;
      badges.emplace_back(flag(u, "isAdmin") ? "admin" : "user", flag(u, "isAdmin") ? kPurple : pal.text_secondary);
      // The second badge follows the sign-in mode: the link to OM'ID when it is exclusive, the
      // confirmation otherwise.
      if (exclusive) {
        if (omid_linked(u)) badges.emplace_back("OM'ID", kGreen);
        else badges.emplace_back("pas encore venu", kAmber);
      } else if (flag(u, "confirmed")) {
        badges.emplace_back("actif", kGreen);
      } else {
        badges.emplace_back("en attente", kAmber);
      }
      if (flag(u, "banned")) badges.emplace_back("banni", kRed);
      if (flag(u, "bugBanned")) badges.emplace_back("bug ban", kPurple);
      if (flag(u, "isOwner")) badges.emplace_back("owner", kGold);
      for (const auto& [text, colour] : badges) {
        const Vec2 bs = badge_size(col, text);
        Rect br = line.place({bs.x, css::line_h(col, nf)});
        // The slot is as tall as the name's line; the badge is then cut to its own height around
        // the middle, so it lines up with the name.
        br = Rect({br.min.x, br.center().y - bs.y / 2}, {br.max.x, br.center().y + bs.y / 2});
        badge(col, text, colour, br);
      }
      line.end();
    }
    const FontId ef = FontId::proportional(12.5f);
    const Rect er = col.allocate_space({col.available_width(), css::line_h(col, ef)});
    css::text_mid(col, ef, pal.text_secondary, shown_email(u), er.min.x, er.center().y, er.width());
    if (listening(u)) {
      const api::Json np = member(u, "nowPlaying");
      const FontId lf = FontId::proportional(12);
      const std::string text = "♪ " + str(np, "title") + " - " + str(np, "artist");
      const Rect lr = col.allocate_space({col.available_width(), css::line_h(col, lf)});
      css::text_mid(col, lf, pal.accent_text, text, lr.min.x, lr.center().y, lr.width());
    }
    // Continues below the taller of the two: a column ending 36 down still leaves the 40 of the
    // avatar.
    c.set_cursor({top.x, std::max(top.y + 40, col.cursor().y)});
    c.add_space(10);
    css::Flow row(c, 6, 6);
    for (auto& b : actions(app, u, exclusive)) {
      const std::string_view glyph = b.glyph;
      const Rect r = row.place(abtn_size(c, glyph, b.label));
      Response resp = abtn(c, app, glyph, b.label, b.color, r);
      if (!b.tooltip.empty()) c.tooltip(resp, b.tooltip);
      // The act can be moved out because the list of buttons is built afresh each frame.
      if (resp.clicked) app.admin_ask(std::move(b.act), name);
    }
    row.end();
  });
}

// What the tab derives from one console and one query, kept until either changes: the
// statistics and the matching records with the lower-case text they are searched in, and the
// height of each record's card with its gap, as last drawn (a guess until then), held by
// record so that a new query costs no lookup per match.
struct Derived {
  std::uint64_t seq = ~0ull;
  std::vector<std::pair<std::string, std::size_t>> stats;
  // One per account, in the order of users, as are the heights; matches holds indexes into both.
  std::vector<std::string> haystacks;
  std::vector<float> heights;
  std::string query;
  std::vector<std::size_t> matches;
  // One longer than matches: two cards of 142 give 0, 142 and 284. Empty means it has to be summed
  // again.
  std::vector<float> tops;  // where each match's card begins below the first, and the end
};

constexpr float kCardGuess = 130;  // the height of a card not drawn yet

// The card is drawn and its height looked up under this same salt; if the two differed, the guess
// would be used for good.
std::string card_salt(std::size_t i) { return "user-" + std::to_string(i); }
// Must be given the same Ui that draws the card, since its id is part of the key. The 12 is the
// gap card adds below: a card not drawn yet counts as 130 + 12 = 142.
float card_height(const Ui& ui, std::size_t i) {
  return ui.ctx().data_get<float>(ui.id().with("block").with(card_salt(i))).value_or(kCardGuess) + 12;
}

// Works in three steps, each making the next one stale: a new console resets the text and heights,
// a new query the matches, and new matches the tops. The reference points into the context's
// storage, and users_tab writes the drawn heights back through it.
Derived& derive(Ui& ui, const app::App& app, const api::Json& users, bool exclusive) {
  Derived& d = ui.ctx().data<Derived>(ui.id().with("admin-users-derived"));
  const std::string query = textutil::lower(textutil::trim_white_space(app.admin.admin_search));
  // The size is compared as well, because the stored indexes and heights are used directly on
  // users.
  if (d.seq != app.admin.admin_seq || d.haystacks.size() != users.size()) {
    d.seq = app.admin.admin_seq;
    d.stats = user_stats(users, exclusive);
    d.haystacks.clear();
    d.haystacks.reserve(users.size());
    d.heights.clear();
    for (std::size_t i = 0; i < users.size(); ++i) {
      const auto& u = users[i];
      d.haystacks.push_back(textutil::lower(str(u, "username") + " " + str(u, "email")));
      d.heights.push_back(card_height(ui, i));
    }
    // The marker makes the next test fail even when the query is the same as before, since the old
    // matches index the previous list.
    d.query = "\x01";  // recompute the matches
  }
  if (d.query != query) {
    d.query = query;
    d.matches.clear();
    for (std::size_t i = 0; i < d.haystacks.size(); ++i)
      if (query.empty() || d.haystacks[i].find(query) != std::string::npos) d.matches.push_back(i);
    d.tops.clear();
  }
  if (d.tops.size() != d.matches.size() + 1) {
    // The leading 0 is there even without matches, so users_tab can always read the first and last
    // entries.
    d.tops.assign(1, 0.0f);
    for (const std::size_t i : d.matches) d.tops.push_back(d.tops.back() + d.heights[i]);
  }
  return d;
}

}  // namespace

void users_tab(Ui& ui, app::App& app, const api::Json& users, const api::Json& console) {
  const bool exclusive = omid_exclusive(console);
  Derived& d = derive(ui, app, users, exclusive);
  stat_cards(ui, app, d.stats);
  ui.add_space(kBlockGap);
  search_field(ui, app);
  ui.add_space(12);
  // Only the cards in view are drawn, and only they are visited: the first is found by the
  // tops of the matches, the others keep their place by the height they had. A card drawn at
  // another height than it was given moves the tops after it, which are summed again.
  const Rect clip = ui.clip_rect();
  const float y0 = ui.cursor().y;
  const std::size_t n = d.matches.size();
  // Looks for the first card whose bottom is not above the view; halving works because the tops
  // only grow. With y0 at 100, tops of 0, 142, 284 and 426 and a view starting at 300, the first
  // card ends at 242 and the second at 384, so k is 1. If every card is above, k is n.
  std::size_t k = static_cast<std::size_t>(
      std::partition_point(d.tops.begin() + 1, d.tops.end(), [&](float bottom) { return y0 + bottom < clip.min.y; }) -
      (d.tops.begin() + 1));
  ui.add_space(d.tops[k]);
  bool moved = false;
  for (; k < n && ui.cursor().y <= clip.max.y; ++k) {
    const std::size_t i = d.matches[k];
    user_card(ui, app, users[i], exclusive, card_salt(i));
    // Read after the drawing, when the block has its real height on record.
    const float h = card_height(ui, i);
    moved |= h != d.heights[i];
    d.heights[i] = h;
  }
  // Keeps the place of the cards not reached, by the tops the frame began with. They must still be
  // there at this point, so they are cleared only afterwards.
  ui.add_space(d.tops[n] - d.tops[k]);
  // derive finds the list empty on the next frame and sums it again from the new heights.
  if (moved) d.tops.clear();
}

}  // namespace ui::admin
