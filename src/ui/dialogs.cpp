/*
 * Draws the client's modal dialogs anew on each frame from the state held in the optional slots of
 * app.dialogs. A filled slot means its dialog is open: the state is taken out of the slot, the
 * modal is drawn and edits that state in place, and the state is moved back unless the dialog was
 * confirmed, cancelled or ended by a choice. Confirming a dialog hands its texts to the matching
 * App action. Simple questions go through ask, lists of covers through a scrolling picker, and the
 * smart-playlist editor has a body of its own. Heights that depend on wrapped text are measured
 * first and then painted, while scrolled content uses the height stored on the frame before.
 */
#include "ui/dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "textutil.hpp"
#include "theme/spec.hpp"
#include "ui/css.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {
namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kDanger = Color::hex(0xff5555);
constexpr Color kDangerHover = Color::hex(0xe04848);

// Turns any corner radius into 0 under the square theme. preset_grid, summary and
// smart_editor_body make the same test inline, so a change to this rule has to reach them too.
float radius(float r) { return theme::spec::SQUARE ? 0.0f : r; }

FontId semibold(float size) { return FontId::named(size, "semibold"); }
FontId bold(float size) { return FontId::named(size, "bold"); }

// The opaque blend 0.52 × a + 0.48 × b, channel by channel.
Color blend(Color a, Color b) {
  auto m = [](std::uint8_t x, std::uint8_t y) {
    // The weights add up to 1, so the result stays within 0 to 255 and the cast cannot overflow:
    // 19 and 255 give 9.88 + 122.4 = 132.28, rounded to 132.
    return static_cast<std::uint8_t>(std::lround(0.52 * x + 0.48 * y));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// Takes a dialog's state out of its slot for the frame.
template <class T>
std::optional<T> take(std::optional<T>& slot) {
  // Moving from an optional leaves it engaged around a moved-from value, so the reset below is
  // what really empties the slot.
  std::optional<T> v = std::move(slot);
  slot.reset();
  return v;
}

bool blank(const std::string& s) { return textutil::trim_white_space(s).empty(); }
std::string trimmed(const std::string& s) { return std::string(textutil::trim_white_space(s)); }

// The field keeps a pointer to value and writes the typed text straight into it, so the string
// must stay in place for as long as the field is used. The empty label makes ask draw no line
// above the box.
AskField name_field(std::string hint, std::string& value) { return AskField{{}, std::move(hint), &value}; }

// One question dialog over its state: `describe` builds the dialog on the state's texts,
// `confirm` runs the action with the state once confirmed (the state is dropped); a dialog
// with a name field stays open while that name is blank.
template <class T, class Describe, class Confirm>
void question(Context& ctx, app::App& app, std::optional<T>& slot, std::string_view id,
              Describe describe, Confirm confirm) {
  // From here on the slot is empty. A confirmed question does not write it again after the action
  // has run, so whatever the action itself puts into the slot is kept.
  std::optional<T> state = take(slot);
  if (!state) return;
  AskDialog d = describe(*state);
  const AskOutcome out = ask(ctx, app.palette, id, d);
  if (out == AskOutcome::Open) {
    slot = std::move(state);
  } else if (out == AskOutcome::Confirm) {
    // Looks at the first field alone, so the one that must not be blank has to come first. It is
    // read before the state is moved back because the field points into that state. ask has
    // already dropped its focus mark at this point, so the reopened dialog focuses its first field
    // again on the next frame.
    if (!d.fields.empty() && blank(*d.fields.front().value)) {
      slot = std::move(state);
      return;
    }
    // Reached on a confirmed question alone; after a cancel neither branch runs and the state
    // simply dies with this call.
    confirm(*state);
  }
}

// A picker over its state: the body returns false once a choice closes it; Escape closes it
// too; otherwise the state goes back.
template <class T, class Body>
void picker(Context& ctx, app::App& app, std::optional<T>& slot, std::string_view id, float width,
            Body body) {
  std::optional<T> state = take(slot);
  if (!state) return;
  const theme::Palette pal = app.palette;
  bool keep = true;
  ModalFrame f = modal(id, pal);
  f.width = width;
  ctx.modal(f, [&](Ui& ui) {
    ui.set_spacing(0);
    keep = body(ui, pal, *state);
  });
  // Tested after the body has run, so a choice clicked in the same frame as Escape still takes
  // effect; both then lead to the same closing.
  if (ctx.input().key_pressed(Key::Escape)) keep = false;
  if (keep) slot = std::move(state);
}

bool playlist_picker(Context& ctx, app::App& app, Ui& ui, const theme::Palette& pal,
                     const models::Track& track) {
  bool keep = true;
  title(ui, pal.text, "Ajouter à une playlist", 20);
  // A list of copies, so the references taken in the loop below stay valid even if adding the
  // track changes app.playlists.
  const std::vector<models::Playlist> offered = offered_playlists(app.playlists);
  // Leaves 190 points for what surrounds the list: a screen 1000 high gives 800 - 190 = 610. Below
  // a height of 387.5 the floor of 120 takes over, so the list stays usable on a small window.
  const float max_h = std::max(0.8f * ctx.screen_rect().height() - 190, 120.0f);
  scroll(ui, pal, "picker-list", max_h, [&](Ui& list) {
    if (offered.empty()) {
      css::block_text(list, FontId::proportional(14), pal.text_secondary, "Aucune playlist");
      return;
    }
    for (std::size_t i = 0; i < offered.size(); ++i) {
      const models::Playlist& p = offered[i];
      if (i > 0) list.add_space(4);
      std::optional<std::string> cover;
      if (p.cover) cover = models::sized_art(*p.cover, 96);
      if (picker_row(list, app, pal, cover, playlist_thumbs(p.tracks, 96), p.name, "", false)) {
        app.add_to_playlist(p, track);
        keep = false;
      }
    }
  });
  ui.add_space(16);
  css::Btn add;
  add.icon = "\uF067";
  add.label = "Nouvelle playlist";
  add.pad = {24, 10};
  add.size = 14;
  add.secondary = true;
  const Vec2 sz = add.measure(ui);
  const Rect row = css::row(ui, sz.y);
  if (add.at(ui, pal, row.min.x, row.min.y).clicked) {
    // The new-playlist question runs before the pickers in show, so it appears from the next frame
    // on, when this picker has already gone.
    app.dialogs.new_playlist = app::NewPlaylist{};
    keep = false;
  }
  const float space = css::width(ui, " ", FontId::proportional(16));
  if (text_button(ui, pal, "Annuler", row.min.x + sz.x + space, row.center().y).clicked) keep = false;
  return keep;
}

bool version_picker(app::App& app, Ui& ui, const theme::Palette& pal, const app::VersionPicker& picker) {
  bool keep = true;
  title(ui, pal.text, "Choisir une autre version", 8);
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  picker.track.artist + " - " + picker.track.title);
  ui.add_space(16);
  const auto& versions = picker.versions;
  // Three cases in order: a failure shows its message, a value shows the candidates, and neither
  // of them means the search has yet to answer. The close button below is drawn in each case, so
  // the search can be left while it loads.
  if (const std::string* failure = versions.failure()) {
    listen::notice(ui, pal, "", *failure);
  } else if (const auto* candidates = versions.value()) {
    scroll(ui, pal, "versions-list", 360, [&](Ui& list) {
      for (const models::Track& c : *candidates) {
        const bool selected = c.id == picker.track.id;
        std::string sub = c.artist;
        if (c.durationMs) sub += " • " + models::duration_text(*c.durationMs);
        // picker_row stands first in the condition because it also paints the row; testing
        // selected before it would leave the current version out of the list. A click on that
        // version does nothing.
        if (picker_row(list, app, pal, c.art(120), {}, c.title, sub, selected) && !selected) {
          app.choose_version(picker.track.id, c);
          keep = false;
        }
        list.add_space(4);
      }
    });
  } else {
    listen::loading(ui, pal, "Recherche des versions…");
  }
  ui.add_space(16);
  const Rect row = css::row(ui, 20);
  // Measured in the font text_button draws with, semibold 14; with another font the label would no
  // longer end at the row's right edge.
  const float w = css::width(ui, "Fermer", semibold(14));
  if (text_button(ui, pal, "Fermer", row.max.x - w, row.center().y).clicked) keep = false;
  return keep;
}

// ---- The smart-playlist editor

using Options = std::vector<std::pair<std::string, std::string>>;

// The first string of each pair is the value stored in the rule, the same one the presets use, and
// the second is the wording shown. Changing a first string would leave rules that hold the old
// value without a matching option.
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

// A ready-made rule. Choosing it replaces both the name and the whole rule in the editor, not just
// the conditions it sets.
struct Preset {
  const char* name;
  const char* description;
  models::SmartRules rules;
};

const std::vector<Preset>& presets() {
  // An empty optional leaves that condition out of the rule. "Mes tubes" reads as liked tracks,
  // played at least 3 times, sorted by plays, 50 at most. The artist is not set here, so picking a
  // preset also drops an artist typed earlier.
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
  static const std::vector<Preset> p{
      {"Mes tubes", "les titres aimés que j'écoute le plus", rules("liked", "plays", 3, {}, {}, 50)},
      {"Les oubliés", "aimés, mais pas écoutés depuis six mois", rules("liked", "random", {}, {}, 180, 50)},
      {"En boucle", "ce qui tourne en ce moment", rules("history", "plays", {}, 30, {}, 40)},
      {"Jamais écoutés", "aimés puis laissés de côté", rules("liked", "random", {}, {}, 3650, 50)}};
  return p;
}

void preset_grid(Ui& ui, const theme::Palette& pal, app::SmartEditor& editor) {
  const float px = css::hairline(ui);
  const FontId name_f = FontId::named(13, "bold"), desc_f = FontId::proportional(11);
  const float name_h = css::line_h(ui, name_f), desc_h = css::line_h(ui, desc_f);
  // Two columns with a gutter of 8: 424 points available give two cards of 208.
  const float w = (ui.available_width() - 8) / 2;
  // Padding of 10 above and below, the name, a gap of 2, two description lines and the two
  // hairline edges. The two lines match the limit given to paragraph below; raising one without
  // the other would let text run out of the card.
  const float h = 10 + name_h + 2 + 2 * desc_h + 10 + 2 * px;
  // Room for exactly two rows, which suits four presets. Cards are placed by index and not by the
  // layout, so a fifth would fall below the reserved space until this height grows with it.
  const Rect grid = css::row(ui, 2 * h + 8);
  const float radius = theme::spec::SQUARE ? 0.0f : 8.0f;
  const auto& list = presets();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The index gives column i % 2 and row i / 2: card 3 sits in the second column of the second
    // row.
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
      // The grid is drawn before the form fields, so they already show the chosen preset in this
      // same frame.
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
  // The label is held to 42 % of the row and the control starts 12 points further on: a row 400
  // wide gives 168 to the label and 220 to the control.
  return Rect({r.min.x + 0.42f * r.width() + 12, r.min.y}, r.max);
}

// The text is rebuilt from the number and parsed back on each frame, so the value is the only
// state. Characters that are not digits vanish as they are typed, a number above max turns into
// max, and an emptied box unsets the value and shows the hint again.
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
  // A dry run with paint off, just for the height. Font, width, line height and the limit of 3
  // lines must be the same in the painting call below, or the box would not fit its text.
  const float h = css::paragraph(ui, f, pal.text_secondary, text, 3, 0, 0, w, lh, false);
  const Rect box = css::row(ui, h + 20);
  ui.painter().rect_filled(box, CornerRadius(theme::spec::SQUARE ? 0.0f : 8.0f), pal.surface);
  css::paragraph(ui, f, pal.text_secondary, text, 3, box.min.x + 12, box.min.y + 10, w, lh, true);
}

}  // namespace

