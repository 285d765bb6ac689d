// The now-playing view of the side panel: the local current track's cover, title and artist,
// its actions (like, share, album, other version), and its lyrics below with the voting,
// karaoke and translation tools. Synchronised lyrics follow the engine: the sung line is lit
// syllable by syllable and kept in the middle of the list, and a click on a line seeks there.
#include <algorithm>
#include <cmath>

#include "service/api.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/listen.hpp"
#include "ui/lyrics.hpp"
#include "ui/player.hpp"
#include "ui/player/internal.hpp"
#include "ui/side.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::side {

namespace {

constexpr float kRowH = 30;     // one text row of a lyric line
constexpr float kTrLh = 17.835f;  // the translation's line height, 1.45 × 12.3
constexpr double kGlide = 0.35;   // seconds the list takes to reach a new active line
constexpr float kShortLyricsBox = 120;  // the least lyrics box a short panel keeps in view
constexpr float kCoverTop = 56;   // the cover below the head row
constexpr float kTitleLh = 26;
constexpr float kThumbMin = 96;   // the least cover a short panel keeps


// The line layouts of one track at one width, kept between frames.
struct Laid {
  std::uint64_t key = 0;
  std::vector<ui::lyrics::Laid> lines;  // in the normal font
  std::vector<float> translation;   // measured height of each line's translation, 0 without
};

// Where the list is going: a jump (asked again until the list's height lets it land) or a
// glide from where it was, started when another line became active.
struct Glide {
  float from = 0, to = 0;
  double start = -1;  // input time of a glide; negative: none
  int jumps = 0;      // frames a jump is still asked for
};

}  // namespace

std::string share_link(std::string_view track_id) {
  // The public site, not the API origin (which may be a staging or local server); the id is
  // encoded so that no character of it can end the query.
  return std::string(kWebOrigin) + "/?play=" + api::encode(track_id);
}

// The 20 points above the lyrics box's one-line texts, less in the box of a short panel,
// where they would push the line out of view.
void lead_in(Ui& ui, float line_h) { ui.add_space(std::clamp(ui.max_rect().height() - line_h, 0.0f, 20.0f)); }

void note(Ui& ui, Color color) {
  const FontId font = FontId::proportional(14);
  const float lh = css::line_h(ui, font);
  lead_in(ui, lh);
  for (const auto& line : css::wrap_lines(ui, "Aucune parole disponible", font, ui.available_width())) {
    const Rect r = css::row(ui, lh);
    css::text_center(ui, font, color, line, r.center().x, r.center().y);
  }
}

void tools(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyr, float right, float cy) {
  const theme::Palette& pal = app.appearance.palette;
  const app::lyrics::LyricsTools& st = app.lyrics.tools;
  const bool has_text = !lyr.synced.empty() || !lyr.lyrics.empty();
  const bool local = track.is_local();
  float x = right;
  std::string_view clicked;
  bool pulsing = false;
  auto tool = [&](std::string_view id, std::string_view glyph, float size, bool active, bool busy, std::string_view tip) {
    Color idle = active ? pal.accent_text : pal.text_muted;
    if (busy) {
      idle = player::pulsed(ui.ctx().input().time, idle);
      pulsing = true;
    }
    if (css::button_at(ui, id, glyph, x, cy, size, idle, active ? pal.accent_text : pal.text, tip).clicked)
      clicked = id;
    x -= 34;
  };
  if (!lyr.synced.empty() && !local) {
    tool("bad", icon::thumbs_down, 13, lyr.feedback < 0, false, "Paroles mal synchronisées");
    tool("good", icon::thumbs_up, 13, lyr.feedback > 0, false, "Paroles bien synchronisées");
  }
  if (has_text && app.karaoke_possible()) {
    const bool on = app.prefs.karaoke;
    const bool busy = on && st.karaoke_state == app::lyrics::ToolState::Loading;
    tool("karaoke", icon::microphone_lines, 14, on, busy,
         !on ? "Mode karaoké : retirer la voix" : busy ? "Préparation du karaoké…" : "Remettre la voix");
  }
  if (has_text && !local && !st.translation_unavailable && st.translation_state != app::lyrics::ToolState::Failed) {
    const bool on = app.prefs.lyrics_translation;
    const bool busy = on && st.translation_state == app::lyrics::ToolState::Loading;
    tool("translate", icon::language, 14, on, busy,
         !on ? "Traduire en français" : busy ? "Traduction…" : "Masquer la traduction");
    if (on && !busy && st.translation_state == app::lyrics::ToolState::Idle) app.load_translation();
  }
  if (pulsing) ui.ctx().request_repaint_after(0.05);
  if (app::lyrics::pending(lyr)) {
    const FontId font = FontId::proportional(12);
    const float end = x + 16;
    GalleyPtr g = css::galley(ui, " Synchronisation…", font, pal.text_secondary, 0, 200);
    const float left = end - g->rect.width();
    css::put(ui, font, g, pal.text_secondary, left, cy - css::line_h(ui, font) / 2, css::line_h(ui, font));
    kit::spinner(ui, pal.text_secondary, {left - 6, cy}, 12);
  }
  if (clicked == "karaoke") app.toggle_karaoke();
  else if (clicked == "good") app.vote_lyrics(true);
  else if (clicked == "bad") app.vote_lyrics(false);
  else if (clicked == "translate") app.toggle_translation();
}

