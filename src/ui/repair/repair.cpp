// The library repair dialog. The body shows the scan's progress, its failure, the all-clear,
// or the four groups of findings (unavailable tracks with their three choices, duplicates,
// missing covers, empty playlists) above a footer with the summary and the apply button. The
// replacement picker opens over it for one unavailable track. The repair is taken out of App
// for the frame and put back unless the dialog closed; the requests raised while drawing (a
// search, the apply) are made after it.
#include "ui/repair.hpp"

#include <algorithm>
#include <cmath>

#include "base/textutil.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::repair {

namespace {

using dialogs::bold;
using dialogs::semibold;

constexpr float kTextTitle = 14, kTextSub = 12;
// Below each finding's row; above and below the scan's progress, failure or clean message.
constexpr float kFindingGap = 6;
constexpr float kStagePad = 24;

// A separator is added only before a non-empty part that follows another, so "A", "", "B" gives "A
// · B" and a lone part stands without any.
std::string join(std::initializer_list<std::string> parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The height of the two-line text block.
float two_lines_h(const Ui& ui, std::string_view subtitle) {
  // Must use the same fonts as two_lines, because callers size their row with this height and then
  // centre the text in it.
  const float t = css::line_h(ui, semibold(kTextTitle));
  return subtitle.empty() ? t : t + css::line_h(ui, FontId::proportional(kTextSub));
}

// The two lines from x, centred on cy, cut to max_w.
void two_lines(Ui& ui, const theme::Palette& pal, float x, float cy, float max_w, std::string_view title,
               std::string_view subtitle) {
  const FontId tf = semibold(kTextTitle), sf = FontId::proportional(kTextSub);
  // An empty subtitle counts as no height, which leaves the title alone centred on cy. With lines
  // of 18 and 15 around cy 100, the title starts at 83.5 and the subtitle at 101.5.
  const float lt = css::line_h(ui, tf), ls = subtitle.empty() ? 0 : css::line_h(ui, sf);
  const float y = cy - (lt + ls) / 2;
  css::put(ui, tf, css::galley(ui, title, tf, pal.text, 0, max_w), pal.text, x, y, lt);
  if (!subtitle.empty())
    css::put(ui, sf, css::galley(ui, subtitle, sf, pal.text_secondary, 0, max_w), pal.text_secondary, x, y + lt, ls);
}

// A check box of 18 points centred on (x + 9, cy).
Response check_box(Ui& ui, const theme::Palette& pal, Id id, bool on, bool enabled, float x, float cy) {
  // The clickable area reaches 4 points beyond the box on each side, 26 in all. A disabled box
  // senses hovering only. The function never changes the tick; the caller toggles it from the
  // response.
  const Rect box = Rect::from_min_size({x, cy - 9}, {18, 18});
  const Response r = ui.interact(box.expand(4), id, enabled ? Sense::Click : Sense::Hover);
  const Color edge = !enabled ? pal.border : (r.hovered ? pal.text_secondary : pal.border);
  // A disabled box is drawn empty even when its flag is on.
  if (on && enabled) {
    ui.painter().rect_filled(box, kit::corner(kit::kCornerSmall), pal.primary);
    css::icon(ui, icon::check, dialogs::kBlack, box.center().x, box.center().y, 11);
  } else {
    ui.painter().rect_stroke(box, kit::corner(kit::kCornerSmall), Stroke{1.5f, edge});
  }
  if (enabled && r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return r;
}

// The spinner fills the first 14 points of the row and the text starts at 24, leaving a gap of 10.
void spinner_text(Ui& ui, const theme::Palette& pal, std::string_view text) {
  const Rect row = css::row(ui, 22);
  kit::spinner(ui, pal.text_secondary, {row.min.x + 7, row.center().y}, 14);
  css::text_mid(ui, FontId::proportional(14), pal.text_secondary, text, row.min.x + 24, row.center().y,
                row.width() - 24);
}

// A pill toggle in r; true when clicked in this frame.
bool pill_at(Ui& ui, const theme::Palette& pal, Rect r, Id id, std::string_view label, bool selected) {
  // Only draws and reports: the caller decides what a click does to the selection.
  const FontId pf = FontId::proportional(13);
  const Response resp = ui.interact(r, id, Sense::Click);
  const float rad = kit::corner(kit::kCornerRound);
  if (selected) ui.painter().rect_filled(r, rad, pal.primary);
  ui.painter().rect_stroke(r, rad, Stroke{1, selected ? pal.primary : resp.hovered ? pal.text_secondary : pal.border});
  css::text_center(ui, pf, selected ? dialogs::kBlack : resp.hovered ? pal.text : pal.text_secondary, label,
                   r.center().x, r.center().y);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp.clicked;
}

// A cover as the shared cover widget draws it at this size.
void cover_at(Ui& ui, const app::App& app, const std::optional<std::string>& cover, Rect r) {
  widgets::paint_cover_radius(ui, app, cover, r, widgets::Radius(kit::corner(kit::kCornerSmall)));
}

// What the user asked for while the dialog was being drawn. show carries it out once both modals
// are done, so nothing is closed, searched or applied while its rows are still in use. search
// holds an index into the unavailable tracks.
struct Requests {
  bool close = false, apply = false, picker_close = false;
  std::optional<std::size_t> search;
};

// The position i in the unavailable list is the key into both choices and picked, so that list
// must keep its order for as long as the findings are under review.
void unavailable_rows(Ui& ui, const app::App& app, ::repair::Found& f, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  for (std::size_t i = 0; i < f.unavailable.size(); ++i) {
    const ::repair::Ref& r = f.unavailable[i];
    // The text row with the reason at its right end.
    const std::string sub = unavailable_subtitle(r);
    const Rect row = css::row(ui, std::max(two_lines_h(ui, sub), 24.0f) + 4);
    const FontId rf = FontId::proportional(12);
    // The reason counts for at most 45 % of the row when the title's room is worked out. In a row
    // of 600, a reason of 120 leaves 600 - 120 - 16 = 464 for the title, and a reason of 400
    // counts as 270 and leaves 314.
    const float rw = std::min(css::width(ui, r.reason, rf), row.width() * 0.45f);
    css::text_right(ui, rf, pal.text_secondary, r.reason, row.max.x, row.center().y);
    two_lines(ui, pal, row.min.x, row.center().y, std::max(60.0f, row.width() - rw - 16),
              r.title.empty() ? r.track_id : r.title, sub);
    ui.add_space(kFindingGap);
    // The three choices, wrapping on a narrow window.
    // A copy: a click below changes the map this frame.
    const auto it = f.choices.find(i);
    // Kept apart from the choice itself: a track without an entry reads as Later on the next line,
    // yet must not light up the Later pill.
    const bool chosen = it != f.choices.end();
    const ::repair::Choice c = chosen ? it->second : ::repair::Choice::Later;
    const char* labels[] = {"Remplacer", "Retirer", "Réessayer plus tard"};
    const ::repair::Choice kinds[] = {::repair::Choice::Replace, ::repair::Choice::Remove, ::repair::Choice::Later};
    const FontId pf = FontId::proportional(13);
    const float ph = css::line_h(ui, pf) + 12;
    float x = ui.cursor().x;
    const float left = x, right = ui.max_rect().max.x;
    // The first line of pills; its row is allocated here and replaced each time the pills wrap.
    Rect line = css::row(ui, ph);
    for (int k = 0; k < 3; ++k) {
      const float w = css::width(ui, labels[k], pf) + 24;
      // A pill that would cross the right edge starts a new line, except the first of a line,
      // which would gain nothing from it. With 300 points and pills of 100, 80 and 150, they start
      // at 0 and 106, and the third, due at 192, would end at 342 and wraps to 0.
      if (x > left && x + w > right) {
        ui.add_space(6);
        line = css::row(ui, ph);
        x = left;
      }
      const Rect pill = Rect::from_min_size({x, line.min.y}, {w, ph});
      // Three numbers per track keep the ids distinct: the second pill of track 2 gets 2 * 3 + 1 =
      // 7.
      const Id id = ui.id().with("repair-choice").with(static_cast<std::uint64_t>(i * 3 + k));
      const bool selected = chosen && c == kinds[k];
      const bool clicked = pill_at(ui, pal, pill, id, labels[k], selected);
      if (clicked) {
        // Replace stores nothing yet, it only asks for a search; picker_body records the choice
        // once a candidate is clicked, so closing the picker leaves the earlier choice as it was.
        // Clicking it again while selected searches anew. The other two toggle: a click on the
        // selected pill removes the entry, and the track is undecided again.
        if (kinds[k] == ::repair::Choice::Replace)
          req.search = i;
        else if (selected)
          f.choices.erase(i);
        else
          f.choices[i] = kinds[k];
      }
      x += w + 6;
    }
    // Removing or changing a choice leaves the entry in picked, so the choice has to be tested
    // first, or a replaced-by line would stay under a track now marked for removal.
    if (chosen && c == ::repair::Choice::Replace) {
      if (auto p = f.picked.find(i); p != f.picked.end()) {
        ui.add_space(6);
        const Rect l = css::row(ui, 18);
        // The icon, two spaces, then the text.
        const FontId lf = FontId::proportional(12);
        const float tx = l.min.x + css::icon_left(ui, icon::arrow_right_arrow_left, pal.accent_text, l.min.x, l.center().y, 12) +
                         css::width(ui, "  ", lf);
        css::text_mid(ui, lf, pal.accent_text, replaced_by(p->second), tx, l.center().y,
                      l.max.x - tx);
      }
    }
    ui.add_space(8);
  }
}

void cover_rows(Ui& ui, const app::App& app, ::repair::Found& f) {
  const theme::Palette& pal = app.appearance.palette;
  // Findings and ticks are parallel lists; stopping at the shorter one keeps i valid in both.
  const std::size_t n = std::min(f.missing_covers.size(), f.cover_checked.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ::repair::Ref& r = f.missing_covers[i];
    const bool proposed = r.cover.has_value();
    const std::string sub = cover_subtitle(r);
    const Rect row = css::row(ui, 44);
    const float cy = row.center().y;
    // Without a proposed cover there is nothing to apply, so the tick is cleared on every frame,
    // whatever it was set to before.
    if (!proposed) f.cover_checked[i] = false;
    const Response box = check_box(ui, pal, ui.id().with("repair-cover").with(static_cast<std::uint64_t>(i)),
                                   f.cover_checked[i], proposed, row.min.x, cy);
    // The box above was painted with the old value, so the new tick shows from the next frame on.
    if (box.clicked && proposed) f.cover_checked[i] = !f.cover_checked[i];
    // The right limit of the text, moved left past whatever stands at the end of the row. In a row
    // from 0 to 400 a cover of 40 and a gap of 12 leave 348, and after the 30 for the box and its
    // gap the text gets 318.
    float right = row.max.x;
    if (proposed) {
      const Rect art = Rect::from_min_size({row.max.x - 40, cy - 20}, {40, 40});
      cover_at(ui, app, r.cover, art);
      right = art.min.x - 12;
    } else {
      const FontId nf = FontId::proportional(12);
      const Rect t = css::text_right(ui, nf, pal.text_secondary, "Aucune pochette trouvée", row.max.x, cy);
      right = t.min.x - 12;
    }
    two_lines(ui, pal, row.min.x + 30, cy, std::max(60.0f, right - row.min.x - 30), r.title, sub);
    ui.add_space(kFindingGap);
  }
}

// Draws only the groups that have findings, each under a heading with its count. Ticks and choices
// are written straight into f, so the footer, drawn afterwards, already reflects a click made in
// this frame.
void review(Ui& ui, const app::App& app, ::repair::Found& f, Requests& req) {
  auto heading = [&](const char* name, std::size_t n) {
    group(ui, app, std::string(name) + " · " + std::to_string(n));
  };
  if (!f.unavailable.empty()) {
    heading("Titres indisponibles", f.unavailable.size());
    unavailable_rows(ui, app, f, req);
  }
  if (!f.duplicates.empty()) {
    heading("Doublons", f.duplicates.size());
    const std::size_t n = std::min(f.duplicates.size(), f.dedupe_checked.size());
    for (std::size_t i = 0; i < n; ++i) {
      const ::repair::Ref& r = f.duplicates[i];
      // A local bool is passed and then written back, because checkbox_row needs a real bool
      // reference, which the elements of a std::vector<bool> cannot give.
      bool on = f.dedupe_checked[i];
      checkbox_row(ui, app, on, true, r.title, unavailable_subtitle(r),
                   "Retirer l'exemplaire en trop");
      f.dedupe_checked[i] = on;
    }
  }
  if (!f.missing_covers.empty()) {
    heading("Sans pochette", f.missing_covers.size());
    cover_rows(ui, app, f);
  }
  if (!f.empty_playlists.empty()) {
    heading("Playlists vides", f.empty_playlists.size());
    const std::size_t n = std::min(f.empty_playlists.size(), f.delete_checked.size());
    for (std::size_t i = 0; i < n; ++i) {
      bool on = f.delete_checked[i];
      // The row passes no hint, so the playlist's name may run to the right edge.
      checkbox_row(ui, app, on, true, f.empty_playlists[i].playlist_name, "Supprimer la playlist", std::nullopt);
      f.delete_checked[i] = on;
    }
  }
}

void footer(Ui& ui, const app::App& app, const ::repair::Repair& rep, const ::repair::Found& f, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  // Nothing to collect, or a repair already being applied, disables the button; the second test
  // keeps the same findings from being applied twice.
  const bool enabled = !f.collect().empty() && !rep.applying;
  const kit::FootButton row[] = {{rep.applying ? "Un instant…" : "Appliquer", kit::ButtonRole::Primary, {}, enabled},
                                 {"Fermer", kit::ButtonRole::Secondary}};
  const kit::FootRow foot = kit::foot_row(ui, pal, row, 12);
  // The numbers are positions in row above, so reordering the buttons means changing these two
  // tests as well.
  if (foot.clicked == 0u) req.apply = true;
  if (foot.clicked == 1u) req.close = true;
  // The summary gets only the width the buttons leave free.
  css::text_mid(ui, FontId::proportional(13), pal.text_secondary, f.summary(), foot.free.min.x, foot.free.center().y,
                foot.free.width());
}

void clean_block(Ui& ui, const theme::Palette& pal) {
  const Rect ic = css::row(ui, 44);
  css::icon(ui, icon::circle_check, pal.text_secondary, ic.center().x, ic.center().y, 40);
  ui.add_space(10);
  const Rect t = css::row(ui, 26);
  css::text_center(ui, bold(18), pal.text, "Rien à réparer", t.center().x, t.center().y);
  ui.add_space(6);
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  "Tous les titres vérifiés se lisent, sans doublon ni pochette manquante.", std::nullopt, true);
}

// The picker's body; the chosen candidate goes into the findings.
void picker_body(Ui& ui, const app::App& app, ::repair::Found& f, std::size_t index,
                 const std::optional<std::vector<::repair::Candidate>>& list, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  // One branch is a stored string and the other a temporary, so the expression yields a fresh
  // string, and the const reference keeps it alive to the end of the function. An index beyond the
  // list gives an empty title.
  const std::string& title = index < f.unavailable.size() ? f.unavailable[index].title : std::string();
  css::block_text(ui, FontId::proportional(13), pal.text_secondary, "« " + title + " » ne se lit plus");
  ui.add_space(8);
  // No list means that the search is still running. A finished search without results is an empty
  // list and goes on to the scroll area below, without a spinner.
  if (!list) {
    spinner_text(ui, pal, "Recherche…");
    return;
  }
  dialogs::scroll(ui, pal, "repair-candidates", 420, [&](Ui& in) {
    for (std::size_t k = 0; k < list->size(); ++k) {
      const ::repair::Candidate& c = (*list)[k];
      const Rect r = in.allocate_space({in.available_width(), 56});
      const Response resp = in.interact(r, in.id().with("repair-candidate").with(static_cast<std::uint64_t>(k)),
                                        Sense::Click);
      // Painted before the cover and the text, so that the highlight lies beneath them.
      if (resp.hovered) {
        in.painter().rect_filled(r, kit::corner(kit::kCorner), pal.surface_hover);
        in.ctx().set_cursor_icon(CursorIcon::PointingHand);
      }
      const Rect inner = Rect{r.min + Vec2(8, 6), r.max - Vec2(8, 6)};
      const Rect art = Rect::from_min_size({inner.min.x, inner.center().y - 22}, {44, 44});
      // An empty thumbnail is passed on as no cover, not as an empty address.
      cover_at(in, app, c.thumbnail.empty() ? std::nullopt : std::optional(c.thumbnail), art);
      two_lines(in, pal, art.max.x + 12, inner.center().y, std::max(0.0f, inner.max.x - art.max.x - 12), c.title,
                candidate_subtitle(c));
      // The candidate and the Replace choice are stored together, because unavailable_rows shows
      // the replacement only when it finds both. This overwrites an earlier Remove or Later for
      // the track. The picker itself closes after the frame, so the remaining candidates are still
      // drawn.
      if (resp.clicked) {
        f.picked[index] = c;
        f.choices[index] = ::repair::Choice::Replace;
        req.picker_close = true;
      }
    }
  });
}

}  // namespace

// A window of 1000 gives 892 and so the limit of 632; one of 600 gives 516. Below about 51 the
// result is negative, so show raises it to 0.
float body_width(float content_w) { return std::min(0.94f * content_w - 48, 632.0f); }
// A window 900 high gives 632; one of 300 would give 104 and gets the floor of 160, which holds
// for every height under about 364.
float body_max_height(float content_h) { return std::max(0.88f * content_h - 160, 160.0f); }

std::string unavailable_subtitle(const ::repair::Ref& r) { return join({r.artist, r.place()}, " · "); }
std::string cover_subtitle(const ::repair::Ref& r) { return r.artist + " · " + r.place(); }

// The kind is always there, so the line is never empty, even for a candidate with neither artist
// nor duration.
std::string candidate_subtitle(const ::repair::Candidate& c) {
  return join({c.artist, ::repair::duration_text(c.duration_ms), c.song ? "YouTube Music" : "Vidéo YouTube"}, " · ");
}

// The parentheses stay whatever is known: with an artist A and an empty duration text the end
// reads "(A)", without a separator.
std::string replaced_by(const ::repair::Candidate& c) {
  return "Remplacé par « " + c.title + " » (" + join({c.artist, ::repair::duration_text(c.duration_ms)}, ", ") + ")";
}

// A group heading in capitals, with 14 points above it and 4 below. The gap above is added for the
// first group too.
void group(Ui& ui, const app::App& app, std::string_view title) {
  ui.add_space(14);
  const FontId f = bold(11);
  const Rect r = css::row(ui, css::line_h(ui, f));
  const std::string upper = textutil::upper(title);
  css::put(ui, f, css::galley(ui, upper, f, app.appearance.palette.text_secondary, 0.66f, r.width()), app.appearance.palette.text_secondary,
           r.min.x, r.min.y, r.height());
  ui.add_space(4);
}

// Leaves 8 points free on the right, but gives the text at least 60 however narrow the region is.
void text(Ui& ui, const app::App& app, std::string_view title, std::string_view subtitle) {
  const float w = std::max(ui.available_width() - 8, 60.0f);
  const Rect r = css::row(ui, two_lines_h(ui, subtitle));
  two_lines(ui, app.appearance.palette, r.min.x, r.center().y, w, title, subtitle);
}

// Toggles the caller's flag in place. The row is at least as high as the style's interactive size,
// and higher when the two lines of text need it.
void checkbox_row(Ui& ui, const app::App& app, bool& flag, bool enabled, std::string_view title,
                  std::string_view subtitle, std::optional<std::string_view> hint) {
  const theme::Palette& pal = app.appearance.palette;
  const Rect row = css::row(ui, std::max(ui.ctx().style().spacing.interact_size.y, two_lines_h(ui, subtitle)));
  const float cy = row.center().y;
  // Rows carry no key of their own: the title and the row's place in its region tell them apart.
  const auto top = static_cast<std::uint64_t>(std::llround(std::max(0.0f, row.min.y - ui.max_rect().min.y)));
  // Two playlists of the same name get different ids because their rows start at different
  // offsets. The offset is rounded to a whole point, so tiny layout differences seldom change the
  // id.
  const Id id = ui.id().with("repair-check").with(title).with(top);
  const Response box = check_box(ui, pal, id, flag, enabled, row.min.x, cy);
  if (box.clicked && enabled) flag = !flag;
  float right = row.max.x;
  // text_right returns where the hint was drawn; the title ends 12 points before its left edge,
  // and without a hint at the end of the row.
  if (hint) right = css::text_right(ui, FontId::proportional(12), pal.text_secondary, *hint, row.max.x, cy).min.x - 12;
  two_lines(ui, pal, row.min.x + 30, cy, std::max(60.0f, right - row.min.x - 30), title, subtitle);
  ui.add_space(kFindingGap);
}

// Takes its own size from the label: the text's width plus 24, and a line plus 12. It returns the
// click and leaves selected to the caller.
bool choice(Ui& ui, const app::App& app, std::string_view label, bool selected) {
  const FontId pf = FontId::proportional(13);
  const Vec2 size{css::width(ui, label, pf) + 24, css::line_h(ui, pf) + 12};
  const Rect r = ui.allocate_space(size);
  // The height goes into the id in sixteenths of a point, 100.5 becoming 1608, so equal labels on
  // different lines stay apart. Two equal labels at the same height under one parent would share
  // an id.
  const Id id = ui.id().with("repair-pill").with(label).with(static_cast<std::uint64_t>(std::llround(r.min.y * 16)));
  return pill_at(ui, app.appearance.palette, r, id, label, selected);
}

// While this runs the repair belongs to the local taken, and the drawing functions see App as
// const; every change goes into rep or req. Returning without moving taken back ends the dialog.
void show(Context& ctx, app::App& app) {
  std::optional<::repair::Repair> taken = dialogs::take(app.repair.current);
  if (!taken) return;
  ::repair::Repair& rep = *taken;
  const theme::Palette pal = app.appearance.palette;
  const Rect screen = ctx.screen_rect();
  Requests req;

  // The picker needs the findings as well as its own state, since its body dereferences
  // rep.found(). The answer is taken before the dialog is drawn; a click on Replace in this frame
  // only leaves a request, and its picker can open in a later frame at the earliest.
  const bool picker_open = rep.picker && rep.found();
  const kit::ModalSpec main_spec{.id = "repair-dialog", .width = std::max(0.0f, body_width(screen.width())),
                                 .title = "Nettoyer la bibliothèque", .title_gap = 8, .backdrop_closes = true,
                                 .close_button = true};
  // Exactly one stage is drawn per frame. The captured references outlive the call, because rep
  // and req belong to show.
  const kit::ModalReply main = kit::modal(ctx, pal, main_spec, [&](Ui& ui) {
    if (auto* s = std::get_if<::repair::Scanning>(&rep.stage)) {
      ui.add_space(kStagePad);
      spinner_text(ui, pal, s->text);
      ui.add_space(kStagePad);
    } else if (auto* failed = std::get_if<::repair::Failed>(&rep.stage)) {
      ui.add_space(kStagePad);
      css::block_text(ui, FontId::proportional(14), pal.text_secondary, failed->message);
      ui.add_space(kStagePad);
    } else if (std::holds_alternative<::repair::Clean>(rep.stage)) {
      ui.add_space(kStagePad);
      clean_block(ui, pal);
      ui.add_space(kStagePad);
    } else if (auto* f = rep.found()) {
      // Only the findings scroll; the footer comes after the scroll area, so the summary and the
      // buttons stay in view however long the list is.
      dialogs::scroll(ui, pal, "repair-body", body_max_height(screen.height()),
                      [&](Ui& in) { review(in, app, *f, req); });
      footer(ui, app, rep, *f, req);
    }
  });
  if (main.close) req.close = true;
  // Comes second so that the picker is drawn over the dialog. It writes into the same findings and
  // the same req.
  if (picker_open) {
    const auto index = rep.picker->first;
    const kit::ModalSpec pick_spec{.id = "repair-picker", .width = 460, .title = "Choisir un remplaçant",
                                   .title_gap = 0, .backdrop_closes = true, .close_button = true};
    const kit::ModalReply pick = kit::modal(ctx, pal, pick_spec, [&](Ui& ui) {
      picker_body(ui, app, *rep.found(), index, rep.picker->second, req);
    });
    // Closing the picker without a click on a candidate touches neither choices nor picked, so an
    // earlier replacement remains.
    if (pick.close) req.picker_close = true;
  }
  // Tested first, so closing wins over an apply or a search asked for in the same frame.
  if (req.close) return;  // the repair is dropped; answers of its jobs are ignored
  // Done before a new search is started below, so that it cannot wipe out the picker of that
  // search.
  if (req.picker_close) rep.picker.reset();
  // The repair must be back in App before the two calls below, which are given at most an index
  // and have to find the repair there. From here on rep refers to a moved-from object and must not
  // be read.
  app.repair.current = std::move(taken);
  if (req.search) app.repair_find_replacements(*req.search);
  if (req.apply) app.apply_repair();
}

}  // namespace ui::repair
