// The library-side cards: importing from other platforms, cleaning the library, moving one's
// data in and out, the music archive, the podcast feed and the Subsonic credentials.
#include "base/applog.hpp"
#include "base/platform.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/metrics.hpp"
#include "ui/settings/internal.hpp"
#include "ui/dialogs.hpp"
#include "ui/listen.hpp"
#include "ui/side.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::settings {
namespace {

// A progress bar with round ends.
constexpr float kBarH = 6;

// One import button: its label, its colours as 0xRRGGBB at rest and under the pointer, the colour
// of its text and its icon.
struct Platform {
  const char* name;
  std::uint32_t fill, hover, text;
  const char* icon;
};
// The order matters: platform_section casts an entry's index straight to imports::ImportPlatform,
// so the entries must stay in the order of that enum's values.
constexpr Platform kPlatforms[] = {{"Spotify", 0x1db954, 0x1ed760, 0x000000, icon::spotify},
                                   {"Deezer", 0xa238ff, 0xb75bff, 0xffffff, icon::deezer},
                                   {"YouTube Music", 0xff0033, 0xff3358, 0xffffff, icon::youtube}};

constexpr std::uint32_t kImportGreen = 0x1db954;

// A 6-point bar: the track over the whole row, then the part done from its left edge.
void bar(Ui& ui, float fraction, Color track, Color fill) {
  // The row is taken from the layout first, so the bar has the same height whatever the fraction.
  const Rect row = css::row(ui, kBarH);
  ui.painter().rect_filled(row, kit::corner(kBarH / 2), track);
  // NaN and infinities count as nothing done, and the rest is held between 0 and 1 so the fill
  // cannot leave the track. At 0.25 in a row 400 wide the fill is 100 wide; at 0 it is not drawn
  // at all.
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  if (f > 0) ui.painter().rect_filled(Rect(row.min, {row.min.x + row.width() * f, row.max.y}), kit::corner(kBarH / 2), fill);
}

// Screen A: the running import's status, bar and detail; "Fermer" once it is finished.
void import_running(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  // Dereferenced without a test: platform_section comes here only when import_progress is set.
  const imports::ImportProgress& p = *app.transfers.imports.import_progress;
  // Progress of 1 or more means done. Until then the function returns before the button, so a
  // running import cannot be closed from this screen.
  const bool finished = p.progress >= 1;
  css::block_text(ui, semibold(14), pal.text, p.title);
  ui.add_space(8);
  bar(ui, p.progress, pal.bg, Color::hex(kImportGreen));
  ui.add_space(8);
  css::block_text(ui, plain(13), pal.text_secondary, p.detail);
  if (!finished) return;
  ui.add_space(12);
  if (one_button(ui, pal, button("", "Fermer", false))) app.close_import_progress();
}

// Screen B, waiting: the spinner until the user has authorised the platform in the browser.
bool import_waiting(Ui& ui, app::App& app, const imports::PlatformImport& state) {
  // Returns true when "Annuler" is clicked and leaves the cancelling to platform_section, which
  // holds the import's state during the frame.
  const theme::Palette& pal = app.appearance.palette;
  const Rect row = css::row(ui, 18);
  kit::spinner(ui, pal.text_secondary, {row.min.x + 8, row.center().y}, 14);
  css::text_mid(ui, plain(14), pal.text_secondary,
                applog::fill("En attente de l'autorisation {}…", {imports::platform_name(state.platform)}),
                row.min.x + 24, row.center().y, std::max(0.0f, row.width() - 24));
  ui.add_space(12);
  return one_button(ui, pal, button("", "Annuler", false));
}

// What the user did on the list this frame. It is returned rather than acted on because the state
// being drawn has been taken out of the app, and has to be put back or dropped before the app is
// called.
enum class ListChoice : std::uint8_t { None, Cancel, Import };

// Screen B, listed: "Tout sélectionner", the two buttons and the picker list.
ListChoice import_listed(Ui& ui, app::App& app, std::vector<imports::PlatformPlaylist>& list) {
  const theme::Palette& pal = app.appearance.palette;
  const css::Btn import = button(icon::download, "Importer la sélection", true, 32);
  const css::Btn cancel = button("", "Annuler", false);
  const Vec2 is = import.measure(ui), cs = cancel.measure(ui);
  const FontId label_f = plain(14);
  const char* label = "Tout sélectionner";
  // Measured once for two uses: deciding whether the buttons fit beside the label, and setting how
  // far the clickable area reaches.
  const float label_w = css::width(ui, label, label_f);
  // The buttons sit at the right of the check line when there is room, else on a line below.
  const bool one_line = 24 + label_w + 24 + cs.x + 12 + is.x <= ui.available_width();
  // The 12 points are the gap under the line, so the centre is computed without them. With buttons
  // 40 high the row takes 52 and the centre sits 20 below its top; with the buttons moved
  // underneath, the row takes 32 and the centre sits at 10.
  const Rect row = css::row(ui, (one_line ? is.y : 20) + 12);
  const float line = row.min.y + (one_line ? is.y / 2 : 10);
  // Worked out before the click is handled, so one click sets the whole list the same way. With
  // two of three playlists ticked, all is false and a click ticks the three; the next click clears
  // them.
  bool all = true;
  for (const auto& p : list) all = all && p.selected;
  check_mark(ui, all, Color::hex(kImportGreen), row.min.x + 8, line, 16);
  css::text_mid(ui, label_f, pal.text_secondary, label, row.min.x + 24, line, INFINITY);
  // Covers the mark, the gap and the label, so a click on the words counts as well as one on the
  // box.
  const Rect area({row.min.x, line - 10}, {row.min.x + 24 + label_w, line + 10});
  const Response r = ui.interact(area, ui.id().with("all"), Sense::Click);
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
  if (r.clicked)
    for (auto& p : list) p.selected = !all;
  ListChoice choice = ListChoice::None;
  if (one_line) {
    // Placed from the right edge: the import button ends the row and the cancel button stands 12
    // to its left.
    const Rect ir = Rect::from_min_size({row.max.x - is.x, line - is.y / 2}, is);
    const Rect cr = Rect::from_min_size({ir.min.x - 12 - cs.x, line - cs.y / 2}, cs);
    if (cancel.paint(ui, pal, cr).clicked) choice = ListChoice::Cancel;
    if (import.paint(ui, pal, ir).clicked) choice = ListChoice::Import;
  } else {
    // Here the import button comes first, so index 0 means Import and 1 means Cancel. The order of
    // this array and the test on the index must change together.
    const css::Btn both[] = {import, cancel};
    if (auto i = buttons(ui, pal, both)) choice = *i == 0 ? ListChoice::Import : ListChoice::Cancel;
    ui.add_space(12);
  }
  const float n = static_cast<float>(list.size());
  // Repeats the sizes used by platform_list, rows of 56 with 6 between them, and must follow them.
  // Three playlists need 180; ten need 614 and scroll inside the 400 cap. An empty list is handled
  // apart because the formula would give -6.
  const float content_h = list.empty() ? 0 : 56 * n + 6 * (n - 1);
  const Rect box = css::row(ui, std::min(content_h, 400.0f));
  ui.scroll_area(box, "platform-playlists", [&](Ui& in) {
    // Extra spacing between the rows would make the content taller than the height computed above.
    in.set_spacing(0);
    platform_list(in, list, app);
  });
  return choice;
}

}  // namespace

