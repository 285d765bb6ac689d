// The staff console's page: the gate, the header with its refresh button, the tab bar with
// its counts, the selected tab, and the confirmation prompt every staff action passes through.
// Also the console's small shared pieces: the action button, the badge, the card and the
// table line.
#include <algorithm>
#include <cmath>

#include "theme/palette.hpp"
#include "ui/admin.hpp"
#include "ui/admin/internal.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/type.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"
#include "ui/kit/modal.hpp"
#include "ui/pages.hpp"

namespace ui::admin {


// Draws the console each frame from the state held in app.admin, and supplies the buttons, badges,
// cards and table lines its tabs are built from. page checks the account, asks for the data if
// nobody has, then draws the header, the tab bar and the body of the selected tab. Clicks change
// app.admin or call into app; the drawing code keeps no state of its own. The confirmation prompt
// comes last: it is taken out of app.admin, shown, and then dropped, run or put back. Callers
// measure a button or badge first and pass the rectangle to the function that paints it.
void glyph_text(Ui& ui, std::string_view glyph, float glyph_size, std::string_view text, const FontId& font,
                Color color, float x, float cy) {
  // icon_left returns the width it used, so the text follows the glyph; the gap is measured in the
  // text's own font and grows with it.
  const float iw = x + css::icon_left(ui, glyph, color, x, cy, glyph_size);
  css::text_mid(ui, font, color, text, iw + css::width(ui, "  ", font), cy, INFINITY);
}

// ---- Shared pieces --------------------------------------------------------------------------

namespace {
// Shared by abtn_size and abtn, so that what is measured is what gets drawn.
const FontId kBtnFont = kit::semibold(12.5f);
constexpr float kBtnIcon = 12;
}  // namespace

// The gap of 6 counts only when icon and label are both present. An icon 12 wide with a label of
// 50 gives 12 + 6 + 50 + 20 = 88; the icon alone gives 32. The same sum is repeated in abtn to
// centre the content, so the two must change together.
Vec2 abtn_size(const Ui& ui, std::string_view icon, std::string_view label) {
  float w = 0;
  if (!icon.empty()) w += css::icon_w(ui, icon, kBtnIcon);
  if (!label.empty()) w += css::width(ui, label, kBtnFont) + (icon.empty() ? 0 : 6);
  const float h = std::max(label.empty() ? 0 : css::line_h(ui, kBtnFont), kBtnIcon * 1.2f);
  return {w + 20, h + 12};
}

// Paints into the rectangle it is given and takes no layout space, so the caller must have
// reserved it, normally with the result of abtn_size. Without a colour the palette's text colour
// is used for fill, border and ink alike.
Response abtn(Ui& ui, const app::App& app, std::string_view icon, std::string_view label,
              std::optional<Color> color, Rect r) {
  const Color c = color.value_or(app.appearance.palette.text);
  // The icon and label make up the id, so two buttons with the same pair under one Ui id would
  // share it.
  const Response resp = ui.interact(r, ui.id().with("abtn").with(icon).with(label), Sense::Click);
  ui.painter().rect(r, CornerRadius(kit::corner(kit::kCorner)), c.faded(resp.hovered ? 0.18f : 0.08f), Stroke{1, c.faded(0.35f)});
  float w = 0;
  if (!icon.empty()) w += css::icon_w(ui, icon, kBtnIcon);
  if (!label.empty()) w += css::width(ui, label, kBtnFont) + (icon.empty() ? 0 : 6);
  float x = r.center().x - w / 2;
  const float cy = r.center().y;
  if (!icon.empty()) x += css::icon_left(ui, icon, c, x, cy, kBtnIcon) + (label.empty() ? 0 : 6);
  if (!label.empty()) css::text_mid(ui, kBtnFont, c, label, x, cy, INFINITY);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

namespace {
const FontId kBadgeFont = kit::bold(10.5f);
}

// Leaves 6 on each side and 2 above and below: a text 30 wide needs a badge of 42.
Vec2 badge_size(const Ui& ui, std::string_view text) {
  return {css::width(ui, text, kBadgeFont) + 12, css::line_h(ui, kBadgeFont) + 4};
}

void badge(Ui& ui, std::string_view text, Color color, Rect r) {
  ui.painter().rect_filled(r, CornerRadius(kit::kCornerRound), color.faded(0.16f));
  css::text_center(ui, kBadgeFont, color, text, r.center().x, r.center().y);
}

// The 12 added below the block is part of the height that card_height counts for the users tab;
// changing it here alone would shift the cards placed there.
void card(Ui& ui, const app::App& app, std::string_view salt, const std::function<void(Ui&)>& content) {
  css::Block b;
  b.fill = app.appearance.palette.surface;
  b.stroke = Stroke{1, app.appearance.palette.border};
  b.radius = kit::corner(kit::kCornerCard);
  b.margin = Margin(16);
  css::block(ui, salt, b, content);
  ui.add_space(12);
}

// Cells run left to right from their widths: 150, 140 and 520 start at 0, 150 and 290. The row is
// exactly 18 tall, and the log and playback tabs rely on that number when they replace rows out of
// view with blank space.
void table_row(Ui& ui, const std::vector<Cell>& cells) {
  const FontId f = FontId::proportional(12.5f);
  const Rect row = ui.allocate_space({ui.available_width(), 18});
  float x = row.min.x;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    const Rect cell({x, row.min.y}, {x + c.width, row.max.y});
    css::text_mid(ui, f, c.color, c.text, cell.min.x, cell.center().y, c.width);
    // Only a text too wide for its column gets a hover area, whose tooltip shows it in full.
    if (css::width(ui, c.text, f) > c.width) {
      // The row's height on screen, in sixteenths, tells rows apart without the caller passing an
      // index: 100.5 becomes 1608. The column index separates the cells within it.
      const Id id = ui.id().with("cell").with(static_cast<std::uint64_t>(std::llround(row.min.y * 16))).with(i);
      const Response r = ui.interact(cell, id, Sense::Hover);
      ui.tooltip(r, c.text);
    }
    x += c.width;
  }
}

// ---- Pure rules -------------------------------------------------------------------------------

const api::Json& list_of(const api::Json& console, std::string_view key) {
  // Static because a reference is returned: callers may hold it for the whole frame, as they do
  // with a list inside console.
  static const api::Json kEmpty = api::Json::array();
  if (!console.is_object()) return kEmpty;
  auto it = console.find(key);
  if (it == console.end() || !it->is_array()) return kEmpty;
  return *it;
}

// The position in the array is the tab's index, so the order must follow kTabs. A null key means
// that no single list stands behind the tab; an index past the end gives the same answer.
const char* tab_key(std::size_t tab) {
  static constexpr const char* kKeys[] = {"users", nullptr, "streamFailures", "crashReports", "actionLog"};
  return tab < std::size(kKeys) ? kKeys[tab] : nullptr;
}

// Needs an index within kTabs. A list of 12 gives the label, two spaces and "12".
std::string tab_text(std::size_t tab, const api::Json& console, const std::map<std::string, std::string>& failed) {
  const char* label = kTabs[tab].label;
  const char* key = tab_key(tab);
  // A list that did not come has no count: 0 would say it is empty.
  if (!key || failed.count(key)) return label;
  return std::string(label) + "  " + std::to_string(list_of(console, key).size());
}

// ---- Page -------------------------------------------------------------------------------------

namespace {

void header(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId title = kit::bold(26);
  const std::string refresh_icon = icon::rotate_right;
  const Vec2 bs = abtn_size(ui, refresh_icon, "Rafraîchir");
  const Rect row = ui.allocate_space({ui.available_width(), std::max(css::line_h(ui, title), bs.y)});
  const float cy = row.center().y;
  const float x = row.min.x + css::icon_left(ui, icon::shield_halved, pal.text, row.min.x, cy, 22);
  // The 20 is split into 10 before the title and 10 before the button. In a row from 0 to 800 with
  // x at 30 and a button of 100, the title may run from 40 to 690.
  css::text_mid(ui, title, pal.text, "Administration", x + 10, cy, row.max.x - bs.x - x - 20);
  const Rect b({row.max.x - bs.x, cy - bs.y / 2}, {row.max.x, cy + bs.y / 2});
  if (abtn(ui, app, refresh_icon, "Rafraîchir", std::nullopt, b).clicked) app.admin_refresh();
}

void tab_bar(Ui& ui, app::App& app, const api::Json& console) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId f = kit::bold(13.5f);
  css::Flow flow(ui, 6, 6);
  for (std::size_t i = 0; i < std::size(kTabs); ++i) {
    const std::string_view glyph = kTabs[i].glyph;
    const std::string text = tab_text(i, console, app.admin.admin_failed);
    const float tw = css::icon_w(ui, glyph, 13) + 8 + css::width(ui, text, f);
    const Rect r = flow.place({tw + 28, css::line_h(ui, f) + 16});
    // The id uses the index and not the text, because the text holds a count that can change
    // between frames.
    const Response resp = ui.interact(r, ui.id().with("admin-tab").with(static_cast<std::uint64_t>(i)), Sense::Click);
    const bool selected = app.admin.admin_tab == static_cast<app::admin::AdminTab>(i);
    Color ink = pal.text_secondary;
    if (selected) {
      ui.painter().rect_filled(r, CornerRadius(kit::corner(kit::kCornerRound)), pal.primary);
      ink = Color{0, 0, 0, 255};
    } else if (resp.hovered) {
      ui.painter().rect_filled(r, CornerRadius(kit::corner(kit::kCornerRound)), pal.surface_hover);
    }
    const float x0 = r.center().x - tw / 2;
    const float x = x0 + css::icon_left(ui, glyph, ink, x0, r.center().y, 13);
    css::text_mid(ui, f, ink, text, x + 8, r.center().y, INFINITY);
    if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    // Set before page chooses the body, so the clicked tab's content is drawn in this same frame.
    if (resp.clicked) app.admin.admin_tab = static_cast<app::admin::AdminTab>(i);
  }
  flow.end();
}

void check_box(Ui& ui, const app::App& app, std::string_view label, bool& value) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId f = FontId::proportional(14);
  const Rect row = ui.allocate_space({ui.available_width(), std::max(css::line_h(ui, f), 18.0f)});
  const Rect box({row.min.x, row.center().y - 8}, {row.min.x + 16, row.center().y + 8});
  // The clickable area covers the box, the gap and the label, but not the rest of the row.
  const Rect hit({row.min.x, row.min.y}, {box.max.x + 8 + css::width(ui, label, f), row.max.y});
  const Response r = ui.interact(hit, ui.id().with("admin-check"), Sense::Click);
  // Flipped before painting, so the tick answers the click at once.
  if (r.clicked) value = !value;
  ui.painter().rect(box, CornerRadius(kit::corner(kit::kCornerSmall)), value ? pal.primary : pal.surface,
                    Stroke{1, r.hovered ? pal.accent_text : pal.border});
  if (value) css::icon(ui, icon::check, Color{0, 0, 0, 255}, box.center().x, box.center().y, 10);
  css::text_mid(ui, f, pal.text, label, box.max.x + 8, row.center().y, INFINITY);
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
}

