/*
 * Pairs a name with a function that puts an App into the state where one account modal shows. Some
 * functions go through the App's own calls, such as open_dialog and open_local_form, then adjust
 * the object those calls leave in a.account. Others assign a.account directly, which pins a
 * loading, ready or empty state in place. A caller takes the list from account_modals and runs one
 * function on an App. No function clears what another has set, so a fresh App keeps the modals
 * apart.
 */
#pragma once
// The account modals with realistic data, each opened on an App as a user finds it: the window
// tests take their pictures, the layout check reads their layout.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "service/account.hpp"

namespace testing_support {

// Mixes headings, a list, named entities, accents, Japanese and an emoji, so that the text
// conversion and the fonts both have work to do.
inline const char* kLegal =
    "<html><body><header>Onmira</header><main><h1>Politique de confidentialité</h1>"
    "<p>Cette politique explique quelles données Onmira recueille, pourquoi, combien de temps elles sont "
    "conservées et comment exercer vos droits d'accès, de rectification et d'effacement.</p>"
    "<h2>1. Données recueillies</h2><ul><li>Votre adresse e-mail et votre pseudo</li><li>Les titres écoutés, "
    "likés et ajoutés à vos playlists</li><li>Les appareils connectés à votre compte (日本語の端末 🎧)</li></ul>"
    "<h2>2. Durée de conservation</h2><p>Les données sont conservées tant que le compte existe, puis supprimées "
    "sous trente jours.</p><p>Pour toute question&nbsp;: &laquo;&nbsp;privacy@onmira.example&nbsp;&raquo;.</p>"
    "</main><footer>©</footer></body></html>";


inline std::vector<std::pair<std::string, std::function<void(app::App&)>>> account_modals() {
  using api::Json;
  return {
      {"password", [](app::App& a) { a.open_dialog(account::ChangePassword{}); }},
      {"password-error",
       [](app::App& a) {
         a.open_dialog(account::ChangePassword{});
         // The dialog exists only once open_dialog has run, and the value must be in place before
         // confirm_dialog reads the form. The first field stays as it was opened.
         a.account.dialog->fields[1].value = "court";
         a.confirm_dialog();
       }},
      {"delete-account", [](app::App& a) {
         // Set before opening, so that open_dialog already sees the flag.
         a.account.exclusive = true;
         a.open_dialog(account::DeleteAccount{});
       }},
      {"delete-busy",
       [](app::App& a) {
         a.open_dialog(account::RevokeOtherSessions{});
         // Set by hand instead of confirming, so the busy look stays.
         a.account.dialog->busy = true;
       }},
      {"secret", [](app::App& a) { a.account.dialog = account::secret_dialog("whsec_9f8e7d6c5b4a39281706f5e4d3c2b1a0"); }},
      {"legal",
       [](app::App& a) {
         a.account.legal = std::make_pair(std::string("Politique de confidentialité"),
                                           app::Loadable<std::string>::ready(account::html_to_text(kLegal)));
       }},
      {"legal-loading",
       [](app::App& a) {
         a.account.legal = std::make_pair(std::string("Conditions d'utilisation"), app::Loadable<std::string>::loading());
       }},
      {"downloads",
       [](app::App& a) {
         // Two entries are keyed by "os" and two by "kind", so parse_downloads meets both forms.
         // Sizes are in bytes: 31457280 is 30 MiB and 4194304 is 4 MiB.
         a.account.downloads = app::Loadable<std::vector<account::AppDownload>>::ready(account::parse_downloads(Json::parse(R"({"downloads":[
           {"os":"windows","url":"/dl/Onmira-Setup.exe","filename":"Onmira-Setup.exe","size":48339353,"version":"2.4.1"},
           {"os":"android","url":"/dl/onmira.apk","filename":"onmira.apk","size":31457280,"version":"2.4.0"},
           {"kind":"3ds-cia","url":"/dl/onmira.cia","filename":"onmira.cia","size":4194304,"version":"0.9"},
           {"kind":"3ds-3dsx","url":"/dl/onmira.3dsx","filename":"onmira.3dsx","size":2097152,"version":"0.9"}]})")));
       }},
      {"downloads-empty",
       [](app::App& a) { a.account.downloads = app::Loadable<std::vector<account::AppDownload>>::ready({}); }},
      {"upload",
       [](app::App& a) {
         a.open_local_form(std::nullopt);
         a.account.local_form->title = "Nuit d'été à Montmartre (version acoustique enregistrée au salon)";
         a.account.local_form->artists = "Zoé, 坂本龍一, Les Frères 🎸";
         a.account.local_form->audio_file = "/home/zoe/Musique/nuit-d-été-à-montmartre-version-acoustique-finale-v3.flac";
         a.account.local_form->cover_file = "/home/zoe/Images/pochette.png";
         // The error and the busy flag are set together, so one picture holds both.
         a.account.local_form->error = "Erreur : Ce son existe déjà dans la bibliothèque commune";
         a.account.local_form->busy = true;
       }},
      {"upload-edit",
       [](app::App& a) {
         // Passing a track instead of nullopt opens the form on an existing title.
         models::Track t;
         t.id = "l1";
         t.title = "Été";
         t.artist = "Zoé";
         a.open_local_form(t);
       }},
  };
}

}  // namespace testing_support
