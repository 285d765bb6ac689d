// The profile editor, a card at the bottom of the own profile: the avatar image (import or
// removal), an emoji from the grid or typed, an accent colour from the swatches, and a short
// biography, saved together by "Enregistrer". The pending values live in App::profiles.form
// between frames: taken out at the start of the frame, put back at its end.
#include <cmath>
#include <functional>

#include "base/textutil.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/profile/internal.hpp"
#include "ui/settings.hpp"
#include "ui/widgets.hpp"

namespace ui::profile {

// The round cells of the emoji and accent grids.
constexpr float kEmojiCell = 48, kSwatchCell = 40;

// The order ties this list to emoji_section: its cell 0 means "no emoji" and cell i shows entry i
// - 1, so the 20 entries here go with the 21 cells asked for there. Changing the length of the
// list means changing that number too.
const std::vector<std::string> EMOJIS = {"🎵", "🎧", "🎸", "🥁", "🎤", "🎷", "🎹", "🎺", "🦊", "🐱",
                                         "🐶", "🐼", "🦄", "🌙", "⭐", "🔥", "💎", "🌈", "🍀", "🦋"};
// accent_section takes its cell count from this list and marks the entry equal to the pending
// accent, so an entry can be added or removed here alone.
const std::vector<Color> SWATCHES = {
    Color::hex(0x1DB954), Color::hex(0x1E90FF), Color::hex(0x9C27B0), Color::hex(0xE91E63),
    Color::hex(0xFF5722), Color::hex(0xFF9800), Color::hex(0xFFC107), Color::hex(0x4CAF50),
    Color::hex(0x00BCD4), Color::hex(0x3F51B5), Color::hex(0x795548), Color::hex(0x607D8B)};

namespace {

// The first n characters (Unicode scalar values) of a text.
std::string first_chars(const std::string& s, std::size_t n) {
  // Cutting on decoded characters keeps a cut from landing inside a UTF-8 sequence. An emoji built
  // from several scalar values counts as several and can still be split between them.
  const std::u32string u = textutil::to_u32(s);
  if (u.size() <= n) return s;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) textutil::append_utf8(out, u[i]);
  return out;
}

// Takes a row 8 px taller than the text, which is the gap to what follows, and returns that row so
// that bio_section can set its counter on the same line.
Rect section_label(Ui& ui, Color c, std::string_view text) {
  const FontId f = bold(13);
  const Rect r = css::row(ui, css::line_h(ui, f) + 8);
  css::put(ui, f, css::galley(ui, textutil::upper(text), f, c, 0.65f, INFINITY), c, r.min.x, r.min.y, css::line_h(ui, f));
  return r;
}

// A grid of n round cells of height h, 8 px apart, in one allocated row; `draw` paints cell i in
// its rectangle (hovered or not). The last cell clicked this frame, if any.
std::optional<std::size_t> round_cells(Ui& ui, std::size_t n, float h,
                                       const std::function<void(std::size_t, Rect, bool)>& draw) {
  const float w = ui.available_width();
  // n cells need n * h + (n - 1) * 8 px, hence the 8 added on both sides of the division. At w =
  // 600 and h = 48 this is 608 / 56, so 10 columns, and 21 cells take 3 rows. The minimum of 1
  // keeps the divisions below from dividing by zero in a very narrow card.
  const int cols = std::max(1, static_cast<int>(std::floor((w + 8) / (h + 8))));
  const int rows = (static_cast<int>(n) + cols - 1) / cols;
  // The cells share out the width left over, so they are usually wider than tall: (600 - 72) / 10
  // = 52.8 px for a height of 48.
  const float cw = (w - static_cast<float>(cols - 1) * 8) / static_cast<float>(cols);
  const Rect area = css::row(ui, static_cast<float>(rows) * h + static_cast<float>(rows - 1) * 8 + 8);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < n; ++i) {
    const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    const Rect c = Rect::from_min_size(
        {area.min.x + static_cast<float>(col) * (cw + 8), area.min.y + static_cast<float>(row) * (h + 8)}, {cw, h});
    // The height is part of the id because the emoji and accent grids are both built on the same
    // card: 48 and 40 keep their cells with equal indexes apart.
    const Response r = ui.interact(c, ui.id().with("round").with(static_cast<std::uint64_t>(h)).with(i), Sense::Click);
    draw(i, c, r.hovered);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) clicked = i;
  }
  return clicked;
}

