// The recaps and statistics: the pure helpers of the recap page and the months, and the App
// actions that open the recaps. Every job answers through App::run and
// its apply step checks that the reply is still the one the screen waits for.
#include "app/recap.hpp"

#include "service/account.hpp"
#include "app/app.hpp"
#include "app/recap_story.hpp"
#include "base/strictjson.hpp"

namespace app {

std::optional<api::Json> recap_page_json(std::string_view page) {
  constexpr std::string_view kMarker = "id=\"recap-data\"";
  const auto at = page.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  // Searching from the marker lets other attributes follow the id inside the tag.
  const auto open = page.find('>', at);
  if (open == std::string_view::npos) return std::nullopt;
  const auto close = page.find("</script>", open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  api::Json v = strictjson::parse_lenient(page.substr(open + 1, close - open - 1));
  if (v.is_discarded()) return std::nullopt;
  return v;
}

std::string recap_page_path(std::int64_t year) { return "/recap/preview/" + std::to_string(year); }

MonthPeriod month_step(std::int32_t year, std::int32_t month0, int step) {
  // Years and months become one count of months, in 64 bits so that multiplying the year cannot
  // overflow. Stepping back from January 2024 gives 24288 + 0 - 1 = 24287, which splits into 2023
  // and 11, returned as December 2023.
  const std::int64_t t = 12 * static_cast<std::int64_t>(year) + month0 + step;
  std::int64_t y = t / 12, m = t % 12;
  // C++ division rounds towards zero, so a negative total leaves a negative remainder: -1 gives
  // year 0 and month -1, corrected to year -1 and month 11.
  if (m < 0) {  // Euclidean division
    m += 12;
    y -= 1;
  }
  return {static_cast<std::int32_t>(y), static_cast<std::int32_t>(m + 1)};
}

std::int64_t calendar_year(std::int64_t epoch_ms) {
  std::int64_t s = epoch_ms / 1000;
  if (s < 0) s = 0;
  return account::civil_from_days(s / 86400).year;
}

// ---- the yearly recap

void App::open_recap(std::int64_t year) {
  // Built anew on each opening, so the slide, quiz answer and notice of an earlier one do not
  // carry over.
  RecapView view;
  view.year = year;
  view.started = now();
  recaps.year = std::move(view);
  run<api::ApiResult<std::string>>(
      [year](const Handles& h) { return h.api->get_text(recap_page_path(year)); },
      [year](App& app, api::ApiResult<std::string> r) {
        auto& view = app.recaps.year;
        if (!view || view->year != year) return;  // closed, or opened on another year since
        if (!r.ok()) {
          view->data = Loadable<api::Json>::failed(std::move(r.error().message));
        } else if (auto json = recap_page_json(r.value())) {
          view->data = Loadable<api::Json>::ready(std::move(*json));
        } else {
          view->data = Loadable<api::Json>::failed(kRecapUnreadable);
        }
        // The time base restarts when the answer arrives, so the wait for it does not count
        // towards the first slide.
        view->started = app.now();
      });
}

void App::hide_recap_banner(std::int64_t year) {
  prefs.recap_hidden.push_back(year);
  prefs.save();
}

std::int64_t App::current_year() const {
  return calendar_year(clock->wall_ms());
}

// ---- the monthly recap

void App::open_month_recap(std::optional<MonthPeriod> period) {
  // The loading state and the period are stored before the job starts, because its apply step
  // compares against both.
  recaps.month = Loadable<models::MonthRecap>::loading();
  recaps.month_asked = period;
  run<api::ApiResult<models::MonthRecap>>(
      [period](const Handles& h) { return h.api->month_recap(period); },
      [period](App& app, api::ApiResult<models::MonthRecap> r) {
        // Closed meanwhile, or another month asked for since.
        if (!app.recaps.month || app.recaps.month_asked != period) return;
        app.recaps.month = Loadable<models::MonthRecap>::from(std::move(r));
      });
}

// Emptying the month also makes an answer still on its way be dropped.
void App::close_month_recap() {
  recaps.month.reset();
  recaps.month_asked.reset();
}

void add_recap_playlist(App& app, std::int64_t year) {
  auto& view = app.recaps.year;
  // The pending flag lives beside the view rather than in it, so closing and reopening the recap
  // does not allow a second request while the first runs.
  if (!view || app.recaps.playlist_pending) return;
  app.recaps.playlist_pending = true;
  view->notice = kRecapPlaylistPending;
  app.run<bool>(
      [year](const Handles& h) {
        return h.api->call("POST", "/api/stats/recap-playlist", api::Json{{"year", year}}).ok();
      },
      [](App& app, bool ok) {
        // Cleared even when the recap was closed meanwhile; otherwise no playlist could be asked
        // for again.
        app.recaps.playlist_pending = false;
        if (app.recaps.year)
          app.recaps.year->notice =
              ok ? "Playlist « Mon récap » ajoutée à ta bibliothèque" : "La playlist n'a pas pu être créée";
        app.refresh_library();  // the new playlist shows in the sidebar
      });
}

void copy_recap_link(App& app, std::int64_t year, std::function<void(const std::string&)> copy) {
  if (!app.recaps.year) return;
  app.run<std::optional<std::string>>(
      [year](const Handles& h) -> std::optional<std::string> {
        auto r = h.api->call("GET", "/api/stats/recap-link?year=" + std::to_string(year));
        // A failed call, a reply that is not an object and a url that is missing or not a string
        // all count as no link.
        if (!r.ok() || !r.value().is_object()) return std::nullopt;
        auto it = r.value().find("url");
        if (it == r.value().end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
      },
      [copy = std::move(copy)](App& app, std::optional<std::string> url) {
        auto& view = app.recaps.year;
        // Once the recap is closed the link is no longer wanted, so the copy callback is not
        // called.
        if (!view) return;
        view->notice = url ? "Lien copié" : "Lien indisponible";
        // The callback may be empty, and calling an empty std::function throws.
        if (url && copy) copy(*url);
      });
}

// Goes back to the first slide with the quiz unanswered. The loaded data stays, so nothing is
// fetched again, and the time base restarts with the slide.
void replay_recap(App& app) {
  if (!app.recaps.year) return;
  app.recaps.year->slide = 0;
  app.recaps.year->quiz = QuizAnswer::None;
  app.recaps.year->started = app.now();
}

}  // namespace app
