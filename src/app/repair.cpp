// The library repair's jobs: the scan (the service's findings, then availability and cover
// proposals in batches), the replacement search for one entry, the apply and the undo. Every
// answer names the repair it was started for, so one from a repair since closed or reopened
// changes nothing.
#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include "app/app.hpp"

namespace app {

namespace {

// Posts a step to the UI thread from a job, then asks for a frame.
template <class F>
void post(const Handles& h, F f) {
  // The message carries the generation of the handles this job was started with, so it stays tied
  // to that generation even if it is delivered late.
  h.tx.send(Msg{h.generation, Msg::Apply{Once(std::move(f))}, false});
  // The repaint hook may be unset, and calling an empty function would throw.
  if (h.repaint) h.repaint();
}

// The repair the answer belongs to, when it is still the open one.
repair::Repair* open_repair_of(App& app, std::uint64_t job) {
  // The pointer reaches into the optional itself, so it holds only until the repair is reset or
  // replaced. Look it up again in each callback instead of keeping it.
  return app.repair.current && app.repair.current->job == job ? &*app.repair.current : nullptr;
}

// A reply that is no object, a missing key and a value that is no array all read as an empty list,
// so one malformed section does not stop the scan.
std::vector<repair::Ref> refs(const api::Json& reply, const char* key) {
  std::vector<repair::Ref> out;
  if (!reply.is_object()) return out;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_array()) return out;
  for (const auto& v : *it) out.push_back(repair::Ref::parse(v));
  return out;
}

// Builds a progress line: a head with 100 and 250 ends in "100 / 250".
std::string fill2(const char* head, std::size_t a, std::size_t b) {
  return std::string(head) + " " + std::to_string(a) + " / " + std::to_string(b);
}

struct Scanned {
  std::vector<repair::Ref> unavailable, duplicates, missing_covers, empty;
};

// The scan itself, on its job thread; progress goes to the UI thread as it comes.
std::optional<Scanned> scan(const Handles& h, std::uint64_t job, const std::map<std::string, std::int64_t>& snooze,
                            const std::shared_ptr<om::Clock>& clock) {
  // The step runs later on the UI thread, so it owns its text and the job number instead of
  // referring to the scan's locals. Once this repair is closed or replaced, the text goes nowhere.
  auto progress = [&](std::string text) {
    post(h, [job, text = std::move(text)](App& app) {
      if (auto* r = open_repair_of(app, job)) r->stage = repair::Scanning{text};
    });
  };
  // Only this first request can fail the whole scan. A batch that fails further down is skipped
  // and the scan goes on with what it has.
  auto reply = h.api->call("GET", "/api/library-health");
  if (!reply) return std::nullopt;
  const api::Json& health = reply.value();
  const auto all = refs(health, "refs");

  // The set asks for an id once even when several entries share it, and gives the sorted order the
  // batches are cut from.
  std::set<std::string> ids;
  for (const auto& r : all)
    if (repair::video_id(r.track_id)) ids.insert(r.track_id);
  const std::vector<std::string> sorted(ids.begin(), ids.end());
  std::unordered_map<std::string, std::string> status;
  // Batches of 100 ids: 250 ids give 0 to 99, 100 to 199 and 200 to 249, then 300 < 250 ends the
  // loop. With no ids nothing is sent.
  for (std::size_t k = 0; k * 100 < sorted.size(); ++k) {
    // Counts the ids already checked, so 250 ids show 0, 100 and 200. The cover loop below counts
    // to the end of its batch instead.
    progress(fill2("Vérification des titres…", std::min(100 * k, sorted.size()), sorted.size()));
    const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(100 * k);
    const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(std::min(100 * (k + 1), sorted.size()));
    auto answer = h.api->call("POST", "/api/library-health/availability",
                              api::Json{{"ids", std::vector<std::string>(first, last)}});
    if (!answer || !answer.value().is_object()) continue;
    // An "unknown" answer is left out of the map, so it looks the same to the later test as an id
    // whose batch failed: no status at all.
    for (const auto& [id, v] : answer.value().items())
      if (v.is_string() && v.get<std::string>() != "unknown") status[id] = v.get<std::string>();
  }
  Scanned out;
  // A wall clock before the epoch counts as 0, so the snooze ends are never compared with a
  // negative time.
  out.unavailable = repair::unavailable(all, status, snooze, std::max<std::int64_t>(0, clock->wall_ms()));
  out.duplicates = refs(health, "duplicates");
  out.missing_covers = refs(health, "missingCovers");
  out.empty = refs(health, "empty");

  // A reference, so the covers found below are written into the result itself.
  auto& covers = out.missing_covers;
  // Batches of 30: 70 entries are sent as 30, 30 and 10. An entry without a proposal stays in the
  // list with the cover it had.
  for (std::size_t k = 0; k * 30 < covers.size(); ++k) {
    const std::size_t end = std::min(30 * (k + 1), covers.size());
    progress(fill2("Recherche de remplacements…", end, covers.size()));
    api::Json items = api::Json::array();
    for (std::size_t i = 30 * k; i < end; ++i)
      items.push_back({{"trackId", covers[i].track_id},
                       {"title", covers[i].title},
                       {"artist", covers[i].artist},
                       {"durationMs", covers[i].duration_ms},
                       {"need", "cover"}});
    auto answer = h.api->call("POST", "/api/library-health/propose", api::Json{{"items", std::move(items)}});
    if (!answer || !answer.value().is_object()) continue;
    for (std::size_t i = 30 * k; i < end; ++i) {
      // Answers are matched by track id, not by position, so a reply may leave entries out or
      // reorder them.
      auto it = answer.value().find(covers[i].track_id);
      if (it == answer.value().end() || !it->is_object()) continue;
      auto t = it->find("thumbnail");
      if (t != it->end() && t->is_string() && !t->get<std::string>().empty()) covers[i].cover = t->get<std::string>();
    }
  }
  return out;
}

std::string plural(std::size_t n) { return n > 1 ? "s" : ""; }

}  // namespace

