#pragma once
// The account's records and texts: login sessions and webhooks, the generic account dialog
// with its checks, the legal pages' text, the upload form of a local track and its body, the
// offered application downloads, and the saving of a file of the service into the user's
// download folder (the name the reply gives, or the one proposed, cleaned so that it stays
// inside the folder, never over an existing file, written to a partial file first and moved to
// its final name only when complete).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "service/api.hpp"
#include "base/result.hpp"

namespace account {

// The file name a Content-Disposition value gives ("filename*=" before "filename="), else the
// proposed name. Not yet cleaned.
std::string disposition_name(const std::optional<std::string>& disposition, std::string_view proposed);
// The name made safe for one file of a folder: no separators, quotes, wildcards or control
// characters, no surrounding white space, no leading dot (never hidden), no trailing dots, at
// most 150 characters and 200 bytes, cut before a short extension; "fichier" when nothing is
// left.
std::string clean_file_name(std::string_view name);
// Creates, empty and exclusively, the first free name of the folder: the name, then
// "stem (2).ext", "stem (3).ext"…; its path, or nothing when the folder refuses.
std::optional<std::string> reserve_path(const std::string& dir, const std::string& name);
// The path written while the body arrives: the extension replaced by "part".
std::string partial_path(const std::string& path);
// The user's download folder, else a folder of the user's own in the data directory (0700).
// `error`, when given, receives 0 or why that folder could not be made (an errno value).
std::string download_dir(int* error = nullptr);

// Downloads the address (a service path or a full address; the token only goes to the
// service) into the download folder. The final path, or a French failure text. Blocking.
om::Result<std::string, std::string> save_download(const api::Api& api, std::string_view address,
                                                   std::string_view proposed);

}  // namespace account

namespace account {

// Percent-encoding of a path segment or a query value (the one encoder of the client).
inline std::string urlencode(std::string_view text) { return api::encode(text); }

// A civil date (proleptic Gregorian) and its day count from 1970-01-01, both ways; the month
// and the day are taken arithmetically (month 13 is January of the next year).
struct CivilDate {
  std::int64_t year = 1970;
  std::int64_t month = 1;
  std::int64_t day = 1;
  bool operator==(const CivilDate&) const = default;
};
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civil_from_days(std::int64_t days);
// The UTC offset of the system's local time zone at an instant, cut to whole minutes, in seconds.
std::int64_t local_offset_s(std::int64_t ms);

// "dd/mm/yyyy hh:mm" of a time in milliseconds since 1970, in the local time zone (its offset
// at that instant, cut to whole minutes).
std::string fr_datetime(std::int64_t ms);
// The date part of fr_datetime: "dd/mm/yyyy".
std::string fr_date(std::int64_t ms);
// A service date: a JSON number (seconds below 1e11, else milliseconds) or a text with year,
// month, day[, hour, minute, second] at fixed positions, read as UTC. Absent when unreadable.
std::optional<std::int64_t> to_ms(const api::Json& value);

}  // namespace account