// The area is sized by the content height remembered from the frame before, up to max_h: content
// of 200 under a limit of 360 takes 200, content of 500 takes 360 and scrolls. With nothing
// remembered yet, the first frame reserves no height; it still runs the body, which gives the
// measure for the next one.
void scroll(Ui& ui, const theme::Palette& pal, std::string_view salt, float max_h,
            const std::function<void(Ui&)>& body) {
  Context cx = ui.ctx();
  float& content_h = cx.data<float>(ui.id().with(salt).with("content-h"), 0.0f);
  const Rect r = css::row(ui, std::max(0.0f, std::min(max_h, content_h)));
  widgets::solid_scroll(ui, pal);
  ui.scroll_area(r, salt, [&](Ui& in) {
    in.set_spacing(0);
    body(in);
    // What the body has advanced the cursor by, trailing spaces included, which holds as long as
    // it allocates its rows through the layout.
    const float h = in.cursor().y - in.max_rect().min.y;
    // The new height serves from the next frame on, so one has to be asked for. The tolerance
    // keeps rounding noise from requesting frames without end.
    if (std::abs(h - content_h) > 0.01f) {
      content_h = h;
      cx.request_repaint();
    }
  });
}

// Sets the look shared by the dialogs here but no width: ask, picker and smart_editor each fill
// that in before opening the frame.
ModalFrame modal(std::string_view id, const theme::Palette& pal) {
  ModalFrame f;
  f.id = Id::of(id);
  f.fill = pal.glass ? Color{19, 19, 24, 240} : pal.bg_elevated;
  f.stroke = pal.term ? Stroke{1, pal.primary} : Stroke{};
  f.corner_radius = radius(12);
  f.inner_margin = Margin(24);
  f.shadow = Shadow{{0, 0}, 40, 0, Color{0, 0, 0, 204}};
  f.backdrop = Color{0, 0, 0, 179};
  return f;
}

