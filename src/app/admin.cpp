// The staff console's loads and actions: the refresh that gathers every list the console shows,
// the smoke test, the question each staff action asks and the request a confirmed one sends.
// Every action ends as one toast; a success reloads the console.
#include "app/admin.hpp"

#include <chrono>
#include <limits>

#include "service/account.hpp"
#include "base/applog.hpp"
#include "app/app.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace app::admin {

namespace {

// Reads the "omid" entry that admin_refresh stored in the console. A console not loaded, or an
// entry left null by a failed request, counts as not exclusive.
bool exclusive_omid(const app::Loadable<api::Json>& console) {
  const api::Json* c = console.value();
  if (!c || !c->is_object()) return false;
  auto omid = c->find("omid");
  if (omid == c->end() || !omid->is_object()) return false;
  auto ex = omid->find("exclusive");
  return ex != omid->end() && ex->is_boolean() && ex->get<bool>();
}

// Whether the console lists the user as an administrator now.
bool listed_admin(const app::Loadable<api::Json>& console, const std::string& id) {
  const api::Json* c = console.value();
  if (!c || !c->is_object()) return false;
  auto users = c->find("users");
  if (users == c->end() || !users->is_array()) return false;
  for (const auto& u : *users) {
    // Ids are compared in the text form id_of gives, so a numeric 42 in the list matches an act
    // whose id is "42". The object test guards the find below, since id_of also accepts other
    // values.
    if (id_of(u) != id || !u.is_object()) continue;
    auto a = u.find("isAdmin");
    // A match that is not an administrator does not end the search, so with duplicate ids one
    // administrator record is enough.
    if (a != u.end() && a->is_boolean() && a->get<bool>()) return true;
  }
  return false;
}

std::string fill(std::string_view tpl, std::string_view name) { return applog::fill(tpl, {name}); }

}  // namespace

