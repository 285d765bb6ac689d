// One deck panel: the header (badge, cover, title and artist, key, tempo, pitch, time, eject),
// the overview, the beat-grid row, the tempo column with its fader, the jog disc, the mode
// buttons, the loop row, CUE and PLAY and the eight pads. Every control is a named DJ control;
// the panel itself only switches the time display.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"
#include "desktop/images.hpp"
#include "theme/site.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"

namespace dj::view {
namespace {

constexpr Color kDeckBg = Color::hex(0x121419);
// The least height of the two-deck arrangement: header, overview, a platter of some size, the
// loop row and the CUE/PLAY block.
constexpr float kTwoDeckLeast = 300;
constexpr Color kSquare = Color::hex(0x0d0f13);
constexpr float kDeckRadius = 8;   // the deck's frame, and the accent arcs along its top corners
constexpr float kChipRadius = 5;   // the deck letter and the cover in the head
constexpr float kBigButtonRadius = 10;  // CUE and PLAY beside the pads of the two-deck arrangement
constexpr float kButtonH = 24;     // one row of the small buttons
constexpr float kButtonGap = 3;    // between two buttons of a block
constexpr float kLimitSlack = 0.01f;  // what rounding may add to a sum of placements
// The room a title keeps in the head before its numbers take a smaller type, then go under
// the time: about sixteen characters.
constexpr float kTitleLeast = 120;

// The type of the head's numbers and the gap between them; stacked: the tempo, the pitch and
// the key beside the artist, the main time alone beside the title.
struct Head {
  ui::FontId time, time2, bpm, pitch, key;
  float gap;
  float key_least, key_pad;  // the key badge: its text's least width, and the badge's over it
  float dots;                // the room of the "…" of a key being analysed
  bool stacked;
};

using ui::kit::mono_semibold;
using ui::kit::mono_xbold;
using ui::kit::semibold;

Color literal(std::string_view hex) { return theme::parse_hex(hex).value_or(kWhite); }

const char* letter(int deck) {
  static constexpr const char* l[4] = {"a", "b", "c", "d"};
  return l[std::clamp(deck, 0, 3)];
}

// The cover texture of a track at a size, when the cache has it.
ui::TextureHandle cover_of(const Ctx& ctx, const models::Track& t, std::uint32_t px) {
  if (!ctx.images) return nullptr;
  const std::optional<std::string> url = t.art(px);
  if (!url) return nullptr;
  return ctx.images->get(*url).value_or(nullptr);
}

// One button of a table: its control, label, icon (null: none) and tooltip.
struct Btn {
  const char* ctl;
  const char* label;
  const char* icon;
  const char* tip;
};

struct Panel {
  ui::Ui& ui;
  Dj& dj;
  const Ctx& ctx;
  int i;
  Rect r;
  Color accent;
  bool four;
  bool low;  // two decks in a panel too low for them: laid out as four, CUE and PLAY wider
  float L, R;
  std::string ln;

