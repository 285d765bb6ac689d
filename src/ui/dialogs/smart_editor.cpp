// The smart-playlist editor: ready-made rules, the rule's fields and its summary.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Edits a smart playlist's name and rule in place and hands them to the app once confirmed.
// smart_editor takes the state out of its slot, runs smart_editor_body inside a modal and a scroll
// area, then saves the state, drops it or puts it back. The rows write straight into editor.rules,
// with number_row passing its text through smart_number, so the summary at the end describes what
// was entered in the same frame. The option lists pair the key stored in the rule with the label
// shown for it.
const Options& source_options() {
  static const Options o{{"liked", "Mes titres aimés"}, {"history", "Tout ce que j'ai écouté"}};
  return o;
}
const Options& sort_options() {
  static const Options o{{"recent", "Les plus récents d'abord"},
                         {"plays", "Les plus écoutés d'abord"},
                         {"title", "Par titre"},
                         {"random", "Dans le désordre"}};
  return o;
}

// A ready-made rule: the name is both the card's heading and the playlist name it fills in.
struct Preset {
  const char* name;
  const char* description;
  models::SmartRules rules;
};

const std::vector<Preset>& presets() {
  // Three optional numbers stand side by side in the arguments: minimum plays, played within days,
  // not played for days. Swapping two of them would still compile.
  auto rules = [](const char* source, const char* sort, std::optional<std::int64_t> min_plays,
                  std::optional<std::int64_t> within, std::optional<std::int64_t> not_for, std::int64_t limit) {
    models::SmartRules r;
    r.source = source;
    r.sort = sort;
    r.minPlays = min_plays;
    r.playedWithinDays = within;
    r.notPlayedForDays = not_for;
    r.limit = limit;
    return r;
  };
  // The first one reads as liked tracks with at least 3 plays, most played first, 50 at most. An
  // empty {} leaves that condition out.
  static const std::vector<Preset> p{
      {"Mes tubes", "les titres aimés que j'écoute le plus", rules("liked", "plays", 3, {}, {}, 50)},
      {"Les oubliés", "aimés, mais pas écoutés depuis six mois", rules("liked", "random", {}, {}, 180, 50)},
      {"En boucle", "ce qui tourne en ce moment", rules("history", "plays", {}, 30, {}, 40)},
      {"Jamais écoutés", "aimés puis laissés de côté", rules("liked", "random", {}, {}, 3650, 50)}};
  return p;
}

// Lays the presets out as two columns of equal cards. A click replaces the name and the whole
// rule, so values entered before it are not kept; the form rows drawn afterwards show the preset
// in the same frame.
void preset_grid(Ui& ui, const theme::Palette& pal, app::SmartEditor& editor) {
  const float px = css::hairline(ui);
  const FontId name_f = FontId::named(13, "bold"), desc_f = FontId::proportional(11);
  const float name_h = css::line_h(ui, name_f), desc_h = css::line_h(ui, desc_f);
  // 408 available gives two cards of 200 with a gap of 8.
  const float w = (ui.available_width() - 8) / 2;
  // Room for one name line and two description lines, with padding, the gap between them and both
  // borders.
  const float h = 10 + name_h + 2 + 2 * desc_h + 10 + 2 * px;
  // Reserves exactly two rows of cards, enough for four presets; a fifth would be drawn over what
  // follows.
  const Rect grid = css::row(ui, 2 * h + 8);
  const float radius = kit::corner(kit::kCorner);
  const auto& list = presets();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Index 3 lands in column 3 % 2 = 1 and row 3 / 2 = 1.
    const float x = grid.min.x + static_cast<float>(i % 2) * (w + 8);
    const float y = grid.min.y + static_cast<float>(i / 2) * (h + 8);
    const Rect card({x, y}, {x + w, y + h});
    const Response r = ui.interact(card, ui.id().with("preset").with(static_cast<std::uint64_t>(i)), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.painter().rect_filled(card, CornerRadius(radius), pal.surface);
    ui.painter().rect_stroke(card, CornerRadius(radius), Stroke{px, r.hovered ? pal.accent_text : pal.border});
    const float tx = card.min.x + 12, ty = card.min.y + 10 + px;
    css::put(ui, name_f, css::galley(ui, list[i].name, name_f, pal.text, 0, w - 24), pal.text, tx, ty, name_h);
    css::paragraph(ui, desc_f, pal.text_secondary, list[i].description, 2, tx, ty + name_h + 2, w - 24, desc_h, true);
    if (r.clicked) {
      editor.name = list[i].name;
      editor.rules = list[i].rules;
    }
  }
}

// A full-width form row: the label on its left, the control's rectangle returned.
Rect form_row(Ui& ui, const theme::Palette& pal, std::string_view label) {
  ui.add_space(10);
  const Rect r = css::row(ui, input_h(ui));
  css::text_mid(ui, FontId::proportional(13), pal.text_secondary, label, r.min.x, r.center().y, 0.42f * r.width());
  // In a row 400 wide the label gets 168 and the control runs from 180 to 400.
  return Rect({r.min.x + 0.42f * r.width() + 12, r.min.y}, r.max);
}

// The field's text is rebuilt from the number on every frame, so what smart_number drops vanishes
// from the field: 12a becomes 12, and 0 becomes an empty field with its hint.
void number_row(Ui& ui, const theme::Palette& pal, std::string_view label, std::string_view id,
                std::string_view hint, std::int64_t max, std::optional<std::int64_t>& value) {
  const Rect c = form_row(ui, pal, label);
  std::string text = value ? std::to_string(*value) : std::string();
  input(ui, pal, c, id, hint, text);
  value = smart_number(text, max);
}