void title(Ui& ui, Color color, std::string_view text, float gap) {
  const FontId font = bold(20);
  const float lh = css::line_h(ui, font);
  const float w = ui.available_width();
  // Measured without painting so that the row can be reserved first. A long title wraps to at most
  // 3 lines, and the gap becomes part of the same row.
  const float h = css::paragraph(ui, font, color, text, 3, 0, 0, w, lh, false);
  const Rect r = css::row(ui, h + gap);
  css::paragraph(ui, font, color, text, 3, r.min.x, r.min.y, w, lh, true);
}

// x is the left edge of the label, so a caller that aligns it to the right has to measure the text
// in semibold 14 first. The id is built from the text, so two of these with the same label under
// one parent id would share their clicks and hover.
Response text_button(Ui& ui, const theme::Palette& pal, std::string_view text, float x,
                     float centre_y) {
  const FontId font = semibold(14);
  const float lh = css::line_h(ui, font);
  const float w = css::width(ui, text, font);
  const Rect r({x, centre_y - lh / 2}, {x + w, centre_y + lh / 2});
  Response resp = ui.interact(r, ui.id().with("text-btn").with(text), Sense::Click);
  const Color c = resp.hovered ? pal.primary_hover : pal.accent_text;
  css::put(ui, font, css::galley(ui, text, font, c, 0, INFINITY), c, x, r.min.y, lh);
  const float px = css::hairline(ui);
  // The underline, one hairline thick, lies inside the clickable rectangle, 2.5 points above its
  // bottom.
  ui.painter().rect_filled(Rect({x, r.max.y - 2.5f}, {x + w, r.max.y - 2.5f + px}), 0, c);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp;
}

