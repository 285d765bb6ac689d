// What every slide of the recap story draws in its text column: its blocks in order with their
// exact texts, the rows it reveals one by one (eras, moods, quiz answers, top tracks, the
// race), and the fan of covers of the slides that show several. Every value is read leniently;
// a slide whose data is missing was left out of the story before it is drawn.
#include <cmath>
#include <limits>

#include "base/saturate.hpp"
#include "app/app.hpp"
#include "base/applog.hpp"
#include "ui/recap/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::recap {
namespace {

using applog::fill;

// Turns a JSON number into an index. Negative values and NaN fail the x > 0 test and give 0. The
// cap at 1e9 comes before the cast, because converting a double that does not fit the integer type
// is undefined.
std::size_t index_of(double x) { return x > 0 ? static_cast<std::size_t>(std::min(x, 1e9)) : 0; }

bool present(const api::Json& v) { return !v.is_null(); }

// A missing or non-string entry gives an empty name rather than an exception.
std::string month_name(const api::Json& names, std::size_t i) { return std::string(nth(names, i).is_string() ? nth(names, i).get_ref<const std::string&>() : ""); }

// An index past the table gives an empty name, so an odd month number from the document cannot
// read out of bounds.
std::string builtin_month(std::size_t i) { return i < MONTH_NAMES.size() ? MONTH_NAMES[i] : ""; }

// The row reveal: the column's opacity follows the eased progress.
void row_opacity(Ui& ui, float x) {
  // A non-finite progress leaves the opacity as it was. The setting persists on the painter, so
  // each slide that reveals rows sets it back to 1 after its loop.
  const float e = ease(x);
  if (std::isfinite(e)) ui.painter_mut().set_opacity(e);
}

// The shown texts of the own recap and of another listener's.
const char* pick(bool own, const char* mine, const char* theirs) { return own ? mine : theirs; }

}  // namespace

// ---- pure pieces

std::vector<std::size_t> quiz_order(std::size_t n, std::int64_t seed) {
  // A Fisher-Yates shuffle driven by a small linear congruential generator. The same n and seed
  // always give the same order, which quiz() relies on: it recomputes the order on each draw, and
  // the options must not move between draws. With n = 4 and seed 1 the result is {2, 0, 3, 1}.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  if (n < 2) return order;
  // 64-bit wrapping keeps a huge year from overflowing into undefined behaviour.
  auto s = static_cast<std::uint64_t>(seed);
  for (std::size_t k = n; k >= 2; --k) {
    s = s * 9301u + 49297u;
    // The signed remainder can be negative when the seed is negative or the product has wrapped.
    // The clamp below then turns the negative position into 0, so j always lies in 0..k-1.
    std::int64_t v = static_cast<std::int64_t>(s) % 233280;
    s = static_cast<std::uint64_t>(v);
    // Scales v to a position among the first k entries. For seed 1, v is 58598, and 58598 / 233280
    // * 4 is about 1.005, so the first swap exchanges entries 3 and 1.
    const auto j = static_cast<std::size_t>(
        std::clamp(std::floor(static_cast<double>(v) / 233280.0 * static_cast<double>(k)), 0.0,
                   static_cast<double>(k - 1)));
    std::swap(order[k - 1], order[j]);
  }
  return order;
}

// Returns the key with the largest number, or nullopt for a missing or empty object. Non-numeric
// values never beat a numeric one, but if there are no numbers at all the last key still wins.
std::optional<std::string> top_daypart(const api::Json& dayparts) {
  if (!dayparts.is_object() || dayparts.empty()) return std::nullopt;
  std::optional<std::string> best;
  double best_v = -std::numeric_limits<double>::infinity();
  bool best_number = false;
  for (auto it = dayparts.begin(); it != dayparts.end(); ++it) {
    const bool number = it->is_number();
    const double v = number ? it->get<double>() : 0;
    // The >= makes the later key win a tie: with a = 3, b = "x" and c = 3, the result is c. The
    // first number seen replaces a non-numeric best whatever its size, so even a negative number
    // is accepted.
    if (!best || (number && (!best_number || v >= best_v)) || (!number && !best_number)) {
      best = it.key();
      best_v = v;
      best_number = number;
    }
  }
  return best;
}

