// The settings page's row widgets: the on/off switch, the segmented choice, the wrapping row
// of buttons, the read-only field with its copy button, the card of a linked outside account
// and the French size text. None changes a setting: each returns what the user did.
#include <cstdio>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/kit/toggle.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::settings {

// A linked account's avatar, a disc.
constexpr float kAvatar = 40;

// The switch's id comes from its label, so two switches under one parent need different labels. A
// click leaves `value` as it was; the caller passes on the opposite, as the privacy card does.
bool toggle(Ui& ui, const theme::Palette& pal, bool value, std::string_view label) {
  const FontId font = plain(14);
  const Id id = ui.id().with("toggle").with(label);
  const float space = css::width(ui, " ", plain(16));
  // The label starts after the 50-wide switch, a 12 gap and one space of the 16 px font.
  const float text_dx = 50 + 12 + space;
  // The difference of the two ascents lowers the 14 px label to the baseline that 16 px text would
  // have at the row's top.
  const float top_dy = css::ascent(ui, plain(16)) - css::ascent(ui, font);
  const float lh = css::line_h(ui, font);
  const float avail = ui.available_width();
  // A label too long for the row wraps, and the row grows with it.
  const float text_h = css::paragraph(ui, font, pal.text, label, 1000, 0, 0, avail - text_dx, lh, false);
  // 26 is the switch's own height, so a one-line label cannot make the row shorter than the
  // switch.
  const Rect row = css::row(ui, std::max(26.0f, top_dy + text_h));
  const float x = row.min.x, y = row.min.y;
  // The unwrapped width, capped at the room there is: a short label ends the clickable area at its
  // last letter, a wrapped one stretches it to the row's right edge.
  const float label_w = std::min(css::width(ui, label, font), row.max.x - x - text_dx);
  const Rect hit({x, y}, {x + text_dx + label_w, row.max.y});
  const kit::ToggleLook look{.off = pal.text_muted, .on = pal.accent_text, .knob = Color::hex(0xffffff),
                             .seconds = 0.2f, .fade = true};
  // Cutting the hit area to the clip keeps a switch that is partly scrolled away from taking
  // clicks outside the visible part.
  const bool clicked = kit::toggle(ui, Rect::from_min_size({x, y}, {50, 26}), hit.intersect(ui.clip_rect()), id, value, look);
  css::paragraph(ui, font, pal.text, label, 1000, x + text_dx, y + top_dy, row.max.x - x - text_dx, lh, true);
  return clicked;
}

// Returns the key of a newly picked segment, and nothing when there is no click or the current
// segment is clicked again. Keys must differ, since they form the ids. If `current` matches none
// of them, no segment is highlighted and any can be picked.
std::optional<std::string> segments(Ui& ui, const theme::Palette& pal, std::string_view id,
                                    std::span<const std::pair<std::string_view, std::string_view>> choices,
                                    std::string_view current, float radius) {
  const FontId font = bold(14);
  const float h = css::line_h(ui, font) + 16;
  std::vector<float> widths;
  float total = 0;
  for (const auto& c : choices) {
    widths.push_back(css::width(ui, c.second, font) + 36);
    total += widths.back();
  }
  const float n = static_cast<float>(choices.size());
  const Rect row = css::row(ui, h + 8);
  // The track has a margin of 4 at both ends and gaps of 4 between segments: three segments 80
  // wide give 240 + 8 + 8 = 256. The clamp matters for an empty list, where n - 1 would be
  // negative.
  const Rect track = Rect::from_min_size(row.min, {total + 4 * std::max(0.0f, n - 1) + 8, h + 8});
  ui.painter().rect_filled(track, kit::corner(radius), pal.surface);
  std::optional<std::string> out;
  float x = row.min.x + 4;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& [key, label] = choices[i];
    const Rect seg = Rect::from_min_size({x, row.min.y + 4}, {widths[i], h});
    x += widths[i] + 4;
    const Response r = ui.interact(seg, ui.id().with(id).with(key), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool on = key == current;
    if (on) ui.painter().rect_filled(seg, kit::corner(kit::kCornerRound), pal.primary);
    const Color text = on ? Color::hex(0x000000) : r.hovered ? pal.text : pal.text_secondary;
    css::text_center(ui, font, text, label, seg.center().x, seg.center().y);
    if (!on && r.clicked) out = std::string(key);
  }
  return out;
}