// Replaces a repair that is already open. The raised job number is what makes the answers of the
// earlier one miss. The snoozes are copied because the scan reads them on its job thread while the
// preferences stay with the UI thread.
void App::open_repair() {
  repair.current = repair::Repair{};
  repair.current->job = ++repair.jobs;
  const std::uint64_t job = repair.current->job;
  auto snooze = prefs.repair_snooze;
  run<std::optional<Scanned>>(
      [job, snooze = std::move(snooze), clock = clock](const Handles& h) { return scan(h, job, snooze, clock); },
      [job](App& app, std::optional<Scanned> result) {
        auto* r = open_repair_of(app, job);
        if (!r) return;
        if (!result) {
          r->stage = repair::Failed{"Analyse impossible pour le moment."};
          return;
        }
        auto found = repair::Found::review(std::move(result->unavailable), std::move(result->duplicates),
                                           std::move(result->missing_covers), std::move(result->empty));
        // Tested after the review step has taken the lists, so the clean stage depends on what is
        // left to show.
        if (found.empty())
          r->stage = repair::Clean{};
        else
          r->stage = repair::Review{std::move(found)};
      });
}

// The picker has three states: absent is closed, an index with an empty optional is searching, and
// an index with a list shows candidates.
void App::repair_find_replacements(std::size_t index) {
  if (!repair.current) return;
  auto* found = repair.current->found();
  if (!found || index >= found->unavailable.size()) return;
  // Copied, because the answer needs the title after this call has returned, when the repair may
  // be gone.
  const repair::Ref ref = found->unavailable[index];
  repair.current->picker = std::make_pair(index, std::optional<std::vector<repair::Candidate>>{});
  const std::uint64_t job = repair.current->job;
  // Title and artist are encoded so that a "&" in them cannot end the parameter. A length of 0 or
  // less is sent as an empty value.
  const std::string path = "/api/versions/" + api::encode(ref.track_id) + "/replacements?title=" +
                           api::encode(ref.title) + "&artist=" + api::encode(ref.artist) +
                           "&durationMs=" + (ref.duration_ms > 0 ? std::to_string(ref.duration_ms) : "");
  run<std::vector<repair::Candidate>>(
      [path](const Handles& h) {
        auto reply = h.api->call("GET", path);
        return reply ? repair::candidates(reply.value()) : std::vector<repair::Candidate>{};
      },
      [job, index, ref](App& app, std::vector<repair::Candidate> list) {
        auto* r = open_repair_of(app, job);
        if (!r) return;
        // Only the picker this search was started for takes its answer, empty or not.
        const bool same = r->picker && r->picker->first == index && !r->picker->second;
        if (list.empty()) {
          if (same) r->picker.reset();
          app.toast("Aucun titre nommé « " + (ref.title.empty() ? ref.track_id : ref.title) + " » sur YouTube Music");
          return;
        }
        if (same) r->picker->second = std::move(list);
      });
}

