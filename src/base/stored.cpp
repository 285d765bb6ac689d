#include "base/stored.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "base/applog.hpp"

namespace stored {
namespace {

struct Hold {
  int error;
  bool told = false;
};
struct Holds {
  std::mutex mu;
  std::map<std::string, Hold> paths;
};
Holds& holds() {
  static Holds h;
  return h;
}

}  // namespace

Bytes read_whole(const std::string& path) {
  Bytes out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) out.error = errno;
    return out;
  }
  std::string bytes;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = errno;  // a directory opens, then fails here
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.bytes = std::move(bytes);
  return out;
}

Bytes read(const std::string& path) {
  Bytes out = read_whole(path);
  Holds& h = holds();
  std::lock_guard<std::mutex> g(h.mu);
  if (!out.error) {
    h.paths.erase(path);
  } else if (auto it = h.paths.find(path); it == h.paths.end() || it->second.error != out.error) {
    // Start-up may read a file more than once (desktop.json: the window, then the state).
    h.paths[path] = Hold{out.error};
    applog::warn("onmira_tavrel::platform",
                 applog::fill("{} illisible ({}) : défauts pour cette session, le fichier n'est pas remplacé",
                              {path, std::strerror(out.error)}));
  }
  return out;
}

std::optional<int> held(const std::string& path) {
  Holds& h = holds();
  std::lock_guard<std::mutex> g(h.mu);
  auto it = h.paths.find(path);
  if (it == h.paths.end()) return std::nullopt;
  return it->second.error;
}

std::optional<int> news(const std::string& path) {
  Holds& h = holds();
  std::lock_guard<std::mutex> g(h.mu);
  auto it = h.paths.find(path);
  if (it == h.paths.end() || it->second.told) return std::nullopt;
  it->second.told = true;
  return it->second.error;
}

std::string reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "accès refusé";
    case EISDIR:
      return "un dossier porte ce nom";
    case ELOOP:
      return "lien symbolique en boucle";
    case EIO:
      return "erreur de lecture du disque";
    default:
      return std::strerror(error);
  }
}

}  // namespace stored