// Returns the index in `list` of the clicked button. Sizes are measured first because the wrapping
// needs all of them before a place is known; the loop then paints the whole list and does not stop
// at a click, so no button drops out for a frame.
std::optional<std::size_t> buttons(Ui& ui, const theme::Palette& pal, std::span<const css::Btn> list) {
  std::vector<Vec2> sizes;
  sizes.reserve(list.size());
  for (const css::Btn& b : list) sizes.push_back(b.measure(ui));
  const std::vector<Rect> at = flow(ui, sizes, 12, 12);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].paint(ui, pal, at[i]).clicked) clicked = i;
  return clicked;
}

// Returns true when the copy button is clicked; putting the value on the clipboard is left to the
// caller. The reveal state, the input and both buttons are keyed by `id`, so it must differ
// between fields under one parent.
bool readonly(Ui& ui, const theme::Palette& pal, std::string_view id, std::string_view value,
              std::string_view copy_label, bool secret) {
  const FontId mono = FontId::named(13, "consolas");
  const float px = css::hairline(ui);
  const float bw = 32, bh = 32;
  const float fh = css::line_h(ui, mono) + 20 + 2 * px;
  const Rect row = css::row(ui, std::max(fh, bh));
  // A secret is masked until its eye button, left of the copy button, reveals it.
  const float eye_w = secret ? bw + 4 : 0;
  // The field gives up 40 for the copy button and its gap, and 36 more for the eye: in a row 400
  // wide it is 360 wide, or 324 for a secret.
  const Rect field({row.min.x, row.center().y - fh / 2}, {row.max.x - bw - 8 - eye_w, row.center().y + fh / 2});
  bool shown = !secret;
  if (secret) {
    // The flag is kept in the context under this field's id, so a revealed secret stays revealed
    // in later frames; it starts out masked.
    bool& reveal = ui.ctx().data<bool>(ui.id().with("reveal").with(id), false);
    if (css::button_at(ui, std::string("reveal-") + std::string(id), reveal ? icon::eye_slash : icon::eye,
                       row.max.x - bw - 4 - bw / 2, row.center().y, 14, pal.text_secondary, pal.text,
                       reveal ? "Masquer" : "Afficher")
            .clicked)
      reveal = !reveal;
    // Read after the button, so a click takes effect on the text in the same frame, while the icon
    // follows in the next.
    shown = reveal;
  }
  const float radius = kit::corner(kit::kCorner);
  ui.painter().rect_filled(field, radius, pal.term ? pal.bg : pal.surface);
  css::Input in;
  in.font = mono;
  in.key = std::string(id);
  in.text_color = pal.text;
  in.password = !shown;
  std::string copy(value);  // a fresh copy each frame: what is typed never stays
  const float inset = 12 + px;
  const Response r = in.show(ui, Rect({field.min.x + inset, field.min.y}, {field.max.x - inset, field.max.y}), copy);
  const Color line = r.has_focus ? pal.accent_text : kit::field_line(pal);
  css::border(ui, field, static_cast<std::uint8_t>(radius), line);
  return css::button_at(ui, std::string("copy-") + std::string(id), icon::copy, row.max.x - bw / 2,
                        row.center().y, 14, pal.text_secondary, pal.text, copy_label)
      .clicked;
}

// Units are powers of 1024. From 1 GiB up there is one decimal with a comma: 1610612736 gives "1,5
// Go". Below that, whole mebibytes are rounded down but not under 1, so 0 gives "1 Mo" and one
// byte less than a GiB gives "1023 Mo".
std::string bytes(std::uint64_t n) {
  constexpr std::uint64_t kGiB = 1ull << 30, kMiB = 1ull << 20;
  if (n >= kGiB) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f Go", static_cast<double>(n) / static_cast<double>(kGiB));
    std::string s = buf;
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  return std::to_string(std::max<std::uint64_t>(1, n / kMiB)) + " Mo";
}

// Picks one of six default pictures from the id's bits above the lowest 22: 29360128 >> 22 is 7,
// and 7 % 6 gives 1. An id that does not parse as a number gets 0.
std::uint32_t discord_default_avatar(std::string_view id) {
  const auto n = textutil::parse_u64(id);
  return n ? static_cast<std::uint32_t>((*n >> 22) % 6) : 0;
}

