// Files the user chooses in the native file dialog: the upload form's files and the avatar.
#include "app.hpp"

namespace app {

// FILE-DIALOG: the native file dialog (integrations::files::open_file) fills the form's file
// here, and App::pick_avatar chooses its image, once the dialog layer exists.
void App::choose_local_file(account::LocalFile) {}

}  // namespace app
