#pragma once
// The client's one source of pictures: covers, avatars, banners, tiny blurred covers and the
// glass scenes. Loader threads read an image from the disk cache or the network, decode and
// scale it; the UI thread uploads the results as textures within a per-frame budget.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging.hpp"

namespace images {

inline constexpr std::size_t kMaxDownload = 16u << 20;              // 16 MiB
inline constexpr std::uint64_t kDiskHigh = 157'286'400;             // 150 MiB
inline constexpr std::uint64_t kDiskLow = 117'964'800;              // 112.5 MiB
inline constexpr std::uint64_t kUploadBudget = 2'097'152;           // per frame
inline constexpr std::uint64_t kMemoryHigh = 67'108'864;            // 64 MiB
inline constexpr std::uint64_t kMemoryLow = 50'331'648;             // 48 MiB
inline constexpr int kPlainMax = 480;
inline constexpr const char* kLogTarget = "onmira_tavrel::images";

// SipHash-1-3, 64-bit, with an all-zero key.
std::uint64_t siphash13(std::string_view bytes);

// The image cache folder in the data directory, formed anew at each call.
std::string cache_dir();
// The URL's cache file: its SipHash (with a closing 0xFF byte) as 16 lower-case hex digits.
std::string cache_file(std::string_view url);
// The image bytes from the disk cache or else the network (no access token). A complete
// download is cached; a body cut at 16 MiB is returned but not cached.
std::optional<std::string> fetch(std::string_view url);
// Trims the disk cache to 112.5 MiB once it holds more than 150 MiB, oldest files first.
void prune_disk_cache();

// The URL a key downloads: the text after "glass:", "glass-color:" or "tiny:" (with an optional
// "vivid:" before the first two), else the whole key.
std::string_view url_of(std::string_view key);
// One loader job: the picture a key names, decoded and scaled (straight alpha), or none.
// A cached file that does not decode is deleted so that a later try downloads it again.
std::optional<imaging::Image> load(std::string_view key);

}  // namespace images
