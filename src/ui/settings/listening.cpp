// The listening cards: the suggestions set aside (with a way back for each), the streaming
// quality, loudness normalisation and the five-band equaliser with its presets.
#include <cmath>
#include <cstdio>

#include "ui/kit/color.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/widgets.hpp"

namespace ui::settings {
namespace {

// A disliked artist's or track's chip.
constexpr float kChipRadius = 15;

// Five gains per preset, in the order of kBands. They are whole numbers within the sliders' -12 to
// 12, which lets eq_preset_of find a preset by exact comparison even when the user reaches it by
// hand.
constexpr EqPreset kPresets[] = {
    {"Plat", {0, 0, 0, 0, 0}},    {"Graves", {6, 3, 0, 0, 0}}, {"Aigus", {0, 0, 0, 3, 6}},
    {"Voix", {-2, 0, 3, 2, 0}},   {"Rock", {4, 2, -1, 2, 4}},  {"Pop", {-1, 1, 3, 2, -1}},
    {"Jazz", {3, 1, 0, 1, 3}},    {"Électro", {5, 3, 0, 2, 4}}, {"Podcast", {-3, 0, 4, 2, -2}}};
constexpr const char* kBands[] = {"60", "230", "910", "3.6k", "14k"};
constexpr std::pair<const char*, const char*> kQualities[] = {{"auto", "AUTO"}, {"high", "STANDARD"}, {"low", "COMPRESSÉ"}};
// Caps the track chips laid out each frame; the artists' chips are not limited.
constexpr std::size_t kMaxTrackChips = 60;

// `artist` decides both the icon and which removal is called. `key` is what that call receives,
// the name for an artist and the id for a track, while `label` is only shown.
struct Chip {
  bool artist;
  std::string key, label;
};

}  // namespace

std::span<const EqPreset> eq_presets() { return kPresets; }

// Finds the preset whose five gains are exactly these: {6, 3, 0, 0, 0} gives index 1, while {6, 3,
// 0, 0, 1} matches none. The size is tested first because std::equal would read past a preset's
// five values with a longer list.
std::optional<std::size_t> eq_preset_of(const std::vector<float>& gains) {
  if (gains.size() != 5) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kPresets); ++i)
    if (std::equal(gains.begin(), gains.end(), std::begin(kPresets[i].gains))) return i;
  return std::nullopt;
}

// Rounds to a whole number with its sign: 2.4 gives "+2" and 0.4 gives "0". Negative values use
// the true minus sign, U+2212, written as UTF-8 bytes, instead of a hyphen. NaN and infinities
// show as "0".
std::string gain_label(float gain) {
  const long g = std::isfinite(gain) ? std::lround(gain) : 0;
  if (g > 0) return "+" + std::to_string(g);
  if (g < 0) return "\xE2\x88\x92" + std::to_string(-g);
  return "0";
}

bool dislikes_shown(const app::App& app) {
  // A failed load shows the card with its error: it is not an empty list.
  if (app.account_settings.dislikes.is_failed()) return true;
  // Null until the list has loaded, so the card stays hidden during loading, as it does for a list
  // with neither tracks nor artists.
  const models::Dislikes* d = app.account_settings.dislikes.value();
  return d && (!d->tracks.empty() || !d->artists.empty());
}

