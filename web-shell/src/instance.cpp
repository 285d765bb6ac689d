#include "instance.hpp"

#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/files.hpp"
#include "base/stored.hpp"
#include "core.hpp"
#include "updater.hpp"
#include "webview.hpp"

namespace instance {

namespace {

constexpr size_t kMaxMessage = 2047;
constexpr size_t kMaxSocketPath = 107;

int lock_fd = -1;
int sock_fd = -1;
std::string sock_path;
guint watch_id = 0;
webview::Webview* watched = nullptr;

std::mutex target_mu;
std::string target;

std::string AddressPrefix() { return core::ServiceOrigin() + "/?"; }

bool FillAddress(sockaddr_un* addr, const std::string& path) {
  if (path.size() > kMaxSocketPath) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

std::string RuntimeFile(const char* name) {
  gchar* p = g_build_filename(g_get_user_runtime_dir(), name, nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

void Forward(const std::optional<std::string>& start_target) {
  std::string message = start_target ? *start_target : "show";
  if (start_target && (start_target->rfind(AddressPrefix(), 0) != 0 ||
                       start_target->size() > kMaxMessage))
    message.clear();
  if (!message.empty() && !sock_path.empty()) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    if (fd >= 0 && FillAddress(&addr, sock_path)) {
      for (int attempt = 0; attempt < 10; ++attempt) {
        if (sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                   sizeof addr) >= 0)
          break;
        g_usleep(50 * 1000);
      }
    }
    if (fd >= 0) close(fd);
  }
  fputs("Onmira is already running.\n", stderr);
  close(lock_fd);
  lock_fd = -1;
  _exit(0);
}

// The kernel keeps only a few datagrams for a reader that lags and then holds every sender
// back; a page opened per datagram would keep a flood's sender writing for as long as the
// pages take, and a link sent meanwhile would land inside the flood and be replaced by it. So
// the waiting datagrams are read at once (at most 256 per turn, so that a sender that never
// stops still leaves the main loop its other work) and only the newest address is opened, at
// most once every 200 ms.
constexpr int kMaxBatch = 256;
void OpenPending();
core::Throttle opener{200, OpenPending};

// What the datagrams read so far ask for: the newest address, and whether to present the window.
std::optional<std::string> pending_link;
bool pending_show = false;

void OpenPending() {
  if (pending_link) {
    g_message("[DeepLink] Opening %s", pending_link->c_str());
    OpenLinkUrl(*pending_link);
    pending_link.reset();
  }
  if (pending_show && watched && watched->window()) {
    gtk_widget_show(GTK_WIDGET(watched->window()));
    gtk_window_present(watched->window());
  }
  pending_show = false;
  opener.Ran();
}

gboolean OnLinkMessage(gint fd, GIOCondition condition, gpointer) {
  if (condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) return G_SOURCE_CONTINUE;
  char buf[kMaxMessage];
  for (int i = 0; i < kMaxBatch; ++i) {
    // MSG_TRUNC gives the datagram's whole length: a longer one is dropped, not opened cut.
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
    if (n <= 0) break;
    if (static_cast<size_t>(n) > sizeof buf) continue;
    std::string text(buf, static_cast<size_t>(n));
    if (text != "show") {
      if (text.rfind(AddressPrefix(), 0) != 0) continue;
      pending_link = std::move(text);
    }
    pending_show = true;
  }
  if (pending_show) opener.Request();
  return G_SOURCE_CONTINUE;
}

// Appends `c` percent-encoded unless it is unreserved.
void Encode(std::string& out, unsigned char c) {
  if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
    out += static_cast<char>(c);
    return;
  }
  char hex[4];
  g_snprintf(hex, sizeof hex, "%%%02X", c);
  out += hex;
}

}  // namespace

std::string LockPath() { return RuntimeFile("on-mira.lock"); }
std::string SocketPath() { return RuntimeFile("on-mira-deep-link.sock"); }

void AcquireSingleInstance(const std::optional<std::string>& start_target) {
  std::string lock = LockPath();
  sock_path = SocketPath();
  // Taken without blocking: a pipe, a folder or a user's file at the lock's path is left as it
  // is, and this start runs without the single-instance guard rather than never starting.
  int error = 0;
  lock_fd = platform::open_lock(lock, &error);
  if (lock_fd < 0) {
    core::LogLine(2, "[Instance] Verrou d'instance unique inutilisable (%s) : %s", lock.c_str(),
                  stored::reason(error).c_str());
    sock_path.clear();
    return;
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) Forward(start_target);
  sock_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock_fd < 0) {
    sock_path.clear();
    return;
  }
  sockaddr_un addr;
  if (!FillAddress(&addr, sock_path)) {
    close(sock_fd);
    sock_fd = -1;
    sock_path.clear();
    return;
  }
  // Only an old socket is replaced: a user's file at that path stays, and links are not opened.
  if (int e = platform::clear_socket_path(sock_path)) {
    core::LogLine(2, "[Instance] Liens entre instances indisponibles (%s) : %s", sock_path.c_str(),
                  e == EEXIST ? "ce n'est pas un socket" : stored::reason(e).c_str());
    close(sock_fd);
    sock_fd = -1;
    sock_path.clear();
    return;
  }
  if (bind(sock_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(sock_fd);
    sock_fd = -1;
    sock_path.clear();
    return;
  }
  (void)platform::chmod_socket(sock_path, 0600);
}

void WatchLinkSocket(webview::Webview* view) {
  watched = view;
  if (sock_fd >= 0 && watch_id == 0)
    watch_id = g_unix_fd_add(sock_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
                             OnLinkMessage, nullptr);
}

void ReleaseSingleInstance() {
  if (watch_id) g_source_remove(watch_id);
  watch_id = 0;
  opener.Stop();
  pending_link.reset();
  pending_show = false;
  if (sock_fd >= 0) close(sock_fd);
  sock_fd = -1;
  if (!sock_path.empty()) (void)platform::clear_socket_path(sock_path);
  sock_path.clear();
  if (lock_fd >= 0) {
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
  }
  lock_fd = -1;
  watched = nullptr;
}

std::optional<std::string> DeepLinkToUrl(const char* text) {
  if (!text || !*text) return std::nullopt;
  // The path stays encoded so that the id is decoded exactly once and an encoded "/" is
  // part of it, not a separator.
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> out;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const char* key = nullptr;
  if (scheme && host && g_ascii_strcasecmp(scheme, "on-mira") == 0) {
    if (g_ascii_strcasecmp(host, "track") == 0) key = "play";
    if (g_ascii_strcasecmp(host, "playlist") == 0) key = "share";
  }
  if (key) {
    std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    size_t start = path.find_first_not_of('/');
    std::string segment;
    if (start != std::string::npos) segment = path.substr(start, path.find('/', start) - start);
    gchar* decoded = segment.empty() ? nullptr : g_uri_unescape_string(segment.c_str(), nullptr);
    if (decoded && *decoded && strlen(decoded) <= 256) {
      std::string id;
      for (const char* p = decoded; *p; ++p) Encode(id, static_cast<unsigned char>(*p));
      out = core::ServiceOrigin() + "/?" + key + "=" + id;
    }
    g_free(decoded);
  }
  g_uri_unref(uri);
  return out;
}

std::optional<std::string> ParseStartupLink(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (auto url = DeepLinkToUrl(argv[i])) return url;
  return std::nullopt;
}

void SetStartTarget(const char* text) {
  std::lock_guard<std::mutex> g(target_mu);
  target = text && *text ? text : core::ServiceOrigin();
}

std::string StartTarget() {
  std::lock_guard<std::mutex> g(target_mu);
  return target.empty() ? core::ServiceOrigin() : target;
}

void OpenLinkUrl(const std::string& url) {
  if (url.empty()) return;
  SetStartTarget(url.c_str());
  if (webview::Webview* view = updater::View()) view->navigate(url);
}

}  // namespace instance
