#pragma once
// What every part of the shell shares: the service origin, the version, the folders, the
// small standard-error logger, the binding reply helpers and the one way outside programs
// are run and their output captured.
#include <glib.h>
#include <jansson.h>

#include <functional>
#include <string>
#include <vector>

namespace core {

inline constexpr const char* kProgramVersion = "2.8.5";
// Settings of the injected scripts: the web-font style sheet, and the video service's two
// image hosts (covers are recognised by them; the first one serves thumbnails).
inline constexpr const char* kFontUrl =
    "https://fonts.googleapis.com/css2?family=Roboto:wght@400;500;700&display=swap";
inline constexpr const char* kImageHosts[] = {"i.ytimg.com", "img.youtube.com"};

// "https://host[:port]" without a trailing slash: ONMIRA_ORIGIN, else the build's default.
std::string ServiceOrigin();
// The origin's host name alone (no port, lower case), for the link policy.
std::string ServiceHost();

// `url` cut after its host: from the first "/" after "://" on, and at the first "?" or "#".
std::string OriginOf(const std::string& url);
// True when `url` is on the service origin (scheme, host and port equal).
bool IsServiceUrl(const std::string& url);
// True when `host` is the service's host or one of its sub-domains (ASCII case ignored).
bool IsServiceHost(const std::string& host);

// `on-mira` under the user configuration and data directories (GLib's).
std::string ConfigDir();
std::string DataDir();

// Levels: 0 debug (dropped), 1 info, 2 warning, other error.
void LogLine(int level, const char* format, ...) G_GNUC_PRINTF(2, 3);

// Files are read, written and removed through the file layer both programs share
// (base/files.hpp, base/stored.hpp); its warnings come out through LogLine.

// The JSON text of a text value ("\"...\""), for scripts built around a value.
std::string JsonString(const std::string& text);
// Compact JSON of `value` (any type); `fallback` when it cannot be encoded.
std::string JsonCompact(const json_t* value, const std::string& fallback);
// The argument array of a bound call; null when the text is not a JSON array. An empty
// text counts as an empty array. The caller owns the result.
json_t* ParseArgs(const std::string& args);
// A member or element as text; null when missing or not a text.
const char* StringAt(const json_t* array, size_t index);
const char* StringMember(const json_t* object, const char* key);

// At most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t limit);

// At most `chars` characters (code points) of the UTF-8 `text`, cut between two of them.
std::string CutChars(const std::string& text, size_t chars);

// Runs `fire` on the main loop at most once every `gap_ms`: a request while a run is due joins
// it, the first one after a quiet spell runs at the next turn. `fire` calls `Ran` once it has
// done its work, which starts the gap again (work it could not do yet starts none).
class Throttle {
 public:
  Throttle(int gap_ms, void (*fire)()) : gap_ms_(gap_ms), fire_(fire) {}
  Throttle(const Throttle&) = delete;
  Throttle& operator=(const Throttle&) = delete;
  void Request();
  void Ran() { last_ = g_get_monotonic_time() / 1000; }
  void Stop();

 private:
  static gboolean Due(gpointer self);
  int gap_ms_;
  void (*fire_)();
  gint64 last_ = 0;  // monotonic milliseconds
  guint timer_ = 0;
};

// Replaces every `placeholder` in `text` by `value`.
std::string Substitute(std::string text, const std::string& placeholder, const std::string& value);

// Runs a program found on the PATH without a shell (standard input and error on /dev/null)
// and waits for it. `out` (when given) receives standard output.
// Returns the exit status, or -1 (with `error` set) when it could not be started.
int RunCapture(const std::vector<std::string>& argv, std::string* out, std::string* error);
// Starts a program found on the PATH without a shell and without waiting.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* error);
// The same, the program's end reaped on the main loop, where `ended` then runs.
bool SpawnReaped(const std::vector<std::string>& argv, std::function<void()> ended);

}  // namespace core