// Draws the picker's rows and flips `selected` directly in the caller's list, so the choices last
// as long as that list does. The app is const here and serves only to paint covers.
void platform_list(Ui& ui, std::vector<imports::PlatformPlaylist>& list, const app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  const FontId name_f = semibold(14), count_f = plain(12);
  const float name_h = css::line_h(ui, name_f), count_h = css::line_h(ui, count_f);
  const Rect clip = ui.clip_rect();
  for (std::size_t i = 0; i < list.size(); ++i) {
    imports::PlatformPlaylist& p = list[i];
    // The gap and the row are taken from the layout before the visibility test, so rows out of
    // view still hold their place and the scroll height stays right.
    if (i) ui.add_space(6);
    const Rect row = css::row(ui, 56);
    if (!row.intersects(clip)) continue;  // scrolled away: nothing to paint or hit
    // Identified by position, not by playlist id, so two entries with the same id would still
    // respond separately.
    const Response r = ui.interact(row, ui.id().with("pl").with(static_cast<std::uint64_t>(i)), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    if (r.clicked) p.selected = !p.selected;
    ui.painter().rect_filled(row, kit::corner(kit::kCorner), r.hovered ? pal.surface_hover : pal.bg);
    check_mark(ui, p.selected, Color::hex(kImportGreen), row.min.x + 20, row.center().y, 16);
    const Rect art = Rect::from_min_size({row.min.x + 40, row.min.y + 8}, {36, 36});
    const widgets::Radius thumb_radius(kit::corner(kit::kCornerSmall));
    // This id marks the liked titles, which get a heart on a gradient instead of the image carried
    // by the entry.
    if (p.id == "__liked__") {
      widgets::paint_gradient_rounded(ui, art, thumb_radius, pal.liked_gradient.first, pal.liked_gradient.second);
      css::icon(ui, icon::heart, Color::rgb(255, 255, 255), art.center().x, art.center().y, 16);
    } else {
      widgets::paint_cover_radius(ui, app, p.image, art, thumb_radius);
    }
    // The text runs from 12 after the thumbnail to 12 before the row's right edge, and its width
    // stops at zero when the row is too narrow.
    const float tx = art.max.x + 12, tw = std::max(0.0f, row.max.x - 12 - tx);
    // The plural starts at two, as French has it: "0 titre", "1 titre", "2 titres".
    const std::string count =
        applog::fill("{} titre{}", {std::to_string(p.total_tracks), p.total_tracks >= 2 ? "s" : ""});
    // The first call, at 0, 0 and ending in false, is there for the height it returns. The same
    // text is laid out again below at its real place, so both calls need the same font, width and
    // line height.
    const float ch = css::paragraph(ui, count_f, pal.text_secondary, count, 1000, 0, 0, std::min(tw, 200.0f), count_h,
                                    false);
    // Centres the name and the count as one block. With a name line of 20 and a count of 16, the
    // block starts 18 above the row's middle.
    const float top = row.center().y - (name_h + ch) / 2;
    css::put(ui, name_f, css::galley(ui, p.name, name_f, pal.text, 0, tw), pal.text, tx, top, name_h);
    css::paragraph(ui, count_f, pal.text_secondary, count, 1000, tx, top + name_h, std::min(tw, 200.0f), count_h, true);
  }
}

// Shows one of three screens. A running or finished import comes first, then a platform being
// connected or its playlist picker, and the platform buttons only when neither is set.
void platform_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal, "Connectez une plateforme pour importer vos playlists automatiquement.");
  if (app.transfers.imports.import_progress) return import_running(ui, app);
  if (app.transfers.imports.platform_import) {
    // Taken out for the frame, put back with this frame's choices unless dropped.
    imports::PlatformImport state = std::move(*app.transfers.imports.platform_import);
    // Moving the value out leaves the optional engaged with a moved-from import, so it is emptied
    // explicitly. Until it is put back, the drawing code has to work on the local state and not on
    // the app's.
    app.transfers.imports.platform_import.reset();
    ListChoice choice = ListChoice::None;
    // No list yet means the platform has not answered, hence the waiting screen; an empty list is
    // still an answer and opens the picker.
    if (!state.playlists) {
      if (import_waiting(ui, app, state)) choice = ListChoice::Cancel;
    } else {
      choice = import_listed(ui, app, *state.playlists);
    }
    // Returns before the state is put back, so the local copy and its ticks disappear at the end
    // of this call.
    if (choice == ListChoice::Cancel) return app.cancel_platform_import();
    // Must come before start_platform_import, which takes no argument: the ticked playlists have
    // to be back in the app when it is called.
    app.transfers.imports.platform_import = std::move(state);
    if (choice == ListChoice::Import) app.start_platform_import();
    return;
  }
  // Three equal columns, less the two gaps of 10, and never under 130. With 500 available each is
  // 160 wide; with 380 the share would be 120, so they stay at 130 and the 410 they need no longer
  // fit on one line.
  const float w = std::max((ui.available_width() - 20) / 3, 130.0f);
  const FontId font = bold(14);
  const float h = std::max(css::line_h(ui, font), 18.0f) + 20;
  // One size for each entry of kPlatforms, since the loop below reads at[i] for each of them.
  // Adding a platform means adding a size here and revising the division by three above.
  const Vec2 sizes[] = {{w, h}, {w, h}, {w, h}};
  const std::vector<Rect> at = flow(ui, sizes, 10, 10);
  for (std::size_t i = 0; i < std::size(kPlatforms); ++i) {
    const Platform& p = kPlatforms[i];
    const Response r = ui.interact(at[i], ui.id().with("platform").with(p.name), Sense::Click);
    if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    // Only the painted shape grows by 2% under the pointer; the clickable area stays at[i], so the
    // hover does not change its own bounds. A button 160 wide is painted 163.2 wide.
    const Rect b = r.hovered ? Rect::from_center_size(at[i].center(), at[i].size() * 1.02f) : at[i];
    ui.painter().rect_filled(b, kit::corner(kit::kCornerButton), Color::hex(r.hovered ? p.hover : p.fill));
    const Color text = Color::hex(p.text);
    const float iw = css::icon_w(ui, p.icon, 18), tw = css::width(ui, p.name, font);
    // Centres the icon, the gap of 10 and the name as one group. An icon of 18 and a name of 92
    // make 120, so the icon starts 60 left of the middle.
    const float x0 = b.center().x - (iw + 10 + tw) / 2;
    css::icon_left(ui, p.icon, text, x0, b.center().y, 18);
    css::text_mid(ui, font, text, p.name, x0 + iw + 10, b.center().y, INFINITY);
    if (r.clicked) app.connect_platform(static_cast<imports::ImportPlatform>(i));
  }
  ui.add_space(12);
  const FontId or_f = plain(13);
  const Rect div = css::row(ui, css::line_h(ui, or_f));
  // The word is drawn first because its rectangle tells the two lines where to stop, 12 short of
  // it on either side.
  const Rect t = css::text_center(ui, or_f, Color::hex(0x888888), "ou", div.center().x, div.center().y);
  const float px = css::hairline(ui);
  // Raised by half a hairline so that the line's thickness is centred on the word's middle.
  css::hline(ui, Color::hex(0x444444), div.min.x, t.min.x - 12, div.center().y - px / 2);
  css::hline(ui, Color::hex(0x444444), t.max.x + 12, div.max.x, div.center().y - px / 2);
  ui.add_space(12);
  css::Btn exportify = button(icon::file_import, "Importer un export Exportify (.csv ou .zip)", false);
  exportify.left = true;
  const Vec2 es = exportify.measure(ui);
  const Rect er = css::row(ui, es.y);
  if (exportify.paint(ui, pal, er).clicked) app.import_exportify();
  ui.add_space(8);
  const Span spans[] = {
      {plain(12), "Exportez vos playlists Spotify sur ", 0, pal.text_secondary},
      {semibold(12), "exportify.app", 1, pal.accent_text},
      {plain(12),
       " : « Export All » donne un .zip avec toutes les playlists et vos titres likés, ou exportez-les une par une en "
       ".csv. Importez ensuite le fichier ici.",
       0, pal.text_secondary}};
  if (rich(ui, spans, false)) platform::open_url("https://exportify.app/");
  ui.add_space(16);
}