// Computes the race at t seconds: running totals for up to five artists, the month being played
// and the ranking. Nothing is kept between calls, so the same document and t give the same frame.
// The entries of values and order refer to positions in topArtists.
RaceFrame race_frame(const api::Json& doc, float t) {
  const api::Json& artists = at(doc, "topArtists");
  std::vector<std::vector<double>> monthly;
  for (std::size_t i = 0; artists.is_array() && i < artists.size() && i < 5; ++i) {
    std::vector<double> m;
    const api::Json& arr = at(artists[i], "monthly");
    // A non-numeric month is stored as 0 rather than skipped, so later months keep their index. An
    // artist without an array gets an empty list and stays in the race at zero.
    if (arr.is_array())
      for (const auto& v : arr) m.push_back(v.is_number() ? v.get<double>() : 0);
    monthly.push_back(std::move(m));
  }
  // Finds the first and last month in which any of these artists has a positive figure, so the
  // animation spends no time on silent months at either end of the year.
  int first = -1, last = -1;
  for (int mo = 0; mo < 12; ++mo)
    for (const auto& m : monthly)
      if (static_cast<std::size_t>(mo) < m.size() && m[static_cast<std::size_t>(mo)] > 0) {
        if (first < 0) first = mo;
        last = mo;
      }
  // With no positive month at all, the sweep covers the whole year.
  if (first < 0) first = 0, last = 11;
  const double span = last < first ? 1 : last - first + 1;
  // The race waits 0.6 s, then crosses the span in 8 s, whatever its length. With first = 2 and
  // last = 5 the span is 4, and at t = 5.6 p is about 4.5, halfway through month 4. Stopping 0.001
  // short of the end keeps floor(p) at last instead of the month after it.
  const double p = first + std::min(span * std::min(std::max(static_cast<double>(t) - 0.6, 0.0) * 0.125, 1.0),
                                    span - 0.001);
  RaceFrame f;
  f.month = static_cast<std::size_t>(std::floor(p));
  const double frac = p - std::floor(p);
  // Starting at 1 keeps the maximum above zero even when every total is zero.
  f.max = 1;
  for (const auto& m : monthly) {
    double v = 0;
    // Months before the current one count in full and the current one by the fraction elapsed, so
    // totals grow smoothly instead of jumping at each month change. Both accesses check the size,
    // as a list may hold fewer than twelve months.
    for (std::size_t k = 0; k < f.month && k < m.size(); ++k) v += m[k];
    if (f.month < m.size()) v += m[f.month] * frac;
    f.values.push_back(v);
    f.max = std::max(f.max, v);
  }
  // Sorts indexes rather than values, so that each place still leads back to its artist. The
  // stable sort keeps tied artists in document order, which stops equal rows from swapping places.
  f.order.resize(f.values.size());
  for (std::size_t i = 0; i < f.order.size(); ++i) f.order[i] = i;
  std::stable_sort(f.order.begin(), f.order.end(),
                   [&](std::size_t a, std::size_t b) { return f.values[a] > f.values[b]; });
  return f;
}

// Covers are spaced symmetrically around the centre of the box: with n = 5, k = 2 stays in the
// middle and k = 0 lies 2 * c * spread to its left. The eased factor opens the fan from a single
// stack, starting at age 0.2. Each cover sits 10 lower than the one before and bobs by up to 4,
// with a phase of its own.
Vec2 fan_centre(Rect box, std::size_t k, std::size_t n, float age, float clock, float spread) {
  const float s = std::min(box.width(), box.height()), c = 0.6f * s;
  const float e = ease((age - 0.2f) / 0.9f);
  const float kf = static_cast<float>(k);
  return {box.center().x + (kf - (static_cast<float>(n) - 1) / 2) * c * spread * e,
          box.center().y + 10 * kf * e + 4 * std::sin(0.9f * clock + kf)};
}

// Rounding comes before the split into hours, so 59.6 becomes "1 h" and not "60 min". Minutes
// under ten are padded: 65 gives "1 h 05".
std::string track_minutes(double minutes) {
  const std::int64_t m = om::saturate_i64(std::round(minutes));
  if (m < 60) return std::to_string(m) + " min";
  const std::int64_t h = m / 60, r = m % 60;
  if (r == 0) return std::to_string(h) + " h";
  return std::to_string(h) + " h " + (r < 10 ? "0" : "") + std::to_string(r);
}

