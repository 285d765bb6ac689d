// Listen-together actions of the listener.
#include "app.hpp"

namespace app {

void App::suggest_track(const models::Track&) {
  // The live session channel is not part of this client yet: no suggestion can be queued, as
  // when the channel is down.
  toast("Connexion à la session indisponible");
}

}  // namespace app