void cleanup_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Repère les titres qui ne se lisent plus, les doublons, les pochettes manquantes et les playlists vides. Rien "
           "n'est modifié avant votre validation, et tout s'annule.");
  // The offer needs a deadline that is still ahead: without one, or from the moment it is reached,
  // the button is no longer shown.
  const bool undo = app.repair.undo_until && *app.repair.undo_until > app.now();
  const css::Btn list[] = {button(icon::magnifying_glass, "Analyser ma bibliothèque", false),
                           button(icon::arrow_rotate_left, "Annuler la réparation", false)};
  // The undo offer goes by itself when its time is up, input or not.
  if (undo) ui.ctx().request_repaint_after(1.0);
  // The span holds the undo button only while the offer stands, so index 1 cannot come back once
  // it has expired.
  const auto i = buttons(ui, app.appearance.palette, std::span<const css::Btn>(list, undo ? 2 : 1));
  // The result is an optional compared with a number: with no click it is empty, equals neither
  // index, and nothing runs.
  if (i == 0u) app.open_repair();
  if (i == 1u) app.undo_repair();
}

void transfer_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette, "Transférez vos playlists et titres likés");
  const css::Btn list[] = {button(icon::download, "Exporter mes données", false),
                           button(icon::upload, "Importer des données", false)};
  const auto i = buttons(ui, app.appearance.palette, list);
  if (i == 0u) app.export_data();
  if (i == 1u) app.import_data();
}

