// The "Nouveautés" window: the changelog grouped into new features and improvements, with
// badges, dates and the "Compris" button.
#include "ui/settings.hpp"

#include <algorithm>
#include <cmath>

#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/type.hpp"

namespace ui::settings {
namespace {

// Line height of the titles, shared by the measuring and the painting call so that both give the
// same height.
constexpr float kEntryLine = 19.6f;

struct Group {
  const char* kind;
  const char* header;
};
// The order here is the order on screen. An entry whose kind matches neither group is not listed.
constexpr Group kGroups[] = {{"feat", "NOUVEAUTÉS"}, {"fix", "AMÉLIORATIONS"}};

void entry_row(Ui& ui, const theme::Palette& pal, const library::ChangelogEntry& e, bool first) {
  const FontId text_f = kit::semibold(14);
  const FontId badge_f = kit::bold(11);
  const FontId date_f = FontId::proportional(12);
  const float px = css::hairline(ui);
  // The 56 points on the right are kept for the date, and are reserved even when an entry has
  // none, so titles wrap at the same width in every row.
  const float w = ui.available_width() - 56;
  const float b = e.area.empty() ? 0 : css::width(ui, e.area, badge_f) + 16;
  const float h = css::line_h(ui, badge_f) + 4;
  // The badge shares the title's line only if the whole title fits beside it. With w at 400 and b
  // at 60, a title of 300 needs 368 and stays in line; one of 350 needs 418, so the badge goes on
  // its own line above.
  const bool in_line = b == 0 || w >= css::width(ui, e.title, text_f) + b + 8;
  // Measured at the full width in both layouts: beside a badge the title is known to fit on one
  // line, so the height is the same.
  const float t = css::paragraph(ui, text_f, pal.text, e.title, 1000, 0, 0, w, kEntryLine, false);
  const float off = first ? 0 : px;
  const Rect row = css::row(ui, (in_line ? std::max(t, h) : h + 6 + t) + 20 + off);
  if (!first) css::hline(ui, pal.border, row.min.x, row.max.x, row.min.y);
  const float y0 = row.min.y + off + 10;
  float left = 0, top = y0;
  if (b > 0) {
    // In line, the badge is centred on the title's line; otherwise it starts the row and the title
    // begins 6 points under it.
    const float by = in_line ? y0 + (kEntryLine - h) / 2 : y0;
    const Rect pill = Rect::from_min_size({row.min.x, by}, {b, h});
    ui.painter().rect_filled(pill, h / 2, pal.surface);
    css::text_center(ui, badge_f, pal.accent_text, e.area, pill.center().x, pill.center().y);
    if (in_line) left = b + 8;
    else top = y0 + h + 6;
  }
  // A title that just fits beside its badge has exactly its own width left. The extra 0.1 keeps
  // float rounding from wrapping it onto a line the row has no room for.
  css::paragraph(ui, text_f, pal.text, e.title, 1000, row.min.x + left, top, w - left + 0.1f,
                 kEntryLine, true);
  if (!e.date.empty())
    css::text_right(ui, date_f, pal.text_secondary, e.date, row.max.x,
                    row.min.y + off + 12 + css::line_h(ui, date_f) / 2);
}

void entries(Ui& ui, const theme::Palette& pal, const library::Changelog& log) {
  const FontId head_f = kit::bold(12);
  bool drawn = false;
  for (const Group& g : kGroups) {
    // Holds pointers into log.entries, in their original order; the log must not change while they
    // are in use.
    std::vector<const library::ChangelogEntry*> of_kind;
    for (const auto& e : log.entries)
      if (e.kind == g.kind) of_kind.push_back(&e);
    // A group without entries draws neither header nor gap, and `drawn` puts the 18 points only
    // between two groups that are both shown.
    if (of_kind.empty()) continue;
    if (drawn) ui.add_space(18);
    drawn = true;
    const float lh = css::line_h(ui, head_f);
    const Rect head = css::row(ui, lh + 8);
    css::put(ui, head_f, css::galley(ui, g.header, head_f, pal.text_secondary, 0.72f, INFINITY),
             pal.text_secondary, head.min.x, head.min.y, lh);
    for (std::size_t i = 0; i < of_kind.size(); ++i) entry_row(ui, pal, *of_kind[i], i == 0);
  }
  if (log.truncated) {
    ui.add_space(14);
    css::block_text(ui, FontId::proportional(13), pal.text_secondary,
                    "Et d'autres changements plus anciens.");
  }
}

}  // namespace

void changelog_body(Ui& ui, const theme::Palette& pal, const library::Changelog& log, bool& close) {
  // There is no return here: the list area and the "Compris" button are still drawn under this
  // text, so an empty log can be dismissed too.
  if (log.entries.empty()) {
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, "Rien de neuf pour le moment.",
                    21.0f);
    ui.add_space(16);
  }
  // A screen 800 points high allows 480; from about 867 the cap of 520 applies.
  const float max_h = std::min(0.6f * ui.ctx().screen_rect().height(), 520.0f);
  dialogs::scroll(ui, pal, "changelog-list", max_h, [&](Ui& list) { entries(list, pal, log); });
  if (kit::foot(ui, pal, {{"Compris"}})) close = true;
}

void changelog(Context& ctx, app::App& app) {
  if (!app.changelog.shown) return;
  // The log is taken out of the application's state for the duration of the drawing and put back
  // at the end if the window stays open. Every path that keeps the window open must reach that
  // last line, or it vanishes after one frame.
  library::Changelog log = std::move(*app.changelog.shown);
  app.changelog.shown.reset();
  const theme::Palette pal = app.appearance.palette;
  bool close = false;
  const kit::ModalSpec spec{.id = "changelog", .width = pal.term ? 510.0f : 512.0f, .title = log.title,
                            .backdrop_closes = true};
  const kit::ModalReply r = kit::modal(ctx, pal, spec, [&](Ui& ui) { changelog_body(ui, pal, log, close); });
  if (close || r.close) {
    // The slot was already emptied above, so returning without putting the log back is what closes
    // the window.
    app.changelog_seen(log.head);
    return;
  }
  app.changelog.shown = std::move(log);
}

}  // namespace ui::settings
