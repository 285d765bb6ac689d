#pragma once
// Crash dumps left in the log directory by an earlier run, sent to the service once at the next
// start on a background thread. Their only traces are log records and marker files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace crash {

inline constexpr std::size_t kDumpCap = 8u << 20;   // 8 MiB
inline constexpr std::size_t kLogTail = 64u << 10;  // 64 KiB
// A dump's note is a few lines; a larger one is sent as no note.
inline constexpr std::size_t kNoteCap = 64u << 10;
inline constexpr const char* kLogTarget = "onmira_tavrel::crash";

// Starts the "crash-reports" thread and returns at once.
void upload_pending();
// The upload pass itself, on the calling thread.
void upload_now();
// The last 64 KiB of the log file as text (invalid UTF-8 replaced); empty when unreadable.
std::string log_tail();
std::string base64(std::string_view bytes);

}  // namespace crash
