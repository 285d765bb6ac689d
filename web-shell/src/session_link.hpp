#pragma once
// Hands the web sign-in to the service's terminal client: a script on the service's page
// exchanges it for an API token, and the shell keeps that token in tui-session.json.
#include <cstddef>
#include <optional>
#include <string>

namespace webview {
class Webview;
}

namespace session_link {

struct SessionRecord {
  std::string origin, token, user_id, username;
  bool logged_out = false;
  // The token is a secret: its memory is wiped when the record goes.
  ~SessionRecord();
};

void InstallSessionLink(webview::Webview* view, const std::string& origin);
// True when the page shown now is on the stored origin (scheme, host and port).
bool IsPageOriginAllowed();

// `on-mira` under $XDG_CONFIG_HOME when that is absolute, else under $HOME/.config.
std::optional<std::string> SessionFolder();
// The record holds a few hundred bytes; a larger file is none of ours.
inline constexpr std::size_t kMaxSessionFileBytes = 65535;
// False when the file is missing, unreadable (a pipe, a folder: never waited on), larger than
// kMaxSessionFileBytes or not a record.
bool ReadSessionFile(SessionRecord* out);
bool WriteSessionFile(const SessionRecord& record);
// 32 to 200 hexadecimal characters.
bool IsValidToken(const std::string& token);

std::string SyncScript(const std::string& origin);

}  // namespace session_link
