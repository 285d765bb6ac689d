#pragma once
// Self-update of a per-user installation: the newest release asked of the service, its
// installer downloaded and checked (size, SHA-256, program signature), started on request.
// Plain functions, callable from any thread; the update state lives in the app.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace updater {

inline constexpr const char* kPlatform = "windows-tavrel";
inline constexpr const char* kInstallerName = "OnmiraTavrelSetup.exe";
inline constexpr std::uint64_t kMaxSize = 209'715'200;
inline constexpr const char* kLogTarget = "onmira_tavrel::updater";

struct Release {
  std::string version, notes, url, sha256;
  std::uint64_t size = 0;
  bool mandatory = false;
  bool operator==(const Release&) const = default;
};

namespace state {
struct Idle {};
struct Checking {};
struct UpToDate {};
struct Downloading {
  Release release;
};
struct Ready {
  Release release;
  std::string path;
};
struct Failed {
  std::string message;
};
}  // namespace state
using State = std::variant<state::Idle, state::Checking, state::UpToDate, state::Downloading,
                           state::Ready, state::Failed>;

using Version = std::array<std::uint32_t, 4>;
std::optional<Version> parse_version(std::string_view text);
// The newer release the service announces, none when there is none, or a French error.
om::Result<std::optional<Release>, std::string> check(std::string_view origin, std::string_view current);
om::Result<std::monostate, std::string> verify(const std::string& path, const Release& release);
// The verified installer's path in the directory (downloaded unless already there). Earlier
// installers and partial files there go; nothing else is removed, and a directory reached
// through a symbolic link is not used.
om::Result<std::string, std::string> download(std::string_view origin, const Release& release,
                                              const std::string& dir);
// Starts the installer without waiting; the system's error text when it cannot start.
om::Result<std::monostate, std::string> start_installer(const std::string& path, bool relaunch);
bool installed();
// Removes a downloaded installer (one of the updater's own names, a regular file).
void discard(const std::string& path);
// Removes every installer and partial file of the updates directory, then the directory once
// it is empty; anything else in it stays.
void discard_downloads();
std::string updates_dir();
std::string installer_path(const std::string& dir, const Release& release);
std::string hex(std::string_view bytes);

}  // namespace updater
