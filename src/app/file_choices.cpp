// Files the user chooses in the native file dialog: the upload form's files, chosen while the
// frame waits, and the avatar, chosen on its job so the window keeps drawing.
#include "app/app.hpp"
#include "desktop/integrations/file_dialog.hpp"
#include "app/profile.hpp"

namespace app {

namespace files = integrations::files;

void App::choose_local_file(account::LocalFile which) {
  if (!account.local_form) return;
  // One filter named after the row, holding the row's extensions.
  const auto ask = [](std::string label, std::vector<std::string> extensions) {
    return files::Ask{label, {{label, std::move(extensions)}}, "", ""};
  };
  files::Ask question;
  switch (which) {
    case account::LocalFile::Audio:
      question = ask("Fichier audio", {"mp3", "opus", "wav", "flac", "m4a", "aac", "ogg"});
      break;
    case account::LocalFile::Cover: question = ask("Pochette", {"png", "jpg", "jpeg", "webp", "gif"}); break;
    case account::LocalFile::Lyrics: question = ask("Paroles (.lrc ou .txt)", {"lrc", "txt"}); break;
  }
  // Modal: no frame is drawn and no job's answer is applied until the dialog closes.
  const files::Picked picked = files::open_file(question);
  if (!picked) return toast_error(picked.error());
  if (picked->empty()) return;
  std::optional<std::string>& slot = which == account::LocalFile::Audio   ? account.local_form->audio_file
                                     : which == account::LocalFile::Cover ? account.local_form->cover_file
                                                                          : account.local_form->lyrics_file;
  slot = picked->front();
}

// What the avatar job ends with: nothing when the dialog was cancelled, else the upload's
// answer (or the reason the file was refused before anything was sent).
using AvatarOutcome = std::optional<api::ApiResult<api::Json>>;

void App::pick_avatar() {
  run<AvatarOutcome>(
      [](const Handles& h) -> AvatarOutcome {
        const files::Picked picked = files::open_file({"Image de profil", {{"Images", {"jpg", "jpeg", "png", "webp"}}}, "", ""});
        if (!picked) return api::ApiResult<api::Json>(om::err(api::ApiError{picked.error(), 0}));
        if (picked->empty()) return std::nullopt;
        auto body = avatar_upload_body(picked->front());
        if (!body) return api::ApiResult<api::Json>(om::err(api::ApiError{body.error(), 0}));
        return h.api->call("POST", "/api/auth/profile/avatar", std::move(body).value());
      },
      [](App& app, AvatarOutcome outcome) {
        if (!outcome) return;
        // An upload accepted with an empty reply (null) is a success like any other; the form's
        // unsaved emoji, colour and biography stay.
        app.profile_saved(std::move(*outcome), "Image enregistrée", true);
      });
}

}  // namespace app