void text(Ui& ui, app::App& app, const models::Track& track, const models::Lyrics& lyr) {
  const theme::Palette& pal = app.appearance.palette;
  Context ctx = ui.ctx();
  const bool synced = !lyr.synced.empty();
  const std::size_t n = synced ? lyr.synced.size() : lyr.lyrics.size();
  auto line_text = [&](std::size_t i) -> std::string_view {
    std::string_view t = synced ? std::string_view(lyr.synced[i].text) : std::string_view(lyr.lyrics[i]);
    return t.empty() ? std::string_view(" ") : t;
  };
  static const std::vector<models::LyricWord> kNoWords;
  auto words = [&](std::size_t i) -> const std::vector<models::LyricWord>& {
    return synced ? lyr.synced[i].words : kNoWords;
  };

  const audio::Snapshot snap = app.engine ? app.engine->snapshot() : audio::Snapshot{};
  const std::vector<std::size_t> active = synced ? lyr.active_lines(snap.position) : std::vector<std::size_t>{};
  const std::optional<std::size_t> first = active.empty() ? std::nullopt : std::optional<std::size_t>(active.front());
  auto is_active = [&](std::size_t i) { return std::find(active.begin(), active.end(), i) != active.end(); };

  const Id memo = Id::of("lyric-first").with(track.id);
  const std::optional<std::optional<std::size_t>> before = ctx.data_get<std::optional<std::size_t>>(memo);
  ctx.data_set(memo, first);

  const FontId normal = FontId::proportional(15);
  const FontId bold(15, ui::bold());
  const FontId tr_font = FontId::proportional(12.3f);
  const Rect area = ui.max_rect();
  const ScrollStyle& ss = ui.scroll_style();
  const float avail = std::max(area.width() - std::max(ss.width + 2 * ss.inner_margin, 0.0f), 1.0f);
  const float wrap = 0.97f * avail;

  // Every line laid out once per track, width and translation set.
  Laid& cache = ctx.data<Laid>(Id::of("rp-laid"));
  std::uint64_t key = ui::lyrics::mix(ui::lyrics::fingerprint(lyr), track.id);
  key = ui::lyrics::mix(key, static_cast<std::uint64_t>(std::lround(wrap * 64)));
  const bool translating =
      app.prefs.lyrics_translation && app.lyrics.tools.translation_state == app::lyrics::ToolState::Ready;
  key = ui::lyrics::mix(key, translating ? 1 + app.lyrics.tools.translations.size() : 0);
  if (cache.key != key || cache.lines.size() != n) {
    cache.key = key;
    cache.lines.clear();
    cache.translation.clear();
    for (std::size_t i = 0; i < n; ++i) {
      cache.lines.push_back(ui::lyrics::lay(ui, line_text(i), words(i), wrap, normal));
      const auto tr = app.translated(line_text(i));
      cache.translation.push_back(tr ? css::paragraph(ui, tr_font, pal.text_secondary, *tr, 6, 0, 0, wrap, kTrLh, false) : 0);
    }
  }
  // The active lines in the bold font, laid out this frame.
  std::vector<std::pair<std::size_t, ui::lyrics::Laid>> bold_laid;
  for (std::size_t i : active) bold_laid.emplace_back(i, ui::lyrics::lay(ui, line_text(i), words(i), wrap, bold));
  auto laid_of = [&](std::size_t i) -> const ui::lyrics::Laid& {
    for (const auto& [k, l] : bold_laid)
      if (k == i) return l;
    return cache.lines[i];
  };
  auto row_h = [&](std::size_t i) {
    return static_cast<float>(laid_of(i).rows.size()) * kRowH + cache.translation[i] + 4;
  };

  // Where the list goes this frame: to the first active line at once when the track's list is
  // new, gliding when another line became active.
  const Id scroll_id = Id::of("rp-lyrics").with(track.id);
  Glide& glide = ctx.data<Glide>(scroll_id.with("glide"));
  float& offset = ctx.data<float>(scroll_id.with("offset"), 0.0f);
  std::optional<float> set;
  if (first && (!before || *before != first)) {
    float top = 0, total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == *first) top = total;
      total += row_h(i);
    }
    const float view_h = area.height();
    const float target = std::clamp(top + row_h(*first) / 2 - view_h / 2, 0.0f, std::max(total - view_h, 0.0f));
    if (!before) glide = {target, target, -1, 4};
    else glide = {offset, target, ctx.input().time, 0};
  }
  if (glide.jumps > 0) {
    set = glide.to;
    --glide.jumps;
    ctx.request_repaint();
  } else if (glide.start >= 0) {
    const double t = std::clamp((ctx.input().time - glide.start) / kGlide, 0.0, 1.0);
    const float e = 1 - static_cast<float>(std::pow(1 - t, 3));
    set = glide.from + (glide.to - glide.from) * e;
    if (t >= 1) glide.start = -1;
    else ctx.request_repaint();
  }

  const std::string salt = "rp-lyrics:" + track.id;
  const Vec2 off = ui.scroll_area(
      area, salt,
      [&](Ui& list) {
        list.set_spacing(0);
        const Rect visible = list.clip_rect();
        for (std::size_t i = 0; i < n; ++i) {
          const bool on = is_active(i);
          const ui::lyrics::Laid& laid = laid_of(i);
          const float tr = cache.translation[i];
          const auto [r, _] = list.allocate_exact_size({list.available_width(), row_h(i)}, Sense::Hover);
          Response resp = list.interact(r, Id::of("line").with(i), synced ? Sense::Click : Sense::Hover);
          if (!r.intersects(visible)) continue;
          const float t = ctx.animate_bool(Id::of("on").with(i), on, 0.25f);
          const float k = 1 + 0.03f * t;
          const Color c = on ? pal.text : resp.hovered ? pal.accent_text : pal.text_muted;
          ui::lyrics::LyricStyle style{on ? bold : normal, kRowH, k, c, c};
          ui::lyrics::LyricProgress progress = ui::lyrics::LyricProgress::sung();
          if (on && laid.timed) {
            style.unsung = pal.text_muted;
            progress = ui::lyrics::LyricProgress::time(snap.position);
          }
          ui::lyrics::paint(list, list.painter(), laid, style, progress, r.min.x, r.min.y + 2);
          if (on && laid.timed && snap.playing) app.chrome.side_lyrics_animating = true;
          if (tr > 0)
            if (const auto line = app.translated(line_text(i)))
              css::paragraph(list, tr_font, kit::fade(pal.text_secondary, on ? 1.0f : 0.8f), *line, 6, r.min.x,
                             r.max.y - 2 - tr, wrap, kTrLh, true);
          if (synced) {
            if (resp.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
            if (resp.clicked) app.seek(lyr.synced[i].time);
          }
        }
      },
      true, false, set);
  offset = off.y;
  if (glide.jumps > 0 && std::fabs(off.y - glide.to) < 0.5f) glide.jumps = 0;
}