// Postponed entries are handled locally and changes go to the service; one press can do both. The
// applying flag keeps a second press from sending the same changes again.
void App::apply_repair() {
  if (!repair.current) return;
  auto* found = repair.current->found();
  if (!found || repair.current->applying) return;
  auto collected = found->collect();
  if (collected.empty()) return;
  const std::int64_t now_ms = std::max<std::int64_t>(0, clock->wall_ms());
  if (!collected.postponed.empty()) {
    // Snoozes that have run out are dropped here, which keeps the stored map from growing.
    // Postponing an entry again restarts its delay from now.
    std::erase_if(prefs.repair_snooze, [&](const auto& kv) { return kv.second <= now_ms; });
    for (const auto& key : collected.postponed) prefs.repair_snooze[key] = now_ms + repair::kSnoozeMs;
    // Saved before the request starts, so the postponements hold even when the repair fails.
    prefs.save();
  }
  // Nothing to send: the collection was not empty, so at least one entry was postponed, and the
  // dialog closes without a request.
  if (collected.changes.empty()) {
    const std::size_t n = collected.postponed.size();
    repair.current.reset();
    toast(std::to_string(n) + " titre" + plural(n) + " reporté" + plural(n) + " d'une semaine");
    return;
  }
  repair.current->applying = true;
  const std::uint64_t job = repair.current->job;
  run<api::ApiResult<api::Json>>(
      [changes = std::move(collected.changes)](const Handles& h) {
        return h.api->call("POST", "/api/library-health/repair", api::Json{{"changes", changes}});
      },
      [job](App& app, api::ApiResult<api::Json> reply) {
        if (!reply) {
          // Clearing the flag leaves the dialog open with its choices, ready for another try.
          if (auto* r = open_repair_of(app, job)) r->applying = false;
          app.toast("La réparation n'a pas pu être enregistrée");
          return;
        }
        // Only the dialog depends on the repair still being open. The service has answered by now,
        // so the reload, the notice and the undo offer follow even if it was closed.
        if (open_repair_of(app, job)) app.repair.current.reset();
        app.refresh_library();
        std::int64_t applied = 0;
        const auto& v = reply.value();
        if (v.is_object())
          if (auto it = v.find("applied"); it != v.end() && it->is_number_integer()) {
            // An unsigned count above the signed maximum, such as 2^63, would not fit and counts
            // as 0.
            if (it->is_number_unsigned())
              applied = it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : it->get<std::int64_t>();
            else
              applied = it->get<std::int64_t>();
          }
        // The count is signed here, while plural takes an unsigned one: -1 would become huge and
        // gain an "s".
        const std::string s = applied > 1 ? "s" : "";
        app.toast(std::to_string(applied) + " modification" + s + " appliquée" + s);
        app.repair.undo_until = app.now() + std::chrono::seconds(10);
      });
}

// Shows the undo offer for an hour without a repair having been applied.
void App::preset_repair_undo() { repair.undo_until = now() + std::chrono::hours(1); }

// The offer is withdrawn before the request goes out, not when it answers. The library is reloaded
// whether or not the undo succeeded.
void App::undo_repair() {
  repair.undo_until.reset();
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("POST", "/api/library-health/repair/undo", api::Json::object()); },
      [](App& app, api::ApiResult<api::Json> reply) {
        app.refresh_library();
        app.toast(reply ? "Réparation annulée" : "Plus rien à annuler");
      });
}

}  // namespace app