void summary(Ui& ui, const theme::Palette& pal, const models::SmartRules& rules) {
  const FontId f = FontId::proportional(12);
  const std::string text = rules.describe();
  const float w = ui.available_width() - 24, lh = css::line_h(ui, f);
  // The first pass, at 0,0 with the last argument false, serves to get the height; the box is then
  // allocated around it and the text drawn. Both passes must use the same width and line limit, or
  // the box would not fit the text.
  const float h = css::paragraph(ui, f, pal.text_secondary, text, 3, 0, 0, w, lh, false);
  const Rect box = css::row(ui, h + 20);
  ui.painter().rect_filled(box, CornerRadius(kit::corner(kit::kCorner)), pal.surface);
  css::paragraph(ui, f, pal.text_secondary, text, 3, box.min.x + 12, box.min.y + 10, w, lh, true);
}

}  // namespace

// Characters other than digits are skipped, not treated as an end: "1 234" gives 1234. A fifth
// digit stops the reading, so 12345 also gives 1234, and n cannot exceed 9999 or overflow. With a
// max of 500, 600 gives 500.
std::optional<std::int64_t> smart_number(std::string_view text, std::int64_t max) {
  std::int64_t n = 0;
  int digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (digits == 4) break;
    n = n * 10 + (c - '0');
    ++digits;
  }
  if (digits == 0 || n < 1) return std::nullopt;
  return std::min(n, max);
}

AskOutcome smart_editor_body(Ui& ui, const theme::Palette& pal, app::SmartEditor& editor) {
  ui.set_spacing(0);
  kit::modal_title(ui, pal.text, editor.id ? "Modifier la règle" : "Nouvelle playlist intelligente", 20);
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  "Une playlist intelligente ne garde pas de titres : elle garde une règle, et se recalcule à "
                  "chaque ouverture.");
  ui.add_space(16);
  // Presets are offered just for a new playlist, so an existing rule cannot be overwritten by a
  // click on a card.
  if (!editor.id) {
    preset_grid(ui, pal, editor);
    ui.add_space(4);
  }
  const float radius = kit::corner(kit::kCorner);
  const Color choice_fill = pal.term ? pal.bg : pal.surface;
  // Writes the key of the picked option into the rule; without a pick the value stays as it was.
  auto choice = [&](std::string_view label, std::string_view id, std::string& value, const Options& options) {
    const Rect c = form_row(ui, pal, label);
    if (auto picked = sleep::select(ui, pal, c, id, 16, value, options, radius, choice_fill)) value = *picked;
  };

  input(ui, pal, form_row(ui, pal, "Nom"), "smart-name", "Mes oubliés", editor.name);
  choice("Piocher dans", "smart-source", editor.rules.source, source_options());
  // The field needs a plain string, so an absent artist is edited as empty text and turned back
  // into absent below.
  std::string artist = editor.rules.artist.value_or("");
  input(ui, pal, form_row(ui, pal, "Artiste (facultatif)"), "smart-artist", "Tous les artistes", artist);
  // Kept as typed, spaces included, unless there is nothing but spaces.
  if (textutil::trim_white_space(artist).empty()) editor.rules.artist.reset();
  else editor.rules.artist = artist;
  number_row(ui, pal, "Écouté au moins", "smart-min", "0 fois", 9999, editor.rules.minPlays);
  number_row(ui, pal, "Écouté depuis moins de", "smart-within", "peu importe (jours)", 3650,
             editor.rules.playedWithinDays);
  number_row(ui, pal, "Pas écouté depuis", "smart-not", "peu importe (jours)", 3650, editor.rules.notPlayedForDays);
  choice("Trier", "smart-sort", editor.rules.sort, sort_options());
  // The limit is not optional in the rule, so a local optional goes through number_row. Emptying
  // the field or typing 0 therefore gives 50, which the field shows on the next frame.
  std::optional<std::int64_t> limit = editor.rules.limit;
  number_row(ui, pal, "Au maximum", "smart-limit", "50", 500, limit);
  editor.rules.limit = limit.value_or(50);

  ui.add_space(14);
  // Must come after the rows, otherwise it would describe the rule of the frame before.
  summary(ui, pal, editor.rules);
  return foot(ui, pal, "Enregistrer", false);
}

void smart_editor(Context& ctx, app::App& app) {
  std::optional<app::SmartEditor> editor = take(app.dialogs.smart_editor);
  if (!editor) return;
  const theme::Palette pal = app.appearance.palette;
  AskOutcome out = AskOutcome::Open;
  // A screen 800 high allows 680 - 48 = 632.
  const float max_h = 0.85f * ctx.screen_rect().height() - 48;
  const kit::ModalReply reply = kit::modal(ctx, pal, {.id = "smart-editor", .width = 472}, [&](Ui& ui) {
    // The title and the buttons belong to the scrolled body, so on a low screen they move with the
    // form.
    scroll(ui, pal, "smart-editor-body", max_h, [&](Ui& body) { out = smart_editor_body(body, pal, *editor); });
  });
  // Closing the modal wins over a confirm in the same frame, and the edits are dropped.
  if (reply.close) out = AskOutcome::Cancel;
  // A confirm with a blank name counts as still open: the state goes back with its edits and
  // nothing is saved.
  if (out == AskOutcome::Open || (out == AskOutcome::Confirm && blank(editor->name))) {
    app.dialogs.smart_editor = std::move(editor);
  } else if (out == AskOutcome::Confirm) {
    // The state is moved out, so the editor must not be read after this call.
    app.save_smart_playlist(std::move(*editor));
  }
}

}  // namespace ui::dialogs