namespace {

// "{n} {word}" with an "s" from two on.
std::string counted(std::uint64_t n, std::string_view word) {
  // counted(1, "titre") gives "1 titre" and counted(3, "titre") gives "3 titres"; zero stays
  // singular.
  return applog::fill("{} {}{}", {std::to_string(n), word, n >= 2 ? "s" : ""});
}

// The stored value, then its label. archive_idle sizes its picker from the second entry, the
// longer label, so a longer one placed elsewhere would not be taken into account.
constexpr std::pair<const char*, const char*> kFormats[] = {{"mp3", "MP3 (se lit partout)"},
                                                            {"opus", "Opus (plus léger, son d'origine)"}};

void archive_ready(Ui& ui, app::App& app, const models::LibraryExport& job) {
  // The finished archive has two faces: its summary with a bar while it downloads, or the summary
  // with the buttons to fetch and delete it.
  const theme::Palette& pal = app.appearance.palette;
  css::block_text(ui, plain(14), pal.text_secondary, archive_ready_text(job, app.clock->wall_ms()));
  ui.add_space(16);
  // A value here means a download is under way, even at 0. The early return then leaves out both
  // buttons, so this card can neither start a second download nor delete the archive meanwhile.
  if (const std::optional<float> f = app.transfers.archive.archive_download) {
    bar(ui, *f, pal.text.faded(0.15f), pal.primary);
    ui.add_space(6);
    // Cleaned like the bar's own fraction before rounding, because lround has no meaningful result
    // for NaN or infinity. 0.426 shows as 43 %.
    const long percent = std::lround(std::clamp(std::isfinite(*f) ? *f : 0.0f, 0.0f, 1.0f) * 100);
    css::block_text(ui, plain(14), pal.text_secondary, applog::fill("Téléchargement… {} %", {std::to_string(percent)}));
    return;
  }
  const css::Btn download = button(icon::download, "Télécharger l'archive", true, 32);
  const Vec2 s = download.measure(ui);
  const Rect row = css::row(ui, s.y);
  const Rect b = Rect::from_min_size(row.min, s);
  if (download.paint(ui, pal, b).clicked) app.download_library_export();
  // Deleting a finished archive goes through the same call as cancelling one in preparation.
  if (ui::dialogs::text_button(ui, pal, "Supprimer", b.max.x + 12, row.center().y).clicked) app.cancel_library_export();
}

void archive_progress(Ui& ui, app::App& app, const models::LibraryExport& job) {
  const theme::Palette& pal = app.appearance.palette;
  // A total of zero gives an empty bar instead of a division by zero. The counts are divided as
  // doubles and narrowed afterwards, which keeps large values more exact: 30 of 120 gives 0.25.
  const float fraction = job.total ? static_cast<float>(static_cast<double>(job.done) / static_cast<double>(job.total)) : 0;
  bar(ui, fraction, pal.text.faded(0.15f), pal.primary);
  ui.add_space(6);
  css::block_text(ui, plain(14), pal.text_secondary, archive_progress_text(job));
  ui.add_space(6);
  const Rect row = css::row(ui, css::line_h(ui, semibold(14)));
  if (ui::dialogs::text_button(ui, pal, "Annuler", row.min.x, row.center().y).clicked) app.cancel_library_export();
}

void archive_idle(Ui& ui, app::App& app, const std::optional<models::LibraryExport>& job) {
  // Reached with no job, with a failed one, or with a status archive_section does not recognise. A
  // new archive can be asked for in each case, and the error line is added only for a failure.
  const theme::Palette& pal = app.appearance.palette;
  const float size = 13.333f;
  const float pick_w = std::max(220.0f, css::width(ui, kFormats[1].second, plain(size)) + 44);
  const float pick_h = css::line_h(ui, plain(size)) + 20 + 2 * css::hairline(ui);
  const css::Btn prepare = button(icon::box_archive, "Préparer l'archive", false);
  const Vec2 bs = prepare.measure(ui);
  // The button goes under the picker when both do not fit side by side.
  const bool one_line = pick_w + 12 + bs.x <= ui.available_width();
  // Beside the button the row takes the taller of the two; otherwise it holds the picker alone and
  // the button gets its own row further down.
  const Rect row = css::row(ui, one_line ? std::max(pick_h, bs.y) : pick_h);
  // Converts the constant pairs into the strings select works with, once for the life of the
  // program.
  static const std::vector<std::pair<std::string, std::string>> options(std::begin(kFormats), std::end(kFormats));
  // The picker shrinks to the row when the card is narrower than its wanted width.
  const Rect pick = Rect::from_min_size({row.min.x, row.center().y - pick_h / 2}, {std::min(pick_w, row.width()), pick_h});
  if (auto chosen = ui::sleep::select(ui, pal, pick, "library-export", size, app.account.export_format, options, kit::corner(kit::kCorner),
                                      pal.term ? pal.bg : pal.surface))
    app.account.export_format = *chosen;
  Rect b;
  if (one_line) {
    b = Rect::from_min_size({pick.max.x + 12, row.center().y - bs.y / 2}, bs);
  } else {
    ui.add_space(12);
    b = Rect::from_min_size(css::row(ui, bs.y).min, bs);
  }
  // Anything stored other than "opus" is sent as "mp3", so an unexpected value in the account
  // still asks for a known format.
  if (prepare.paint(ui, pal, b).clicked) app.start_library_export(app.account.export_format == "opus" ? "opus" : "mp3");
  // The failure stays under the controls, which remain usable for another try. A job without an
  // error message gets "erreur inconnue".
  if (job && job->status == "failed") {
    ui.add_space(12);
    css::block_text(ui, plain(14), Color::hex(0xff6b6b),
                    applog::fill("L'archive n'a pas pu être préparée : {}.", {job->error.value_or("erreur inconnue")}));
    ui.add_space(16);
  }
}

}  // namespace