// Whether there is an image comes from the profile, while the disc's colour comes from the pending
// form. The form is const here: both image buttons call the app directly instead of changing a
// pending value.
void image_section(Ui& ui, app::App& app, const theme::Palette& pal, const models::UserProfile& p,
                   const app::ProfileForm& form) {
  section_label(ui, pal.text_secondary, "Image personnalisée");
  const bool has_image = cosmetic(p, "avatarImage").has_value();
  css::Btn import;
  import.icon = icon::upload;
  import.label = "Importer une image";
  import.pad = {24, 10};
  import.secondary = true;
  const float h = import.measure(ui).y;
  // The row holds the 96 px preview or, when there is an image to remove, two buttons with 8 px
  // between them, whichever is taller.
  const Rect row = css::row(ui, has_image ? std::max(2 * h + 8, 96.0f) : std::max(h, 96.0f));
  const Rect preview = Rect::from_min_size({row.min.x, row.center().y - 48}, {96, 96});
  if (has_image) {
    // The pending accent is passed instead of the profile's, so a colour picked below shows here
    // before it is saved.
    big_avatar(ui, app, p, preview, form.accent);
  } else {
    ui.painter().circle_filled(preview.center(), 48, form.accent);
    css::icon(ui, icon::image, Color{0, 0, 0, 128}, preview.center().x, preview.center().y, 36);
  }
  const float bx = preview.max.x + 16;
  // Two stacked buttons are 2h + 8 tall, so centring them starts h + 4 above the middle; a single
  // one starts h / 2 above it.
  const float by = has_image ? row.center().y - (h + 4) : row.center().y - h / 2;
  const Rect ib({bx, by}, {row.max.x, by + h});
  // The kit's secondary fill is the card's own: the button takes the emoji cells' fill so that
  // it reads as a button on the card.
  if (!theme::applied().term) {
    // The hover is worked out from the pointer because the fill has to be chosen before paint
    // returns its response.
    const auto pointer = ui.ctx().input().pointer;
    const bool over = pointer && ib.contains(*pointer);
    import.colors = std::array<Color, 3>{over ? pal.surface_hover : pal.bg_elevated, pal.text, Color{}};
  }
  if (import.paint(ui, pal, ib).clicked) app.pick_avatar();
  if (has_image) {
    const Rect rb({bx, ib.max.y + 8}, {row.max.x, ib.max.y + 8 + h});
    const Response r = ui.interact(rb, ui.id().with("rm-avatar"), Sense::Click);
    const bool sq = theme::applied().term;
    ui.painter().rect_filled(rb, kit::corner(kit::kCornerButton), r.hovered ? Color::hex(0xD24537) : Color{28, 9, 7, 31});
    if (sq) css::border(ui, rb, 0, pal.border);
    const Color c = r.hovered ? Color{255, 255, 255, 255} : Color::hex(0xE74C3C);
    const FontId f = semibold(sq ? 12 : 14);
    const std::string label = sq ? "RETIRER" : "Retirer";
    const std::string glyph = icon::trash;
    const float iw = css::icon_w(ui, glyph, f.size), tw = css::width(ui, label, f);
    // Icon, 8 px gap and label are centred as one group: with a 14 px icon and a 50 px label the
    // group is 72 px wide and starts 36 px left of the centre.
    const float x0 = rb.center().x - (iw + 8 + tw) / 2;
    css::icon_left(ui, glyph, c, x0, rb.center().y, f.size);
    css::text_mid(ui, f, c, label, x0 + iw + 8, rb.center().y, INFINITY);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) app.remove_avatar();
  }
  ui.add_space(8);
  css::block_text(ui, FontId::proportional(12), pal.text_secondary,
                  "Une image remplace l'emoji et l'initiale. Format JPEG/PNG/WebP, max 10 Mo.");
  ui.add_space(20);
}

