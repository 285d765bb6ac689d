/*
 * Holds the helpers the bridge and the Discord code build on: origin checks, logging, JSON text,
 * text cutting, a main-loop throttle and child processes. The origin is read from the environment
 * on each call, and both the URL check and the host check derive from it. JSON helpers accept null
 * from one another, so a failed parse flows through to a null text without extra tests. Process
 * helpers share one argument layout and differ in who waits for the child: the caller, GLib or a
 * watch on the main loop.
 */
#include "core.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/files.hpp"

#ifndef WS_DEFAULT_ORIGIN
#define WS_DEFAULT_ORIGIN "https://onmira.fr"
#endif

namespace core {

std::string ServiceOrigin() {
  const char* env = g_getenv("ONMIRA_ORIGIN");
  std::string o = env && *env ? env : WS_DEFAULT_ORIGIN;
  while (!o.empty() && o.back() == '/') o.pop_back();
  if (o.size() > 4095) o.resize(4095);
  return o;
}

// An origin that GLib cannot parse gives an empty host, which `IsServiceHost` treats as matching
// nothing.
std::string ServiceHost() {
  GUri* uri = g_uri_parse(ServiceOrigin().c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host;
  if (uri) {
    if (g_uri_get_host(uri)) host = g_uri_get_host(uri);
    g_uri_unref(uri);
  }
  gchar* lower = g_ascii_strdown(host.c_str(), -1);
  host = lower;
  g_free(lower);
  return host;
}

std::string OriginOf(const std::string& url) {
  std::string out = url;
  size_t cut = out.find_first_of("?#");
  if (cut != std::string::npos) out.resize(cut);
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t slash = out.find('/', scheme + 3);
    if (slash != std::string::npos) out.resize(slash);
  }
  return out;
}

bool IsServiceUrl(const std::string& url) {
  std::string mine = OriginOf(ServiceOrigin());
  // Without this test, an empty origin would equal an empty page address.
  if (mine.empty() || mine.find("://") == std::string::npos) return false;
  std::string theirs = OriginOf(url);
  return g_ascii_strcasecmp(mine.c_str(), theirs.c_str()) == 0;
}

bool IsServiceHost(const std::string& host) {
  std::string mine = ServiceHost();
  if (mine.empty() || host.empty()) return false;
  gchar* lower = g_ascii_strdown(host.c_str(), -1);
  std::string h = lower;
  g_free(lower);
  if (h == mine) return true;
  // The dot before the matching tail makes it a sub-domain: with "a.fr" as the service,
  // "music.a.fr" has its dot at index 5 and passes, while "bada.fr" has a "d" there and fails.
  return h.size() > mine.size() + 1 && h.compare(h.size() - mine.size(), mine.size(), mine) == 0 &&
         h[h.size() - mine.size() - 1] == '.';
}

std::string ConfigDir() {
  gchar* p = g_build_filename(g_get_user_config_dir(), "on-mira", nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

std::string DataDir() {
  gchar* p = g_build_filename(g_get_user_data_dir(), "on-mira", nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

// Messages are cut to 2047 bytes. Line ends at the tail are dropped because one is added on
// output.
void LogLine(int level, const char* format, ...) {
  if (level == 0) return;
  const char* label = level == 1 ? "INFO " : level == 2 ? "WARN " : "ERROR";
  char message[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  size_t n = strlen(message);
  while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r')) message[--n] = '\0';
  fprintf(stderr, "[%s] %s\n", label, message);
}

namespace {
// The file layer's warnings (a settings file held unread) join the shell's own lines.
void WarnFiles(std::string_view message) {
  LogLine(2, "%.*s", static_cast<int>(message.size()), message.data());
}
// The variable exists for its initialiser, which installs the hook during static initialisation.
const bool files_hooked = (files::set_log(&WarnFiles), true);
}  // namespace

// Text that is not valid UTF-8 makes `json_stringn` return null, and the result is then an empty
// JSON string.
std::string JsonString(const std::string& text) {
  json_t* s = json_stringn(text.data(), text.size());
  std::string out = JsonCompact(s, "\"\"");
  json_decref(s);
  return out;
}

std::string JsonCompact(const json_t* value, const std::string& fallback) {
  if (!value) return fallback;
  char* dumped = json_dumps(value, JSON_ENCODE_ANY | JSON_COMPACT);
  if (!dumped) return fallback;
  std::string out = dumped;
  free(dumped);
  return out;
}

json_t* ParseArgs(const std::string& args) {
  if (args.empty()) return json_array();
  json_t* v = json_loadb(args.data(), args.size(), JSON_DECODE_ANY, nullptr);
  if (!v || !json_is_array(v)) {
    json_decref(v);
    return nullptr;
  }
  return v;
}

// The returned pointer belongs to the array and lasts only as long as it does. A null array, as
// `ParseArgs` may return, gives null.
const char* StringAt(const json_t* array, size_t index) {
  const json_t* v = json_array_get(array, index);
  return json_is_string(v) ? json_string_value(v) : nullptr;
}

const char* StringMember(const json_t* object, const char* key) {
  const json_t* v = json_object_get(object, key);
  return json_is_string(v) ? json_string_value(v) : nullptr;
}

// With a limit of 2, "aé" (bytes 61 C3 A9) steps back from A9 to C3 and leaves "a".
std::string CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// For "aéb" and 2 characters, the count reaches 2 after "é", and the loop stops at "b", byte 3.
std::string CutChars(const std::string& text, size_t chars) {
  size_t at = 0;
  for (size_t n = 0; at < text.size(); ++at) {
    // Each character starts with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && n++ == chars) break;
  }
  return at >= text.size() ? text : text.substr(0, at);
}

// The search resumes after the inserted value, so a placeholder inside the value is left alone.
// `placeholder` must not be empty, since an empty one matches at every position.
std::string Substitute(std::string text, const std::string& placeholder, const std::string& value) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

// With a gap of 1000 ms and a last run 300 ms ago, the timer is set for 700 ms. The timer holds a
// bare `this`, so call `Stop` before destroying an object with a run due.
void Throttle::Request() {
  if (timer_) return;
  gint64 elapsed = g_get_monotonic_time() / 1000 - last_;
  guint delay = elapsed <= gap_ms_ ? static_cast<guint>(gap_ms_ - elapsed) : 0;
  timer_ = g_timeout_add(delay, Due, this);
}

void Throttle::Stop() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

gboolean Throttle::Due(gpointer self) {
  auto* t = static_cast<Throttle*>(self);
  // Cleared before `fire_`, so that a `Request` made from inside it can arm a new timer.
  t->timer_ = 0;
  t->fire_();
  return G_SOURCE_REMOVE;
}

namespace {
// The pointers borrow from `argv`, which must stay alive and unchanged while they are used.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}
}  // namespace

// Blocks the calling thread until the program ends. Output is kept up to its first NUL byte, and a
// program ended by a signal gives 128.
int RunCapture(const std::vector<std::string>& argv, std::string* out, std::string* error) {
  std::vector<char*> args = Argv(argv);
  gchar* captured = nullptr;
  gsize len = 0;
  gint status = 0;
  GError* err = nullptr;
  GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL |
                                               (out ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
  gboolean ok = g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr,
                             out ? &captured : nullptr, nullptr, &status, &err);
  if (!ok) {
    if (error) *error = err ? err->message : "";
    g_clear_error(&err);
    return -1;
  }
  if (out) {
    len = captured ? strlen(captured) : 0;
    out->assign(captured ? captured : "", len);
  }
  g_free(captured);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128;
}

bool SpawnDetached(const std::vector<std::string>& argv, std::string* error) {
  std::vector<char*> args = Argv(argv);
  GError* err = nullptr;
  GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL);
  gboolean ok = g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, &err);
  if (!ok && error) *error = err ? err->message : "";
  g_clear_error(&err);
  return ok;
}

namespace {
void OnReaped(GPid pid, gint, gpointer data) {
  g_spawn_close_pid(pid);
  (*static_cast<std::function<void()>*>(data))();
}
void FreeEnded(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

// On false, `ended` never runs. On true, the watch owns a heap copy of it, which `FreeEnded`
// deletes once the watch is gone. `G_SPAWN_DO_NOT_REAP_CHILD` is needed for the watch to collect
// the exit itself.
bool SpawnReaped(const std::vector<std::string>& argv, std::function<void()> ended) {
  std::vector<char*> args = Argv(argv);
  GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr))
    return false;
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, OnReaped,
                         new std::function<void()>(std::move(ended)), FreeEnded);
  return true;
}

}  // namespace core