void dislikes_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Titres et artistes que vous avez marqués « Ne plus me suggérer ». Ils n'apparaissent plus dans l'aléatoire "
           "intelligent, la lecture automatique ni les recommandations.");
  if (const std::string* failure = app.account_settings.dislikes.failure()) {
    if (widgets::failed_notice(ui, pal, "", *failure, true, true)) app.load_settings_extras();
    return;
  }
  const models::Dislikes* d = app.account_settings.dislikes.value();
  if (!d) return;
  std::vector<Chip> chips;
  // Artists come first. The chips hold copies of the names and ids, so they do not depend on the
  // loaded list once built.
  for (const auto& a : d->artists) chips.push_back({true, a.name, a.name});
  for (std::size_t i = 0; i < d->tracks.size() && i < kMaxTrackChips; ++i) {
    const auto& t = d->tracks[i];
    // "Title · Artist", or the title alone when the artist is empty, so no separator is left
    // dangling.
    chips.push_back({false, t.id, t.artist.empty() ? t.title : t.title + " \xC2\xB7 " + t.artist});
  }
  const FontId font = plain(12);
  const float avail = ui.available_width();
  std::vector<Vec2> sizes;
  for (const Chip& c : chips) {
    const char* glyph = c.artist ? icon::user : icon::music;
    // The 48 is 10 before the icon, 6 after it and 32 kept on the right for the cross. A label too
    // long for the card has its chip capped to the available width, and the drawing below limits
    // the text to what is left.
    sizes.push_back({std::min(css::icon_w(ui, glyph, 12) + css::width(ui, c.label, font) + 48, avail), 30});
  }
  const std::vector<Rect> at = flow(ui, sizes, 6, 6);
  // Remembered during the loop and acted on after it, so the disliked list is not changed while
  // its chips are being drawn.
  std::optional<std::size_t> restore;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const Chip& c = chips[i];
    const Rect r = at[i];
    const char* glyph = c.artist ? icon::user : icon::music;
    ui.painter().rect_filled(r, kChipRadius, pal.surface);
    const float iw = css::icon_left(ui, glyph, pal.text_muted, r.min.x + 10, r.center().y, 12);
    const float lx = r.min.x + 10 + iw + 6;
    css::text_mid(ui, font, pal.text, c.label, lx, r.center().y, std::max(0.0f, r.max.x - 32 - lx));
    if (css::button_at(ui, "undislike-" + c.key, icon::xmark, r.max.x - 15, r.center().y, 11, pal.text_secondary,
                       pal.text, "Rétablir")
            .clicked)
      restore = i;
  }
  if (restore) {
    const Chip& c = chips[*restore];
    if (c.artist) app.remove_dislike_artist(c.key);
    else app.remove_dislike_track(c.key);
  }
}

void quality_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal, "Bitrate des flux de streaming. \"Auto\" mesure votre débit au démarrage et choisit pour vous.");
  const FontId font = bold(13);
  const float lh = css::line_h(ui, font);
  std::vector<Vec2> sizes;
  std::vector<GalleyPtr> labels;
  for (const auto& [v, label] : kQualities) {
    labels.push_back(css::galley(ui, label, font, pal.text, 0.5f, INFINITY));
    sizes.push_back({labels.back()->rect.width() + 52.5f, lh + 24});
  }
  const std::vector<Rect> at = flow(ui, sizes, 12, 12);
  // With no quality stored, "auto" is the one shown as selected.
  const std::string current = app.sound.quality.value_or("auto");
  std::optional<std::string> picked;
  for (std::size_t i = 0; i < std::size(kQualities); ++i) {
    const std::string value = kQualities[i].first;
    const Response r = ui.interact(at[i], ui.id().with("quality").with(value), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool on = value == current;
    Rect b = at[i];
    // Only the painted shape grows; the click area computed by flow stays as it is.
    if (r.hovered) b = Rect::from_center_size(b.center(), b.size() * 1.02f);
    if (on) ui.painter().rect_filled(b, kit::corner(kit::kCornerButton), pal.primary);
    else if (r.hovered) ui.painter().rect_filled(b, kit::corner(kit::kCornerButton), Color{13, 13, 13, 13});
    ui.painter().rect_stroke(b, kit::corner(kit::kCornerButton), Stroke{2, pal.primary}, StrokeKind::Inside);
    const Color text = on ? Color::hex(0x000000) : pal.text;
    const GalleyPtr g = css::galley(ui, kQualities[i].second, font, text, 0.5f, INFINITY);
    css::put(ui, font, g, text, b.center().x - g->rect.width() / 2, b.center().y - lh / 2, lh);
    // Clicking the quality already in use does nothing. A new pick is applied after the loop, so
    // the three buttons of this frame are drawn against the same `current`.
    if (r.clicked && !on) picked = value;
  }
  if (picked) app.set_quality(*picked);
  ui.add_space(8);
  // Asks low_quality() instead of reading the stored choice, so the line names one of the two real
  // qualities even when "auto" is selected.
  std::string status = std::string("Actif : ") + (app.low_quality() ? "Compressé (64 kbps)" : "Standard");
  if (app.sound.measured_kbps) {
    // The fixed text takes 17 bytes in UTF-8, which leaves 30 for the number besides the
    // terminator; snprintf would cut a longer one rather than overrun the buffer.
    char buf[48];
    std::snprintf(buf, sizeof buf, " \xC2\xB7 mesuré %.0f kbps", *app.sound.measured_kbps);
    status += buf;
  }
  css::block_text(ui, plain(12), pal.text_secondary.faded(0.75f), status);
  ui.add_space(16);
}

void loudness_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Baisse les titres trop forts et remonte les plus calmes, pour ne plus toucher au volume d'un morceau à l'autre.");
  if (!toggle(ui, app.appearance.palette, app.prefs.normalize, "Égaliser le volume entre les titres")) return;
  // The preference is changed before apply_eq so that the call finds the new value.
  app.set_normalize(!app.prefs.normalize);
  app.apply_eq();  // the engine takes the loudness with the equaliser
}