  std::string ctl(std::string_view name) const { return ln + "." + std::string(name); }
  ButtonSpec spec_of(std::string_view name, std::string label, std::optional<std::string> icon,
                     std::optional<std::string> tip) const {
    ButtonSpec s = view::spec(ctl(name), std::move(label), std::move(icon), std::move(tip), accent);
    s.compact = true;
    return s;
  }
  ButtonSpec spec_of(const Btn& b) const {
    return spec_of(b.ctl, b.label, b.icon ? std::optional<std::string>(b.icon) : std::nullopt, std::string(b.tip));
  }
  void button(Rect b, const ButtonSpec& s) const { view::button(ui, dj, ctx, b, s); }
};

void frame_of(const Panel& k) {
  const ui::Painter& p = k.ui.painter();
  const Rect r = k.r;
  p.rect_filled(r, ui::CornerRadius(kDeckRadius), kDeckBg);
  grad_rect(p, Rect(r.min, {r.max.x, std::min(r.min.y + 120, r.max.y)}),
            {{0.0f, ui::kit::mix(k.accent, kDeckBg, 0.06f)}, {1.0f, kDeckBg}}, kDeckRadius);
  p.rect_stroke(r, ui::CornerRadius(kDeckRadius), line1(kBorder), ui::StrokeKind::Inside);
  p.rect_filled(Rect({r.min.x + 4, r.min.y}, {r.max.x - 4, r.min.y + 2}), {}, k.accent);
  p.line(arc_points({r.min.x + kDeckRadius, r.min.y + kDeckRadius}, kDeckRadius, -90, 0, 15), ui::Stroke{2, k.accent});
  p.line(arc_points({r.max.x - kDeckRadius, r.min.y + kDeckRadius}, kDeckRadius, 0, 90, 15), ui::Stroke{2, k.accent});
}

void header(const Panel& k) {
  ui::Ui& ui = k.ui;
  const ui::Painter& p = ui.painter();
  Dj& dj = k.dj;
  Deck& d = dj.decks[static_cast<std::size_t>(k.i)];
  const float x0 = k.r.min.x, x1 = k.r.max.x, y0 = k.r.min.y;
  const float ym = y0 + 27;

  const Rect badge({x0 + 7, y0 + 16}, {x0 + 29, y0 + 38});
  p.rect_filled(badge, ui::CornerRadius(kChipRadius), k.accent);
  text_at(p, Anchor::Centre, Anchor::Centre, d.name, black(12), badge.center(), 0, INFINITY, kBlack);

  float col = x0 + 36;
  if (!k.four) {
    const Rect sq({x0 + 36, y0 + 8}, {x0 + 74, y0 + 46});
    p.rect_filled(sq, ui::CornerRadius(kChipRadius), kSquare);
    if (d.track)
      if (ui::TextureHandle t = cover_of(k.ctx, *d.track, 120); t && t->id)
        p.image_rounded(t->id, sq, ui::CornerRadius(kChipRadius));
    col = x0 + 81;
  }

  // What the head shows: the times, the tempo and pitch, the key.
  std::string main = "-:--", second;
  if (d.loaded) {
    const bool remain = dj.prefs.time_mode == "remain";
    const std::string el = fmt_time(d.position), left = fmt_time(d.position - d.duration);
    main = remain ? left : el;
    second = remain ? el : left;
  }
  Color time_c = kText;
  if (d.playing && d.duration - d.position < 30) time_c = blink_on(dj) ? kRed : Color{89, 27, 38, 89};
  std::string bpm = "-";
  if (d.loaded) bpm = d.analysis && d.analysis->bpm > 0 ? fmt_bpm(d.analysis->bpm * d.rate) : "…";
  const std::string pitch = pitch_text(d.pitch);
  std::optional<int> key;
  if (d.analysis && d.analysis->key >= 0 && d.analysis->key <= 23) key = shifted_key(d.analysis->key, key_shift_of(d));
  const std::string code = key ? camelot(*key) : std::string();
  const bool analysing = !key && d.loaded && d.status;

  // The head's type: the panel's own sizes while the title keeps its room, else smaller, else
  // the tempo and key go under the time, beside the artist, and only the main time stays
  // beside the title.
  const Head heads[3] = {
      {mono_bold(15), mono_semibold(10), mono_bold(17), mono_semibold(10), mono_xbold(12), 7, 20, 10, 30, false},
      {mono_bold(12), mono_semibold(9), mono_bold(12), mono_semibold(9), mono_xbold(11), 6, 18, 8, 16, false},
      {mono_bold(12), mono_semibold(9), mono_bold(10), mono_semibold(9), mono_xbold(10), 5, 16, 7, 14, true}};
  auto tw = [&](const std::string& t, const ui::FontId& f) { return text_w(p, t, f, 0); };
  // The numbers as shown, and at their widest: a head keeps its type while the time runs.
  struct Numbers {
    std::string main, second, bpm, pitch, code;
    bool dots;
  };
  const Numbers now{main, second, bpm, pitch, code, analysing};
  const Numbers widest{"-00:00.0", "-00:00.0", "000,00", "+00,00 %", "12A", false};
  auto key_w = [&](const Head& h, const Numbers& n) { return std::max(tw(n.code, h.key), h.key_least) + h.key_pad; };
  auto time_w = [&](const Head& h, const Numbers& n) {
    return std::max(tw(n.main, h.time), h.stacked ? 0 : tw(n.second, h.time2));
  };
  const float time_r = x1 - 36;
  // The right edge of the tempo beside the title; in the stacked head, the time's left edge.
  auto tempo_r = [&](int i, const Numbers& n) { return i == 0 ? x1 - 115 : time_r - time_w(heads[i], n) - heads[i].gap - 2; };
  // The left edge of the tempo and key: beside the title, or beside the artist when stacked.
  auto numbers_left = [&](int i, const Numbers& n) {
    const Head& h = heads[i];
    float x = h.stacked ? time_r - tw(n.pitch, h.pitch) - 4 - tw(n.bpm, h.bpm) - h.gap
                        : tempo_r(i, n) - std::max(tw(n.bpm, h.bpm), tw(n.pitch, h.pitch)) - h.gap;
    if (!n.code.empty()) x -= key_w(h, n) + h.gap;
    else if (n.dots) x -= h.dots;
    return x;
  };
  auto title_end = [&](int i, const Numbers& n) { return heads[i].stacked ? tempo_r(i, n) : numbers_left(i, n); };
  int hi = 0;
  while (hi < 2 && title_end(hi, widest) - col < kTitleLeast) ++hi;
  const Head& h = heads[hi];

  // Tempo and pitch: over one another beside the title, or side by side under the time.
  float edge;
  float key_y0 = y0 + 18, key_y1 = y0 + 36, key_mid = ym;
  if (h.stacked) {
    const float top = ym + 1.5f;
    const Rect pr = text_at(p, Anchor::Max, Anchor::Min, pitch, h.pitch, {time_r, top + 1}, 0, INFINITY, kText2);
    const Rect br = text_at(p, Anchor::Max, Anchor::Min, bpm, h.bpm, {pr.min.x - 4, top}, 0, INFINITY, kText);
    edge = br.min.x - h.gap;
    key_y0 = top;
    key_y1 = top + 14;
    key_mid = top + 7;
  } else {
    const float xr = tempo_r(hi, now);
    text_at(p, Anchor::Max, Anchor::Max, bpm, h.bpm, {xr, y0 + 26}, 0, INFINITY, kText);
    text_at(p, Anchor::Max, Anchor::Min, pitch, h.pitch, {xr, y0 + 28}, 0, INFINITY, kText2);
    edge = xr - std::max(tw(bpm, h.bpm), tw(pitch, h.pitch)) - h.gap;
  }

  // Key badge.
  if (key) {
    const Color kc = key_colour(code);
    const float w = key_w(h, now);
    const Rect b({edge - w, key_y0}, {edge, key_y1});
    p.rect_filled(b, ui::CornerRadius(kBadgeRadius), ui::kit::mix(kc, kSquare, 0.3f));
    if (d.key_shift != 0) p.rect_stroke(b, ui::CornerRadius(kBadgeRadius), line1(kc), ui::StrokeKind::Inside);
    text_at(p, Anchor::Centre, Anchor::Centre, code, h.key, b.center(), 0, INFINITY, kc);
    const ui::Response resp = ui.interact(b.intersect(ui.clip_rect()), wid("djx-key", k.i), ui::Sense::Hover);
    ui.tooltip(resp, "Tonalité : " + key_name(*key) + " (" + code + ")");
    edge = b.min.x - h.gap;
  } else if (analysing) {
    text_at(p, Anchor::Max, Anchor::Centre, "…", h.key, {edge, key_mid}, 0, INFINITY, kText2);
    edge -= h.dots;
  }

  // Title and artist: the artist beside the tempo in the stacked head.
  const float title_w = std::max(title_end(hi, now) - col, 20.0f);
  const float artist_w = std::max((h.stacked ? edge : title_end(hi, now)) - col, 20.0f);
  if (!d.track) {
    text_at(p, Anchor::Min, Anchor::Max, "Glisse un titre ici", semibold(13), {col, ym + 0.5f}, 0, title_w, kText2);
    text_at(p, Anchor::Min, Anchor::Min, "ou utilise les boutons du navigateur", plain(11), {col, ym + 1.5f}, 0, artist_w,
            kText2);
  } else {
    const std::string& title = d.track->title.empty() ? std::string("Sans titre") : d.track->title;
    const std::string& artist = d.track->artist.empty() ? std::string("Artiste inconnu") : d.track->artist;
    text_at(p, Anchor::Min, Anchor::Max, title, bold(13), {col, ym + 0.5f}, 0, title_w, kText);
    text_at(p, Anchor::Min, Anchor::Min, artist, plain(11), {col, ym + 1.5f}, 0, artist_w, kText2);
  }

  // Time display: the area takes the click first and then paints its two times, so they are
  // its own and nothing drawn beside it is.
  {
    const float w = hi == 0 ? 72 : time_w(h, now);
    const Rect area({time_r - w, y0 + 8}, {time_r, h.stacked ? ym + 0.5f : y0 + 46});
    const ui::Response resp = ui.interact(area.intersect(ui.clip_rect()), wid("djx-time", k.i), ui::Sense::Click);
    if (resp.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
    ui.tooltip(resp, "Temps écoulé / restant");
    if (resp.clicked) {
      dj.prefs.time_mode = dj.prefs.time_mode == "remain" ? "elapsed" : "remain";
      (void)dj.save_prefs();
    }
    if (h.stacked) {
      text_at(p, Anchor::Max, Anchor::Max, main, h.time, {time_r, ym + 0.5f}, 0, INFINITY, time_c);
    } else {
      text_at(p, Anchor::Max, Anchor::Max, main, h.time, {time_r, y0 + 26}, 0, INFINITY, time_c);
      text_at(p, Anchor::Max, Anchor::Min, second, h.time2, {time_r, y0 + 28}, 0, INFINITY, kText2);
    }
  }

  ButtonSpec ej = k.spec_of("eject", {}, ui::icon::eject, std::string("Éjecter le titre"));
  ej.flat = true;
  k.button(Rect({x1 - 29, y0 + 15}, {x1 - 7, y0 + 39}), ej);
}

// Returns the bottom of the row.
float grid_row(const Panel& k, float top) {
  const ui::Painter& p = k.ui.painter();
  const float mid = top + 12;
  const Rect cap = text_at(p, Anchor::Min, Anchor::Centre, "GRILLE", black(9), {k.L, mid}, 0.12f, INFINITY, kText2);
  float x = cap.max.x + 4;
  static constexpr Btn rows[6] = {{"grid.left", "", ui::icon::caret_left, "Décaler la grille vers la gauche"},
               {"grid.right", "", ui::icon::caret_right, "Décaler la grille vers la droite"},
               {"grid.here", "Temps fort ici", nullptr, "Poser le premier temps à la position actuelle"},
               {"grid.half", "÷2", nullptr, "Diviser le BPM par deux"},
               {"grid.x2", "×2", nullptr, "Doubler le BPM"},
               {"grid.tap", "TAP", nullptr, "Taper le tempo"}};
  for (const auto& b : rows) {
    const float w = b.icon ? 24 : text_w(p, b.label, bold(10), 0.04f) + 14;
    k.button(Rect({x, top}, {x + w, top + kButtonH}), k.spec_of(b));
    x += w + 4;
  }
  return top + kButtonH;
}

void tempo_column(const Panel& k, float M, float lim, float wt) {
  const ui::Painter& p = k.ui.painter();
  const Deck& d = k.dj.decks[static_cast<std::size_t>(k.i)];
  const float L = k.L, cx = L + wt / 2;
  ButtonSpec range = k.spec_of("range", "±" + std::to_string(std::lround(d.pitch_range * 100)) + " %", std::nullopt,
                               std::string("Plage du tempo"));
  range.size = 10;
  const Rect rr({L, M}, {L + wt, M + kButtonH});
  k.button(rr, range);
  const float xb = L + (wt - 46) / 2;
  const float bt = lim - 24;
  k.button(Rect({xb, bt}, {xb + 22, lim}),
           k.spec_of("bend.down", {}, ui::icon::backward, std::string("Ralentir (tant qu'appuyé)")));
  k.button(Rect({xb + 24, bt}, {xb + 46, lim}),
           k.spec_of("bend.up", {}, ui::icon::forward, std::string("Accélérer (tant qu'appuyé)")));
  // The signs of the fader's ends, where they stand apart between the buttons: a short column
  // has the bend buttons close under the range.
  const float sign_h = p.ctx().layout_no_wrap("+", black(10), kText2)->size().y;
  if (bt - 3 - sign_h >= rr.max.y + 3 + sign_h) {
    text_at(p, Anchor::Centre, Anchor::Min, "-", black(10), {cx, rr.max.y + 3}, 0, INFINITY, kText2);
    text_at(p, Anchor::Centre, Anchor::Max, "+", black(10), {cx, bt - 3}, 0, INFINITY, kText2);
  }
  const Rect f({cx - 13, rr.max.y + 15}, {cx + 13, bt - 15});
  if (f.height() > 20) fader(k.ui, k.dj, f, k.ctl("pitch"), k.accent);
}

void mode_buttons(const Panel& k, float x0, float x1, int cols, float M, float lim) {
  // The first two are 28 points high, the rest 24.
  static constexpr Btn rows[11] = {
      {"sync", "SYNC", nullptr, "Caler le tempo et la phase sur la platine maître"},
      {"master", "MAÎTRE", nullptr, "Platine maître du tempo"},
      {"keylock", "KEY", ui::icon::lock, "Key lock : le tempo change sans changer la tonalité"},
      {"keysync", "KEY SYNC", nullptr, "Accorder la tonalité sur la platine maître"},
      {"key.down", "♭", nullptr, "Baisser d'un demi-ton"},
      {"key.up", "♯", nullptr, "Monter d'un demi-ton"},
      {"slip", "SLIP", nullptr, "Slip : la piste continue en fond pendant scratch, boucles et cues"},
      {"quantize", "Q", nullptr, "Quantize : cues et boucles calés sur les temps"},
      {"reverse", "REV", nullptr, "Lecture inversée"},
      {"vinyl", "", ui::icon::record_vinyl, "Mode vinyle : toucher le jog scratche"},
      {"grid", "", ui::icon::ruler_horizontal, "Réglage de la grille"},
  };
  auto height = [](int j) { return j < 2 ? 28.0f : 24.0f; };
  const float w = (x1 - x0 - 3.0f * static_cast<float>(cols - 1)) / static_cast<float>(cols);
  float y = M;
  for (int first = 0; first < 11; first += cols) {
    float h = 0;
    for (int j = first; j < std::min(first + cols, 11); ++j) h = std::max(h, height(j));
    for (int j = first; j < std::min(first + cols, 11); ++j) {
      // A row ending on the limit fits: the sums that place it may round a hair past it.
      if (y + height(j) > lim + kLimitSlack) return;
      const float x = x0 + static_cast<float>(j - first) * (w + kButtonGap);
      const auto& b = rows[j];
      ButtonSpec s = k.spec_of(b);
      s.size = 10;
      s.spacing = 0.02f;
      // A narrow column's label takes a smaller type rather than losing its end.
      s.fit = true;
      s.compact = std::string_view(b.ctl) != "sync" && std::string_view(b.ctl) != "master";
      k.button(Rect({x, y}, {x + w, y + height(j)}), s);
    }
    y += h + kButtonGap;
  }
}

void loop_row(const Panel& k) {
  ui::Ui& ui = k.ui;
  const ui::Painter& p = ui.painter();
  const Deck& d = k.dj.decks[static_cast<std::size_t>(k.i)];
  const float top = k.r.max.y - 128, bottom = k.r.max.y - 104;
  const float u = (k.R - k.L - 21) / 8.4f;
  static constexpr Btn rows[8] = {{"loop.in", "IN", nullptr, "Début de boucle"},
               {"loop.out", "OUT", nullptr, "Fin de boucle"},
               {"loop.reloop", "", ui::icon::rotate, "Relancer ou quitter la boucle"},
               {"loop.half", "½", nullptr, "Boucle deux fois plus courte"},
               {"loop.auto", "", nullptr, "Boucle automatique (temps)"},
               {"loop.double", "×2", nullptr, "Boucle deux fois plus longue"},
               {"jump.back", "", ui::icon::angles_left, "Saut arrière de la taille de boucle"},
               {"jump.fwd", "", ui::icon::angles_right, "Saut avant de la taille de boucle"}};
  float x = k.L;
  for (const auto& b : rows) {
    const bool autob = std::string_view(b.ctl) == "loop.auto";
    const float w = autob ? 1.4f * u : u;
    const Rect br({x, top}, {x + w, bottom});
    ButtonSpec s = k.spec_of(b);
    if (autob) {
      s.compact = false;
      s.size = 12;
      s.spacing = 0;
      s.accent = Color::hex(0x3ddc84);
    }
    const ui::Response resp = view::button(ui, k.dj, k.ctx, br, s);
    if (autob) {
      const bool down = primary_held(ui, resp) && !k.dj.learn;
      const Color c = k.dj.lit(k.ctl("loop.auto")) || resp.hovered ? kWhite : kIcon;
      text_at(p, Anchor::Centre, Anchor::Centre, loop_text(d.loop_beats), mono_xbold(12),
              br.center() + Vec2(0, down ? 1.0f : 0.0f), 0, INFINITY, c);
    }
    x += w + kButtonGap;
  }
}

void bottom_block(const Panel& k) {
  ui::Ui& ui = k.ui;
  const ui::Painter& p = ui.painter();
  Dj& dj = k.dj;
  const Deck& d = dj.decks[static_cast<std::size_t>(k.i)];
  const float L = k.L, R = k.R, y1 = k.r.max.y;
  const float B = k.four ? 28 : 92;
  const float T = y1 - 7 - B;
  const float rad = k.four ? kButtonRadius : kBigButtonRadius;

  // Side by side in the four-deck arrangement; a low two-deck panel gives them room for "CUE".
  const float wc = k.low ? 38 : 28;
  const Rect cue = k.four ? Rect({L, T}, {L + wc, y1 - 7}) : Rect({L, T}, {L + 60, T + 44});
  const Rect play = k.four ? Rect({L + wc + 4, T}, {L + 2 * wc + 4, y1 - 7}) : Rect({L, T + 48}, {L + 60, T + 92});
  ButtonSpec c = k.spec_of("cue", "CUE", std::nullopt, std::string("Cue"));
  c.compact = false;
  c.radius = rad;
  c.size = 12;
  c.fit = true;  // 28 points wide beside the four-deck pads
  c.accent = literal("#ffb020");
  c.colors = std::pair(literal("#ffb020"), literal("#4a3a18"));
  k.button(cue, c);
  if (d.playing) p.rect_filled(cue, ui::CornerRadius(rad), Color{3, 3, 4, 38});
  const bool playing_lit = dj.lit(k.ctl("play"));
  ButtonSpec pl = k.spec_of("play", {}, playing_lit ? ui::icon::pause : ui::icon::play, std::string("Lecture / pause"));
  pl.compact = false;
  pl.radius = rad;
  pl.size = 15;
  pl.accent = k.ctx.colours[0];
  pl.colors = std::pair(k.ctx.colours[0], literal("#1e4a2e"));
  k.button(play, pl);

  const float px0 = (k.four ? L + 2 * wc + 9 : L + 65), wp = R - px0;
  float top = T;
  int cols = 8;
  float ph = 28;
  if (!k.four) {
    const float tw = (wp - 6) / 4;
    const struct {
      const char* ctl;
      const char* label;
    } tabs[4] = {{"padmode.hot", "HOT CUE"}, {"padmode.roll", "ROLL"}, {"padmode.jump", "SAUT"}, {"padmode.sampler", "SAMPLER"}};
    for (int t = 0; t < 4; ++t) {
      ButtonSpec s = k.spec_of(tabs[t].ctl, tabs[t].label, std::nullopt, std::nullopt);
      s.size = 9;
      s.radius = kBadgeRadius;
      s.compact = false;
      const float x = px0 + static_cast<float>(t) * (tw + 2);
      k.button(Rect({x, T}, {x + tw, T + 21}), s);
    }
    top = T + 25;
    cols = 4;
    ph = 32;
  }
  const float pw = (wp - 3.0f * static_cast<float>(cols - 1)) / static_cast<float>(cols);
  static constexpr const char* rolls[8] = {"1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8"};
  static constexpr const char* jumps[8] = {"-1", "+1", "-4", "+4", "-8", "+8", "-16", "+16"};
  for (int n = 0; n < 8; ++n) {
    const float x = px0 + static_cast<float>(n % cols) * (pw + 3);
    const float y = top + static_cast<float>(n / cols) * (ph + 3);
    std::string label;
    std::optional<Color> colour;
    switch (d.pad_mode) {
      case 0:
        if (d.hot_cues[static_cast<std::size_t>(n)]) {
          const std::string t = fmt_time(d.hot_cues[static_cast<std::size_t>(n)]->t);
          label = t.size() > 2 ? t.substr(0, t.size() - 2) : t;
          colour = literal(d.hot_cues[static_cast<std::size_t>(n)]->color);
        }
        break;
      case 1:
        label = rolls[n];
        colour = literal("#5b7cff");
        break;
      case 2:
        label = jumps[n];
        colour = Color::hex(0x3ddc84);
        break;
      default:
        label = dj.sample_name(n);
        colour = Color::hex(0xff9f1c);
    }
    pad(ui, dj, k.ctx, Rect::from_min_size({x, y}, {pw, ph}), k.ctl("pad." + std::to_string(n + 1)), n + 1, label, colour,
        dj.pad_lit(k.i, n));
  }
}

}  // namespace

bool blink_on(const Dj& dj) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(dj.now() - dj.started_at).count();
  return ((ms % 1000) + 1000) % 1000 < 500;
}

std::string pitch_text(double pitch) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%.2f %%", pitch >= 0 ? "+" : "", pitch * 100);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string loop_text(double beats) {
  if (beats < 1) return "1/" + std::to_string(std::lround(1 / std::max(beats, 1e-6)));
  return std::to_string(static_cast<long long>(std::floor(beats)));
}