// From 1440 minutes on, the text counts days to one decimal, so 2000 minutes are 1.4 days. Below
// that it counts whole hours, so 1000 minutes are 17.
std::string listening_sub(double total) {
  const double days = total / 1440;
  if (days >= 1) {
    const double d = std::round(days * 10) / 10;
    // A non-finite figure is passed on as a JSON null instead of a number.
    return fill("Soit {} jours entiers de musique.", {fmt(std::isfinite(d) ? api::Json(d) : api::Json())});
  }
  const double h = std::round(total / 60);
  return fill("Soit {} heures de musique.", {fmt(std::isfinite(h) ? api::Json(h) : api::Json())});
}

// Returns an empty string when there is nothing to say, and listening_time() then draws no chip.
// That covers communities under three members and listeners below the 50th percentile.
std::string community_chip(const api::Json& community, bool own) {
  if (num(community, "members") < 3) return {};
  const double p = num(community, "percentBelow");
  // Turns "above p percent" into "among the top 100 - p": 93 gives 7. The floor of 1 keeps 99.7
  // from being shown as a top 0.3 percent.
  if (p >= 90)
    return fill("{} partie des {} % qui écoutent le plus sur Onmira.",
                {pick(own, "Tu fais", "Fait"), decimal(std::max(100 - p, 1.0))});
  if (p >= 50) return fill("Plus que {} % des membres de Onmira.", {decimal(p)});
  return {};
}

// Picks one of three texts: number one among the listeners, a plain rank, or the days spent with
// the artist when there is no rank or fewer than two listeners.
std::string artist_chip(const api::Json& doc, const api::Json& artist, bool own) {
  const api::Json& rank = at(doc, "topArtistRank");
  const double listeners = num(rank, "listeners");
  if (present(rank) && listeners >= 2) {
    if (num(rank, "rank") == 1) {
      // The listener is not counted among those beaten, so 5 listeners give "4 autres auditeurs"
      // and 2 give "1 autre auditeur".
      const double others = listeners - 1;
      const char* s = others > 1 ? "s" : "";
      return fill("{} son plus grand fan sur Onmira, devant {} autre{} auditeur{}.",
                  {pick(own, "Tu es", "C'est"), decimal(others), s, s});
    }
    return fill("Fan n°{} sur {} auditeurs Onmira.", {decimal(num(rank, "rank")), fmt(at(rank, "listeners"))});
  }
  return fill("{} jours {}.", {fmt(at(artist, "days")), pick(own, "passés ensemble", "en sa compagnie")});
}

// ---- the art box's fan

void fan(Ui& ui, const app::App& app, const std::vector<std::string>& covers, Rect box, Rect room, float age,
         float clock) {
  // The side must stay the same 0.6 factor that fan_centre() uses, or the spacing and the drawn
  // size would no longer agree.
  const float c = 0.6f * std::min(box.width(), box.height());
  const std::size_t n = covers.size();
  // Five covers fanned 0.42 × their side apart are wider than the box: in a narrow window they
  // close up rather than run under the arrow or off the window.
  float spread = 0.42f;
  if (n > 1 && c > 0) {
    // The fan is centred on the box, so the nearer edge of the room decides how far it may reach
    // on both sides.
    const float half = std::min(box.center().x - room.min.x, room.max.x - box.center().x);
    // Solves c + (n - 1) * c * spread = 2 * half. With half = 200, c = 180 and n = 5 the spread
    // becomes about 0.31 and the fan is exactly 400 wide. When not even one cover fits, it is 0
    // and the covers stack. A single cover skips this, as n - 1 would be zero.
    spread = std::clamp((2 * half - c) / (static_cast<float>(n - 1) * c), 0.0f, spread);
  }
  // Draws from last to first so that cover 0 ends up on top. The k-- > 0 form also ends correctly
  // for an empty list, where an unsigned index cannot go below zero.
  for (std::size_t k = n; k-- > 0;) {
    const Rect r = Rect::from_center_size(fan_centre(box, k, n, age, clock, spread), {c, c});
    Ui card = ui.child(r, "fan-" + std::to_string(k));
    art(card, app, covers[k], false, c);
  }
}

// ---- slides

