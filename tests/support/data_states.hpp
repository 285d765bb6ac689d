/*
 * Crosses a table of faults with a list of views, so that one loop can show each view in each
 * state of its data. A View's set function takes an App and a Fault and writes the page, the slots
 * and the failures straight into the App's fields, without sending a request itself. The helpers
 * load_of, shop_slot, results_of and the signed_in_load lambda turn the same Fault into the
 * different ways the App stores an answer. They share one rule: a non-null message means failure,
 * and the state then only tells Empty from Loading.
 */
#pragma once
// The browsing, social and shop views in each state of their data: on its way, failed for
// each fault of the service (unreachable, 500, unreadable) and answered empty. A view is put
// in a state through the App's own state, as its answer would leave it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace testing_support::data_states {

using Kind = app::Page::Kind;

enum class State { Loading, Down, Error500, Unreadable, Empty };

// The message must be null for Loading and Empty, because the helpers take any message as a
// failure.
struct Fault {
  State state;
  const char* name;
  const char* message;  // the error's words of a failed state
};

inline const Fault kFaults[] = {
    {State::Loading, "loading", nullptr},
    {State::Down, "down", "Serveur injoignable (Connection Failed)"},
    {State::Error500, "error500", "Erreur du serveur (500)"},
    {State::Unreadable, "unreadable", "Réponse inattendue du serveur"},
    {State::Empty, "empty", nullptr},
};

// Gives failed(message) when there is a message, ready(empty) for Empty and loading() otherwise.
// The "down" fault thus yields a failed value with its sentence, while "loading" ignores the empty
// argument.
template <class T>
inline app::Loadable<T> load_of(const Fault& f, T empty) {
  if (f.message) return app::Loadable<T>::failed(f.message);
  return f.state == State::Empty ? app::Loadable<T>::ready(std::move(empty)) : app::Loadable<T>::loading();
}

// One view: what puts it in a state, and the text it says once answered empty.
struct View {
  const char* name;
  // Null where the view has no such sentence to look for.
  const char* empty;
  // Where its failure shows in the error colour: at every size, only in the larger window (the
  // profile's failed sections are below its header), or never (the recaps' own looks).
  enum Colour { Always, Large, Never } error_colour;
  std::function<void(app::App&, const Fault&)> set;
  // The default lets entries leave it out; only recap-month gives one.
  const char* failed = nullptr;  // the failure's sentence, when the error's words are wrapped in it
};

// The shop on a tab whose slot holds nothing until answered, and the message of its failure.
template <class Slot, class T>
inline void shop_slot(app::App& a, const Fault& f, app::ShopTab tab, Slot app::Shop::*slot,
               std::optional<std::string> app::Shop::Failures::*failure, T empty) {
  // Resetting a.shop drops the slots and failures of an earlier fault, so the tab must be set
  // after it. Loading is what remains when neither the slot nor the failure is filled.
  a.navigation.page = app::Page(Kind::Shop);
  a.shop = {};
  a.shop.tab = tab;
  if (f.state == State::Empty) a.shop.*slot = std::move(empty);
  if (f.message) a.shop.failures.*failure = f.message;
}

// Called for every state but Loading. An empty answer and a failed one differ only by
// tracks_failure.
inline app::SearchResults results_of(const Fault& f) {
  app::SearchResults r;
  r.query = "daft";
  if (f.message) r.tracks_failure = f.message;
  return r;
}