// Puts the confirm button against the right edge and "Annuler" 12 points to its left, then reduces
// the frame's clicks and the Escape key to one outcome. Open means that nothing was decided.
AskOutcome buttons(Ui& ui, const theme::Palette& pal, std::string_view confirm, bool danger) {
  ui.add_space(20);
  css::Btn b;
  b.label = std::string(confirm);
  b.pad = {32, 10};
  b.size = 14;
  const Vec2 size = b.measure(ui);
  const Rect row = css::row(ui, size.y);
  const Rect btn({row.max.x - size.x, row.min.y}, row.max);
  bool confirmed = false;
  if (!danger) {
    confirmed = b.paint(ui, pal, btn).clicked;
  } else {
    // The red button is painted by hand inside the rectangle measured for the ordinary one, so
    // both kinds take the same room. Its label follows the terminal look itself: upper case, size
    // 12 and a letter spacing of 1.
    Response r = ui.interact(btn, ui.id().with("danger"), Sense::Click);
    ui.painter().rect_filled(btn, radius(24), r.hovered ? kDangerHover : kDanger);
    const FontId font = bold(pal.term ? 12 : 14);
    const std::string label = pal.term ? textutil::upper(confirm) : std::string(confirm);
    GalleyPtr g = css::galley(ui, label, font, kWhite, pal.term ? 1 : 0, INFINITY);
    const float lh = css::line_h(ui, font);
    css::put(ui, font, g, kWhite, btn.center().x - g->rect.width() / 2, btn.center().y - lh / 2, lh);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    confirmed = r.clicked;
  }
  const float cw = css::width(ui, "Annuler", semibold(14));
  const bool cancelled = text_button(ui, pal, "Annuler", btn.min.x - 12 - cw, row.center().y).clicked;
  // Tested first, so a cancel wins when it falls in the same frame as a click on the confirm
  // button.
  if (cancelled || ui.ctx().input().key_pressed(Key::Escape)) return AskOutcome::Cancel;
  return confirmed ? AskOutcome::Confirm : AskOutcome::Open;
}