namespace {

void empty(SlideInput& in) {
  Col& col = in.col;
  // The year goes through an integer so that it prints without decimals, and saturation covers
  // numbers too large for one.
  col.kicker(fill("Récap {}", {std::to_string(om::saturate_i64(num(in.doc, "year")))}));
  col.title("La bande-son reste à écrire.", 52);
  col.sub(in.own ? std::string("Aucune écoute enregistrée cette année. Lance quelques titres, ton récap se remplira tout seul.")
                 : fill("{} n'a encore rien écouté cette année.", {st(in.doc, "username")}));
}

void intro(SlideInput& in) {
  Col& col = in.col;
  const api::Json& d = in.doc;
  col.kicker(fill("Onmira · Récap {}", {std::to_string(om::saturate_i64(num(d, "year")))}));
  col.title(in.own ? fill("{}, voici ton année en musique.", {st(d, "username")})
                   : fill("L'année en musique de {}.", {st(d, "username")}),
            56);
  // Only a literal true counts as complete. A missing or non-boolean value gets the "a few more
  // plays" sentence.
  const api::Json& eligible = at(d, "eligible");
  col.sub(fill("{} titres, {} artistes, {} jours. {}",
               {fmt(at(d, "totalPlays")), fmt(at(d, "uniqueArtists")), fmt(at(d, "activeDays")),
                eligible.is_boolean() && eligible.get<bool>() ? "Tout est là."
                                                              : "Encore quelques écoutes et le récap sera complet."}));
  col.ui.add_space(16);
  // The slide does not switch by itself: it leaves the request in in.nav, as the quiz does with
  // its own button.
  if (big_button(col.ui, col.tones, pick(in.own, "Lancer mon récap", "Découvrir son récap")).clicked) in.nav = 1;
}

void first_track(SlideInput& in) {
  Col& col = in.col;
  const api::Json& track = at(in.doc, "firstTrack");
  col.kicker("Le tout premier titre");
  col.title(pick(in.own, "Ton année a commencé avec", "Son année a commencé avec"), 40);
  track_line(col, track);
  col.sub(fill("Le {}.", {french_datetime(at(track, "ts"))}));
}

void listening_time(SlideInput& in) {
  Col& col = in.col;
  const api::Json& d = in.doc;
  const double total = num(d, "totalMinutes");
  col.kicker("Temps d'écoute");
  // The number counts up during the first 1.2 s and then holds: with a total of 30000, age 0.6
  // shows 15000. The sentence below uses the full total from the start.
  col.big(group_thousands(om::saturate_i64(std::round(total * std::min(col.age / 1.2, 1.0)))));
  col.title(fill("minutes {}.", {pick(in.own, "passées avec ta musique", "passées en musique")}), 30);
  col.sub(listening_sub(total));
  if (std::string chip = community_chip(at(d, "community"), in.own); !chip.empty()) col.chip(chip);
  if (std::string_view from = st(d, "coverageStart"); !from.empty())
    col.note(fill("Historique disponible à partir du {}.", {french_date(from)}));
}

void calendar(SlideInput& in) {
  Col& col = in.col;
  const api::Json& d = in.doc;
  col.kicker(pick(in.own, "Ton calendrier", "Le calendrier"));
  col.title(fill("{} jours en musique", {fmt(at(d, "activeDays"))}), 52);
  col.sub(fill("sur {} cette année.", {fmt(at(d, "daysInYear"))}));
  // Record day and streak are optional and independent of each other. A streak of one day is left
  // out, as it would start and end on the same date.
  if (const api::Json& big = at(d, "biggestDay"); present(big))
    col.fact(french_date(st(big, "date")), fill("Record : {} d'écoute", {duration_label(num(big, "minutes"))}));
  if (const api::Json& streak = at(d, "longestStreak"); num(streak, "days") > 1)
    col.fact(fill("{} jours", {fmt(at(streak, "days"))}),
             fill("d'affilée, du {} au {}", {french_date(st(streak, "start")), french_date(st(streak, "end"))}));
  heatmap(col.ui, col.tones, d);
}

void dayparts(SlideInput& in) {
  Col& col = in.col;
  const api::Json& d = in.doc;
  const api::Json& parts = at(d, "dayparts");
  // slides() only checks that dayparts is an object, so it may still be empty. The key is then ""
  // and falls through to the last set of words below.
  const std::string top = top_daypart(parts).value_or("");
  // One title with its two sentences, for the own recap and for another listener's. The three
  // pointers refer to string literals, so nothing needs freeing.
  struct Words {
    const char *title, *mine, *theirs;
  };
  // Any key other than the three tested, including an empty one, gets the night wording.
  const Words w = top == "morning"     ? Words{"Lève-tôt", "Ta musique se réveille avant tout le monde.",
                                               "Sa musique se réveille avant tout le monde."}
                  : top == "afternoon" ? Words{"Pilote d'après-midi", "C'est l'après-midi que tu montes le son.",
                                               "C'est l'après-midi que le son monte."}
                  : top == "evening"   ? Words{"Héros du soir", "Le soir venu, ta bande-son prend le relais.",
                                               "Le soir venu, sa bande-son prend le relais."}
                                       : Words{"Oiseau de nuit", "Quand la ville dort, toi tu écoutes.",
                                               "Quand la ville dort, la musique continue."};
  col.kicker(pick(in.own, "Ton rythme", "Son rythme"));
  col.title(w.title, 52);
  col.sub(fill("{} Heure de pointe : {} h.", {pick(in.own, w.mine, w.theirs), decimal(num(d, "peakHour"))}));
  daypart_row(col.ui, col.tones, parts, top);
  col.ui.add_space(12);
  // The longest session is optional, and the note is simply omitted without it.
  if (const api::Json& s = at(d, "longestSession"); present(s))
    col.note(fill("Plus longue session : {} d'affilée, le {}.",
                  {duration_label(num(s, "minutes")), french_date(st(s, "date"))}));
}

// One row per era: the months in muted type, then the artist. Rows appear one after another, row k
// starting at age 0.4 + 0.16 * k and taking 0.55 s, so the third runs from 0.72 to 1.27.
void eras(SlideInput& in) {
  Col& col = in.col;
  const api::Json& list = at(in.doc, "eras");
  const api::Json& names = at(in.page, "monthNames");
  col.kicker(pick(in.own, "Tes ères", "Ses ères"));
  col.title(fill("Une année en {} chapitres", {std::to_string(list.is_array() ? list.size() : 0)}), 44);
  Ui& ui = col.ui;
  const float t = col.age - 0.4f;
  for (std::size_t k = 0; list.is_array() && k < list.size(); ++k) {
    const api::Json& e = list[k];
    row_opacity(ui, (t - 0.16f * static_cast<float>(k)) / 0.55f);
    // Months are zero-based indexes here. An era that starts and ends in the same month shows a
    // single name instead of a range.
    const std::size_t from = index_of(num(e, "from")), to = index_of(num(e, "to"));
    label(ui, FontId::proportional(13), col.tones.muted,
          from != to ? month_name(names, from) + " à " + builtin_month(to) : month_name(names, from));
    const Rect r = ui.allocate_space({ui.available_width(), css::line_h(ui, kit::black(24))});
    line_at(ui, kit::black(24), col.tones.text, st(e, "artist"), r.min.x, r.min.y, r.width());
    ui.add_space(10);
  }
  // Restores full opacity, since otherwise whatever the column draws next would inherit the last
  // row's fade.
  ui.painter_mut().set_opacity(1);
}

void discovery(SlideInput& in) {
  Col& col = in.col;
  const api::Json& disc = at(in.doc, "discovery");
  col.kicker("Découvertes");
  col.big(fmt(at(disc, "newArtists")));
  col.title("nouveaux artistes", 30);
  col.sub(fill("{} % des artistes {} cette année étaient nouveaux.",
               {decimal(num(disc, "percent")), pick(in.own, "que tu as écoutés", "écoutés")}));
  // The chip needs the biggest discovery, which may be absent even when the counts above exist.
  if (const api::Json& b = at(disc, "biggest"); present(b))
    col.chip(fill("Plus belle découverte : {}, {} depuis {}.",
                  {st(b, "artist"), duration_label(num(b, "minutes")), builtin_month(index_of(num(b, "month")))}));
}

void aura(SlideInput& in) {
  Col& col = in.col;
  const api::Json& a = at(in.doc, "aura");
  // A mood that mood() recognised, paired with its share from the document, so that the drawing
  // below needs no further lookup.
  struct Known {
    Mood mood;
    double percent;
  };
  std::vector<Known> moods;
  const api::Json& list = at(a, "moods");
  // Filtering comes first so that the title, the description and the bars all work on recognised
  // moods. Document order is kept and nothing is sorted here, so the first entry supplies the
  // description and leads the title.
  for (std::size_t i = 0; list.is_array() && i < list.size(); ++i)
    if (auto m = mood(st(list[i], "id"))) moods.push_back({*m, num(list[i], "percent")});
  if (moods.empty()) return;
  col.kicker(pick(in.own, "Ton aura", "Son aura"));
  col.title(moods.size() > 1 ? std::string(moods[0].mood.name) + " et " + moods[1].mood.name : moods[0].mood.name, 52);
  col.sub(moods[0].mood.description);
  Ui& ui = col.ui;
  const float t = col.age - 0.45f;
  const FontId f = bold(14);
  // At most four bars are drawn, however many moods were recognised.
  for (std::size_t k = 0; k < moods.size() && k < 4; ++k) {
    row_opacity(ui, (t - 0.14f * static_cast<float>(k)) / 0.55f);
    const float w = std::min(ui.available_width(), 460.0f);
    const Rect bar = ui.allocate_space({w, 30});
    ui.painter().rect_filled(bar, kBarRadius, kit::fade(col.tones.text, 0.08f));
    // The mask limits the colour to 24 bits, which guarantees six hex digits: 0x3D8BFF becomes
    // "3d8bff". With the terminator that fits in the eight bytes.
    char six[8];
    std::snprintf(six, sizeof six, "%06x", moods[k].mood.color & 0xFFFFFFu);
    // A bar is at least 4 percent wide so that a tiny share stays visible: 1 percent of a 460 wide
    // row is drawn 18.4 wide. The printed figure remains the real one, and the width is capped at
    // the row for shares above 100.
    const float fw = static_cast<float>(std::max(moods[k].percent, 4.0) / 100) * w;
    ui.painter().rect_filled(Rect::from_min_size(bar.min, {std::min(fw, w), 30}), kBarRadius,
                             kit::fade(hex(six, 0), 0.85f));
    line_at(ui, f, col.tones.text, fill("{}  {} %", {moods[k].mood.name, decimal(moods[k].percent)}), bar.min.x + 14,
            bar.center().y - css::line_h(ui, f) / 2, w - 28);
    ui.add_space(6);
  }
  ui.add_space(8);
  ui.painter_mut().set_opacity(1);
  col.note(fill("Tempo moyen {} BPM · {} % en mineur · d'après l'analyse de {} titres.",
                {decimal(num(a, "bpm")), decimal(num(a, "minorPercent")), fmt(at(a, "analyzedTracks"))}));
}

void status_slide(SlideInput& in) {
  Col& col = in.col;
  // slides() adds this slide only when status() has a result, so the empty pair is just a fallback
  // that keeps the access to first and second valid.
  const auto s = status(in.doc, in.own).value_or(std::pair<std::string, std::string>{});
  col.kicker("Statut musical");
  col.title(s.first, 72);
  col.sub(s.second);
}

// Shows up to four top tracks in shuffled order and records the first answer in the view, which
// keeps it between draws. After that the options no longer react to clicks.
void quiz(SlideInput& in) {
  Col& col = in.col;
  const api::Json& tracks = at(in.doc, "topTracks");
  col.kicker("Quiz");
  col.title(in.own ? std::string("Quel a été ton titre n°1 ?") : fill("Devine le titre n°1 de {}.", {st(in.doc, "username")}),
            44);
  const std::size_t n = std::min<std::size_t>(tracks.is_array() ? tracks.size() : 0, 4);
  // Seeding with the year gives the same order on every draw, so an option stays in its place
  // between hovering and clicking.
  const std::vector<std::size_t> order = quiz_order(n, om::saturate_i64(num(in.doc, "year")));
  // The list is ranked, so its first track is the answer. Options are compared by id because their
  // position on screen says nothing about their rank.
  const std::string answer(st(nth(tracks, 0), "id"));
  Ui& ui = col.ui;
  const float t = col.age - 0.35f;
  // Read once before the loop: a click handled below does not change the row colours until the
  // next draw.
  const bool answered = in.view.quiz != app::QuizAnswer::None;
  for (std::size_t k = 0; k < n; ++k) {
    const api::Json& option = tracks[order[k]];
    const bool right = st(option, "id") == answer;
    row_opacity(ui, (t - 0.1f * static_cast<float>(k)) * 2);
    const float w = std::min(ui.available_width(), 520.0f);
    const Rect box = ui.allocate_space({w, 64});
    // The id depends on the row position k, which works because the order is the same on every
    // draw.
    const Response r = ui.interact(box, Id::of("recap-quiz").with(k), Sense::Click);
    const Color bg = answered && right ? kit::fade(col.tones.primary, 0.45f)
                                       : kit::fade(col.tones.text, r.hovered ? 0.12f : 0.06f);
    ui.painter().rect_filled(box, kBoxRadius, bg);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const Rect inside = box.shrink(8);
    Ui cell = ui.child(inside, "quiz-" + std::to_string(k));
    // The cover and the words are drawn through the cell, so it takes over the row's current
    // opacity to fade in with its background.
    cell.painter_mut().set_opacity(ui.painter().opacity());
    Row row(cell, inside.height(), 12);
    Ui cover = cell.child(row.place({48, 48}), "cover");
    art(cover, in.app, st(option, "thumbnail"), false, 48);
    const float left = row.left();
    const Rect text = row.place({left, inside.height()});
    Ui words = cell.child(text, "text");
    // Adds up the heights of the two text lines so that the block can be centred vertically beside
    // the cover.
    const float th = css::line_h(ui, bold(16)) + css::line_h(ui, FontId::proportional(13));
    words.add_space((text.height() - th) / 2);
    quiz_option_text(words, col.tones, option, left);
    if (r.clicked && !answered) {
      in.view.quiz = right ? app::QuizAnswer::Right : app::QuizAnswer::Wrong;
      in.view.started = in.app.now();
    }
    ui.add_space(8);
  }
  ui.painter_mut().set_opacity(1);
  // Tests the view again rather than the value read before the loop, so the verdict and the button
  // already appear in the draw that handled the click.
  if (in.view.quiz == app::QuizAnswer::None) return;
  label(ui, bold(18), col.tones.primary,
        in.view.quiz == app::QuizAnswer::Right ? "Bien vu !" : "Raté ! La réponse s'affiche en surbrillance.");
  ui.add_space(10);
  if (big_button(ui, col.tones, "Suite").clicked) in.nav = 1;
}

void top_track(SlideInput& in) {
  Col& col = in.col;
  const api::Json& track = nth(at(in.doc, "topTracks"), 0);
  col.kicker(pick(in.own, "Ton titre n°1", "Son titre n°1"));
  col.title(st(track, "title"), 52);
  label(col.ui, FontId::proportional(22), col.tones.muted, st(track, "artist"));
  col.ui.add_space(16);
  col.facts(fmt(at(track, "count")), "écoutes complètes", track_minutes(num(track, "minutes")), "au total");
  if (const api::Json& rep = at(in.doc, "repeat"); present(rep)) {
    const api::Json& rt = at(rep, "track");
    const std::string date = french_date(st(rep, "date"));
    // When the record belongs to another track, the note has to name it. When it is the number one
    // itself, the title is already above and only the date and count are given.
    if (st(rt, "id") != st(track, "id"))
      col.note(fill("Record en boucle : {}, {} fois le {}.", {st(rt, "title"), decimal(num(rep, "count")), date}));
    else
      col.note(fill("Le {}, {} {} fois.", {date, pick(in.own, "tu l'as écouté", "il a tourné"), decimal(num(rep, "count"))}));
  }
}

void top_tracks(SlideInput& in) {
  Col& col = in.col;
  const api::Json& tracks = at(in.doc, "topTracks");
  // The heading uses the number of rows really shown, so three tracks give "top 3".
  const std::size_t c = std::min<std::size_t>(tracks.is_array() ? tracks.size() : 0, 5);
  col.kicker(fill("{} {}", {pick(in.own, "Ton top", "Son top"), std::to_string(c)}));
  col.title("Les titres de l'année", 36);
  Ui& ui = col.ui;
  for (std::size_t k = 0; k < c; ++k) {
    // Counts down: the last row appears first and number one last. With five tracks, row 5 starts
    // at age 0.35 and row 1 at 1.75, each taking half a second.
    row_opacity(ui, ((col.age - 0.35f) - 0.35f * static_cast<float>(c - 1 - k)) * 2);
    rank_row(ui, col.tones, in.app, k, tracks[k]);
    ui.add_space(8);
  }
  ui.painter_mut().set_opacity(1);
}

void top_artist(SlideInput& in) {
  Col& col = in.col;
  const api::Json& artist = nth(at(in.doc, "topArtists"), 0);
  col.kicker(pick(in.own, "Ton artiste n°1", "Son artiste n°1"));
  col.title(st(artist, "artist"), 56);
  col.sub(fill("{} minutes, soit {} % {}.", {fmt(at(artist, "minutes")), decimal(num(in.doc, "topArtistSharePercent")),
                                             pick(in.own, "de ton année", "de son année")}));
  // artist_chip() falls back to the days spent with the artist, so the chip has a text even
  // without a ranking.
  col.chip(artist_chip(in.doc, artist, in.own));
}

void race(SlideInput& in) {
  Col& col = in.col;
  col.kicker("La course de l'année");
  col.title(fill("Mois après mois, {} artistes", {pick(in.own, "tes", "ses")}), 36);
  // The frame is recomputed from the slide's age on each draw, so the bars, the month and the
  // order always belong to the same instant.
  const RaceFrame f = race_frame(in.doc, col.age);
  const std::string month = month_name(at(in.page, "monthNames"), f.month);
  col.block([&](Ui& u) { label(u, kit::black(26), col.tones.primary, month); });
  Ui& ui = col.ui;
  ui.add_space(10);
  const api::Json& artists = at(in.doc, "topArtists");
  const float w = std::min(ui.available_width(), 820.0f);
  for (std::size_t k = 0; k < f.order.size(); ++k) {
    // The delay follows the place and not the artist, so an overtaking does not restart a fade.
    row_opacity(ui, (col.age - 0.4f - 0.1f * static_cast<float>(k)) * 2);
    // k is the place on screen and i the artist's index. race_frame() reads the same topArtists
    // array from its start, so i is valid for both artists and f.values.
    const std::size_t i = f.order[k];
    race_row(ui, col.tones, in.app, artists[i], f.values[i], f.max, k, w);
    ui.add_space(8);
  }
  ui.painter_mut().set_opacity(1);
}

// Unlike the other slides this one stacks whole blocks: title card, top lists, figures and
// actions. At the reduced factor a gap of 20 becomes 11.
void summary(SlideInput& in) {
  Ui& ui = in.col.ui;
  const SlideTones& tones = in.col.tones;
  // In a window of the minimum height the gaps close up so that the actions stay on screen.
  const float gap = ui.max_rect().height() < 440 ? 0.55f : 1.0f;
  title_card(ui, tones, in.doc, in.own, in.app);
  ui.add_space(20 * gap);
  top_lists(ui, tones, in.doc);
  ui.add_space(20 * gap);
  // The pair is kept in a local because stats_row() receives a view into its first string. Without
  // a status the view is empty.
  const auto s = status(in.doc, in.own);
  stats_row(ui, tones, in.doc, s ? std::string_view(s->first) : std::string_view());
  ui.add_space(24 * gap);
  action_row(ui, tones, in.app, om::saturate_i64(num(in.doc, "year")));
  if (!in.view.notice.empty()) {
    ui.add_space(10);
    label(ui, FontId::proportional(14), tones.muted, in.view.notice);
  }
}

}  // namespace

// Draws the one slide asked for and expects a kind that slides() chose for the same document.
// There is no default branch, so compilers can warn when a new Kind has no case here.
void slide(Kind k, SlideInput& in) {
  switch (k) {
    case Kind::Empty: return empty(in);
    case Kind::Intro: return intro(in);
    case Kind::FirstTrack: return first_track(in);
    case Kind::ListeningTime: return listening_time(in);
    case Kind::Calendar: return calendar(in);
    case Kind::Dayparts: return dayparts(in);
    case Kind::Eras: return eras(in);
    case Kind::Discovery: return discovery(in);
    case Kind::Aura: return aura(in);
    case Kind::Status: return status_slide(in);
    case Kind::Quiz: return quiz(in);
    case Kind::TopTrack: return top_track(in);
    case Kind::TopTracks: return top_tracks(in);
    case Kind::TopArtist: return top_artist(in);
    case Kind::Race: return race(in);
    case Kind::Summary: return summary(in);
  }
}

}  // namespace ui::recap
