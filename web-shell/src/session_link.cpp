#include "session_link.hpp"

#include <jansson.h>

#include <cerrno>
#include <cstring>

#include "base/files.hpp"
#include "base/stored.hpp"
#include "bridge.hpp"
#include "core.hpp"
#include "scripts.hpp"
#include "webview.hpp"

namespace session_link {

namespace {

webview::Webview* the_view = nullptr;
std::string stored_origin;

std::string OriginCut(const std::string& address) {
  std::string o = core::OriginOf(address.substr(0, 255));
  return o.substr(0, 255);
}

std::optional<std::string> SessionFile() {
  auto folder = SessionFolder();
  if (!folder) return std::nullopt;
  return *folder + "/tui-session.json";
}

void Wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

std::string TextMember(json_t* object, const char* key, size_t limit) {
  const char* v = core::StringMember(object, key);
  return v ? core::CutUtf8(v, limit) : "";
}

void HandleSessionLinkState(webview::Webview* view, const std::string& id, const std::string&) {
  if (!IsPageOriginAllowed()) return bridge::RejectMessage(view, id, "Page non autorisée");
  SessionRecord record;
  if (!ReadSessionFile(&record) || record.origin != stored_origin)
    return bridge::Reply(view, id, nullptr);
  bridge::Reply(view, id,
                json_pack("{s:s, s:b, s:b}", "userId", record.user_id.c_str(), "hasToken",
                          !record.token.empty(), "loggedOut", record.logged_out));
}

void HandleSessionLinkSave(webview::Webview* view, const std::string& id, const std::string& args) {
  auto refuse = [&] { bridge::Reject(view, id, json_false()); };
  if (!IsPageOriginAllowed()) return refuse();
  json_t* a = core::ParseArgs(args);
  if (!a) a = json_array();
  const char* token = core::StringAt(a, 0);
  const char* user_id = core::StringAt(a, 1);
  const char* username = core::StringAt(a, 2);
  SessionRecord record;
  bool ok = token && IsValidToken(token) && user_id && *user_id;
  if (ok) {
    record.origin = stored_origin;
    record.token = token;
    record.user_id = core::CutUtf8(user_id, 127);
    record.username = core::CutUtf8(username ? username : "", 127);
    ok = WriteSessionFile(record);
  }
  // The token also sat in the argument text: wipe jansson's copy before freeing it.
  if (json_t* t = json_array_get(a, 0); json_is_string(t))
    explicit_bzero(const_cast<char*>(json_string_value(t)), json_string_length(t));
  json_decref(a);
  if (!ok) return refuse();
  bridge::Reply(view, id, json_true());
}

}  // namespace

SessionRecord::~SessionRecord() {
  Wipe(origin);
  Wipe(token);
  Wipe(user_id);
  Wipe(username);
  logged_out = false;
}

bool IsValidToken(const std::string& token) {
  if (token.size() < 32 || token.size() > 200) return false;
  for (unsigned char c : token)
    if (!g_ascii_isxdigit(c)) return false;
  return true;
}

std::optional<std::string> SessionFolder() {
  const char* xdg = g_getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/on-mira";
  const char* home = g_getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/on-mira";
  return std::nullopt;
}

bool IsPageOriginAllowed() {
  if (!the_view || stored_origin.empty()) return false;
  std::string uri = the_view->uri();
  if (uri.empty()) return false;
  return OriginCut(uri) == stored_origin;
}

bool ReadSessionFile(SessionRecord* out) {
  auto path = SessionFile();
  if (!path) return false;
  // Read without blocking: a pipe or a device there is no session file, and the main loop
  // never waits on it.
  int error = 0;
  std::optional<std::string> text = platform::read_file(*path, kMaxSessionFileBytes, &error);
  static int told = 0;  // said once per cause, not at every state the page asks for
  if (!text && error != ENOENT && error != told)
    core::LogLine(2, "[Session] %s illisible : %s", path->c_str(), stored::reason(error).c_str());
  told = text ? 0 : error;
  if (!text) return false;
  json_t* root = text->empty() ? nullptr : json_loadb(text->data(), text->size(), 0, nullptr);
  Wipe(*text);
  bool ok = json_is_object(root);
  if (ok) {
    out->origin = TextMember(root, "origin", 255);
    out->token = TextMember(root, "token", 255);
    out->user_id = TextMember(root, "userId", 127);
    out->username = TextMember(root, "username", 127);
    out->logged_out = json_is_true(json_object_get(root, "loggedOut"));
    ok = !out->origin.empty();
    if (json_t* t = json_object_get(root, "token"); json_is_string(t))
      explicit_bzero(const_cast<char*>(json_string_value(t)), json_string_length(t));
  }
  json_decref(root);
  return ok;
}

bool WriteSessionFile(const SessionRecord& record) {
  auto folder = SessionFolder();
  if (!folder) return false;
  if (platform::make_dirs(*folder, 0700) != 0) return false;
  json_t* root = json_pack("{s:s, s:s, s:s, s:s}", "origin", record.origin.c_str(), "token",
                           record.token.c_str(), "userId", record.user_id.c_str(), "username",
                           record.username.c_str());
  if (!root) return false;
  if (record.logged_out) json_object_set_new(root, "loggedOut", json_true());
  char* text = json_dumps(root, JSON_COMPACT | JSON_PRESERVE_ORDER);
  json_decref(root);
  if (!text) return false;
  std::string bytes = text;
  explicit_bzero(text, strlen(text));
  free(text);
  bool ok = platform::write_atomic(*folder + "/tui-session.json", bytes);
  Wipe(bytes);
  return ok;
}

std::string SyncScript(const std::string& origin) {
  return core::Substitute(scripts::get("session_sync.js"), "__OM_ORIGIN__",
                          core::JsonString(origin));
}

void InstallSessionLink(webview::Webview* view, const std::string& origin) {
  the_view = view;
  stored_origin = OriginCut(origin);
  if (stored_origin.empty()) return;
  view->bind("omTuiLinkState", [view](const std::string& id, const std::string& args) {
    HandleSessionLinkState(view, id, args);
  }, webview::Webview::Calls::kNewest);
  view->bind("omTuiLinkSave", [view](const std::string& id, const std::string& args) {
    HandleSessionLinkSave(view, id, args);
  });
  view->init(SyncScript(stored_origin));
}

}  // namespace session_link
