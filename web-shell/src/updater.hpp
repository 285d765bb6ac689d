#pragma once
// The self-updater: while the splash shows, asks the service for a newer shell, downloads and
// checks it, and hands over to a small script that replaces the executable once this process
// has ended. Every other outcome opens the main window.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace webview {
class Webview;
}

namespace updater {

using Version = std::array<long, 3>;

struct Release {
  std::string url;
  std::string version;
  std::string sha256;  // lower-case hex, empty when the reply carries none
};

void SetUpdaterEngine(webview::Webview* view);
webview::Webview* View();
void StartUpdateThread(webview::Webview* view);

// curl over HTTPS only (redirects included), certificate verified. `args` starts with the
// connect time-out in seconds. True when curl ran and ended with status 0.
bool RunCurl(const std::vector<std::string>& args, std::string* out);

// The release record of a reply: none when it is not an object or has no text "url" or
// "version".
std::optional<Release> ParseRelease(const std::string& body);
// Skips leading non-digits, then up to three dot-separated whole numbers (missing ones 0).
std::optional<Version> ParseVersion(const std::string& text);
// Field by field against the running version: folding the fields into one number would take
// 2.7.150 for newer than 2.8.5 and install an older shell.
bool IsNewer(const Version& v);
// Only an https address on the service origin may deliver an executable: it is run as the
// user, so nobody but the service, over verified TLS, may hand one over.
bool IsAllowedDownload(const std::string& url);
// The most bytes a downloaded program is read to for its check: the shell is a few MiB.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t{64} << 20;
// The downloaded file is an ELF file (a regular one, at most kMaxDownloadBytes) and, when
// `sha256` is given, has that digest.
bool VerifyDownload(const std::string& path, const std::string& sha256, std::string* why);
// update.sh: waits for `pid` to end, copies the file over the executable and starts it.
std::string UpdateScript(long pid, const std::string& downloaded, const std::string& exe,
                         const std::string& folder);

}  // namespace updater