void now_playing(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const bool square = theme::applied().term;
  const Rect a = ui.max_rect();
  const float x1 = a.max.x, y0 = a.min.y, y1 = a.max.y;
  const float L = a.min.x + kit::kPanelMargin, R = x1 - kit::kPanelMargin, W = R - L;
  const float px = css::hairline(ui);

  const float hy = header(ui, app, nullptr, "En cours de lecture");
  if (app.prefs.mini_player) {
    Ui b = ui.child(Rect::from_center_size({x1 - 68, hy}, {kit::kIconButton, kit::kIconButton}), "mini-btn");
    if (mini::mini_icon_button(b, pal.text_secondary, "Ouvrir le mini-lecteur flottant").clicked) app.enter_mini_player();
  }

  std::optional<models::Track> track;
  if (const models::Track* t = app.current()) track = *t;
  // A failed load shows its words and the retry in the lyrics box: a short panel keeps the box
  // tall enough for them, the cover giving up its room first.
  auto failed_note = [](std::string_view message) {
    return widgets::Notice{.kind = widgets::NoticeKind::Failed, .line = message, .retry = "Réessayer", .compact = true};
  };
  const float inset = square ? 20 + px : 20;
  float least_box = kShortLyricsBox;
  if (track)
    if (auto it = app.lyrics.cache.find(track->id); it != app.lyrics.cache.end())
      if (const std::string* f = it->second.failure())
        least_box = std::max(least_box, widgets::line_notice_height(ui, failed_note(*f), W - 2 * inset) + 2 * inset);
  // A panel too short for the whole layout (a small window) keeps the title, the actions and a
  // lyrics box of at least a few lines in view: the title takes at most two lines, the artist
  // one. The lyrics box keeps the room it has in the smallest window, where the cover is left
  // out, so that no larger window shows fewer lyrics; the cover takes what is left beyond
  // that, centred, from a thumbnail up; with less room than a thumbnail it is left out. With
  // nothing playing the square holds no picture: it shows only whole, above the lyrics box at
  // its least, or not at all.
  const FontId title_font = kit::bold(20), af = FontId::proportional(14);
  const float alh = css::line_h(ui, af);
  int title_rows = 4, artist_rows = 3;
  float side = W;
  if (track) {
    // The lyrics box of a panel of height h with the cover left out, the title and the artist
    // on their rows at most.
    auto box_without_cover = [&](float h, int title, int artist) {
      const float th = css::paragraph(ui, title_font, pal.text, track->title, title, 0, 0, W, kTitleLh, false);
      const float ah = css::paragraph(ui, af, pal.text, track->artist, artist, 0, 0, W, alh, false);
      return h - kCoverTop - (th + 4 + ah + 18 + 32 + 24 + 44) - 24;
    };
    const float h = y1 - y0;
    const float keep = std::max(least_box, box_without_cover(kLeastWindow.y - kPlayerBar, 2, 1));
    if (box_without_cover(h, 4, 3) - W - 16 < keep) {
      title_rows = 2;
      artist_rows = 1;
      const float spare = box_without_cover(h, 2, 1) - 16 - keep;
      side = spare >= std::min(W, kThumbMin) ? std::min(spare, W) : 0;
    }
  } else if (y0 + kCoverTop + W + 16 + 24 + 44 + least_box + 24 > y1) {
    side = 0;
  }
  // Below the cover, or where it would have stood.
  float y = y0 + kCoverTop;
  if (side > 0) {
    const Rect cover({L + (W - side) / 2, y0 + kCoverTop}, {L + (W + side) / 2, y0 + kCoverTop + side});
    ui.painter().rect_filled(cover, kit::corner(kit::kCornerCard), pal.glass ? Color{0, 0, 0, 0x73} : pal.surface);
    if (track)
      widgets::paint_cover_radius(ui, app, track->art(544), square ? cover.shrink(px) : cover, kit::corner(kit::kCornerCard));
    if (square) css::border(ui, cover, 0, pal.border);
    y = cover.max.y + 16;
  }

  float yh = side > 0 ? y + 24 : y;
  if (track) {
    const float th = css::paragraph(ui, title_font, pal.text, track->title, title_rows, L, y, W, kTitleLh, true);
    const float ya = y + th + 4;
    const float ah = css::paragraph(ui, af, pal.text, track->artist, artist_rows, L, ya, W, alh, false);
    const Rect ar({L, ya}, {L + std::min(css::width(ui, track->artist, af), W), ya + ah});
    const Response artist = ui.interact(ar, ui.id().with("rp-artist"), Sense::Click);
    const bool link = track->artistId && !track->artistId->empty();
    if (link && artist.hovered) {
      css::paragraph(ui, af, pal.text, track->artist, artist_rows, L, ya, W, alh, true);
      css::hline(ui, pal.text, L, ar.max.x, ar.max.y - 2.5f);
      ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    } else {
      css::paragraph(ui, af, pal.text_secondary, track->artist, artist_rows, L, ya, W, alh, true);
    }
    if (link && artist.clicked) app.navigate(app::Page::artist(*track->artistId));

    const float yr = ya + ah + 18, yc = yr + 16;
    float bx = L + 8;
    auto action = [&](std::string_view id, std::string_view glyph, Color c, Color hover, std::string_view tip) {
      const bool hit = css::button_at(ui, id, glyph, bx, yc, 17, c, hover, tip).clicked;
      bx += 38;
      return hit;
    };
    const bool liked = app.library.liked_ids.count(track->id) > 0;
    if (action("rp-like", liked ? icon::heart : icon::heart_outline, liked ? pal.accent_text : pal.text_secondary,
               liked ? pal.accent_text : pal.text, liked ? "Retirer des titres likés" : "Ajouter aux titres likés"))
      app.toggle_like(*track);
    if (!track->is_local()) {
      if (action("rp-share", icon::share_nodes, pal.text_secondary, pal.text, "Partager")) {
        ui.ctx().copy_text(share_link(track->id));
        app.toast("Lien copié");
      }
      if (track->albumId && !track->albumId->empty() &&
          action("rp-album", icon::compact_disc, pal.text_secondary, pal.text, "Aller à l'album"))
        app.navigate(app::Page::album(*track->albumId));
      if (track->is_youtube_id() &&
          action("rp-version", icon::code_branch, pal.text_secondary, pal.text, "Choisir une autre version"))
        app.open_version_picker(*track);
    }
    yh = yr + 32 + 24;
  }

  if (track) app.fetch_lyrics(*track);
  // A box too short to show a few lines is left out, and its heading with it: the heading alone
  // would promise lyrics that are not there.
  const Rect box({L, yh + 44}, {R, y1 - 24});
  if (box.height() < least_box - 1) return;  // a point of slack for the sums' rounding
  const FontId heading = kit::bold(16);
  css::text_mid(ui, heading, pal.text, "Paroles", L, yh + 16, W);
  const app::Loadable<models::Lyrics>* entry = nullptr;
  if (track) {
    auto it = app.lyrics.cache.find(track->id);
    if (it != app.lyrics.cache.end()) entry = &it->second;
    if (entry && entry->is_ready()) {
      tools(ui, app, *track, *entry->value(), R - 16, yh + 16);
      it = app.lyrics.cache.find(track->id);  // a vote may have dropped the entry
      entry = it != app.lyrics.cache.end() ? &it->second : nullptr;
    }
  }

  ui.painter().rect_filled(box, kit::corner(kit::kCornerCard), pal.bg_elevated);
  if (square) css::border(ui, box, 0, pal.border);
  Ui content = ui.child(box.shrink(inset).intersect(a), "rp-lyrics");
  content.set_spacing(0);
  widgets::solid_scroll(content, pal);
  const models::Lyrics* lyr = entry ? entry->value() : nullptr;
  // A failed load is not "no lyrics": its words, and a way to ask again.
  if (const std::string* failure = track && entry ? entry->failure() : nullptr) {
    if (widgets::notice(content, pal, failed_note(*failure))) app.retry_lyrics(*track);
    return;
  }
  if (!track || !entry || (lyr && lyr->synced.empty() && lyr->lyrics.empty())) return note(content, pal.text_muted);
  if (entry->is_loading()) {
    const FontId font = FontId::proportional(14);
    lead_in(content, css::line_h(content, font));
    const Rect r = css::row(content, css::line_h(content, font));
    const Rect t = css::text_center(content, font, pal.text_secondary, "Chargement des paroles...", r.center().x + 9,
                                    r.center().y);
    kit::spinner(content, pal.text_secondary, {t.min.x - 11, r.center().y}, 14);
    return;
  }
  text(content, app, *track, *lyr);
}

}  // namespace ui::side
