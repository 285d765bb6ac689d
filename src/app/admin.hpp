#pragma once
// The staff console's state and the pure rules of its actions: which question a staff action
// asks, and what a confirmed one sends. The service enforces every right; the client only
// hides what an account may not use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "service/api.hpp"
#include "app/msg.hpp"

namespace app::admin {

// A staff action and its target. `now` is the target's current state where the action toggles
// one: the Dizid Ududid access for ThemeAccess, the bug ban for BugBan.
struct Act {
  enum class Kind : std::uint8_t {
    Role, Confirm, Give, ThemeAccess, Ban, Unban, BugBan, Delete, ClearLog, DeleteCrash,
  };
  Kind kind = Kind::ClearLog;
  std::string id;  // the user or crash report; empty for ClearLog
  bool now = false;
  bool operator==(const Act&) const = default;
};

// The question shown before an action runs; the field and the box are edited in place.
struct Prompt {
  std::string title;
  std::string message;
  std::string confirm;
  std::optional<std::string> input;
  std::optional<std::string> option;
  bool option_value = false;
  Act act;
  bool danger = false;
  bool operator==(const Prompt&) const = default;
};

// The console's tabs, in the order of its tab bar.
enum class AdminTab : std::uint8_t { Users, System, Playback, Crashes, Log };

struct AdminState {
  // The console object: the users and the other lists the refresh gathered.
  app::Loadable<api::Json> admin = app::Loadable<api::Json>::not_asked();
  // The lists of the console that did not come (null in it), by key, with the error's words.
  std::map<std::string, std::string> admin_failed;
  std::string admin_search;
  app::Loadable<api::Json> admin_smoke = app::Loadable<api::Json>::not_asked();
  std::optional<Prompt> admin_prompt;
  AdminTab admin_tab = AdminTab::Users;
  // Raised whenever `admin` is replaced, so that views may keep what they derive from it.
  std::uint64_t admin_seq = 0;
};

// The id of a service record: the text of a string "id", the compact JSON of any other
// value under "id", else empty.
std::string id_of(const api::Json& record);

// The question of an action about the user called `name`, worded from the console shown.
Prompt build_prompt(Act act, std::string_view name, const app::Loadable<api::Json>& console);

// An amount of coins as typed: trimmed, an optional sign and decimal digits, within the
// signed 64-bit range.
std::optional<std::int64_t> parse_amount(std::string_view text);

// What a confirmed prompt sends and the toast of its success.
struct Plan {
  std::string method;
  std::string path;
  std::optional<api::Json> body;
  std::string success;
};
// Absent when the prompt's amount is not a number of at least 1.
std::optional<Plan> plan(const Prompt& prompt, const app::Loadable<api::Json>& console);

// The lists the console gathers after the users, each null when its request failed (and its
// error's words in `admin_failed`).
struct Source {
  const char* key;
  const char* path;
};
inline constexpr Source kSources[] = {
    {"androidRelease", "/api/admin/android-release"}, {"wearRelease", "/api/admin/wear-release"},
    {"threedsRelease", "/api/admin/3ds-release"},     {"downloads", "/api/download-app/list"},
    {"actionLog", "/api/admin/action-log?limit=300"}, {"streamFailures", "/api/admin/stream-failures"},
    {"crashReports", "/api/admin/crash-reports"},     {"omid", "/api/auth/oidc/available"},
};

}  // namespace app::admin
