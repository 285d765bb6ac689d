/*
 * Looks for a newer release on a background thread, then either replaces the program and ends the
 * process or opens the main window. UpdateCheckThread passes the reply through parsing, version
 * and address checks before Install downloads, verifies and starts the replacement script. The
 * thread does not touch GTK itself: it posts work to the main loop through Webview::dispatch,
 * using the view held in the atomic `engine`.
 */
#include "updater.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/files.hpp"
#include "core.hpp"
#include "shell.hpp"
#include "webview.hpp"

namespace updater {

namespace {

// Written by SetUpdaterEngine and StartUpdateThread and read by the update thread; while it is
// null, Splash and OpenMainWindow post nothing.
std::atomic<webview::Webview*> engine{nullptr};

const char* kDownloadText =
    "document.getElementById('status').textContent='Téléchargement de la mise à jour en "
    "cours...';document.getElementById('progressWrap').className='progress-wrap active';";
const char* kFailureText =
    "document.getElementById('status').textContent='Démarrage...';document.getElementById('"
    "progressWrap').className='progress-wrap';";
const char* kRestartText =
    "document.getElementById('status').textContent='Mise à jour installée. Redémarrage...';";

// The script is copied into the closure because it runs later, on the main loop.
void Splash(const char* script) {
  webview::Webview* view = engine.load();
  if (!view) return;
  std::string js = script;
  webview::Webview::dispatch([view, js] { view->eval(js); });
}

void OpenMainWindow() {
  if (engine.load()) webview::Webview::dispatch([] { shell::ShowMainWindow(); });
}

// readlink writes no terminating null, so the string is built from the returned length.
std::optional<std::string> ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

// True for an empty string, and the length is not checked: VerifyDownload tests for empty first,
// and its digest comparison settles the length.
bool IsHex(const std::string& s) {
  for (char c : s)
    if (!g_ascii_isxdigit(c)) return false;
  return true;
}

// Downloads, checks and installs; false when the update did not go through.
bool Install(const Release& release) {
  Splash(kDownloadText);
  // A folder made new for this update: what it holds is ours alone, and only that goes.
  const auto made = platform::fresh_dir("on-mira-update-");
  if (!made) return false;
  const std::string folder = *made;
  const std::string file = folder + "/onmira";
  const std::string script = folder + "/update.sh";
  // Removes the two known names and then the folder, ignoring errors since either file may not
  // exist yet. It returns false so that each failing step can end with `return fail()`.
  auto fail = [&] {
    (void)platform::remove_own(folder, "onmira");
    (void)platform::remove_own(folder, "update.sh");
    // "/tmp/on-mira-update-x" is split into the parent "/tmp" and the name "on-mira-update-x".
    const auto slash = folder.rfind('/');
    (void)platform::remove_own_dir(folder.substr(0, slash), folder.substr(slash + 1));
    return false;
  };
  std::string ignored;
  // Ten seconds to connect, and at most 600 for the whole transfer.
  if (!RunCurl({"10", "-m", "600", "-o", file, release.url}, &ignored)) return fail();
  std::string why;
  if (!VerifyDownload(file, release.sha256, &why)) {
    g_warning("%s", why.c_str());
    return fail();
  }
  auto exe = ExecutablePath();
  if (!exe) return fail();
  std::string text = UpdateScript(static_cast<long>(getpid()), file, *exe, folder);
  // Made executable as it is written: no chmod of a path afterwards.
  if (!platform::write_atomic(script, text, 0700)) return fail();
  Splash(kRestartText);
  std::string error;
  if (!core::SpawnDetached({"/bin/sh", script}, &error)) {
    g_warning("[Updater] Script de mise à jour non lancé : %s", error.c_str());
    return fail();
  }
  // Keeps the restart text up for two seconds. _exit then ends every thread at once without
  // running static destructors or exit handlers while the main thread is still in its loop; the
  // script, waiting for this pid, goes on from there.
  g_usleep(2 * G_USEC_PER_SEC);
  _exit(0);
}

// Each way out opens the main window, except a successful Install, which does not return. The
// request is capped at five seconds, so with the initial pause a silent service delays the window
// by about seven.
void UpdateCheckThread() {
  g_usleep(2 * G_USEC_PER_SEC);
  std::string address = core::ServiceOrigin() + "/api/desktop/latest?platform=linux";
  if (address.size() > 511) return OpenMainWindow();
  std::string body;
  if (!RunCurl({"3", "-m", "5", address}, &body) || body.empty()) return OpenMainWindow();
  auto release = ParseRelease(body);
  if (!release) return OpenMainWindow();
  auto version = ParseVersion(release->version);
  if (!version) return OpenMainWindow();
  auto exe = ExecutablePath();
  bool newer = IsNewer(*version);
  // The script copies over the executable, so the file itself must be writable by this user. When
  // it is not, nothing is downloaded.
  if (newer && (!exe || access(exe->c_str(), W_OK) != 0)) {
    g_message(
        "[Updater] Version %s available; this binary is managed by the package manager, the "
        "update comes from the repository.",
        release->version.c_str());
    return OpenMainWindow();
  }
  if (!newer) return OpenMainWindow();
  if (!IsAllowedDownload(release->url)) {
    g_warning("[Updater] Adresse de téléchargement refusée (hors du service ou sans https) : %s",
              release->url.c_str());
    return OpenMainWindow();
  }
  if (!Install(*release)) {
    Splash(kFailureText);
    OpenMainWindow();
  }
}

}  // namespace

void SetUpdaterEngine(webview::Webview* view) { engine.store(view); }
webview::Webview* View() { return engine.load(); }

// The view is stored before the thread starts, so the thread finds it. Nobody joins the thread;
// storing null through SetUpdaterEngine is what stops its later posts.
void StartUpdateThread(webview::Webview* view) {
  engine.store(view);
  std::thread(UpdateCheckThread).detach();
}

bool RunCurl(const std::vector<std::string>& args, std::string* out) {
  // The list ends with --connect-timeout, so the first of `args` becomes its value: {"3", "-m",
  // "5", address} gives "--connect-timeout 3 -m 5 address". --fail turns an HTTP error status into
  // a non-zero exit.
  std::vector<std::string> argv = {"curl",  "-sS",          "--fail",  "--location",
                                   "--proto", "=https",     "--proto-redir", "=https",
                                   "--connect-timeout"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  int status = core::RunCapture(argv, out, &error);
  if (status < 0) g_warning("[Updater] curl introuvable : %s", error.c_str());
  return status == 0;
}

std::optional<Release> ParseRelease(const std::string& body) {
  json_t* root = json_loadb(body.data(), body.size(), 0, nullptr);
  std::optional<Release> out;
  const char* url = core::StringMember(root, "url");
  const char* version = core::StringMember(root, "version");
  if (json_is_object(root) && url && version) {
    Release r{url, version, ""};
    if (const char* sha = core::StringMember(root, "sha256")) {
      // GLib's checksum is lower-case hex and the later comparison is exact, so the digest is
      // folded to lower case here.
      gchar* lower = g_ascii_strdown(sha, -1);
      r.sha256 = lower;
      g_free(lower);
      // A digest that cannot be one still has to be matched, so it never is.
      if (r.sha256.empty()) r.sha256 = "-";
    }
    out = r;
  }
  json_decref(root);
  return out;
}

// "v2.8.5-beta" gives {2, 8, 5}, "2.8" gives {2, 8, 0}, and a text without digits gives none. A
// fourth field is ignored.
std::optional<Version> ParseVersion(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && !g_ascii_isdigit(text[i])) ++i;
  Version v{0, 0, 0};
  for (int field = 0; field < 3; ++field) {
    if (i >= text.size() || !g_ascii_isdigit(text[i])) {
      if (field == 0) return std::nullopt;
      break;
    }
    long n = 0;
    while (i < text.size() && g_ascii_isdigit(text[i])) {
      // Digits beyond the ninth are skipped but not added, so a field stays at or below 999999999
      // and cannot overflow a long.
      if (n < 100000000) n = n * 10 + (text[i] - '0');
      ++i;
    }
    v[field] = n;
    if (i >= text.size() || text[i] != '.') break;
    ++i;
  }
  return v;
}

// An equal version is not newer, so the running one is not installed again. kProgramVersion must
// contain a digit, since the parsed value is dereferenced directly.
bool IsNewer(const Version& v) {
  static const Version mine = *ParseVersion(core::kProgramVersion);
  return v > mine;
}

bool IsAllowedDownload(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return false;
  // When the service origin itself is not https, no download is allowed at all.
  if (core::ServiceOrigin().rfind("https://", 0) != 0) return false;
  // Spaces, control characters and DEL are refused. The unsigned type keeps bytes from 0x80 up
  // from turning negative and being caught by the first test.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return core::IsServiceUrl(url);
}

bool VerifyDownload(const std::string& path, const std::string& sha256, std::string* why) {
  std::optional<std::string> data = platform::read_file(path, kMaxDownloadBytes);
  if (!data) {
    *why = "[Updater] Fichier téléchargé illisible : mise à jour ignorée.";
    return false;
  }
  // The literal is in two parts because "\x7fE" would read the E as another hex digit.
  bool elf = data->size() >= 4 && std::memcmp(data->data(), "\x7f" "ELF", 4) == 0;
  std::string digest;
  if (elf && !sha256.empty()) {
    gchar* d = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(data->data()), data->size());
    digest = d;
    g_free(d);
  }
  data.reset();
  if (!elf) {
    *why = "[Updater] Le fichier reçu n'est pas un exécutable Linux : mise à jour ignorée.";
    return false;
  }
  // The IsHex test also refuses the "-" that ParseRelease puts in place of an empty digest.
  if (!sha256.empty() && (!IsHex(sha256) || digest != sha256)) {
    *why = "[Updater] L'empreinte SHA-256 du fichier reçu ne correspond pas : mise à jour ignorée.";
    return false;
  }
  return true;
}

// `kill -0` sends no signal and only tests whether the process exists; the wait matters because
// Linux refuses writes to a running executable. chmod depends on the copy, but the clean-up and
// the restart are separate lines and run either way. Paths are shell-quoted, so one with spaces
// stays a single argument.
std::string UpdateScript(long pid, const std::string& downloaded, const std::string& exe,
                         const std::string& folder) {
  auto q = [](const std::string& s) {
    gchar* quoted = g_shell_quote(s.c_str());
    std::string out = quoted;
    g_free(quoted);
    return out;
  };
  std::string e = q(exe);
  return "#!/bin/sh\nwhile kill -0 " + std::to_string(pid) +
         " 2>/dev/null; do sleep 1; done\ncp " + q(downloaded) + " " + e + " && chmod +x " + e +
         "\nrm -rf " + q(folder) + "\nexec " + e + "\n";
}

}  // namespace updater