void emoji_section(Ui& ui, const theme::Palette& pal, app::ProfileForm& form) {
  section_label(ui, pal.text_secondary, "Avatar emoji");
  const auto clicked = round_cells(ui, 21, kEmojiCell, [&](std::size_t i, Rect c, bool hovered) {
    // An empty avatar selects cell 0. A typed emoji that is also in the grid lights its cell, and
    // one that is not leaves every cell unselected.
    const bool selected = i == 0 ? form.avatar.empty() : form.avatar == EMOJIS[i - 1];
    if (selected)
      ui.painter().rect(c, kEmojiCell / 2, pal.primary.faded(0.2f), Stroke{2, pal.accent_text});
    else
      ui.painter().rect_filled(c, kEmojiCell / 2, hovered ? pal.surface_hover : pal.bg_elevated);
    if (i == 0)
      css::icon(ui, icon::user, pal.text_secondary, c.center().x, c.center().y, 22);
    else
      css::text_center(ui, FontId::proportional(22), pal.text, EMOJIS[i - 1], c.center().x, c.center().y);
  });
  // Applied before the text field is built, so the field already works on the clicked emoji in
  // this frame. Cell 0 clears the value.
  if (clicked) form.avatar = *clicked == 0 ? std::string() : EMOJIS[*clicked - 1];
  const Rect field = css::row(ui, dialogs::input_h(ui));
  dialogs::input(ui, pal, field, "profile-emoji", "Ou entrez un emoji", form.avatar);
  // Runs after the field so that typed or pasted text is cut in the same frame. The limit is 8
  // characters and not 1 because a single emoji can consist of several scalar values.
  form.avatar = first_chars(form.avatar, 8);
  ui.add_space(20);
}

void accent_section(Ui& ui, const theme::Palette& pal, app::ProfileForm& form) {
  section_label(ui, pal.text_secondary, "Couleur d'accent");
  const auto clicked = round_cells(ui, SWATCHES.size(), kSwatchCell, [&](std::size_t i, Rect c, bool) {
    ui.painter().rect_filled(c, kSwatchCell / 2, SWATCHES[i]);
    // The ring follows the value, not the last click: an accent set through the colour input is
    // ringed when it equals a swatch, and otherwise no swatch is.
    if (SWATCHES[i] == form.accent) ui.painter().rect_stroke(c, kSwatchCell / 2, Stroke{3, pal.text});
  });
  // The grid is already painted by now, so the ring moves on the next frame, while the colour
  // input below gets the new accent at once.
  if (clicked) form.accent = SWATCHES[*clicked];
  const Rect row = css::row(ui, 36);
  settings::color_input(ui, "accent", Rect::from_min_size(row.min, {80, 36}), form.accent);
  ui.add_space(20);
}

void bio_section(Ui& ui, const theme::Palette& pal, app::ProfileForm& form) {
  const Rect label = section_label(ui, pal.text_secondary, "Bio");
  // Counted in the same unit as the cut to 200 below, so counter and limit agree on accents and
  // emoji. It is taken before this frame's typing is applied.
  const std::size_t n = textutil::to_u32(form.bio).size();
  css::text_right(ui, medium(13), pal.text_muted, std::to_string(n) + "/200", label.max.x,
                  label.min.y + css::line_h(ui, bold(13)) / 2);
  const FontId f = FontId::proportional(16);
  const float p = css::hairline(ui);
  // Three lines of text, 10 px of padding above and below, and a hairline of border at each edge.
  const Rect box = css::row(ui, 3 * css::line_h(ui, f) + 20 + 2 * p);
  const bool sq = theme::applied().term;
  ui.painter().rect_filled(box, kit::corner(kit::kCorner), sq ? pal.bg : pal.surface);
  TextEditOptions o;
  o.multiline = true;
  o.hint = "Une courte description de vous...";
  o.hint_color = Color::hex(0x757575);
  o.text_color = pal.text;
  o.font_size = 16;
  const Rect inner({box.min.x + 12, box.min.y + 10}, {box.max.x - 12, box.max.y - 10});
  Ui child = ui.child(inner, "profile-bio");
  const Response r = child.text_edit(inner, "bio", form.bio, o);
  // Enforces the limit after the edit: a paste that brings the text to 250 characters keeps the
  // first 200.
  form.bio = first_chars(form.bio, 200);
  // Drawn after the edit because its colour depends on the focus the edit reports.
  css::border(ui, box, kit::corner(kit::kCorner), r.has_focus ? pal.accent_text : kit::field_line(pal));
  ui.add_space(28);
}

}  // namespace

