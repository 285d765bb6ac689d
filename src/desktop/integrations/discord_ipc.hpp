#pragma once
// The transport of Discord's local IPC socket, shared by both clients: where the socket is
// looked for, which socket is trusted, and the framing (little-endian opcode and length, then
// a JSON text). What goes inside the frames is each client's business. The web shell builds
// this file too, so it uses nothing of the native client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace discord_ipc {

enum Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

// The folders searched for discord-ipc-N, in the order they are tried: the runtime folder
// (may be empty), the sandboxed Discord variants under it, the temporary folders; folders
// other users may write come last. Folders that do not exist are left out.
std::vector<std::string> socket_folders(const std::string& runtime_dir);

// Connects to the first discord-ipc-0..9 of the folders that is a socket of this user and is
// answered by a process of this user. The descriptor (blocking, close-on-exec), or -1; `path`
// receives the socket's path.
int connect_socket(const std::vector<std::string>& folders, std::string* path = nullptr);

// One frame as it goes on the wire.
std::string encode_frame(std::uint32_t opcode, std::string_view payload);

struct Message {
  std::uint32_t opcode = 0;
  std::string payload;
};

// Cuts received bytes into frames; bytes of a frame not yet complete are kept.
class FrameReader {
 public:
  void feed(std::string_view bytes) { inbox_.append(bytes); }
  std::optional<Message> next();
  void clear() { inbox_.clear(); }

 private:
  std::string inbox_;
};

// Sends all of `bytes`, without SIGPIPE; false once the peer is gone.
bool send_all(int fd, std::string_view bytes);
// Reads one whole frame from a blocking socket; none when the socket fails or closes first,
// or the frame announces more than 1 MiB (no message of Discord's is that large).
std::optional<Message> read_frame(int fd);

}  // namespace discord_ipc