// One line at size 16, 10 points above and below it, and the two hairline edges. The size has to
// stay that of the font input edits with.
float input_h(const Ui& ui) {
  return css::line_h(ui, FontId::proportional(16)) + 20 + 2 * css::hairline(ui);
}

Response input(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view id,
               std::string_view hint, std::string& value, bool focus) {
  const float rad = radius(8);
  ui.painter().rect_filled(rect, rad, pal.term ? pal.bg : pal.surface);
  // Covers the whole box, margins included, so a click beside the text still gives the field the
  // focus through request_focus below.
  const Response area = ui.interact(rect, ui.id().with("input").with(id), Sense::Click);
  const float px = css::hairline(ui);
  css::Input edit;
  edit.font = FontId::proportional(16);
  edit.key = std::string(id);
  edit.placeholder = std::string(hint);
  edit.text_color = pal.text;
  edit.placeholder_color = Color::hex(0x757575);
  edit.request_focus = focus || area.clicked;
  const Rect inner({rect.min.x + 12 + px, rect.min.y}, {rect.max.x - 12 - px, rect.max.y});
  Response resp = edit.show(ui, inner, value);
  const Color line = resp.has_focus ? pal.accent_text : blend(pal.surface, pal.text);
  // Painted after the edit because its colour depends on whether the field holds the focus in this
  // frame.
  ui.painter().rect_stroke(rect, rad, Stroke{px, line}, StrokeKind::Inside);
  if (area.hovered) ui.ctx().set_cursor_icon(CursorIcon::Text);
  return resp;
}

// Draws one question and reports what the user decided; typed text goes straight into the strings
// the fields point to. Returning Confirm says nothing about the content: question does the check
// for a blank name.
AskOutcome ask(Context& ctx, const theme::Palette& pal, std::string_view id, AskDialog& d) {
  ModalFrame f = modal(id, pal);
  f.width = 352;
  const Id focused_id = Id::of(id).with("dialog-focused");
  bool submitted = false;
  AskOutcome foot = AskOutcome::Open;
  ctx.modal(f, [&](Ui& ui) {
    ui.set_spacing(0);
    title(ui, pal.text, d.title, 12);
    if (!d.message.empty()) {
      css::block_text(ui, FontId::proportional(14), pal.text_secondary, d.message, 21.0f);
      ui.add_space(16);
    }
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      AskField& field = d.fields[i];
      if (!field.label.empty()) {
        css::block_text(ui, semibold(14), pal.text, field.label);
        ui.add_space(6);
      }
      const Rect row = css::row(ui, input_h(ui));
      bool focus = false;
      // Focus is requested for the first field on the opening frame alone; asking again on later
      // frames would pull the keyboard back from a second field.
      if (i == 0 && !ctx.data_get<bool>(focused_id).value_or(false)) {
        ctx.data_set<bool>(focused_id, true);
        focus = true;
      }
      const std::string field_id = std::string(id) + "-" + std::to_string(i);
      if (input(ui, pal, row, field_id, field.hint, *field.value, focus).submitted) submitted = true;
      if (i + 1 < d.fields.size()) ui.add_space(16);
    }
    foot = buttons(ui, pal, d.confirm, d.danger);
  });
  // Submitting a field counts as confirming and goes before the footer's outcome, even a cancel in
  // the same frame.
  const AskOutcome out = submitted ? AskOutcome::Confirm : foot;
  // Forgotten on closing, so the next dialog opened under this id focuses its first field again.
  if (out != AskOutcome::Open) ctx.data_remove<bool>(focused_id);
  return out;
}