// Builds the summary from a job and the current time in milliseconds. The time is passed in rather
// than read here, so the same arguments give the same sentence.
std::string archive_ready_text(const models::LibraryExport& job, std::int64_t now_ms) {
  // `done` counts the skipped titles too: 120 done with 3 skipped is announced as 117. The
  // comparison avoids an unsigned subtraction below zero, which would wrap to a huge number.
  const std::uint64_t n = job.done > job.skipped ? job.done - job.skipped : 0;
  std::string text = applog::fill("Archive prête : {} en {}, {}",
                                  {counted(n, "titre"), job.format == "opus" ? "Opus" : "MP3", bytes(job.size)});
  // Both words agree with the count: one skipped title gives "1 titre introuvable", three give "3
  // titres introuvables".
  if (job.skipped > 0)
    text += applog::fill(". {} introuvable{}", {counted(job.skipped, "titre"), job.skipped >= 2 ? "s" : ""});
  // Nothing is said about the time left once the expiry has been reached.
  if (job.expiresAt > now_ms) {
    const std::int64_t left = job.expiresAt - now_ms;
    // Rounds up to whole hours, so the last minutes do not read as 0 h. One millisecond left gives
    // 1, exactly 3,600,000 still gives 1, and 3,600,001 gives 2.
    text += applog::fill(". Disponible encore {} h", {std::to_string((left + 3'599'999) / 3'600'000)});
  }
  // The optional parts open with a full stop and end without one, so the closing stop is added
  // here once, whichever of them are present.
  return text + ".";
}

