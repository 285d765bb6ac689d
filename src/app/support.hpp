#pragma once
// The support tickets: the list, the open ticket with its thread, the reply being typed and
// the new-ticket form. Tickets stay the service's JSON; the views read their members.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "service/api.hpp"
#include "app/admin.hpp"
#include "app/msg.hpp"

namespace app {

struct SupportTicket {
  std::string id;
  Loadable<api::Json> thread;
};
struct SupportNew {
  std::string subject;
  std::string category = "other";
  std::string priority = "normal";
  std::string message;
};
struct Support {
  Loadable<std::vector<api::Json>> support_list = Loadable<std::vector<api::Json>>::not_asked();
  std::string support_reply;
  std::optional<SupportTicket> support_ticket;
  std::optional<SupportNew> support_new;
  std::optional<std::chrono::steady_clock::time_point> support_loaded_at;
  bool support_sending = false;
};

}  // namespace app