bool picker_row(Ui& ui, const app::App& app, const theme::Palette& pal,
                const std::optional<std::string>& cover, const std::vector<std::string>& thumbs,
                std::string_view title_text, std::string_view subtitle, bool selected) {
  const Rect r = ui.allocate_space({ui.available_width(), 60});
  // The row's offset from the top of its list, not its place on screen: the id holds while the
  // list scrolls, and two rows with the same title still get different ids.
  const auto top = static_cast<std::int64_t>(std::floor(r.min.y - ui.max_rect().min.y));
  const Id id = ui.id().with("pick").with(title_text).with(static_cast<std::uint64_t>(top));
  const Response resp = ui.interact(r, id, Sense::Click);
  const float rad = radius(8);
  if (resp.hovered || selected)
    ui.painter().rect_filled(r, rad, resp.hovered ? pal.surface_hover : pal.surface);
  const Rect art = Rect::from_min_size(r.min + Vec2(10, 10), {40, 40});
  widgets::paint_playlist_cover_corners(ui, app, cover, thumbs, art, widgets::Radius(4));
  // The text starts after a margin of 10, the cover's 40 and a gap of 12. On the right it leaves
  // 10, and 26 more for the check mark: a row 300 wide leaves 228 for the text, or 202 when
  // selected. The clamp keeps a very narrow row from giving a negative width.
  const float x = r.min.x + 62;
  const float max_w = std::max(0.0f, r.max.x - 10 - (selected ? 26 : 0) - x);
  const float cy = r.center().y;
  const FontId tf = semibold(14);
  if (subtitle.empty()) {
    css::text_mid(ui, tf, pal.text, title_text, x, cy, max_w);
  } else {
    const FontId sf = FontId::proportional(12);
    const float lt = css::line_h(ui, tf), ls = css::line_h(ui, sf);
    // The two lines are centred as one block, the subtitle directly under the title.
    const float y = cy - (lt + ls) / 2;
    css::put(ui, tf, css::galley(ui, title_text, tf, pal.text, 0, max_w), pal.text, x, y, lt);
    css::put(ui, sf, css::galley(ui, subtitle, sf, pal.text_secondary, 0, max_w), pal.text_secondary,
             x, y + lt, ls);
  }
  if (selected) css::icon(ui, "\uF00C", pal.accent_text, r.max.x - 18, cy, 14);
  if (resp.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  return resp.clicked;
}

// Keeps the order of the list and copies what it keeps. A playlist without a role is offered; one
// whose role is none of these three is left out.
std::vector<models::Playlist> offered_playlists(const std::vector<models::Playlist>& all) {
  std::vector<models::Playlist> out;
  for (const auto& p : all) {
    const auto& role = p.viewerRole;
    if (!role || *role == "owner" || *role == "editor" || *role == "collaborator") out.push_back(p);
  }
  return out;
}

// Reads the first four digits and skips other characters: "12a3" gives 123, "-5" gives 5 and
// "12345" stops at 1234. No digit at all, or a value of 0, gives no number; with max 500, "900"
// gives 500. Stopping at four digits also rules out an overflow.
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

// Edits the rule in place, frame by frame, and returns the footer's outcome without judging the
// name; smart_editor does that before saving. The presets are offered for a new rule alone, so an
// existing one cannot be overwritten by a stray click on a card.
AskOutcome smart_editor_body(Ui& ui, const theme::Palette& pal, app::SmartEditor& editor) {
  ui.set_spacing(0);
  title(ui, pal.text, editor.id ? "Modifier la règle" : "Nouvelle playlist intelligente", 20);
  css::block_text(ui, FontId::proportional(14), pal.text_secondary,
                  "Une playlist intelligente ne garde pas de titres : elle garde une règle, et se recalcule à "
                  "chaque ouverture.");
  ui.add_space(16);
  if (!editor.id) {
    preset_grid(ui, pal, editor);
    ui.add_space(4);
  }
  const float radius = theme::spec::SQUARE ? 0.0f : 8.0f;
  const Color choice_fill = pal.term ? pal.bg : pal.surface;
  auto choice = [&](std::string_view label, std::string_view id, std::string& value, const Options& options) {
    const Rect c = form_row(ui, pal, label);
    if (auto picked = sleep::select(ui, pal, c, id, 16, value, options, radius, choice_fill)) value = *picked;
  };

  input(ui, pal, form_row(ui, pal, "Nom"), "smart-name", "Mes oubliés", editor.name);
  choice("Piocher dans", "smart-source", editor.rules.source, source_options());
  // A working copy, since the text box needs a plain string while the rule holds either an artist
  // or nothing.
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
  std::optional<std::int64_t> limit = editor.rules.limit;
  number_row(ui, pal, "Au maximum", "smart-limit", "50", 500, limit);
  // Unlike the other numbers, the limit cannot stay unset: an emptied box or a 0 becomes 50, and
  // the rule ends up between 1 and 500.
  editor.rules.limit = limit.value_or(50);

  ui.add_space(14);
  // Comes after the fields so that the sentence describes the rule as edited in this frame.
  summary(ui, pal, editor.rules);
  return buttons(ui, pal, "Enregistrer", false);
}

namespace {

// Saved only with a name that is not blank; Enter in a field does not save.
void smart_editor(Context& ctx, app::App& app) {
  std::optional<app::SmartEditor> editor = take(app.dialogs.smart_editor);
  if (!editor) return;
  const theme::Palette pal = app.palette;
  AskOutcome out = AskOutcome::Open;
  ModalFrame f = modal("smart-editor", pal);
  f.width = 472;
  // The 48 is the modal's inner margin of 24, top and bottom, so the whole frame stays within 85 %
  // of the screen: 1000 points high leave 802 for the body.
  const float max_h = 0.85f * ctx.screen_rect().height() - 48;
  ctx.modal(f, [&](Ui& ui) {
    ui.set_spacing(0);
    scroll(ui, pal, "smart-editor-body", max_h, [&](Ui& body) { out = smart_editor_body(body, pal, *editor); });
  });
  // Confirming with a blank name counts as still open, so what was typed is not lost. A cancel
  // matches neither branch and the edits are dropped.
  if (out == AskOutcome::Open || (out == AskOutcome::Confirm && blank(editor->name))) {
    app.dialogs.smart_editor = std::move(editor);
  } else if (out == AskOutcome::Confirm) {
    app.save_smart_playlist(std::move(*editor));
  }
}

}  // namespace

// Each dialog has its own slot and id, and an empty slot draws nothing. A slot filled by a dialog
// further down this list is picked up on the next frame.
void show(Context& ctx, app::App& app) {
  question(ctx, app, app.dialogs.new_playlist, "new-playlist", [](app::NewPlaylist& s) {
    return AskDialog{{name_field("Nom de la playlist", s.name)}, "Nouvelle playlist", "", "Créer"};
  }, [&](app::NewPlaylist& s) { app.create_playlist(trimmed(s.name)); });

  question(ctx, app, app.dialogs.rename_playlist, "rename-playlist",
           [](app::RenamePlaylist& s) {
             return AskDialog{{name_field("Nom de la playlist", s.name)}, "Renommer la playlist",
                              "", "Enregistrer"};
           },
           [&](app::RenamePlaylist& s) { app.do_rename_playlist(s.id, trimmed(s.name)); });

  question(ctx, app, app.dialogs.duplicate, "duplicate-track",
           [](app::DuplicateTrack& s) {
             // A track without a title would leave empty quotation marks in the message.
             const std::string t = s.track.title.empty() ? std::string("Ce titre") : s.track.title;
             return AskDialog{{}, "Déjà dans la playlist",
                              "« " + t + " » est déjà dans « " + s.playlist.name + " ».",
                              "Ajouter quand même"};
           },
           [&](app::DuplicateTrack& s) { app.add_to_playlist_now(s.playlist.id, s.playlist.name, s.track); });

  question(ctx, app, app.dialogs.delete_playlist, "delete-playlist",
           [](app::DeletePlaylist& s) {
             // The final true marks the action as dangerous, which gives it the red confirm
             // button.
             return AskDialog{{}, "Supprimer la playlist",
                              "Supprimer « " + s.playlist.name + " » ? Cette action est définitive.",
                              "Supprimer", true};
           },
           [&](app::DeletePlaylist& s) { app.delete_playlist(s.playlist.id); });

  question(ctx, app, app.dialogs.new_folder, "new-folder",
           [](app::NewFolder& s) {
             return AskDialog{{name_field("Nom du dossier", s.name)}, "Nouveau dossier", "", "Créer"};
           },
           [&](app::NewFolder& s) { app.create_folder(s.name, s.playlist_id); });

  question(ctx, app, app.dialogs.rename_folder, "rename-folder",
           [](app::RenameFolder& s) {
             return AskDialog{{name_field("Nom du dossier", s.name)}, "Renommer le dossier", "",
                              "Enregistrer"};
           },
           [&](app::RenameFolder& s) { app.rename_folder(s.id, s.name); });

  question(ctx, app, app.dialogs.save_queue, "save-queue", [](app::SaveQueue& s) {
    return AskDialog{{name_field("Nom de la playlist", s.name)}, "Enregistrer la file",
                     "Les titres à suivre seront enregistrés dans une nouvelle playlist.",
                     "Enregistrer"};
  }, [&](app::SaveQueue& s) { app.save_queue_as_playlist(trimmed(s.name)); });

  question(ctx, app, app.dialogs.edit_playlist, "edit-playlist",
           [](app::EditPlaylist& e) {
             // The name comes first because question refuses a blank first field; the description
             // may be left empty.
             return AskDialog{{AskField{"Nom", {}, &e.name}, AskField{"Description", {}, &e.description}},
                              "Modifier la playlist", "", "Enregistrer"};
           },
           [&](app::EditPlaylist& e) {
             app.do_edit_playlist(e.id, trimmed(e.name), trimmed(e.description));
           });

  picker(ctx, app, app.dialogs.playlist_picker, "playlist-picker", 340,
         [&](Ui& ui, const theme::Palette& pal, const app::PlaylistPicker& p) {
           return playlist_picker(ctx, app, ui, pal, p.track);
         });
  picker(ctx, app, app.dialogs.versions, "versions", 432,
         [&](Ui& ui, const theme::Palette& pal, const app::VersionPicker& v) {
           return version_picker(app, ui, pal, v);
         });
  smart_editor(ctx, app);
}

// To be called on each frame, since a dialog exists on screen only while it is being drawn.
void dispatch(Context& ctx, app::App& app) {
  // The account dialogs (ui::account_ui::modals) go first, once the account views exist.
  // The playlist repair window (ui::repair_ui::show) follows them, once the repair tool exists.
  // The yearly recap story and the monthly recap modal follow, once the recaps exist.
  show(ctx, app);
  settings::changelog(ctx, app);
  // The TV pairing window (ui::side::tv_pair) goes here, once the side panel exists.
  // Last, the shop's theme try-on bar and decoration preview, once the shop exists.
}

}  // namespace ui::dialogs