std::string archive_progress_text(const models::LibraryExport& job) {
  std::string text;
  // The position counts the user's own archive: 3 gives "En attente (2 archives avant la vôtre)".
  // Positions 0 and 1 have nothing ahead, and testing them first also keeps the subtraction from
  // going below zero.
  if (job.status == "queued")
    text = job.position < 2 ? std::string("En attente")
                            : applog::fill("En attente ({} avant la vôtre)", {counted(job.position - 1, "archive")});
  else
    text = applog::fill("{} sur {}, {}", {counted(job.done, "titre"), std::to_string(job.total), bytes(job.size)});
  return text + ". Vous pouvez fermer l'application.";
}

bool archive_shown(const app::App& app) { return app.transfers.archive.archive_offered; }

void archive_section(Ui& ui, app::App& app) {
  describe(ui, app.appearance.palette,
           "Une archive ZIP avec vos titres likés et ceux de vos playlists, un fichier par titre, et une liste par "
           "playlist (.m3u8) qui s'ouvre dans VLC, foobar2000 ou tout autre lecteur. La préparation peut prendre du "
           "temps : l'archive reste ensuite disponible 24 heures.");
  // A copy: the buttons' actions replace the job.
  const std::optional<models::LibraryExport> job = app.transfers.archive.library_export;
  // A view into the local copy's status, valid because `job` lives until the function returns.
  const std::string_view status = job ? std::string_view(job->status) : std::string_view();
  if (status == "done") return archive_ready(ui, app, *job);
  if (status == "running" || status == "queued") return archive_progress(ui, app, *job);
  // A failed job lands here as well, so that the user can start again.
  archive_idle(ui, app, job);
}

