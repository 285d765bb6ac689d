/*
 * Finds Discord's local socket, connects to it and carries framed messages over it. Candidate
 * folders are gathered first, then each socket number is tried in them until one connects and
 * passes the ownership check. Frames have an eight-byte header, opcode then length, both
 * little-endian. They can be read directly from a blocking descriptor, or cut out of bytes that
 * the caller received itself and fed to a buffer.
 */
#include "desktop/integrations/discord_ipc.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace discord_ipc {

namespace {

// Starts from the highest byte, so the result does not depend on the host's byte order: 2C 01 00
// 00 gives 300. The caller must ensure that four bytes exist at `at`.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Only a socket of our own user, answered by a process of our own user, is Discord for us.
bool own_socket(const std::string& path, int fd) {
  // `lstat` does not follow links, so a symbolic link to a socket is refused. The peer's
  // credentials exist only once `fd` is connected, so this check comes after `connect`.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

}  // namespace

std::vector<std::string> socket_folders(const std::string& runtime_dir) {
  std::vector<std::string> all;
  if (!runtime_dir.empty()) {
    all.push_back(runtime_dir);
    for (const char* sub : {"app/com.discordapp.Discord", "app/com.discordapp.DiscordCanary",
                            "app/com.discordapp.DiscordPTB", "app/dev.vencord.Vesktop",
                            "app/xyz.armcord.ArmCord", "snap.discord", "snap.discord-canary"})
      all.push_back(runtime_dir + "/" + sub);
  }
  for (const char* var : {"TMPDIR", "TMP", "TEMP"}) {
    const char* v = std::getenv(var);
    if (v && *v) all.push_back(v);
  }
  all.push_back("/tmp");
  // Splitting into two lists keeps the search order within each group.
  std::vector<std::string> own, shared;
  for (const std::string& dir : all) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    ((st.st_mode & S_IWOTH) ? shared : own).push_back(dir);
  }
  own.insert(own.end(), shared.begin(), shared.end());
  return own;
}

int connect_socket(const std::vector<std::string>& folders, std::string* found) {
  for (const std::string& dir : folders) {
    for (int n = 0; n <= 9; ++n) {
      std::string path = dir + "/discord-ipc-" + std::to_string(n);
      sockaddr_un addr{};
      // The path must leave room for its final NUL, which the zeroed `addr` supplies.
      if (path.size() >= sizeof addr.sun_path) continue;
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.data(), path.size());
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !own_socket(path, fd)) {
        close(fd);
        continue;
      }
      if (found) *found = path;
      return fd;
    }
  }
  return -1;
}

std::string encode_frame(std::uint32_t opcode, std::string_view payload) {
  std::string out(8, '\0');
  auto len = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>(opcode >> (8 * i));
    out[4 + i] = static_cast<char>(len >> (8 * i));
  }
  out.append(payload);
  return out;
}

namespace {
bool recv_all(int fd, char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // Zero means that the peer closed; a receive timeout set by the caller also ends here as a
    // failure.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

std::optional<Message> read_frame(int fd) {
  std::string head(8, '\0');
  if (!recv_all(fd, head.data(), 8)) return std::nullopt;
  const std::uint32_t len = le32(head, 4);
  // Checked before the payload is allocated, since the length comes from the peer.
  if (len > (1u << 20)) return std::nullopt;
  Message m{le32(head, 0), std::string(len, '\0')};
  if (!recv_all(fd, m.payload.data(), m.payload.size())) return std::nullopt;
  return m;
}

std::optional<Message> FrameReader::next() {
  // The size test comes first because the subtraction would wrap below 8. With 15 bytes held and a
  // length of 10, 7 < 10 and the frame waits for more.
  if (inbox_.size() < 8 || inbox_.size() - 8 < le32(inbox_, 4)) return std::nullopt;
  Message m{le32(inbox_, 0), inbox_.substr(8, le32(inbox_, 4))};
  inbox_.erase(0, 8 + m.payload.size());
  return m;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // `send` may accept only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace discord_ipc
