#pragma once
// One shell per user: the lock file and the deep-link datagram socket in the runtime folder,
// the mapping of on-mira:// links to service addresses, and the start target.
#include <optional>
#include <string>

namespace webview {
class Webview;
}

namespace instance {

// Takes the lock, or forwards the start target (or "show") to the running shell and ends
// the process with status 0.
void AcquireSingleInstance(const std::optional<std::string>& start_target);
void WatchLinkSocket(webview::Webview* view);
void ReleaseSingleInstance();

// The service address for an on-mira://track/ID or on-mira://playlist/ID link.
std::optional<std::string> DeepLinkToUrl(const char* text);
// The first argument after the program name that maps to an address.
std::optional<std::string> ParseStartupLink(int argc, char** argv);

void SetStartTarget(const char* text);
std::string StartTarget();
// Stores the address as start target and opens it at once when the view is ready.
void OpenLinkUrl(const std::string& url);

// The lock file and socket paths (for tests and the teardown).
std::string LockPath();
std::string SocketPath();

}  // namespace instance
