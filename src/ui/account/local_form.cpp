// The upload form of a local track: title and artists, the audio, cover and lyrics files with
// their choose and remove buttons, the error and sending lines, and the foot row.
#include "ui/account/internal.hpp"

#include "ui/dialogs.hpp"
#include "ui/kit/icons.hpp"
#include "ui/widgets.hpp"
#include "ui/kit/spinner.hpp"

namespace ui::account {

namespace {

struct FileRow {
  ::account::LocalFile which;
  const char* label;
  bool optional;
};

std::optional<std::string>& member(::account::LocalForm& form, ::account::LocalFile which) {
  switch (which) {
    case ::account::LocalFile::Audio: return form.audio_file;
    case ::account::LocalFile::Cover: return form.cover_file;
    default: return form.lyrics_file;
  }
}

void file_row(Ui& ui, app::App& app, ::account::LocalForm& form, const FileRow& row, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  ui.add_space(kFieldGap);
  caption(ui, pal.text_secondary, row.label);
  const std::optional<std::string>& file = member(form, row.which);
  const css::Btn choose = kit_button("Choisir…", false);
  const Vec2 bs = choose.measure(ui);
  const Rect line = css::row(ui, std::max(bs.y, 32.0f));
  const float cy = line.center().y;
  const Rect rb({line.min.x, cy - bs.y / 2}, {line.min.x + bs.x, cy + bs.y / 2});
  const bool clicked = choose.paint(ui, pal, rb).clicked;
  const std::string shown = file ? ::account::file_name(*file) : row.optional ? "Facultatif" : "Aucun fichier";
  const bool removable = row.optional && file;
  const float text_x = rb.max.x + 12;
  const float text_w = line.max.x - text_x - (removable ? 40 : 0);
  css::text_mid(ui, FontId::proportional(13), pal.text, shown, text_x, cy, std::max(0.0f, text_w));
  bool removed = false;
  if (removable) {
    Ui right = ui.child(Rect({line.max.x - 32, cy - 16}, {line.max.x, cy + 16}), row.label);
    removed = widgets::icon_button(right, icon::xmark, pal.text_secondary, "Retirer", 12).clicked;
  }
  if (removed) member(form, row.which).reset();
  // The dispatcher opens the file dialog once the form is back in its slot.
  if (clicked) req.pick = row.which;
}

// The text and file rows.
void rows(Ui& ui, app::App& app, ::account::LocalForm& form, bool editing, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  ui.add_space(kFieldGap);
  caption(ui, pal.text_secondary, "Titre");
  field_input(ui, pal, "local-title", "Titre du son", form.title, false, false);
  ui.add_space(kFieldGap);
  caption(ui, pal.text_secondary, "Artiste(s)");
  field_input(ui, pal, "local-artists", "Séparés par des virgules", form.artists, false, false);
  static constexpr FileRow kRows[] = {
      {::account::LocalFile::Audio, "Fichier audio", false},
      {::account::LocalFile::Cover, "Pochette", true},
      {::account::LocalFile::Lyrics, "Paroles (.lrc ou .txt)", true},
  };
  for (const FileRow& row : kRows) {
    if (row.which == ::account::LocalFile::Audio && editing) continue;
    file_row(ui, app, form, row, req);
  }
}

// The error and the sending line, under the rows: the answer to "Importer" in sight however
// far the rows scroll.
void state_lines(Ui& ui, app::App& app, const ::account::LocalForm& form) {
  const theme::Palette& pal = app.appearance.palette;
  error_line(ui, form.error);
  if (form.busy) {
    ui.add_space(10);
    const Rect line = css::row(ui, std::max(14.0f, css::line_h(ui, FontId::proportional(13))));
    kit::spinner(ui, pal.text_secondary, {line.min.x + 7, line.center().y}, 14);
    css::text_mid(ui, FontId::proportional(13), pal.text_secondary, "Envoi…", line.min.x + 22, line.center().y,
                  line.width() - 22);
  }
}

}  // namespace

void local_form(Ui& ui, app::App& app, ::account::LocalForm& form, Requests& req) {
  const theme::Palette& pal = app.appearance.palette;
  const bool editing = form.upload_id.has_value();
  ui.set_spacing(0);
  // The rows scroll in a short window, so that the title and the buttons stay in sight.
  const float max_h = std::max(ui.ctx().screen_rect().height() - 200, 160.0f);
  dialogs::scroll(ui, pal, "local-form", max_h, [&](Ui& in) { rows(in, app, form, editing, req); });
  state_lines(ui, app, form);
  const auto clicked = kit::foot(ui, pal, {{editing ? "Modifier" : "Importer"}, kit::kCancel});
  if (clicked == 0u) req.confirm = true;
  if (clicked == 1u) req.close = true;
}

}  // namespace ui::account