std::string id_of(const api::Json& record) {
  if (!record.is_object()) return {};
  auto it = record.find("id");
  if (it == record.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A number 42 becomes "42" and a null becomes "null"; only a record with no "id" at all, or one
  // that is not an object, gives the empty text.
  return it->dump();
}

// The three texts every prompt has; the rest keeps its defaults.
Prompt asking(std::string title, std::string message, std::string confirm) {
  Prompt p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.confirm = std::move(confirm);
  return p;
}

// Only words the question; nothing is sent here. `input` is set for Give and Ban alone and
// `option` only when theme access is granted, and plan reads both back after the user has edited
// them.
Prompt build_prompt(Act act, std::string_view name, const app::Loadable<api::Json>& console) {
  using K = Act::Kind;
  Prompt p;
  switch (act.kind) {
    case K::Role:
      p = asking("Rôle", fill("Changer le rôle de {} ?", name), "Confirmer");
      break;
    case K::Confirm:
      p = asking("Valider le compte", fill("Valider le compte de {} ?", name), "Valider");
      break;
    case K::Give:
      p = asking("OM'Coins", "Quantité de OM'Coins à donner :", "Donner");
      p.input = "";
      break;
    case K::ThemeAccess:
      if (act.now) {
        p = asking("Dizid Ududid", fill("Retirer l'accès au Dizid Ududid à {} ?", name), "Retirer");
      } else {
        p = asking("Dizid Ududid", fill("Donner l'accès au Dizid Ududid à {} ?", name), "Donner l'accès");
        // Offered only when access is given. A withdrawal carries no option, and plan then turns
        // off both rights.
        p.option = "Autoriser aussi la publication en boutique";
      }
      break;
    case K::Ban:
      p = asking("Bannir", "Raison du ban (montrée à l'utilisateur) :", "Bannir");
      // A starting text that the user may edit; plan sends whatever the field holds at
      // confirmation as the reason.
      p.input = "Comportement inapproprié";
      p.danger = true;
      break;
    case K::Unban:
      p = asking("Débannir", "Débannir cet utilisateur ?", "Débannir");
      break;
    case K::BugBan:
      if (act.now) {
        p = asking("Bug ban", "Retirer le bug ban de cet utilisateur ?", "Retirer");
      } else {
        p = asking("Bug ban",
             "Activer le bug ban ? L'app sera volontairement dégradée pour lui (lectures qui "
             "échouent, lenteurs) sans aucun message.",
             "Activer");
        p.danger = true;
      }
      break;
    case K::Delete:
      // The wording depends on the console at the moment of asking: when accounts are exclusive to
      // the sign-on service, the message says that the OM'ID account remains.
      p = asking("Supprimer",
           exclusive_omid(console)
               ? "Supprimer ce compte Onmira et toutes ses données (playlists, titres aimés, "
                 "réglages) ? Son compte OM'ID reste. S'il se reconnecte, il repartira d'un "
                 "compte Onmira vide."
               : "Supprimer cet utilisateur et toutes ses données ?",
           "Supprimer");
      p.danger = true;
      break;
    case K::ClearLog:
      p = asking("Journal", "Vider le journal des actions ?", "Vider");
      p.danger = true;
      break;
    case K::DeleteCrash:
      p = asking("Plantage", "Supprimer ce rapport de plantage ?", "Supprimer");
      break;
  }
  // Moved last because the switch above still reads `act.kind` and `act.now`.
  p.act = std::move(act);
  return p;
}

// Reads "+5" as 5 and "-3" as -3. A sign alone, an inner space as in "1 000" and a decimal point
// as in "2.5" are all refused, as is a number out of range, which is never wrapped or cut.
std::optional<std::int64_t> parse_amount(std::string_view text) {
  std::string_view t = textutil::trim_white_space(text);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches one further than the positive one.
  std::int64_t v = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. Division rounds towards zero,
    // which gives the exact limit: with v = -922337203685477580, a next digit 8 has that same
    // value as its limit and lands on the minimum, while 9 has the limit -922337203685477579 and
    // is refused.
    if (v < (kMin + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (neg) return v;
  // The minimum has no positive counterpart, so negating it would overflow: "9223372036854775808"
  // is refused, though the same digits after a minus sign are accepted.
  if (v == kMin) return std::nullopt;
  return -v;
}

// Turns a prompt into one request without sending it, so the rules need only the prompt and the
// console. The target's id is encoded before it joins the path.
std::optional<Plan> plan(const Prompt& prompt, const app::Loadable<api::Json>& console) {
  using K = Act::Kind;
  const Act& a = prompt.act;
  const std::string user = "/api/admin/users/" + account::urlencode(a.id);
  switch (a.kind) {
    case K::Role:
      // The new role is the opposite of what the console lists at confirmation. `now` plays no
      // part here, unlike for the theme access and the bug ban.
      return Plan{"PUT", user + "/role", api::Json{{"isAdmin", !listed_admin(console, a.id)}}, "Rôle modifié"};
    case K::Confirm:
      return Plan{"PUT", user + "/confirm", api::Json::object(), "Compte validé"};
    case K::Give: {
      const auto amount = parse_amount(prompt.input.value_or(""));
      // The parser lets zero and negative amounts through, so they are stopped here: "0" and "-3"
      // give no plan, and admin_do answers with the invalid amount toast.
      if (!amount || *amount < 1) return std::nullopt;
      return Plan{"POST", "/api/admin/economy/give", api::Json{{"userId", a.id}, {"amount", *amount}},
                  std::to_string(*amount) + " OM'Coins donnés"};
    }
    case K::ThemeAccess:
      if (a.now)
        return Plan{"PUT", user + "/theme-access", api::Json{{"studio", false}, {"publish", false}}, "Accès retiré"};
      return Plan{"PUT", user + "/theme-access",
                  api::Json{{"studio", true}, {"publish", prompt.option && prompt.option_value}}, "Accès donné"};
    case K::Ban:
      return Plan{"PUT", user + "/ban", api::Json{{"banned", true}, {"reason", prompt.input.value_or("")}},
                  "Utilisateur banni"};
    case K::Unban:
      return Plan{"PUT", user + "/ban", api::Json{{"banned", false}}, "Utilisateur débanni"};
    case K::BugBan:
      // `now` is the state before the action, so a user under a bug ban (now = true) is sent false
      // and the toast says it was lifted.
      return Plan{"PUT", user + "/bug-ban", api::Json{{"bugBanned", !a.now}},
                  a.now ? "Bug ban retiré" : "Bug ban activé"};
    case K::Delete:
      // The deletions carry no body at all, unlike Confirm, which sends an empty object.
      return Plan{"DELETE", user, std::nullopt, "Utilisateur supprimé"};
    case K::ClearLog:
      return Plan{"DELETE", "/api/admin/action-log", std::nullopt, "Journal vidé"};
    case K::DeleteCrash:
      return Plan{"DELETE", "/api/admin/crash-reports/" + account::urlencode(a.id), std::nullopt,
                  "Rapport supprimé"};
  }
  // Each kind returns above; this is reached only by a value outside the enumeration.
  return std::nullopt;
}

}  // namespace app::admin

namespace app {

void App::admin_refresh() {
  // Only the first load shows as loading; later refreshes keep the current console on screen until
  // the answer replaces it.
  if (admin.admin.is_not_asked()) admin.admin = Loadable<api::Json>::loading();
  // Worked out before the job starts and captured by value, because the job is given the handles
  // and not the App. Anything but a true boolean in the profile means false.
  bool owner = false;
  if (login.user && login.user->profile->is_object()) {
    auto it = login.user->profile->find("isOwner");
    owner = it != login.user->profile->end() && it->is_boolean() && it->get<bool>();
  }
  struct Console {
    api::Json data;
    std::map<std::string, std::string> failed;
  };
  run<api::ApiResult<Console>>(
      [owner](const Handles& h) -> api::ApiResult<Console> {
        auto users = h.api->call("GET", "/api/admin/users");
        // Without the users there is no console, so their failure ends the whole job before the
        // other lists are asked.
        if (!users.ok()) return om::err(std::move(users.error()));
        Console console{api::Json::object(), {}};
        console.data["users"] = std::move(users).value();
        for (const auto& s : app::admin::kSources) {
          auto r = h.api->call("GET", s.path);
          // One of these failing does not stop the rest: its key gets a null and its message goes
          // to `failed`, so a view can tell a list that did not come from an empty one.
          if (!r.ok()) console.failed[s.key] = std::move(r.error().message);
          console.data[s.key] = r.ok() ? std::move(r).value() : api::Json(nullptr);
        }
        console.data["owner"] = owner;
        return console;
      },
      [](App& app, api::ApiResult<Console> r) {
        if (r.ok()) {
          app.admin.admin = Loadable<api::Json>::ready(std::move(r->data));
          app.admin.admin_failed = std::move(r->failed);
        } else {
          // Even a console that was on show gives way to the error, and the per-list errors go
          // with it since they described the old one.
          app.admin.admin = Loadable<api::Json>::failed(std::move(r.error().message));
          app.admin.admin_failed.clear();
        }
        // Raised after both outcomes, as a failure also replaces the console that views derive
        // from.
        ++app.admin.admin_seq;
      });
}

void App::admin_smoke() {
  admin.admin_smoke = Loadable<api::Json>::loading();
  run<om::Result<api::Json, std::string>>(
      [](const Handles& h) -> om::Result<api::Json, std::string> {
        // The report comes with a failing status when a check fails: the body is read whatever
        // the status, and the test may take far longer than an ordinary request.
        api::http::Request req = h.api->request("GET", "/api/admin/smoke-test");
        req.deadline = std::chrono::seconds(90);
        api::http::Outcome out = api::Api::send(req);
        // No complete reply was received, so there is no body to read: finish turns the outcome
        // into its error, and the general message covers the case where it reports none.
        if (!out.replied() || out.read_error) {
          auto e = api::Api::finish(std::move(out));
          return om::err(e.ok() ? std::string(api::kUnexpected) : std::move(e.error().message));
        }
        api::Json v = strictjson::parse_lenient(out.body);
        if (!v.is_discarded()) return v;
        // Say where the reading stopped: a proxy's page or a cut reply tells itself apart.
        if (const auto at = strictjson::invalid_at(out.body))
          return om::err(applog::fill("réponse illisible du serveur (ligne {}, colonne {})",
                                      {std::to_string(at->line), std::to_string(at->column)}));
        return om::err(std::string(api::kUnexpected));
      },
      [](App& app, om::Result<api::Json, std::string> r) {
        if (!r.ok()) {
          app.admin.admin_smoke = Loadable<api::Json>::failed("Échec : " + r.error());
          return;
        }
        api::Json v = std::move(r).value();
        // Readable JSON is not yet a report: without a "checks" array, as an ordinary error body
        // may be, it is shown as a failure.
        const bool report = v.is_object() && v.contains("checks") && v["checks"].is_array();
        app.admin.admin_smoke = report ? Loadable<api::Json>::ready(std::move(v))
                                       : Loadable<api::Json>::failed("Échec : réponse invalide du serveur.");
      });
}

void App::admin_ask(app::admin::Act act, std::string_view name) {
  admin.admin_prompt = app::admin::build_prompt(std::move(act), name, admin.admin);
}

// Plans against the console as it is now, which may be newer than the one the question was worded
// from.
void App::admin_do(app::admin::Prompt prompt) {
  auto p = app::admin::plan(prompt, admin.admin);
  if (!p) {
    toast("Montant invalide");
    return;
  }
  run<api::ApiResult<api::Json>>(
      [p = *p](const Handles& h) { return h.api->call(p.method, p.path, p.body); },
      [success = p->success](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error(r.error().message.empty() ? std::string("Erreur") : r.error().message);
          return;
        }
        app.toast(success);
        // Reloading also matters for the next action: listed_admin reads the role from this
        // console, so a second role change needs the new state.
        app.admin_refresh();
      });
}

}  // namespace app
