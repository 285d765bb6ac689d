// What is new in the service: shown once by itself after the list grew since the user last
// saw it, and on demand. What was seen is kept in the account's settings on the service.
#include <cstdlib>

#include "app/app.hpp"
#include "service/library.hpp"

namespace app {

std::optional<std::string> changelog_since(std::string_view seen,
                                           const std::optional<models::User>& user,
                                           std::string_view today) {
  if (!seen.empty()) return std::string(seen);
  if (!user || !user->createdAt) return std::nullopt;
  const std::string& c = *user->createdAt;
  if (c.size() < 10) return std::nullopt;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut after ten bytes would split
  // that character; such text is not taken as a date.
  if (c.size() > 10 && (static_cast<unsigned char>(c[10]) & 0xC0) == 0x80) return std::nullopt;
  // Compared as text, which orders year-first dates correctly: "2024-05-09" sorts before
  // "2024-05-10". An account created today compares equal and gets no value.
  if (std::string_view(c).substr(0, 10) < today) return std::string("first");
  return std::nullopt;
}

std::string changelog_path(const std::optional<std::string>& since) {
  if (!since) return "/api/changelog";
  return "/api/changelog?since=" + api::encode(*since);
}

void App::check_changelog() {
  if (std::getenv("OM_DEBUG_SHOT")) return;
  std::string seen = account_settings.seen_changelog;
  std::optional<std::string> since = changelog_since(seen, login.user, library::today());
  std::string path = changelog_path(since);
  // The callback keeps its own copy of the seen head and of whether a since went out, so the
  // answer is judged by what was asked even if the settings change meanwhile.
  run<api::ApiResult<api::Json>>(
      [path](const Handles& h) { return h.api->call("GET", path); },
      [seen, sent = since.has_value()](App& app, api::ApiResult<api::Json> r) {
        // A failure stays silent here, unlike in open_changelog, and leaves the seen head as it
        // was.
        if (!r.ok()) return;
        library::Changelog list = library::Changelog::parse(r.value(), "Quoi de neuf", true);
        if (list.head.empty() || list.head == seen) return;
        if (sent && app.account_settings.show_changelog && !list.entries.empty()) {
          app.changelog.shown = std::move(list);
        } else {
          // Nothing to show, or no since was sent: the head is recorded at once, so a new account
          // starts from the present state instead of getting the whole past list.
          app.changelog_seen(list.head);
        }
      });
}

void App::open_changelog() {
  run<api::ApiResult<api::Json>>(
      [](const Handles& h) { return h.api->call("GET", "/api/changelog"); },
      [](App& app, api::ApiResult<api::Json> r) {
        if (!r.ok()) {
          app.toast_error("Impossible de charger les nouveautés");
          return;
        }
        app.changelog.shown = library::Changelog::parse(r.value(), "Nouveautés", false);
      });
}

void App::changelog_seen(const std::string& head) {
  if (head.empty() || head == account_settings.seen_changelog) return;
  if (std::getenv("OM_DEBUG_SHOT")) return;
  account_settings.seen_changelog = head;
  save_setting(api::Json{{"changelogSeen", head}});
}

void App::set_show_changelog(bool on) {
  account_settings.show_changelog = on;
  save_setting(api::Json{{"showChangelog", on}});
  toast(on ? "Les nouveautés s'afficheront après chaque mise à jour"
           : "Les nouveautés ne s'afficheront plus d'elles-mêmes");
}

void App::changelog_after_settings() {
  if (!changelog.checked) {
    // Set before the request starts, so settings arriving again while it is in flight don't start
    // a second one.
    changelog.checked = true;
    check_changelog();
  }
}

}  // namespace app