void podcast_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Écoutez vos titres likés depuis VLC ou toute autre application compatible podcasts RSS. Copiez le lien "
           "ci-dessous et collez-le dans votre lecteur.");
  bool retry = false;
  // False means a value is there to read, which is what the code below relies on. A retry request
  // comes back through the last argument and leads to load_settings_extras, also called for the
  // Subsonic access and the disliked titles.
  const bool unsettled = widgets::unsettled(ui, pal, app.account_settings.podcast_token, "Chargement du lien…", retry);
  if (retry) app.load_settings_extras();
  // A reply without a token gives no usable link: one ending in "token=" would be copied as is.
  const std::string* token = app.account_settings.podcast_token.value();
  if (!unsettled && token->empty())
    css::block_text(ui, plain(14), pal.text_secondary.faded(0.5f), "Impossible de charger le lien podcast.");
  if (unsettled || token->empty()) {
    ui.add_space(16);
    return;
  }
  // The field and the clipboard take the same string, so what is copied is what is shown.
  const std::string link = applog::fill("{}/podcast?token={}", {side::kWebOrigin, *token});
  if (readonly(ui, pal, "podcast-rss", link, "Copier le lien")) {
    ui.ctx().copy_text(link);
    app.toast("Lien copié dans le presse-papiers");
  }
  ui.add_space(8);
  css::block_text(ui, plain(12), pal.text_secondary.faded(0.75f),
                  "Collez ce lien dans VLC (Visionneuse > Podcasts > +) ou tout lecteur compatible RSS.");
  ui.add_space(16);
}

void subsonic_section(Ui& ui, app::App& app) {
  const theme::Palette& pal = app.appearance.palette;
  describe(ui, pal,
           "Il n'existe pas encore d'application Onmira sur iPhone. En attendant, le serveur parle le protocole "
           "Subsonic : n'importe quelle application compatible (Amperfy, substreamer, play:Sub, iSub) devient un "
           "lecteur Onmira, avec vos titres aimés, vos playlists et vos paroles.");
  bool retry = false;
  const bool unsettled = widgets::unsettled(ui, pal, app.account_settings.subsonic, "Chargement de l'accès Subsonic…", retry);
  if (retry) app.load_settings_extras();
  if (unsettled) {
    ui.add_space(16);
    return;
  }
  // A reference into the app's state, not a copy. The calls to subsonic_toggle therefore come last
  // on their paths, and `s` is not read after them.
  const models::SubsonicAccess& s = *app.account_settings.subsonic.value();
  if (!s.enabled) {
    if (one_button(ui, pal, button(icon::key, "Générer mes identifiants", true, 32))) app.subsonic_toggle(true);
    return;
  }
  // Pointers to the three strings inside `s`. The label also serves as the identifier of its
  // field, so the three must stay different.
  const std::pair<const char*, const std::string*> fields[] = {
      {"Adresse du serveur", &s.serverUrl}, {"Nom d'utilisateur", &s.username}, {"Mot de passe", &s.password}};
  // The copied value is kept aside until the loop ends, so the clipboard and the notice are
  // handled in one place for the three fields.
  std::optional<std::string> copied;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    css::block_text(ui, plain(12), pal.text_secondary, fields[i].first);
    ui.add_space(4);
    // The last argument is true for the password alone, the third field; reordering the fields
    // means changing this index.
    if (readonly(ui, pal, fields[i].first, *fields[i].second, "Copier", i == 2)) copied = *fields[i].second;
    ui.add_space(i < 2 ? 10 : 12);
  }
  if (copied) {
    ui.ctx().copy_text(*copied);
    app.toast("Copié dans le presse-papiers");
  }
  css::block_text(ui, plain(12), pal.text_secondary.faded(0.75f),
                  "Dans votre application, choisissez « Subsonic » ou « Navidrome » comme type de serveur, puis "
                  "recopiez ces trois champs. Le mot de passe ne sert qu'à la lecture : il ne donne accès ni à votre "
                  "compte, ni à vos amis, ni à la boutique.");
  ui.add_space(16);
  const css::Btn list[] = {button(icon::rotate, "Regénérer", false), button(icon::ban, "Révoquer l'accès", false)};
  // The first button passes true, the same request as generating credentials the first time; the
  // second passes false and revokes the access.
  if (auto i = buttons(ui, pal, list)) app.subsonic_toggle(*i == 0);
}

}  // namespace ui::settings