// The prompt for this frame; what the user decided.
enum class Decision { Open, Cancel, Confirm };

// Edits p in place: the typed text and the option's state live in the prompt itself, which is how
// they last from one frame to the next when page puts it back.
Decision prompt_modal(Context& ctx, app::App& app, Prompt& p) {
  const theme::Palette& pal = app.appearance.palette;
  bool cancel = false, confirm = false;
  const kit::ModalSpec spec{.id = "admin-prompt", .width = 400, .title = p.title, .title_gap = 8,
                            .backdrop_closes = true};
  const kit::ModalReply mr = kit::modal(ctx, pal, spec, [&](Ui& ui) {
    css::block_text(ui, FontId::proportional(14), pal.text_secondary, p.message);
    if (p.input) {
      ui.add_space(10);
      const FontId font = FontId::proportional(14);
      const Rect r = css::row(ui, css::line_h(ui, font) + 20);
      ui.painter().rect(r, CornerRadius(kit::corner(kit::kCorner)), pal.surface, Stroke{1, pal.border});
      css::Input in;
      in.font = font;
      in.key = "admin-prompt-input";
      in.text_color = pal.text;
      // Submitting the field counts as pressing the confirm button.
      if (in.show(ui, Rect({r.min.x + 12, r.min.y}, {r.max.x - 12, r.max.y}), *p.input).submitted) confirm = true;
    }
    if (p.option) {
      ui.add_space(10);
      check_box(ui, app, *p.option, p.option_value);
    }
    const auto clicked =
        kit::foot(ui, pal, {{p.confirm, p.danger ? kit::ButtonRole::Danger : kit::ButtonRole::Primary}, kit::kCancel});
    // The numbers are positions in the list given to foot: 0 is the action, 1 is cancel. With no
    // click, neither matches.
    if (clicked == 0u) confirm = true;
    if (clicked == 1u) cancel = true;
  });
  // Closing or cancelling wins over a confirmation made in the same frame.
  if (cancel || mr.close) return Decision::Cancel;
  return confirm ? Decision::Confirm : Decision::Open;
}

}  // namespace

