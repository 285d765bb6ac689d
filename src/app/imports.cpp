// The settings page's library tools: the data export and import through a file the user
// chooses, the service's library archive (start, watch, cancel, download), the import from an outside platform with its linking and progress stream, and the
// Exportify import. File dialogs block the UI thread; reading and parsing the chosen files,
// and every request, run on jobs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.hpp"
#include "service/account.hpp"
#include "base/applog.hpp"
#include "desktop/integrations/file_dialog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace app {

namespace {

namespace files = integrations::files;
// An export is fetched through the 32 MiB JSON cap and written indented: its file is a few
// times larger, never this large.
constexpr std::size_t kImportCap = std::size_t{128} << 20;
using imports::ImportPlatform;
using imports::ImportProgress;

// Hands a closure from a job thread to the UI thread, tagged with the generation the job was
// started under. The message is queued before the repaint is asked for, so the woken frame finds
// it there; the repaint hook may be empty, hence the test.
template <class F>
void post(const Handles& h, F f) {
  h.tx.send(Msg{h.generation, Msg::Apply{Once(std::move(f))}, false});
  if (h.repaint) h.repaint();
}

// A number of an event as the service wrote it: 12, 12.5.
std::string number_text(double d) {
  // Infinities and NaN are answered first, because casting them to an integer below would be
  // undefined.
  if (!std::isfinite(d)) return d != d ? "NaN" : d > 0 ? "inf" : "-inf";
  // A whole value prints without a point or an exponent: 12.0 gives "12". The bound of 1e15 keeps
  // the cast well inside the range of long long.
  if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  char buf[40];
  // Looks for the fewest digits that read back as the same double. For 12.5, one digit gives 10
  // and two give 12, so three are used: "12.5". Seventeen digits are enough for every double, so
  // the loop ends with an exact text.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

// A missing key and a value of another type both give `missing`; a number written as a string is
// not converted.
double number(const api::Json& o, const char* key, double missing = 0) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : missing;
}

// The same leniency for strings: absent or not a string reads as empty, so an event with odd
// members still gets applied.
std::string text(const api::Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True while the service still works on the archive. No record, "done" and any other status count
// as not live, which ends the polling.
bool live(const std::optional<models::LibraryExport>& e) {
  return e && (e->status == "queued" || e->status == "running");
}

// Every archive reply: a state, no state, or an error.
void archive_reply(App& app, api::ApiResult<std::optional<models::LibraryExport>> r) {
  // The busy flag and the time are set for a failure too: the flag would otherwise block further
  // polls, and the time spaces out the next one.
  auto& a = app.transfers.archive;
  a.export_busy = false;
  a.export_polled_at = app.now();
  if (!r) {
    // A 404 is taken as a service without archives, so it changes what is offered instead of
    // showing an error.
    if (r.error().status == 404)
      a.archive_offered = false;
    else
      app.toast_error(r.error().message);
    return;
  }
  a.archive_offered = true;
  // Must run before the new state replaces the old one. The toast marks the change from queued or
  // running to done, so an archive already done at the first poll is not announced.
  if (live(a.library_export) && r.value() && r.value()->status == "done") app.toast("Ta musique est prête à télécharger");
  a.library_export = std::move(r.value());
}

// The stream of an import's events, applied in order; its end is told too.
void stream_import(App& app, api::http::Request req, std::function<std::string(int, const api::Json&)> error_of,
                   std::string failure_head, bool stop_at_done) {
  app.spawn([req = std::move(req), error_of = std::move(error_of), failure_head = std::move(failure_head),
             stop_at_done](const Handles& h) -> Msg::Apply {
    // The events are posted one by one while the job is still reading, so the page moves along
    // with the import. The callback borrows `h` and must not outlive this call.
    auto end = imports::stream_events(req, error_of, stop_at_done, [&](api::Json event) {
      post(h, [event = std::move(event)](App& app) { app.on_import_event(event); });
    });
    // The record is dropped together with the toast, since a record left below 1 could not be
    // closed by the user.
    if (end.error) {
      std::string message = failure_head + *end.error;
      return Msg::Apply{Once([message = std::move(message)](App& app) {
        app.transfers.imports.import_progress.reset();
        app.toast_error(message);
      })};
    }
    if (!end.done) {
      // A stream cut before its end: say so and let the record be closed.
      return Msg::Apply{Once([](App& app) {
        auto& p = app.transfers.imports.import_progress;
        // No record means an error event already cleared it, and a progress of 1 that a done event
        // already filled it; in both cases the user has been told how it ended.
        if (!p || p->progress >= 1) return;
        // The 1 stands for "over" here, not for success: it is what lets close_import_progress
        // remove the record.
        p = ImportProgress{"Import interrompu", "Le serveur a coupé la connexion avant la fin de l'import", 1};
        app.toast("Import interrompu avant la fin");
      })};
    }
    // After a regular end there is nothing left to apply, as the posted events have done it all.
    return Msg::Apply{};
  });
}

}  // namespace

// ---- data export and import

void App::export_data() {
  // The dialog runs before the job, on the UI thread. Its error is shown, while an empty choice
  // ends the export without a word.
  auto where = files::save_file({"Exporter mes données", {{"JSON", {"json"}}}, "on-mira-export.json",
                                 account::download_dir()});
  if (!where) return toast_error(where.error());
  if (where->empty()) return;
  const std::string path = where->front();
  run<bool>(
      [path](const Handles& h) {
        auto reply = h.api->call("GET", "/api/export");
        // A failed request short-circuits before the write, so no file is touched then; both
        // failures share one toast. The `replace` handler swaps invalid UTF-8 for the replacement
        // character, where the default one would throw.
        return reply && platform::write_atomic(path, reply.value().dump(2, ' ', false, api::Json::error_handler_t::replace));
      },
      [](App& app, bool ok) { ok ? app.toast("Données exportées") : app.toast_error("Erreur lors de l'export"); });
}

// Sends a chosen JSON file to the service. The job answers with the text of its failure, or with
// nothing on success, so the UI step has a single value to test.
void App::import_data() {
  auto chosen = files::open_file({"Importer des données", {{"JSON", {"json"}}}, "", ""});
  if (!chosen) return toast_error(chosen.error());
  if (chosen->empty()) return;
  const std::string path = chosen->front();
  // The failure's toast, or nothing on success.
  run<std::optional<std::string>>(
      [path](const Handles& h) -> std::optional<std::string> {
        const std::string failed = "Erreur lors de l'import";
        int e = 0;
        // The cap is given to the read itself, and `e` tells a file over it (EFBIG) from one that
        // could not be read.
        auto bytes = platform::read_file(path, kImportCap, &e);
        if (!bytes && e == EFBIG) return failed + " : fichier trop volumineux (128 Mo au plus)";
        if (!bytes) return failed;
        // The value goes out as it was read, written compact as it is read: its tree would cost
        // eight times the file at the cap, and as much again as text.
        auto body = strictjson::compact_lenient(*bytes);
        // Swapping with an empty string gives the memory back, which clear() need not do. Without
        // it the raw file, up to 128 MiB, would stay in memory beside its compact copy during the
        // whole upload.
        std::string().swap(*bytes);
        if (!body) return failed;
        api::http::Request r = h.api->request("POST", "/api/import");
        r.text(std::move(*body));
        r.set_header("Content-Type", "application/json");
        if (!api::Api::finish(api::Api::send(r)).ok()) return failed;
        return std::nullopt;
      },
      [](App& app, std::optional<std::string> failed) {
        if (failed) return app.toast_error(*failed);
        // The imported data can change both the library and the home feed, so both are loaded
        // again.
        app.refresh_library();
        app.refresh_home();
        app.toast("Données importées avec succès");
      });
}

// ---- the library archive

void App::start_library_export(std::string format) {
  // Set before the job starts, so that poll_library_export does not send a request beside this
  // one; archive_reply clears it.
  transfers.archive.export_busy = true;
  run<api::ApiResult<std::optional<models::LibraryExport>>>(
      [format = std::move(format)](const Handles& h) { return h.api->start_library_export(format); }, archive_reply);
}

// Made to be called over and over. The first call asks at once, as no reply has been timed yet;
// later ones ask again only while the archive is live and more than three seconds after the last
// reply.
void App::poll_library_export() {
  if (transfers.archive.export_busy) return;
  bool poll = !transfers.archive.export_polled_at;
  if (!poll) {
    if (!live(transfers.archive.library_export)) return;
    // With a reply at second 10, a call at 12 asks nothing and one at 13.5 does. The repaint
    // requested next brings another frame, so the wait ends even if nothing else redraws the page.
    poll = now() - *transfers.archive.export_polled_at > std::chrono::seconds(3);
    repaint_after(std::chrono::seconds(3));
  }
  if (!poll) return;
  transfers.archive.export_busy = true;
  run<api::ApiResult<std::optional<models::LibraryExport>>>([](const Handles& h) { return h.api->library_export(); },
                                                            archive_reply);
}

void App::cancel_library_export() {
  // The record goes before the request is answered, so the page stops showing the archive at once.
  transfers.archive.library_export.reset();
  transfers.archive.export_busy = true;
  run<api::ApiResult<std::optional<models::LibraryExport>>>(
      [](const Handles& h) -> api::ApiResult<std::optional<models::LibraryExport>> {
        auto r = h.api->call("DELETE", "/api/library/export");
        if (!r) return om::err(std::move(r.error()));
        // An empty optional is a valid state, "no archive", and not an error, so archive_reply
        // stores it like any other answer.
        return std::optional<models::LibraryExport>{};
      },
      archive_reply);
}

void App::download_library_export() {
  // A value here means a download is running, so a second request for one is ignored.
  if (transfers.archive.archive_download) return;
  // The download folder, else a private one: never a shared temporary folder.
  const std::string dir = account::download_dir();
  const auto downloads = platform::user_dir("DOWNLOAD", "Downloads");
  // The fallback folder is named by its path: "Téléchargements" would send the user elsewhere.
  const std::string shown = downloads ? "Téléchargements" : dir;
  auto path = account::reserve_path(dir, "Onmira-ma-musique-" + applog::local_date() + ".zip");
  if (!path) return toast_error("Impossible de créer l'archive dans " + dir);
  // Set after the path has been reserved: the early return above would otherwise leave a value
  // behind and block later downloads.
  transfers.archive.archive_download = 0.0f;
  run<om::Result<om::Unit, std::string>>(
      [path = *path](const Handles& h) {
        auto r = h.api->download_library_export(path, [&h](float f) {
          post(h, [f](App& app) {
            // Progress updates a running download and must not bring back a value that has been
            // reset, since that would count as a download in progress.
            if (app.transfers.archive.archive_download) app.transfers.archive.archive_download = f;
          });
        });
        // The reserved archive is ours: a failed download leaves nothing half-written behind.
        if (!r) {
          // Splits at the last slash: "/home/a/x.zip" gives the folder "/home/a" and the name
          // "x.zip".
          const auto slash = path.rfind('/');
          platform::remove_own(path.substr(0, slash), path.substr(slash + 1));
        }
        return r;
      },
      [dir, shown](App& app, om::Result<om::Unit, std::string> r) {
        // Reset on success and failure alike, or the check at the top would refuse the next
        // download.
        app.transfers.archive.archive_download.reset();
        if (!r) return app.toast_error(r.error());
        app.toast("Archive téléchargée dans " + shown);
        platform::open_folder(dir);
      });
}

// ---- imports from an outside platform

void App::preset_platform_wait(ImportPlatform platform) {
  // A record without playlists is the waiting state. This sets that state alone and starts neither
  // a request nor a wait.
  transfers.imports.platform_import = imports::PlatformImport{platform, std::nullopt};
}

// Links a platform in three steps: ask whether the service allows it, try to fetch the playlists,
// and, if that fails, open the login page and keep trying. An account already linked thus gets its
// list without the browser. Refused while an import record exists, even a finished one not yet
// closed.
void App::connect_platform(ImportPlatform platform) {
  if (transfers.imports.import_progress) return;
  struct Linked {
    std::optional<std::string> refused;
    std::optional<std::vector<imports::PlatformPlaylist>> list;
  };
  run<Linked>(
      [platform](const Handles& h) {
        Linked out;
        if (platform == ImportPlatform::Spotify) {
          auto r = h.api->call("GET", "/api/spotify/whitelist-status");
          if (r && r.value().is_object()) {
            auto w = r.value().find("whitelisted");
            // Only an explicit false refuses. A failed request, another shape or a missing member
            // falls through to the playlist fetch, which then decides.
            if (w != r.value().end() && w->is_boolean() && !w->get<bool>()) {
              auto m = r.value().find("message");
              out.refused = m != r.value().end() && m->is_string() ? m->get<std::string>() : "Accès Spotify non autorisé";
              return out;
            }
          }
        } else {
          auto r = h.api->call("GET", std::string(imports::platform_prefix(platform)) + "/status");
          if (r && r.value().is_object()) {
            auto c = r.value().find("configured");
            // The same rule as for Spotify: anything but an explicit false goes on to the fetch.
            if (c != r.value().end() && c->is_boolean() && !c->get<bool>()) {
              out.refused = platform == ImportPlatform::Deezer ? "L'import Deezer n'est pas configuré sur ce serveur"
                                                               : "La connexion Google n'est pas configurée sur ce serveur";
              return out;
            }
          }
        }
        // A failure leaves `list` empty, which the UI step reads as "not linked yet" and answers
        // with the login page.
        if (auto list = imports::fetch_platform_playlists(*h.api, platform)) out.list = std::move(list.value());
        return out;
      },
      [platform](App& app, Linked r) {
        if (r.refused) return app.toast(*r.refused);
        if (r.list) return app.show_platform_list(platform, std::move(*r.list));
        platform::open_url(platform::service_origin() + imports::platform_login_path(platform));
        app.toast(std::string("Autorisez Onmira sur ") + imports::platform_name(platform) +
                  " dans le navigateur : la liste s'affichera ici");
        // Has to be set before the wait starts, because wait_platform returns at once when there
        // is no waiting record for its platform.
        app.transfers.imports.platform_import = imports::PlatformImport{platform, std::nullopt};
        app.wait_platform(platform, 0);
      });
}

void App::wait_platform(ImportPlatform platform, int attempt) {
  const auto& pi = transfers.imports.platform_import;
  // Attempts 0 to 75 fetch, 76 in all at four seconds each, so the wait lasts a little over five
  // minutes plus the requests themselves. It also ends when the user cancels, when a list is
  // already there, or when another platform has taken the record.
  if (attempt > 75 || !pi || pi->playlists || pi->platform != platform) return;
  run_later<std::optional<std::vector<imports::PlatformPlaylist>>>(
      std::chrono::seconds(4),
      [platform](const Handles& h) -> std::optional<std::vector<imports::PlatformPlaylist>> {
        auto list = imports::fetch_platform_playlists(*h.api, platform);
        // The reason for a failure is not looked at: until the user has authorised the access,
        // failing is the expected answer, so it leads to the next attempt.
        if (!list) return std::nullopt;
        return std::move(list.value());
      },
      [platform, attempt](App& app, std::optional<std::vector<imports::PlatformPlaylist>> list) {
        if (list) return app.show_platform_list(platform, std::move(*list));
        app.wait_platform(platform, attempt + 1);
      });
}

void App::show_platform_list(ImportPlatform platform, std::vector<imports::PlatformPlaylist> list) {
  // An empty list would leave nothing to select, so the record is removed and a toast explains
  // why.
  if (list.empty()) {
    transfers.imports.platform_import.reset();
    return toast(std::string("Aucune playlist sur ce compte ") + imports::platform_name(platform));
  }
  // Filling in the playlists turns the waiting record into a selection, and is also what stops a
  // pending wait from going on.
  transfers.imports.platform_import = imports::PlatformImport{platform, std::move(list)};
}

void App::cancel_platform_import() { transfers.imports.platform_import.reset(); }

void App::close_import_progress() {
  // Removes a finished record and leaves a running one alone; track events are capped at 0.99 so
  // that they cannot make an import look finished.
  if (transfers.imports.import_progress && transfers.imports.import_progress->progress >= 1) transfers.imports.import_progress.reset();
}

void App::start_platform_import() {
  auto& pi = transfers.imports.platform_import;
  if (!pi || !pi->playlists) return;
  std::string ids;
  // Joins the selected ids in list order, with a comma between them: "a,b".
  for (const auto& p : *pi->playlists)
    if (p.selected) ids += (ids.empty() ? "" : ",") + p.id;
  if (ids.empty()) return toast("Sélectionnez au moins une playlist");
  // Copied before the reset, since `pi` refers to the record that is about to be emptied.
  const ImportPlatform platform = pi->platform;
  pi.reset();
  transfers.imports.import_progress = ImportProgress{"Démarrage de l'import...", "", 0};
  // Kept for the toast of the done event, which arrives after the platform record is gone.
  transfers.imports.source = imports::platform_name(platform);
  auto req = api->request("GET", std::string(imports::platform_prefix(platform)) + "/import?playlists=" + api::encode(ids));
  req.set_header("Accept", "text/event-stream");
  // The reply is a stream that stays open while the service imports, hence a deadline of an hour.
  req.deadline = std::chrono::seconds(3600);
  stream_import(
      *this, std::move(req),
      [](int status, const api::Json& body) {
        // The service's own text if there is one, else the status: "Erreur 502".
        if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
        return "Erreur " + std::to_string(status);
      },
      "Erreur : ", true);
}

// Applies one event to the progress record, on the UI thread. Playlists fill the bar up to 0.3,
// tracks take it from there to at most 0.99, and done sets 1. Unknown types are ignored.
void App::on_import_event(const api::Json& e) {
  if (!e.is_object()) return;
  const std::string type = text(e, "type");
  auto& p = transfers.imports.import_progress;
  if (type == "playlist") {
    const double current = number(e, "current"), total = number(e, "total");
    // Guards the division: a total that is missing, zero or negative divides as 1, while the title
    // still shows the number as received.
    const double ratio_total = e.contains("total") && e["total"].is_number() ? std::max(total, 1.0) : 1.0;
    ImportProgress next;
    next.title = "Playlist " + number_text(current) + "/" + number_text(total) + ": " + text(e, "name");
    // The last track line stays under the new title until the next track event replaces it.
    next.detail = p ? p->detail : "";
    // Playlist 2 of 4 gives 2 / 4 * 0.3 = 0.15.
    next.progress = static_cast<float>(current / ratio_total * 0.3);
    p = std::move(next);
  } else if (type == "track") {
    // A track event does not create a record, so one that follows an error event cannot reopen the
    // display.
    if (!p) return;
    const double current = number(e, "current"), total = number(e, "total");
    const double ratio_total = e.contains("total") && e["total"].is_number() ? std::max(total, 1.0) : 1.0;
    p->detail = "[" + number_text(current) + "/" + number_text(total) + "] " + text(e, "track");
    // Track 50 of 100 gives 0.5 * 0.65 + 0.3 = 0.625, and the last one 0.95. The cap matters when
    // `current` runs past the total: 110 of 100 would give 1.015.
    p->progress = static_cast<float>(std::min(current / ratio_total * 0.65 + 0.3, 0.99));
  } else if (type == "done") {
    const double matched = number(e, "matched"), failed = number(e, "failed"), total = number(e, "total");
    // French takes the plural from 2 on: "0 titre", "1 titre", "2 titres".
    auto s = [](double n) { return std::string(n > 1 ? "s" : ""); };
    p = ImportProgress{"Import terminé !",
                       number_text(matched) + " trouvé" + s(matched) + ", " + number_text(failed) + " non trouvé" +
                           s(failed) + " sur " + number_text(total) + " titre" + s(total),
                       1};
    // Named after the platform the import came from: "Spotify" after a Deezer import would be false.
    toast("Import " + (transfers.imports.source.empty() ? std::string("Spotify") : transfers.imports.source) + " : " +
          number_text(matched) + " titre" + s(matched) + " importé" + s(matched));
    refresh_library();
    refresh_home();
  } else if (type == "error") {
    // With the record gone, stream_import stays silent if the stream then ends without a done
    // event, so the user gets one message and not two.
    p.reset();
    toast_error(text(e, "message"));
  } else if (type == "forbidden") {
    // Concerns a single playlist, so the record is kept and the import goes on. Without a message,
    // the playlist's name makes up the text.
    const std::string m = text(e, "message");
    toast(!m.empty() ? m : "« " + text(e, "playlist") + " » est inaccessible");
  }
}

// ---- the Exportify import

void App::import_exportify() {
  auto chosen = files::open_files({"Importer un export Exportify", {{"Export Exportify", {"csv", "zip"}}}, "", ""});
  if (!chosen) return toast_error(chosen.error());
  if (chosen->empty()) return;
  const std::vector<std::string> paths = *chosen;
  run<om::Result<imports::ExportifyBody, std::string>>(
      [paths](const Handles&) -> om::Result<imports::ExportifyBody, std::string> {
        // Collects one pair of name and CSV text per file or archive entry. The first file that
        // fails ends the job with its message, so nothing is sent from a partly readable choice.
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& path : paths) {
          const std::string name = account::file_name(path);
          // Used for the extension tests, so "Liste.CSV" is accepted; messages keep the name as
          // the user wrote it.
          const std::string lower = textutil::lower(name);
          if (!lower.ends_with(".zip") && !lower.ends_with(".csv"))
            return om::err("« " + name + " » n'est ni un .csv ni un .zip d'Exportify");
          int e = 0;
          // The cap comes before the read: a 10 GB file chosen by mistake is never loaded.
          auto bytes = platform::read_file(path, imports::kZipMaxTotalBytes, &e);
          if (!bytes && e == EFBIG) return om::err("« " + name + " » est trop volumineux (256 Mo au plus)");
          if (!bytes) return om::err("Lecture de « " + name + " » impossible : " + stored::reason(e));
          if (lower.ends_with(".zip")) {
            auto entries = imports::zip_csvs(*bytes);
            if (!entries) return om::err(entries.error());
            // One archive may add several pairs. This `e` is an entry and hides the error number
            // declared above.
            for (auto& e : entries.value()) pairs.push_back(std::move(e));
          } else {
            // JSON text has to be valid UTF-8, and a CSV file may come in another encoding.
            pairs.emplace_back(name, textutil::sanitize_utf8(*bytes));
          }
        }
        // Reached when the choice held archives without any CSV, since a plain .csv always adds a
        // pair.
        if (pairs.empty()) return om::err(std::string("Aucun fichier .csv dans cette archive"));
        return imports::exportify_body(pairs);
      },
      [](App& app, om::Result<imports::ExportifyBody, std::string> built) {
        if (!built) return app.toast_error(built.error());
        app.toast(built.value().announce);
        // In place before the stream starts, as a track event without a record would be dropped.
        app.transfers.imports.import_progress = ImportProgress{"Envoi des données...", "", 0};
        app.transfers.imports.source = "Spotify";  // an Exportify file is a Spotify export
        auto req = app.api->request("POST", "/api/spotify/import-json");
        req.deadline = std::chrono::seconds(3600);
        req.json(built.value().body);
        stream_import(
            app, std::move(req),
            [](int, const api::Json& body) -> std::string {
              if (body.is_object()) {
                // "message" goes before "error", and the first one present decides: if it is not a
                // string the text is plain "Erreur", even when the other holds one.
                for (const char* key : {"message", "error"})
                  if (body.contains(key)) return body[key].is_string() ? body[key].get<std::string>() : "Erreur";
              }
              return "Erreur";
            },
            "Erreur d'import : ", false);
      });
}

}  // namespace app