void eq_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal, "Ajustez les fréquences. Les réglages s'appliquent au site et à la TV.");
  // The switch and the gains are edited as local copies, and the app hears of them through one
  // set_eq at the end, however many controls changed.
  bool on = app.prefs.eq_enabled;
  std::vector<float> gains = app.prefs.eq_gains;
  bool changed = false;
  if (toggle(ui, pal, on, "Activer l'égaliseur")) {
    on = !on;
    changed = true;
  }
  ui.add_space(16);
  // Halves the strength of a colour by mixing it with the card's surface while the equaliser is
  // off. It captures `on` by reference, so a switch flipped just above already shows in this
  // frame.
  auto off = [&](Color c) { return on ? c : kit::mix(pal.surface, c, 0.5f); };
  // Missing gains become 0 and extra ones are dropped. The five sliders index this list directly,
  // and eq_preset_of matches nothing unless it holds five.
  gains.resize(5, 0.0f);
  bool gain_changed = false;

  const FontId pf = semibold(13);
  const float plh = css::line_h(ui, pf);
  std::vector<Vec2> sizes;
  for (const EqPreset& p : kPresets) sizes.push_back({css::width(ui, p.name, pf) + 28, plh + 14});
  const std::vector<Rect> at = flow(ui, sizes, 8, 8);
  const auto selected = eq_preset_of(gains);
  std::optional<std::size_t> preset;
  for (std::size_t i = 0; i < std::size(kPresets); ++i) {
    const Response r = ui.interact(at[i], ui.id().with("eq").with(kPresets[i].name), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    const bool sel = selected == i;
    ui.painter().rect_filled(at[i], kit::corner(kit::kCornerRound), off(sel ? pal.primary : pal.surface));
    const Color text = off(sel ? Color::hex(0xffffff) : r.hovered ? pal.text : pal.text_secondary);
    css::text_center(ui, pf, text, kPresets[i].name, at[i].center().x, at[i].center().y);
    if (r.clicked) preset = i;
  }
  if (preset) {
    // Done before the sliders are drawn, so they take the preset's positions in the same frame.
    // The highlighted chip was chosen earlier and follows on the next one.
    gains.assign(std::begin(kPresets[*preset].gains), std::end(kPresets[*preset].gains));
    gain_changed = true;
  }

  ui.add_space(26);
  const FontId vf = bold(12), bf = plain(11);
  const float top_h = std::max(css::line_h(ui, vf), 14.0f);
  // From top to bottom: the value, a gap of 8, the slider of 120, another 8 and the band's name.
  const Rect row = css::row(ui, top_h + 8 + 120 + 8 + css::line_h(ui, bf));
  float x = row.min.x + 6;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string value = gain_label(gains[i]);
    // The column is as wide as its value, its band name or the 22 of the slider, whichever is
    // widest, and all three share the centre cx.
    const float w = std::max({css::width(ui, value, vf), css::width(ui, kBands[i], bf), 22.0f});
    const float cx = x + w / 2;
    css::text_center(ui, vf, off(pal.text_secondary), value, cx, row.min.y + top_h / 2);
    const Rect slider = Rect::from_min_size({cx - 11, row.min.y + top_h + 8}, {22, 120});
    const std::string id = "eq-" + std::to_string(i);
    // The slider works from 0 to 1 and the gains from -12 to 12: a gain of 6 sits at 18 / 24 =
    // 0.75, and 0.75 * 24 - 12 gives 6 back.
    if (auto f = range(ui, pal, id, slider, (gains[i] + 12) / 24, off(pal.accent_text))) {
      // Snaps to whole gains. Dragging from 6 to 0.76 gives 6.24, rounded to 6 again, so the test
      // below reports no change until the next step is reached.
      const float g = std::round(*f * 24 - 12);
      if (g != gains[i]) {
        gains[i] = g;
        gain_changed = true;
      }
    }
    // In the secondary text colour: the muted one is unreadable on the card (2.4:1).
    css::text_center(ui, bf, off(pal.text_secondary), kBands[i], cx, slider.max.y + 8 + css::line_h(ui, bf) / 2);
    x += w + 22;
  }
  // Moving a gain switches the equaliser on.
  if (gain_changed) on = true;
  // Called only in a frame where something changed. The gains are moved away, so this has to
  // remain their last use.
  if (changed || gain_changed) app.set_eq(on, std::move(gains));
}

}  // namespace ui::settings
