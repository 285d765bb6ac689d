#include "base/stored.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "base/files.hpp"

namespace stored {
namespace {

struct Hold {
  int error;
  bool told = false;
};
struct Holds {
  std::mutex mu;
  std::map<std::string, Hold> paths;
  std::map<std::string, std::size_t> flawed;  // path → hash of the bytes last reported
};
Holds& holds() {
  static Holds h;
  return h;
}

}  // namespace

namespace {

// The file opened for reading when it is a regular one; -1 with `out.error` set otherwise.
int open_regular(const std::string& path, struct stat& st, Bytes& out) {
  // Without O_NONBLOCK a pipe in the file's place would block here until a writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all (ENXIO): no more a file than a pipe is.
    if (errno == ENXIO) out.error = kNotAFile;
    else if (errno != ENOENT && errno != ENOTDIR) out.error = errno;
    return -1;
  }
  int error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  // A pipe never ends and a device like /dev/zero never stops giving: only files are read.
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!S_ISREG(st.st_mode)) error = kNotAFile;
  if (!error) return fd;
  out.error = error;
  ::close(fd);
  return -1;
}

}  // namespace

Bytes read_whole(const std::string& path, std::size_t cap) {
  Bytes out;
  struct stat st;
  const int fd = open_regular(path, st, out);
  if (fd < 0) return out;
  auto fail = [&](int error) {
    out.error = error;
    ::close(fd);
    return out;
  };
  if (static_cast<std::uint64_t>(st.st_size) > cap) return fail(EFBIG);
  // Read straight into the string, one byte past the size so the end shows in the same read:
  // no buffer on the stack, which may be a small one (a job's, or the crash handler's).
  const std::size_t limit = cap == SIZE_MAX ? cap : cap + 1;
  std::string bytes(std::min(limit, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096)), '\0');
  std::size_t used = 0;
  while (true) {
    if (used == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    // The file may grow while it is read.
    if (used > cap) return fail(EFBIG);
  }
  ::close(fd);
  bytes.resize(used);
  out.bytes = std::move(bytes);
  return out;
}

Bytes read_tail(const std::string& path, std::size_t cap) {
  Bytes out;
  struct stat st;
  const int fd = open_regular(path, st, out);
  if (fd < 0) return out;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > cap) (void)::lseek(fd, static_cast<off_t>(size - cap), SEEK_SET);
  std::string bytes(std::min<std::uint64_t>(std::max<std::uint64_t>(size, 4096), cap), '\0');
  std::size_t used = 0;
  // A file that grows meanwhile (the log, while the logger appends) stops at the cap.
  while (used < cap) {
    if (used == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(used);
  out.bytes = std::move(bytes);
  return out;
}

Bytes read(const std::string& path, std::size_t cap) {
  Bytes out = read_whole(path, cap);
  Holds& h = holds();
  std::lock_guard<std::mutex> g(h.mu);
  if (!out.error) {
    h.paths.erase(path);
  } else if (auto it = h.paths.find(path); it == h.paths.end() || it->second.error != out.error) {
    // Start-up may read a file more than once (desktop.json: the window, then the state).
    h.paths[path] = Hold{out.error};
    files::warn(path + " illisible (" + reason(out.error) +
                ") : défauts pour cette session, le fichier n'est pas remplacé");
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
    case kNotAFile:
    case ENXIO:  // a socket, or a device without its driver
      return "ce n'est pas un fichier ordinaire";
    case EFBIG:
      return "fichier trop gros";
    case ENOENT:
      return "fichier ou dossier introuvable";
    case ENOTDIR:
      return "un élément du chemin n'est pas un dossier";
    case EEXIST:
      return "existe déjà";
    case ENOSPC:
      return "disque plein";
    case EDQUOT:
      return "quota du disque dépassé";
    case EROFS:
      return "disque en lecture seule";
    case ENAMETOOLONG:
      return "nom trop long";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case ENOMEM:
      return "mémoire épuisée";
    case EBUSY:
      return "occupé par un autre programme";
    case EAGAIN:
      return "ressource momentanément indisponible";
    case EXDEV:
      return "pas sur le même disque";
    case ETXTBSY:
      return "fichier en cours d'utilisation";
    case EINVAL:
      return "demande refusée par le système";
    default:
      // Our own words only: the system's text is English.
      return "erreur système " + std::to_string(error);
  }
}

std::optional<Flawed> flawed(const std::string& path, const std::string& bytes,
                             const std::vector<std::string>& flaws, bool keep) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  Flawed out;
  if (keep) out.copy = platform::keep_copy(path, bytes);
  const std::size_t seen = std::hash<std::string>{}(bytes);
  {
    Holds& h = holds();
    std::lock_guard<std::mutex> g(h.mu);
    auto [it, fresh] = h.flawed.try_emplace(path, seen);
    if (!fresh && it->second == seen) return std::nullopt;
    it->second = seen;
  }
  for (const auto& f : flaws) out.names += (out.names.empty() ? "" : ", ") + f;
  return out;
}

}  // namespace stored
