#pragma once
// The account page's state: its lists (login sessions, webhooks, uploaded tracks), the
// add-webhook form, and the four account modals, each open exactly while its member is present
// (the account dialog, the legal page, the upload form and the application downloads).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/account.hpp"
#include "app/msg.hpp"
#include "service/models.hpp"

namespace app {

struct AccountState {
  bool loaded = false;  // the settings page's loads ran in this run (never cleared)
  Loadable<std::vector<account::AuthSession>> sessions = Loadable<std::vector<account::AuthSession>>::not_asked();
  Loadable<std::vector<account::Webhook>> webhooks = Loadable<std::vector<account::Webhook>>::not_asked();
  std::string webhook_url;
  bool event_track_started = true;
  bool event_track_liked = true;
  bool exclusive = false;  // accounts are managed by the single-sign-on service
  std::string export_format = "mp3";

  std::optional<account::Dialog> dialog;
  std::uint64_t dialog_serial = 0;  // the last serial given to a dialog
  std::optional<std::pair<std::string, Loadable<std::string>>> legal;  // title and text
  std::optional<account::LocalForm> local_form;
  Loadable<std::vector<models::Track>> local_tracks = Loadable<std::vector<models::Track>>::not_asked();
  std::optional<Loadable<std::vector<account::AppDownload>>> downloads;
};

}  // namespace app