void editor(Ui& ui, app::App& app, const models::UserProfile& p) {
  const theme::Palette& pal = app.appearance.palette;
  // Without pending values the form is seeded from the profile. Until the put-back at the end this
  // local copy is the only one, and whatever is written to App::profiles.form in between gets
  // overwritten there.
  app::ProfileForm form = app.profiles.form ? std::move(*app.profiles.form) : app::form_of(*p.profile);
  app.profiles.form.reset();

  // Snaps the card's corner to 1/32 px: 100.02 becomes 3201 / 32 = 100.03125.
  const Vec2 at(std::round(ui.cursor().x * 32) / 32, std::round(ui.cursor().y * 32) / 32);
  const Rect avail(at, {ui.max_rect().max.x, ui.max_rect().max.y});
  // The card's fill goes beneath its content, so it is painted first at the height the content
  // took in the previous frame (another frame follows when that changed).
  Context cx = ui.ctx();
  float& height = cx.data<float>(ui.id().with("profile-editor-h"), 600.0f);
  ui.painter().rect_filled(Rect(avail.min, {avail.max.x, avail.min.y + height}), kit::corner(kit::kCorner), pal.surface);
  Ui card = ui.child(Rect({avail.min.x + 24, avail.min.y + 24}, {avail.max.x - 24, avail.max.y}), "profile-editor");
  // With no automatic spacing, the gaps are those the sections add themselves.
  card.set_spacing(0);

  const FontId tf = bold(18);
  const Rect title = css::row(card, css::line_h(card, tf) + 20);
  const float ty = title.min.y + css::line_h(card, tf) / 2;
  const float iw = css::icon_left(card, icon::pen, pal.text, title.min.x, ty, 18);
  css::put(card, tf, css::galley(card, "Personnaliser mon profil", tf, pal.text, 0, INFINITY), pal.text,
           title.min.x + iw + 8, title.min.y, css::line_h(card, tf));

  image_section(card, app, pal, p, form);
  emoji_section(card, pal, form);
  accent_section(card, pal, form);
  bio_section(card, pal, form);

  css::Btn save;
  save.icon = icon::check;
  save.label = "Enregistrer";
  save.pad = {32, 10};
  const Vec2 s = save.measure(card);
  const Rect row = css::row(card, s.y);
  // Comes after all the sections so that a click saves this frame's edits too, and before the form
  // is moved away below.
  if (save.paint(card, pal, Rect::from_min_size({row.max.x - s.x, row.min.y}, s)).clicked) app.save_profile(form);

  // The distance from the card's top to the end of its content, plus 24 px of bottom padding: from
  // 100 to 760 gives 684.
  const float h = card.cursor().y + 24 - avail.min.y;
  // The tolerance keeps tiny float differences from asking for another frame again and again.
  if (std::abs(h - height) > 0.01f) {
    height = h;
    cx.request_repaint();
  }
  // The content was laid out in a child, so the page's own cursor is moved past the card here,
  // then by the gap below it.
  ui.add_space(h);
  ui.add_space(24);
  // Keeps unsaved edits for the next frame; without this the form would be seeded from the profile
  // again each time.
  app.profiles.form = std::move(form);
}

}  // namespace ui::profile