namespace {

// The id of a linked account's record: a text, or an integer in decimal form.
std::optional<std::string> account_id(const api::Json& v) {
  // A null record ends here too, which is how an account that is not linked comes out without an
  // id.
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("id");
  if (it == v.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // Unsigned is tested before the general integer case, which also accepts unsigned values: an id
  // above the signed 64-bit range would otherwise turn negative.
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return std::nullopt;
}

// A missing key, a null and a value of another type all give an empty text, which `linked` treats
// as absent. `v` must be an object; `linked` calls this once `account_id` has found an id.
std::string text_of(const api::Json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The record's id decides between two faces: without one, a button that opens the sign-in page in
// the browser; with one, a card with picture, names and an unlink button.
void linked(Ui& ui, app::App& app, Account which) {
  const theme::Palette& pal = app.appearance.palette;
  const bool discord = which == Account::Discord;
  // Stands in for the record while no user is loaded; being null it has no id, so the link button
  // shows. `rec` may refer to it, so it has to outlive that reference.
  const api::Json none;
  const api::Json& rec = app.login.user ? (discord ? app.login.user->discord.get() : app.login.user->google.get()) : none;
  const std::optional<std::string> id = account_id(rec);
  if (!id) {
    css::Btn b = button(discord ? icon::discord : icon::google,
                        discord ? "Lier mon compte Discord" : "Lier mon compte Google", true, 32);
    b.colors = discord ? std::array<Color, 3>{Color::hex(0x5865f2), pal.term ? pal.accent_text : Color::hex(0x000000), pal.primary}
                       : std::array<Color, 3>{Color::hex(0xffffff), Color::hex(0x333333), Color::hex(0xdddddd)};
    if (one_button(ui, pal, b)) {
      platform::open_url(applog::fill("{}/auth/{}/login", {platform::service_origin(), discord ? "discord" : "google"}));
      app.toast("Autorisez Onmira dans le navigateur, puis revenez ici");
    }
    return;
  }
  std::string name, second;
  std::optional<std::string> avatar;
  if (discord) {
    const std::string user = text_of(rec, "username"), global = text_of(rec, "globalName");
    // The display name leads if there is one, otherwise the username; the second line shows the
    // username with an @ in both cases.
    name = global.empty() ? user : global;
    second = user.empty() ? std::string() : "@" + user;
    const std::string hash = text_of(rec, "avatar");
    avatar = hash.empty() ? applog::fill("https://cdn.discordapp.com/embed/avatars/{}.png",
                                           {std::to_string(discord_default_avatar(*id))})
                          : applog::fill("https://cdn.discordapp.com/avatars/{}/{}.png?size=64", {*id, hash});
  } else {
    const std::string n = text_of(rec, "name"), mail = text_of(rec, "email");
    name = n.empty() ? mail : n;
    // Without a name the address has already moved to the first line, so the second stays empty
    // rather than repeat it.
    second = n.empty() ? std::string() : mail;
    const std::string a = text_of(rec, "avatar");
    if (!a.empty()) avatar = a;
  }
  css::Btn unlink = button(icon::link_slash, "Délier", false);
  const Vec2 bs = unlink.measure(ui);
  const FontId name_f = semibold(16), second_f = plain(12);
  // The tallest of the two text lines, the 40 px picture and the button, plus 10 above and below:
  // with 36 of text and a 34 high button the row is 60.
  const float h = std::max({css::line_h(ui, name_f) + css::line_h(ui, second_f), 40.0f, bs.y}) + 20;
  const Rect row = css::row(ui, h);
  ui.painter().rect_filled(row, kit::kCorner, Color::hex(0x222222));  // fixed: neither palette nor square look
  const Vec2 ac{row.min.x + 30, row.center().y};
  const Rect av = Rect::from_center_size(ac, {kAvatar, kAvatar});
  if (avatar) widgets::paint_cover_radius(ui, app, avatar, av, widgets::Radius(kAvatar / 2));
  else ui.painter().circle_filled(ac, 20, Color::hex(0x333333));
  const Rect btn = Rect::from_min_size({row.max.x - 10 - bs.x, row.center().y - bs.y / 2}, bs);
  // The text lies between picture and button with 12 free on both sides; in a very narrow card its
  // width stops at 0 instead of going negative.
  const float tx = av.max.x + 12, tw = std::max(0.0f, btn.min.x - 12 - tx);
  // An empty second line is left out of the height, so a lone name sits centred in the row.
  const float block = css::line_h(ui, name_f) + (second.empty() ? 0 : css::line_h(ui, second_f));
  const float ty = row.center().y - block / 2;
  css::put(ui, name_f, css::galley(ui, name, name_f, pal.text, 0, tw), pal.text, tx, ty, css::line_h(ui, name_f));
  if (!second.empty())
    css::put(ui, second_f, css::galley(ui, second, second_f, Color::hex(0x888888), 0, tw), Color::hex(0x888888), tx,
             ty + css::line_h(ui, name_f), css::line_h(ui, second_f));
  // A click opens a dialog and leaves the record alone, so the card stays as it is for now.
  if (unlink.paint(ui, pal, btn).clicked) {
    if (discord) app.open_dialog(::account::UnlinkDiscord{});
    else app.open_dialog(::account::UnlinkGoogle{});
  }
}

}  // namespace ui::settings
