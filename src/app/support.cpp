// The support tickets' actions: the list, opening (and reloading) a ticket, replying, the
// agents' actions, filing and deleting. Tickets travel as the service's JSON.
#include "app/support.hpp"

#include "service/account.hpp"
#include "app/app.hpp"
#include "base/textutil.hpp"

namespace app {

namespace {
// Runs each support ticket action as a request made with the service handles, followed by an
// answer applied to the App's support state. Successful replies and agent actions reopen the
// ticket, and creating or deleting one refreshes the list, so what is shown comes from the service
// again. Failures of sending, creating and deleting leave the typed text and the open ticket in
// place.
const std::string kTickets = "/api/support/tickets";

std::string ticket_path(const std::string& id) { return kTickets + "/" + account::urlencode(id); }

// The service's own message wins; the fallback serves only when it is empty.
std::string message_or(const api::ApiError& e, const char* fallback) {
  return e.message.empty() ? std::string(fallback) : e.message;
}
}  // namespace

void App::support_refresh_list() {
  using List = std::vector<api::Json>;
  // A list already shown stays while it is asked again.
  if (!support.support_list.is_ready()) support.support_list = Loadable<List>::loading();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", kTickets); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.support.support_list = Loadable<List>::failed(std::move(r.error().message));
          return;
        }
        api::Json v = std::move(r).value();
        List items;
        // A reply that is not an array becomes an empty ready list, not a failure.
        if (v.is_array())
          for (auto& t : v) items.push_back(std::move(t));
        app.support.support_list = Loadable<List>::ready(std::move(items));
      });
}

void App::support_open(const std::string& id) {
  support.support_new.reset();
  // Reopening the ticket already shown, as a reload does, keeps its thread on screen and the reply
  // being typed; only a different ticket starts from loading with an empty reply.
  if (!support.support_ticket || support.support_ticket->id != id) {
    support.support_ticket = SupportTicket{id, Loadable<api::Json>::loading()};
    support.support_reply.clear();
  }
  // Stamped when the request starts, not when the thread arrives.
  support.support_loaded_at = now();
  run<api::ApiResult<api::Json>>(
      [id](const Handles& h) {
        // The thread is fetched before the ticket is marked read, and only the fetch decides the
        // outcome: a failed mark is ignored.
        auto ticket = h.api->call("GET", ticket_path(id));
        (void)h.api->call("POST", ticket_path(id) + "/read", api::Json::object());
        return ticket;
      },
      [id](App& app, api::ApiResult<api::Json> r) {
        auto& open = app.support.support_ticket;
        if (!open || open->id != id) return;  // another ticket is shown now
        // A failed reload leaves a thread that was already loaded as it is; the error shows only
        // when there was nothing but the loading state.
        if (r.ok()) open->thread = Loadable<api::Json>::ready(std::move(r).value());
        else if (open->thread.is_loading()) open->thread = Loadable<api::Json>::failed(std::move(r.error().message));
      });
}

void App::support_send(const std::string& id) {
  const std::string text(textutil::trim_white_space(support.support_reply));
  // One reply at a time: while a send is in flight, further calls do nothing, so a double click
  // posts once.
  if (text.empty() || support.support_sending) return;
  support.support_sending = true;
  run<api::ApiResult<api::Json>>(
      [id, text](const Handles& h) {
        return h.api->call("POST", ticket_path(id) + "/messages", api::Json{{"content", text}});
      },
      [id](App& app, api::ApiResult<api::Json> r) {
        // Cleared before the outcome is looked at, since a failure that left it set would block
        // every later reply.
        app.support.support_sending = false;
        if (!r.ok()) {
          app.toast_error(message_or(r.error(), "Erreur lors de l'envoi du message"));
          return;
        }
        // Must be cleared here, because support_open keeps the reply when the same ticket is
        // reopened.
        app.support.support_reply.clear();
        app.support_open(id);
      });
}

void App::support_action(const std::string& id, const std::string& action, api::Json body) {
  run<api::ApiResult<api::Json>>(
      [id, action, body = std::move(body)](const Handles& h) {
        // The action becomes the last part of the ticket's path, encoded like the id, and the body
        // is passed on unchanged.
        return h.api->call("POST", ticket_path(id) + "/" + account::urlencode(action), body);
      },
      [id](App& app, api::ApiResult<api::Json> r) {
        if (r.ok()) app.support_open(id);
        else app.toast_error("Erreur");
      });
}

void App::support_create() {
  if (!support.support_new) return;
  // Refers into the state, so the fields are copied into the body before the request starts; the
  // form itself stays until the service accepts it, and a failure loses no text.
  const SupportNew& form = *support.support_new;
  const std::string subject(textutil::trim_white_space(form.subject));
  const std::string message(textutil::trim_white_space(form.message));
  if (subject.empty()) {
    toast("Veuillez entrer un sujet");
    return;
  }
  if (message.empty()) {
    toast("Veuillez entrer un message");
    return;
  }
  api::Json body{{"subject", subject}, {"message", message}, {"category", form.category}, {"priority", form.priority}};
  run<api::ApiResult<api::Json>>(
      [body = std::move(body)](const Handles& h) { return h.api->call("POST", kTickets, body); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error(message_or(r.error(), "Erreur lors de la création du ticket"));
          return;
        }
        app.toast("Ticket créé !");
        app.support.support_new.reset();
        app.support_refresh_list();
        // The new ticket opens only if the reply carries an id; without one, the refreshed list is
        // all that shows it.
        const std::string id = admin::id_of(r.value());
        if (!id.empty()) app.support_open(id);
      });
}

void App::support_delete(const std::string& id) {
  // A deletion also closes any account dialog that is open.
  account.dialog.reset();
  run<api::ApiResult<api::Json>>(
      [id](const Handles& h) { return h.api->call("DELETE", ticket_path(id)); },
      [](App& app, api::ApiResult<api::Json> r) {
        // The ticket is closed and the list asked again only after the service confirms; a refusal
        // changes neither.
        if (!r.ok()) {
          app.toast_error(message_or(r.error(), "Erreur lors de la suppression"));
          return;
        }
        app.toast("Ticket supprimé");
        app.support.support_ticket.reset();
        app.support_refresh_list();
      });
}

}  // namespace app
