// The generic account dialog: which dialog each account action opens, the checks of what was
// typed, and the request a confirmed dialog sends.
#include "service/account.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"

namespace account {

namespace {

// Field::text leaves the password flag off, so it is set afterwards. The value starts empty: a
// password is never prefilled.
Field masked(std::string label, std::string hint = {}) {
  Field f = Field::text(std::move(label), {}, std::move(hint));
  f.password = true;
  return f;
}

// The common shape of a cancellable dialog. The error, busy and serial members keep their defaults
// here. The action is stored in the dialog because dialog_request later reads it back to choose
// the checks and the request.
Dialog base(std::string title, std::string message, std::string confirm, bool danger, Action action) {
  Dialog d;
  d.title = std::move(title);
  d.message = std::move(message);
  d.confirm_label = std::move(confirm);
  d.cancel_label = "Annuler";
  d.danger = danger;
  d.action = std::move(action);
  return d;
}

// Counts code points, not bytes, so the length limits treat "é" as one character although it takes
// two bytes in UTF-8.
std::size_t chars(std::string_view s) { return textutil::to_u32(s).size(); }
// Returns an owned copy, which stays valid whatever happens to the text it was cut from.
std::string trimmed(std::string_view s) { return std::string(textutil::trim_white_space(s)); }

}  // namespace

// The order of the fields pushed here is a contract: dialog_request reads the typed values by
// position, not by label. Adding, removing or moving a field means changing the indexes there too.
// std::visit also needs a handler for each alternative of Action, so a new action has to be added
// to both functions before the code compiles.
std::optional<Dialog> dialog_for(const Action& action, const UserFacts& user) {
  return std::visit(
      om::Overload{
          [&](const ChangePassword&) -> std::optional<Dialog> {
            // The flag stored in the action and the presence of the current-password field both
            // follow user.has_password. They must agree, since dialog_request picks its indexes
            // from the flag alone.
            Dialog d = user.has_password
                           ? base("Changer le mot de passe", "", "Changer", false, ChangePassword{true})
                           : base("Créer un mot de passe",
                                  "Votre compte a été créé via une autre plateforme. Un mot de passe vous "
                                  "permettra aussi de vous connecter avec votre email.",
                                  "Créer", false, ChangePassword{false});
            // With this field the values are current, new, confirmation at 0, 1, 2; without it the
            // new password is at 0 and its confirmation at 1.
            if (user.has_password) d.fields.push_back(masked("Mot de passe actuel"));
            d.fields.push_back(masked("Nouveau mot de passe", "6 caractères minimum"));
            d.fields.push_back(masked("Confirmez le nouveau mot de passe"));
            return d;
          },
          [&](const ChangeUsername&) -> std::optional<Dialog> {
            Dialog d = base("Changer le pseudo", "", "Changer", false, ChangeUsername{});
            d.fields.push_back(Field::text("Nouveau pseudo", user.username, "2 à 30 caractères"));
            return d;
          },
          [&](const ChangeEmail&) -> std::optional<Dialog> {
            // needs_password is true exactly when the password field is added below, which puts
            // that password at index 1, after the address.
            Dialog d = base("Changer l'email", "Un lien de confirmation sera envoyé à la nouvelle adresse.", "Changer",
                            false, ChangeEmail{user.has_password});
            d.fields.push_back(Field::text("Nouvel email", "", "vous@exemple.fr"));
            if (user.has_password) d.fields.push_back(masked("Mot de passe pour confirmer"));
            return d;
          },
          [&](const DeleteAccount&) -> std::optional<Dialog> {
            // Tested before the password: an exclusive account confirms by typing its name, even
            // when has_password is true.
            if (user.exclusive) {
              Dialog d = base("Supprimer mon compte",
                              "Votre compte Onmira, vos playlists, vos titres likés et vos données seront supprimés. "
                              "Cette action est irréversible. Votre compte OM'ID, lui, reste : il se supprime "
                              "depuis OM'ID.",
                              "Supprimer définitivement", true, DeleteAccount{true, false});
              d.fields.push_back(Field::text(applog::fill("Tapez « {} » pour confirmer", {user.username}), "", ""));
              return d;
            }
            // An account that is neither exclusive nor has a password gets a dialog without
            // fields, and confirming it is enough.
            Dialog d = base("Supprimer mon compte",
                            "Votre compte, vos playlists, vos titres likés et vos données seront supprimés. Cette "
                            "action est irréversible.",
                            "Supprimer définitivement", true, DeleteAccount{false, user.has_password});
            if (user.has_password) d.fields.push_back(masked("Mot de passe pour confirmer"));
            return d;
          },
          [&](const RevokeSession& a) -> std::optional<Dialog> {
            // The action is copied whole into the dialog, so the sid reaches dialog_request
            // without passing through a field the user could edit.
            return base("Déconnecter cet appareil ?", "Il devra se reconnecter.", "Déconnecter", true, a);
          },
          [&](const RevokeOtherSessions& a) -> std::optional<Dialog> {
            return base("Déconnecter tous les autres appareils ?",
                        "Cette session reste ouverte, les autres devront se reconnecter.", "Tout déconnecter", true, a);
          },
          [&](const DeleteWebhook& a) -> std::optional<Dialog> {
            return base("Supprimer ce webhook ?", "", "Supprimer", true, a);
          },
          [&](const RenewWebhookSecret& a) -> std::optional<Dialog> {
            return base("Générer une nouvelle clé ?", "L'ancienne ne signera plus rien.", "Générer", false, a);
          },
          [&](const UnlinkDiscord& a) -> std::optional<Dialog> {
            return base("Délier votre compte Discord ?", "", "Délier", false, a);
          },
          [&](const UnlinkGoogle& a) -> std::optional<Dialog> {
            return base("Délier votre compte Google ?", "", "Délier", false, a);
          },
          [&](const Dismiss&) -> std::optional<Dialog> { return std::nullopt; },
      },
      action);
}

// Not built with base(), which would set a cancel label: here it stays empty, so the confirm
// button is the way out. The Dismiss action means that confirming sends no request.
Dialog secret_dialog(std::string secret) {
  Dialog d;
  d.title = "Clé du webhook";
  d.message =
      "Copiez-la maintenant : elle ne sera plus affichée. Elle sert à vérifier la signature X-Onmira-Signature.";
  Field f = Field::text("", std::move(secret), "");
  f.read_only = true;
  d.fields.push_back(std::move(f));
  d.confirm_label = "J'ai copié la clé";
  d.action = Dismiss{};
  return d;
}

bool email_valid(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = address.substr(at + 1);
  // The search for a dot must come first: it rejects an empty domain before front() and back() are
  // called, which are undefined on an empty view.
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.') return false;
  return address.find(' ') == std::string_view::npos;
}

// Zero and negative counts share the "none" text. The plural "s" is used twice, for the noun and
// for the participle.
std::string closed_sessions_text(std::int64_t closed) {
  if (closed <= 0) return "Aucun autre appareil";
  const std::string s = closed == 1 ? "" : "s";
  return applog::fill("{} appareil{} déconnecté{}", {std::to_string(closed), s, s});
}

// Switches on the action kept in the dialog and reads the typed values by the positions dialog_for
// gave them. Each check returns at its first failure, so a single message comes back and no
// request is built.
om::Result<std::optional<DialogRequest>, std::string> dialog_request(const Dialog& d, std::string_view username) {
  std::vector<std::string> v;
  for (const Field& f : d.fields) v.push_back(f.value);
  // A position past the last field reads as empty text, so a missing field fails the emptiness
  // checks instead of reading out of range.
  auto value = [&](std::size_t i) { return i < v.size() ? v[i] : std::string(); };
  using R = om::Result<std::optional<DialogRequest>, std::string>;
  auto req = [](std::string method, std::string path, std::optional<api::Json> body, std::string success) -> R {
    return std::optional<DialogRequest>(DialogRequest{std::move(method), std::move(path), std::move(body), std::move(success)});
  };
  // Length is tested before equality: "abc" confirmed as "abd" reports the length. Passwords are
  // not trimmed, so spaces count and are sent.
  auto new_password_checks = [](const std::string& np, const std::string& confirm) -> std::optional<std::string> {
    if (chars(np) < 6) return std::string("Le nouveau mot de passe doit faire au moins 6 caractères.");
    if (np != confirm) return std::string("Les mots de passe ne correspondent pas.");
    return std::nullopt;
  };
  return std::visit(
      om::Overload{
          [&](const ChangePassword& a) -> R {
            if (a.has_current) {
              if (value(0).empty()) return om::err(std::string("Entrez votre mot de passe actuel."));
              if (auto e = new_password_checks(value(1), value(2))) return om::err(*e);
              return req("POST", "/api/auth/change-password",
                         api::Json{{"currentPassword", value(0)}, {"newPassword", value(1)}}, "Mot de passe changé");
            }
            // Without a current password the two fields move down to 0 and 1, and the request
            // still carries currentPassword, as empty text.
            if (auto e = new_password_checks(value(0), value(1))) return om::err(*e);
            return req("POST", "/api/auth/change-password", api::Json{{"currentPassword", ""}, {"newPassword", value(0)}},
                       "Mot de passe créé");
          },
          [&](const ChangeUsername&) -> R {
            // The trimmed name is both what is measured and what is sent: " a " counts as one
            // character and is refused.
            const std::string name = trimmed(value(0));
            if (chars(name) < 2 || chars(name) > 30)
              return om::err(std::string("Le pseudo doit faire entre 2 et 30 caractères."));
            return req("POST", "/api/auth/change-username", api::Json{{"username", name}}, "Pseudo changé");
          },
          [&](const ChangeEmail& a) -> R {
            const std::string address = trimmed(value(0));
            if (!email_valid(address)) return om::err(std::string("Email invalide."));
            if (a.needs_password && value(1).empty()) return om::err(std::string("Entrez votre mot de passe."));
            // The password key is present even when the dialog has no second field; its value is
            // then empty.
            return req("POST", "/api/auth/change-email",
                       api::Json{{"email", address}, {"password", v.size() > 1 ? value(1) : std::string()}},
                       "Email envoyé : cliquez sur le lien pour confirmer la nouvelle adresse.");
          },
          [&](const DeleteAccount& a) -> R {
            // Stays an empty object, rather than an absent body, when neither confirmation
            // applies.
            api::Json body = api::Json::object();
            if (a.typed) {
              const std::string typed = trimmed(value(0));
              // Case and surrounding white space are ignored on both sides, so "ALICE" confirms
              // "alice". The body carries the text as typed, trimmed but with its own case.
              if (textutil::lower(typed) != textutil::lower(textutil::trim_white_space(username)))
                return om::err(std::string("Tapez votre nom d'utilisateur pour confirmer."));
              body = api::Json{{"confirm", typed}};
            } else if (a.needs_password) {
              if (value(0).empty()) return om::err(std::string("Entrez votre mot de passe."));
              body = api::Json{{"password", value(0)}};
            }
            return req("POST", "/api/auth/delete-account", std::move(body), "Compte supprimé");
          },
          [&](const RevokeSession& a) -> R {
            // The sid is encoded because it becomes one segment of the path: a "/" in it would
            // otherwise change which address is called.
            return req("DELETE", "/api/auth/sessions/" + urlencode(a.sid), std::nullopt, "Appareil déconnecté");
          },
          [&](const RevokeOtherSessions&) -> R { return req("DELETE", "/api/auth/sessions", std::nullopt, ""); },
          [&](const DeleteWebhook& a) -> R {
            return req("DELETE", "/api/webhooks/" + urlencode(a.id), std::nullopt, "Webhook supprimé");
          },
          [&](const RenewWebhookSecret& a) -> R {
            // The empty success text means no toast.
            return req("POST", "/api/webhooks/" + urlencode(a.id) + "/secret", std::nullopt, "");
          },
          [&](const UnlinkDiscord&) -> R {
            return req("DELETE", "/api/auth/discord/unlink", std::nullopt, "Compte Discord délié");
          },
          [&](const UnlinkGoogle&) -> R {
            return req("DELETE", "/api/auth/google/unlink", std::nullopt, "Compte Google délié");
          },
          [&](const Dismiss&) -> R { return std::optional<DialogRequest>(); },
      },
      d.action);
}

}  // namespace account