void deck_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, int deck, Rect r) {
  if (deck < 0 || deck >= static_cast<int>(dj.decks.size())) return;
  // A panel too low for the platter and the loop row takes the four-deck arrangement: the
  // transport and the pads stay whole instead of running into the overview.
  const bool low = dj.prefs.deck_count < 4 && r.height() < kTwoDeckLeast;
  const bool four = dj.prefs.deck_count >= 4 || low;
  Panel k{ui,   dj, ctx, deck, r, ctx.colours[static_cast<std::size_t>(deck)], four, low, r.min.x + 7, r.max.x - 7,
          letter(deck)};
  frame_of(k);
  header(k);

  const float H = four ? 26 : 36;
  const Rect ov({k.L, r.min.y + 51}, {k.R, r.min.y + 51 + H});
  overview(ui, dj, deck, ov, k.accent);
  float M = ov.max.y + 5;
  if (dj.decks[static_cast<std::size_t>(deck)].grid_edit) M = grid_row(k, ov.max.y + 5) + 5;

  const float lim = r.max.y - (four ? 40 : 133);
  const float wt = four ? 50 : ctx.narrow ? 48 : 54;
  const float wm = ctx.narrow ? 112 : 128;
  tempo_column(k, M, lim, wt);
  if (four) {
    mode_buttons(k, k.L + 56, k.R, 4, M, lim);
  } else {
    mode_buttons(k, k.R - wm, k.R, 2, M, lim);
    jog_disc(ui, dj, ctx, deck, Rect({k.L + wt + 6, M}, {k.R - wm - 6, lim - 8}), k.accent);
    const float disc_cx = (k.L + wt + 6 + k.R - wm - 6) / 2;
    beat_squares(ui.painter(), dj.decks[static_cast<std::size_t>(deck)], disc_cx, lim, k.accent);
    loop_row(k);
  }
  bottom_block(k);
  drop_target(ui, dj, ctx, r, deck);
}

}  // namespace dj::view