void page(Ui& ui, app::App& app) {
  if (!app.login.user || !app.login.user->isAdmin) {
    widgets::empty_state(ui, app, "Réservé aux administrateurs.");
    return;
  }
  // Only the state where nothing was asked starts a request here; after a failure the user has to
  // ask again through retry or the header button.
  if (app.admin.admin.is_not_asked()) app.admin_refresh();

  // The page frame every page has (24 points in from the sidebar, the top bar and the right
  // edge, 24 below the end).
  pages::page_area(ui, "admin", [&](Ui& body) {
    body.set_spacing(0);
    header(body, app);
    body.add_space(kBlockGap);
    const auto& state = app.admin.admin;
    bool retry = false;
    if (!widgets::unsettled(body, app.appearance.palette, state, "Chargement de la console…", retry, false)) {
      // Nothing replaces the console while a frame draws: its lists are read in place.
      const api::Json& console = *state.value();
      const api::Json& users = list_of(console, "users");
      tab_bar(body, app, console);
      body.add_space(kBlockGap);
      // A list that did not come says so with the error's words, not as an empty list.
      const char* key = tab_key(static_cast<std::size_t>(app.admin.admin_tab));
      // A tab without a key gets the end iterator and therefore goes straight to its own drawing.
      const auto failed = key ? app.admin.admin_failed.find(key) : app.admin.admin_failed.end();
      if (failed != app.admin.admin_failed.end()) {
        retry = widgets::failed_notice(body, app.appearance.palette, "Liste non chargée", failed->second);
      } else {
        using app::admin::AdminTab;
        switch (app.admin.admin_tab) {
          case AdminTab::System: system_tab(body, app, console); break;
          case AdminTab::Playback: playback_tab(body, app, list_of(console, "streamFailures")); break;
          case AdminTab::Crashes: crashes_tab(body, app, list_of(console, "crashReports")); break;
          case AdminTab::Log: logs_tab(body, app, list_of(console, "actionLog")); break;
          case AdminTab::Users: users_tab(body, app, users, console); break;
        }
      }
    }
    if (retry) app.admin_refresh();
  });

  // Read after the body, so a prompt stored there by a click is shown in the same frame. The reset
  // is needed because an optional that was moved from still counts as holding a value.
  std::optional<Prompt> prompt = std::move(app.admin.admin_prompt);
  app.admin.admin_prompt.reset();
  if (!prompt) return;
  Context ctx = ui.ctx();
  switch (prompt_modal(ctx, app, *prompt)) {
    case Decision::Cancel: break;
    case Decision::Confirm: app.admin_do(std::move(*prompt)); break;
    // Still undecided: put back with its edits for the next frame. After a confirmation the slot
    // is not written again, so a prompt that admin_do might store there would stay.
    case Decision::Open: app.admin.admin_prompt = std::move(prompt); break;
  }
}

}  // namespace ui::admin