namespace account {

// ---- login sessions and webhooks

// One signed-in device of the account. Tokens are never part of it.
struct AuthSession {
  std::string sid;     // what signing the device out names
  std::string label;   // the device, from its user agent
  std::string detail;  // last activity · sign-in date · address
  bool current = false;
  bool mobile = false;
  bool operator==(const AuthSession&) const = default;
};

// One webhook; its secret is never kept, only the hint the service gives of its end.
struct Webhook {
  std::string id;
  std::string url;
  std::string summary;  // event labels · clé …hint
  std::string status;   // last delivery, or why it is disabled
  bool enabled = true;
  bool operator==(const Webhook&) const = default;
};

// The device label and whether it is a phone, from a user agent.
std::pair<std::string, bool> device_label(std::string_view user_agent);
// The rows of GET /api/auth/sessions; `relative` words an instant as "il y a 5 min".
std::vector<AuthSession> parse_sessions(const api::Json& reply,
                                        const std::function<std::string(std::int64_t)>& relative);
// The rows of GET /api/webhooks.
std::vector<Webhook> parse_webhooks(const api::Json& reply);

// ---- the generic account dialog

struct ChangePassword { bool has_current = true; bool operator==(const ChangePassword&) const = default; };
struct ChangeUsername { bool operator==(const ChangeUsername&) const = default; };
struct ChangeEmail { bool needs_password = true; bool operator==(const ChangeEmail&) const = default; };
struct DeleteAccount {
  bool typed = false;           // confirmed by typing the user name
  bool needs_password = false;  // confirmed by the password
  bool operator==(const DeleteAccount&) const = default;
};
struct RevokeSession { std::string sid; bool operator==(const RevokeSession&) const = default; };
struct RevokeOtherSessions { bool operator==(const RevokeOtherSessions&) const = default; };
struct DeleteWebhook { std::string id; bool operator==(const DeleteWebhook&) const = default; };
struct RenewWebhookSecret { std::string id; bool operator==(const RenewWebhookSecret&) const = default; };
struct UnlinkDiscord { bool operator==(const UnlinkDiscord&) const = default; };
struct UnlinkGoogle { bool operator==(const UnlinkGoogle&) const = default; };
struct Dismiss { bool operator==(const Dismiss&) const = default; };
// What confirming a dialog does, with what it needs.
using Action = std::variant<ChangePassword, ChangeUsername, ChangeEmail, DeleteAccount, RevokeSession,
                            RevokeOtherSessions, DeleteWebhook, RenewWebhookSecret, UnlinkDiscord,
                            UnlinkGoogle, Dismiss>;

struct Field {
  std::string label;  // may be empty
  std::string value;  // edited in place while the dialog is open
  std::string hint;   // placeholder
  bool password = false;
  bool read_only = false;  // shown with a copy button
  static Field text(std::string label, std::string value, std::string hint) {
    return Field{std::move(label), std::move(value), std::move(hint), false, false};
  }
  bool operator==(const Field&) const = default;
};

struct Dialog {
  std::string title;
  std::string message;
  std::vector<Field> fields;
  std::string confirm_label;
  std::string cancel_label;  // empty: no cancel button, nor Escape, nor a click beside it
  std::optional<std::string> error;
  Action action = Dismiss{};
  bool danger = false;
  bool busy = false;
  // Numbers the dialogs apart, so that a reply goes only to the dialog that asked.
  std::uint64_t serial = 0;
};

// What the dialogs know of the signed-in user.
struct UserFacts {
  std::string username;      // empty while signed out
  bool has_password = true;  // only an explicit false counts as none
  bool exclusive = false;    // accounts managed by the single-sign-on service
};

// The dialog an action opens (none for Dismiss); the flags of the password, e-mail and
// deletion dialogs come from the user, whatever the caller passed.
std::optional<Dialog> dialog_for(const Action& action, const UserFacts& user);
// The dialog that shows a new webhook secret, once.
Dialog secret_dialog(std::string secret);

// The request a confirmed dialog sends.
struct DialogRequest {
  std::string method;
  std::string path;
  std::optional<api::Json> body;
  std::string success;  // toasted after success; empty: none
};
// Checks the typed values and builds the request; the first failed check's message otherwise.
// Dismiss gives neither (the dialog just closes): an absent request with no error.
om::Result<std::optional<DialogRequest>, std::string> dialog_request(const Dialog& dialog,
                                                                     std::string_view username);
// The address check of the e-mail dialog (after trimming).
bool email_valid(std::string_view address);
// "3 appareils déconnectés", "1 appareil déconnecté", or "Aucun autre appareil".
std::string closed_sessions_text(std::int64_t closed);
// A JSON value as a signed 64-bit integer; 0 when it is none or out of range.
std::int64_t int_or_zero(const api::Json& v);
// Compact JSON text of a value; empty for an absent (discarded) value.
std::string compact(const api::Json& v);

// ---- legal pages

// The readable text of an HTML page: blocks on their own lines, list items with bullets,
// navigation, scripts and styles dropped, the common entities decoded.
std::string html_to_text(std::string_view html);
// The legal text cut into its paragraphs (at every blank line), each trimmed.
std::vector<std::string> paragraphs(std::string_view text);

// ---- uploaded tracks

// The upload form of a local track; `upload_id` is present while an upload is edited.
struct LocalForm {
  std::string title;
  std::string artists;
  std::optional<std::string> upload_id;
  std::optional<std::string> audio_file;
  std::optional<std::string> cover_file;
  std::optional<std::string> lyrics_file;
  std::optional<std::string> error;
  bool busy = false;
  bool operator==(const LocalForm&) const = default;
};
// The files of the form, in the order of its rows.
enum class LocalFile { Audio, Cover, Lyrics };
inline constexpr std::uint64_t kMaxAudioBytes = 73'400'320;  // 70 MiB
inline constexpr std::uint64_t kMaxCoverBytes = 10'485'760;  // 10 MiB
// A lyrics file is text of a few KiB: room to spare.
inline constexpr std::uint64_t kMaxLyricsBytes = 1u << 20;

// What the upload job gets from a form that passed its checks.
struct Upload {
  std::string title, artists;
  std::optional<std::string> upload_id, audio_file, cover_file, lyrics_file;
};
// The submit checks of the form: its upload, or the message of the first failed check.
om::Result<Upload, std::string> check_local_form(const LocalForm& form);
// The last component of a path as text (lenient where it is not UTF-8).
std::string file_name(std::string_view path);
// The media type the extension of a file name gives.
std::string media_type(std::string_view name);
// "data:{type};base64,{content}" of a file of at most `cap` bytes; `too_big` past it, or the
// reason it cannot be read.
om::Result<std::string, std::string> data_url(const std::string& path, std::uint64_t cap, const char* too_big);
// The JSON body of an upload or an edit, reading its files; the first unreadable file's
// error text otherwise.
om::Result<api::Json, std::string> upload_body(const Upload& upload);

// ---- application downloads

struct AppDownload {
  std::string group;  // "Windows", "Android", "Nintendo 3DS"
  std::string title;
  std::string address;
  std::string file_name;
  std::string detail;  // "v{} · {} Mo"
  bool operator==(const AppDownload&) const = default;
};
// The offered installers of GET /api/download-app/list, at most one of each kind.
std::vector<AppDownload> parse_downloads(const api::Json& reply);
// The shell line shown to Linux users for copying (the client never runs it).
std::string install_command();

}  // namespace account
