// The playlist, folder and queue questions.
#include "ui/dialogs.hpp"
#include "ui/dialogs/internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/css.hpp"
#include "ui/listen.hpp"
#include "ui/settings.hpp"
#include "ui/sleep.hpp"
#include "ui/widgets.hpp"

namespace ui::dialogs {

// Asks the playlist, folder and queue questions, one question call for each slot of app.dialogs,
// and passes a confirmed answer to the app. The describing lambda runs on every frame the question
// is open and points its fields at the state's own strings, so typing changes the state directly.
// By the time the confirming lambda runs the slot is empty, and the state is dropped after it. The
// ids must differ, since the focus flag and the field ids derive from them.
void playlist_dialogs(Context& ctx, app::App& app) {
  question(ctx, app, app.dialogs.new_playlist, "new-playlist", [](app::NewPlaylist& s) {
    return AskDialog{{name_field("Nom de la playlist", s.name)}, "Nouvelle playlist", "", "Créer"};
  }, [&](app::NewPlaylist& s) { app.create_playlist(trimmed(s.name)); });

  question(ctx, app, app.dialogs.rename_playlist, "rename-playlist",
           [](app::RenamePlaylist& s) {
             return AskDialog{{name_field("Nom de la playlist", s.name)}, "Renommer la playlist",
                              "", "Enregistrer"};
           },
           [&](app::RenamePlaylist& s) { app.do_rename_playlist(s.id, trimmed(s.name)); });

  // Has no fields, so the blank-name check does not apply and the confirm button goes straight
  // through. It calls add_to_playlist_now, not the add_to_playlist that the playlist picker uses.
  question(ctx, app, app.dialogs.duplicate, "duplicate-track",
           [](app::DuplicateTrack& s) {
             // Keeps the quotation marks in the message from enclosing nothing when the track has
             // no title.
             const std::string t = s.track.title.empty() ? std::string("Ce titre") : s.track.title;
             return AskDialog{{}, "Déjà dans la playlist",
                              "« " + t + " » est déjà dans « " + s.playlist.name + " ».",
                              "Ajouter quand même"};
           },
           [&](app::DuplicateTrack& s) { app.add_to_playlist_now(s.playlist.id, s.playlist.name, s.track); });

  question(ctx, app, app.dialogs.delete_playlist, "delete-playlist",
           [](app::DeletePlaylist& s) {
             // The trailing true sets danger, which makes the confirming button red.
             return AskDialog{{}, "Supprimer la playlist",
                              "Supprimer « " + s.playlist.name + " » ? Cette action est définitive.",
                              "Supprimer", true};
           },
           [&](app::DeletePlaylist& s) { app.delete_playlist(s.playlist.id); });

  // A name of nothing but spaces keeps the question open; otherwise the name is passed on as
  // typed, along with the state's playlist_id.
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

  // The name must stay the first field: question tests that one for blankness, so a blank
  // description can be saved while a blank name cannot.
  question(ctx, app, app.dialogs.edit_playlist, "edit-playlist",
           [](app::EditPlaylist& e) {
             return AskDialog{{AskField{"Nom", {}, &e.name}, AskField{"Description", {}, &e.description}},
                              "Modifier la playlist", "", "Enregistrer"};
           },
           [&](app::EditPlaylist& e) {
             // Both texts are trimmed here, so a description of spaces arrives as an empty string.
             app.do_edit_playlist(e.id, trimmed(e.name), trimmed(e.description));
           });
}

}  // namespace ui::dialogs