inline std::vector<View> views() {
  using L = app::SignedInLoad;
  // These loads are kept as sets of kinds, not as a Loadable. The kind is always in asked; adding
  // it to failed or arrived ends the wait, so Loading is asked alone. Replacing a.loads also
  // forgets the other kinds.
  auto signed_in_load = [](app::App& a, L k, const Fault& f) {
    a.loads = {};
    a.loads.asked = {k};
    if (f.message) a.loads.failed = {{k, f.message}};
    if (f.state == State::Empty) a.loads.arrived = {k};
  };
  return {
      {"search", "Aucun résultat", View::Always,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Search);
         a.browsing.search.query = "daft";
         a.browsing.search.searching = f.state == State::Loading;
         // No results at all means still waiting. A failure is carried inside the results, so they
         // must be present for it to show.
         if (f.state == State::Loading) a.browsing.search.results = std::nullopt;
         else a.browsing.search.results = results_of(f);
       }},
      {"artist", "Aucun titre trouvé pour cet artiste", View::Always,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page::artist("a1");
         a.library.artist_pages["a1"] = load_of(f, models::ArtistPage{.name = "Daft Punk", .description = {}, .thumbnail = {}, .songs = {}, .albums = {}, .singles = {}, .similarArtists = {}});
       }},
      {"album", "Aucun titre disponible pour cet album.", View::Always,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page::album("b1");
         a.library.album_pages["b1"] = load_of(f, models::AlbumPage{.name = "Discovery", .artist = {}, .year = {}, .thumbnail = {}, .tracks = {}});
       }},
      {"radio", "Aucun pays trouvé", View::Always,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Radio);
         // Drops a country chosen earlier, so that the list of countries is what the page has to
         // show.
         a.browsing.radio.country.reset();
         a.browsing.radio.countries = load_of(f, std::vector<models::RadioCountry>{});
       }},
      {"profile", "Vos playlists apparaîtront ici pour vos amis.", View::Large,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page::profile("u1");
         models::UserProfile p;
         p.id = "u1";
         p.username = "zoé";
         // The page itself comes; its playlists and trophies are in the state.
         a.profiles.pages["u1"] = app::Loadable<models::UserProfile>::ready(p);
         // Records the extras as already asked for this profile, in keeping with the trophies and
         // playlists set just below.
         a.profiles.extras_asked = {"u1"};
         a.profiles.trophies["u1"] = load_of(f, std::vector<models::Trophy>{});
         a.profiles.playlists["u1"] = load_of(f, std::vector<models::Playlist>{});
       }},
      {"stats", "Pas encore d'historique sur cette période", View::Always,
       [](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Stats);
         a.browsing.stats.data = load_of(f, models::Stats{});
       }},
      {"recap-story", nullptr, View::Never,
       [](app::App& a, const Fault& f) {
         // Each recap view clears the other, so that only one of the two is open.
         a.recaps.month.reset();
         a.recaps.year = app::RecapView{};
         a.recaps.year->year = 2026;
         // Empty has no case of its own and stays loading, which is why this view gives no empty
         // text.
         a.recaps.year->data = f.message ? app::Loadable<api::Json>::failed(f.message) : app::Loadable<api::Json>::loading();
       }},
      {"recap-month", "Pas assez d'écoutes en mars 2026", View::Never,
       [](app::App& a, const Fault& f) {
         a.recaps.year.reset();
         models::MonthRecap r;
         r.year = 2026;
         // Months count from zero: 2 is March, matching the name below and the expected "mars
         // 2026".
         r.month = 2;
         r.monthName = "Mars";
         a.recaps.month = load_of(f, r);
       },
       "Impossible de charger le récap du mois"},
      {"shop-boutique", nullptr, View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         // The catalogue and the economy take the same fault. The order is free here, since
         // shop_slot writes a.shop and signed_in_load writes a.loads.
         shop_slot(a, f, app::ShopTab::Boutique, &app::Shop::catalogue, &app::Shop::Failures::catalogue, models::Shop{});
         signed_in_load(a, L::Economy, f);
       }},
      {"shop-bonus", nullptr, View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         // The catalogue is always answered here, so the fault touches the economy alone.
         shop_slot(a, {State::Empty, "", nullptr}, app::ShopTab::Boutique, &app::Shop::catalogue, &app::Shop::Failures::catalogue,
                   models::Shop{});
         signed_in_load(a, L::Economy, f);
         // Must follow shop_slot, whose reset of a.shop would wipe it.
         if (f.state == State::Empty) a.shop.economy = models::Economy{};
       }},
      {"shop-inventory", "Inventaire vide", View::Always,
       [](app::App& a, const Fault& f) {
         shop_slot(a, f, app::ShopTab::Inventory, &app::Shop::inventory, &app::Shop::Failures::inventory, std::vector<models::ShopItem>{});
       }},
      {"shop-pass", nullptr, View::Always,
       [](app::App& a, const Fault& f) {
         shop_slot(a, f, app::ShopTab::Pass, &app::Shop::battle_pass, &app::Shop::Failures::battle_pass, models::BattlePass{});
       }},
      {"shop-ranking", "Personne au classement", View::Always,
       [](app::App& a, const Fault& f) {
         shop_slot(a, f, app::ShopTab::Ranking, &app::Shop::leaderboard, &app::Shop::Failures::leaderboard, models::Leaderboard{});
       }},
      {"shop-seasons", "Aucune saison terminée", View::Always,
       [](app::App& a, const Fault& f) {
         shop_slot(a, f, app::ShopTab::Seasons, &app::Shop::pass_history, &app::Shop::Failures::history, api::Json::object());
         // Must come after shop_slot, which resets the whole shop.
         if (f.message) a.shop.pass_history = api::Json(nullptr);  // what a failed request leaves
       }},
      {"friends", "Aucun ami pour l'instant", View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Friends);
         // The panel has nearly the same empty sentence, with a full stop added. Closing it leaves
         // the page alone to say it.
         a.chrome.social_panel = false;
         signed_in_load(a, L::Friends, f);
       }},
      {"friends-search", nullptr, View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Friends);
         // The friends are held as arrived, so that only the search results carry the fault.
         signed_in_load(a, L::Friends, {State::Empty, "", nullptr});
         a.social.query = "léa";
         a.social.results = load_of(f, std::vector<models::PendingRequest>{});
       }},
      {"social-panel", "Aucun ami pour l'instant.", View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Search);
         a.chrome.social_panel = true;
         // A query left by a search view would otherwise still be in the panel.
         a.social.query.clear();
         signed_in_load(a, L::Friends, f);
       }},
      {"social-search", "Personne ne porte ce nom.", View::Always,
       [signed_in_load](app::App& a, const Fault& f) {
         a.navigation.page = app::Page(Kind::Search);
         a.chrome.social_panel = true;
         signed_in_load(a, L::Friends, {State::Empty, "", nullptr});
         // The query must not be empty, as the social-panel view clears it to show the friends
         // instead.
         a.social.query = "léa";
         a.social.results = load_of(f, std::vector<models::PendingRequest>{});
       }},
  };
}

}  // namespace testing_support::data_states
